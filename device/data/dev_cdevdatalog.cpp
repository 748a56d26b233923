// dev_cdevdatalog.cpp: the device information log's record and its
// gathering: identity, accessories, meters and accumulators, live from the
// database and the device or from the data folder's device.xml.
#include "dev_cdevdatalog.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevdatalog_text.h"
#include "dev_datafiles.h"
#include "dev_dataplace.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxml.h"

namespace {

// The meters in gathering order: setting, the field, whether it is text,
// and its tag in device.xml.
struct MeterRow {
  int iId;
  // Null marks the one meter kept as text: its value goes to szFirstScan, so a second row with a
  // null pointer would overwrite the same field.
  int32_t LogInfoMeters::*pi32;
  const char* szTag;
};
const MeterRow kMeters[] = {
    {DB_ID_METERPOWER, &LogInfoMeters::i32Power, "meterpower"},
    {DB_ID_METERTRANSPORT, &LogInfoMeters::i32Transport, "metertransport"},
    {DB_ID_METERLAMPFRONT, &LogInfoMeters::i32LampFront, "meterlampfront"},
    {DB_ID_METERLAMPREAR, &LogInfoMeters::i32LampRear, "meterlamprear"},
    {DB_ID_METERFIRSTSCAN, nullptr, "meterfirstscan"},
    {DB_ID_METERPAGECOUNT, &LogInfoMeters::i32PageCount, "meterpagecount"},
    {DB_ID_METERREAREXIT, &LogInfoMeters::i32RearExit, "meterrearexit"},
    {DB_ID_METERTRAY, &LogInfoMeters::i32Tray, "metertray"},
};

// The display names of the flatbed accessories chosen by "flatbedtype".
const struct {
  const char* szType;
  const char* szName;
} kFlatbedNames[] = {{"a3", "A3 Size Flatbed Accessory"},
                     {"a4", "Legal Size Flatbed Accessory"},
                     {"murabent", "Passport Flatbed Accessory"},
                     {"integrated", "Integrated Flatbed"}};

void Copy(char* a_szOut, size_t a_sizetOut, const char* a_sz) { COsString::SStrCpy(a_szOut, a_sizetOut, a_sz ? a_sz : ""); }

// An empty label counts as a missing one, so the caller gets a_szDefault in both cases and also
// without a database.
const char* Label(CDatabase* a_pdatabase, const char* a_szKey, const char* a_szDefault) {
  const char* sz = a_pdatabase ? a_pdatabase->LabelGet(a_szKey, a_szDefault, -1) : nullptr;
  return sz && sz[0] ? sz : a_szDefault;
}

// A whole file as a tracked block, or null.
// The whole small data file a_szName of the held folder (OSMEMFREE it), or
// null: a missing file, one not ours to trust, one past the bound.
char* ReadWhole(int a_iFolder, const char* a_szName) {
  std::string str;
  if (!DevDataPlaceRead(a_iFolder, a_szName, DEV_DATAFILE_MAX, &str)) return nullptr;
  // The extra byte takes the terminator that c_str() supplies; the text searches below run strstr
  // over this block and depend on it.
  char* sz = (char*)OSMEMALLOC(str.size() + 1, "ReadWhole");
  if (!sz) return nullptr;
  memcpy(sz, str.c_str(), str.size() + 1);
  return sz;
}

// Reads a tag of the saved device.xml. While szDeviceXml is null, as it is for GLI_DEVICEXML, this
// empties the output and returns false.
bool Xml(const LogInfo* a_plog, const char* a_szTag, char* a_szOut, size_t a_sizetOut) {
  return DevLogXmlContent(a_plog->szDeviceXml, a_szTag, a_szOut, a_sizetOut);
}

// One gathering pass over a LogInfo. GatherInfo sets the flags, then calls Identity, Accessories
// and Meters in that order; Meters needs the blSimplex that Accessories has settled. When blLive
// is false, pdatabase is null, so every use of it, Config included, must stay behind a test of
// blLive.
struct Gather {
  LogInfo* plog;
  CDatabase* pdatabase;
  bool blLive;
  bool blFlatbedFull;    // "modeldirectoryflatbed"
  bool blFlatbedSerial;  // that or "inquiryflatbed"
  // Set once a single meter command succeeds, and handed back as the result of GatherInfo.
  bool blMeterOk;

  bool Config(const char* a_sz) { return pdatabase->ConfigExists(a_sz, DB_CONFIGTARGET_COMMON); }
  // Kind GLI_DEVICEXML gathers only the firmware's own side.
  bool Side(bool a_blScanner) const { return plog->egli != GLI_DEVICEXML || plog->blScanner == a_blScanner; }

  void Identity(const char* a_szSerial) {
    LogInfoScanner& a = plog->ascanner[0];
    LogInfoScanner& b = plog->ascanner[1];
    // Without live data the model and connection come from the saved device.xml, but the serial
    // number is the one the caller passed in.
    if (!blLive) {
      Xml(plog, "model", a.szModel, sizeof(a.szModel));
      Xml(plog, "connection", a.szConnection, sizeof(a.szConnection));
      Copy(a.szSerialnumber, sizeof(a.szSerialnumber), a_szSerial);
      return;
    }
    // Entry 0 holds the ADF side and entry 1 the flatbed side. For GLI_DEVICEXML with the flatbed
    // firmware Side(true) is false, so entry 0 stays empty; the other live kinds try both sides.
    if (Side(true)) {
      Copy(a.szModel, sizeof(a.szModel), pdatabase->ConfigGetString("model", DB_CONFIGTARGET_ADF));
      Copy(a.szConnection, sizeof(a.szConnection), pdatabase->GetWire(1));
      Copy(a.szSerialnumber, sizeof(a.szSerialnumber), pdatabase->ConfigEnumGetFirst("serialnumber", DB_CONFIGTARGET_ADF));
    }
    if (Side(false) && blFlatbedFull) {
      Copy(b.szModel, sizeof(b.szModel), pdatabase->ConfigGetString("model", DB_CONFIGTARGET_FLATBED));
      Copy(b.szConnection, sizeof(b.szConnection), pdatabase->GetWire(2));
    }
    if (Side(false) && blFlatbedSerial)
      Copy(b.szSerialnumber, sizeof(b.szSerialnumber),
           pdatabase->ConfigEnumGetFirst("serialnumber", DB_CONFIGTARGET_FLATBED));
  }

  // Bin 0 means a plain Find without a bin. A setting that is not found counts as not white.
  bool WhiteIn(int a_iBin, int a_iId) {
    CDbDatum* pdbdatum = a_iBin ? pdatabase->FindInBin(a_iBin, a_iId) : pdatabase->Find(a_iId);
    return pdbdatum && pdatabase->GetCurrentLongNoCallback(pdbdatum) == DB_ID_BACKGROUND_ENUM_WHITE;
  }

  // Picks the flatbed's name by precedence: "modeldirectoryflatbed" gives the platen label;
  // otherwise "inquiryflatbed" gives the configured friendly name, then the name for
  // "flatbedtype". With neither key, blFlatbed stays false and the name empty.
  void FlatbedName() {
    if (Config("modeldirectoryflatbed")) {
      plog->blFlatbed = true;
      Copy(plog->szFlatbedName, sizeof(plog->szFlatbedName), Label(pdatabase, "enum_accessorylist_platen", "platen"));
      return;
    }
    if (!Config("inquiryflatbed")) return;
    plog->blFlatbed = true;
    const char* szFriendly = pdatabase->ConfigGetString("devicefriendlyname", DB_CONFIGTARGET_FLATBED);
    if (szFriendly && szFriendly[0]) {
      Copy(plog->szFlatbedName, sizeof(plog->szFlatbedName), szFriendly);
      return;
    }
    const char* szType = pdatabase->ConfigEnumGetFirst("flatbedtype", DB_CONFIGTARGET_COMMON);
    // Kept when the type is missing or matches no row; "a4", for example, gives "Legal Size
    // Flatbed Accessory".
    const char* szName = "platen";
    for (const auto& row : kFlatbedNames)
      if (szType && !strcmp(szType, row.szType)) szName = row.szName;
    Copy(plog->szFlatbedName, sizeof(plog->szFlatbedName), szName);
  }

  void Accessories() {
    char sz[256];
    if (!blLive) {
      // A missing tag reads as false: anything but the exact text "true", or "white" for the
      // backgrounds, leaves the flag off.
      plog->blSimplex = Xml(plog, "simplex", sz, sizeof(sz)) && !strcmp(sz, "true");
      plog->blPrinter = Xml(plog, "printer", sz, sizeof(sz)) && !strcmp(sz, "true");
      plog->blFlatbed = Xml(plog, "flatbed", sz, sizeof(sz)) && !strcmp(sz, "true");
      Xml(plog, "flatbedname", plog->szFlatbedName, sizeof(plog->szFlatbedName));
      plog->blWhiteFront = Xml(plog, "background", sz, sizeof(sz)) && !strcmp(sz, "white");
      plog->blWhiteRear = Xml(plog, "backgroundrear", sz, sizeof(sz)) && !strcmp(sz, "white");
      return;
    }
    // For the flatbed firmware the platen background is the sole accessory fact gathered; the
    // other flags keep the false that InitLogInfo gave them.
    if (!plog->blScanner) {
      plog->blWhiteFront = WhiteIn(0, DB_ID_BACKGROUNDPLATEN);
      return;
    }
    plog->blSimplex = !Config("duplex");
    plog->blPrinter = Config("printer");
    FlatbedName();
    plog->blWhiteFront = WhiteIn(DB_BIN_COLOR_FRONT, DB_ID_BACKGROUND);
    if (!plog->blSimplex) plog->blWhiteRear = WhiteIn(DB_BIN_COLOR_REAR, DB_ID_BACKGROUND);
  }

  // Whether live meters are read, asking the device to refresh them.
  bool LiveMeters() {
    if (!blLive) return false;
    CDev* pdev = plog->pdev;
    // The device is a must for GLI_DEVICEXML and for the flatbed firmware. For the other kinds on
    // the ADF a missing device is no error: the log falls back quietly on the saved meters.
    const bool blNeedDevice = plog->egli == GLI_DEVICEXML || !plog->blScanner;
    if (!pdev) {
      if (blNeedDevice) OSLOG(OS_LOG_ASSERT, "pointer is NULL");
      return false;
    }
    pdev->SetUpdateMeters(true);
    // Where the device is a must its status is not asked here; otherwise it has to report status
    // 2, the same value UpdateDeviceXml requires before it writes device.xml.
    return blNeedDevice || pdev->GetDeviceStatus() == 2;
  }

  // Fills the meters in two passes: first the saved values from device.xml, then the live ones
  // over them. The first pass is both the fallback when the device can't be asked and the baseline
  // that shows whether device.xml is out of date.
  void Meters() {
    char sz[64];
    LogInfoMeters& m = plog->meters;
    for (const MeterRow& row : kMeters) {
      // A tag that is absent leaves the field at DEVLOG_NOMETER rather than at 0.
      if (Xml(plog, row.szTag, sz, sizeof(sz))) {
        if (row.pi32)
          m.*row.pi32 = atoi(sz);
        else
          Copy(m.szFirstScan, sizeof(m.szFirstScan), sz);
      }
    }
    const bool blLiveMeters = LiveMeters();
    if (blLive) Copy(plog->szTimeDate, sizeof(plog->szTimeDate), pdatabase->GetCurrentStringNoCallback(DB_ID_TIMEDATE));
    for (const MeterRow& row : kMeters) {
      // blLiveMeters has to be tested first: it is false whenever pdatabase or pdev is null, and
      // both are used from here on.
      if (!blLiveMeters || !pdatabase->IsIdSupportedAndNotHidden(row.iId)) continue;
      // The command's result decides blMeterOk alone; the value itself is read from the database
      // below, whether or not the command succeeded.
      if (plog->pdev->SendMeterCommand(plog->edbidfirmware, DEV_CMDTYPE_GET, row.iId, nullptr) == DEV_STS_SUCCESS)
        blMeterOk = true;
      if (row.pi32) {
        CDbDatum* pdbdatum = pdatabase->Find(row.iId);
        if (!pdbdatum) continue;
        const int32_t i32 = pdatabase->GetCurrentLongNoCallback(pdbdatum);
        // With 1200 saved and 1215 in the database, the field becomes 1215 and blChanged is set.
        // GetLog then calls UpdateDeviceXml, after giving up its own lock and place, so that the
        // saved file catches up.
        if (i32 != m.*row.pi32) {
          m.*row.pi32 = i32;
          plog->blChanged = true;
        }
      } else {
        const char* szLive = pdatabase->GetCurrentStringNoCallback(row.iId);
        if (szLive && strcmp(szLive, m.szFirstScan) != 0) {
          Copy(m.szFirstScan, sizeof(m.szFirstScan), szLive);
          plog->blChanged = true;
        }
      }
    }
    // These counts come from the configuration, not from meter commands. They are not compared
    // with a saved value, so they never set blChanged.
    if (blLive && plog->blScanner) {
      if (Config("multifeedcount"))
        m.i32MultifeedCount = (int32_t)pdatabase->ConfigGetNumber("multifeedcount", DB_CONFIGTARGET_COMMON);
      if (pdatabase->IsIdSupported(DB_ID_TOGGLEPATCH)) {
        m.i32PatchCountFront = (int32_t)pdatabase->ConfigGetNumber("patchcountfront", DB_CONFIGTARGET_COMMON);
        if (!plog->blSimplex)
          m.i32PatchCountRear = (int32_t)pdatabase->ConfigGetNumber("patchcountrear", DB_CONFIGTARGET_COMMON);
      }
    }
    Consumables(blLiveMeters);
  }

  // The consumable meters pass into the log as they are: only a text that
  // is well-formed XML on its own is kept.
  static char* WellFormed(char* a_sz) {
    // Takes over a_sz: the caller gets the same block back or, when it does not parse, null with
    // the block already freed. The <r> wrapper gives the fragment the single root XML demands, so
    // several sibling elements, or none, can pass.
    if (!a_sz) return nullptr;
    const std::string str = std::string("<r>") + a_sz + "</r>";
    COsXml osxml;
    if (osxml.DocumentLoad(str.c_str(), (int)str.size() + 1) == OS_STS_SUCCESS) return a_sz;
    OSLOG(OS_LOG_ERROR, "consumable meters are not well-formed...");
    OSMEMFREE(a_sz);
    return nullptr;
  }

  void Consumables(bool a_blLiveMeters) {
    // The saved text is loaded first and stays in place if any later step fails: no live meters,
    // no answer from the device, or an answer that is not well-formed.
    plog->szConsumable =
        WellFormed(DevLogXmlBetween(plog->szDeviceXml, "<reportconsumablemeters>", "</reportconsumablemeters>"));
    if (!a_blLiveMeters || !Config("consumablemetertype")) return;
    char* szLive = nullptr;
    if (plog->pdev->GetConsumableMeters(&szLive) != DEV_STS_SUCCESS || !szLive) {
      // A failed call may still have set the pointer, so it is released on this path too.
      OSMEMFREE(szLive);
      return;
    }
    char* szInner = WellFormed(DevLogXmlBetween(szLive, "<reportconsumablemeters>", "</reportconsumablemeters>"));
    OSMEMFREE(szLive);
    if (!szInner) return;
    // The comparison needs the old text, so it comes before the free; after that plog owns
    // szInner.
    if (!plog->szConsumable || strcmp(plog->szConsumable, szInner) != 0) plog->blChanged = true;
    OSMEMFREE(plog->szConsumable);
    plog->szConsumable = szInner;
  }
};

}  // namespace

// ---- Text helpers shared by the log's sources ----

void DevLogAppend(LogInfo* a_plog, const char* a_szFormat, ...) {
  // Once the text is full, further appends do nothing. The buffer is used as DEVLOG_TEXTSIZE
  // characters plus a terminator.
  if (a_plog->sizetText >= DEVLOG_TEXTSIZE) return;
  va_list va;
  va_start(va, a_szFormat);
  const int i = vsnprintf(a_plog->szText + a_plog->sizetText, DEVLOG_TEXTSIZE + 1 - a_plog->sizetText, a_szFormat, va);
  va_end(va);
  if (i > 0) a_plog->sizetText += (size_t)i;
  // vsnprintf returns the length it wanted, not what it wrote: with 10 characters of room and a 50
  // character text it returns 50. Without this clamp sizetText would point past the end and the
  // next append would write there.
  if (a_plog->sizetText > DEVLOG_TEXTSIZE) a_plog->sizetText = DEVLOG_TEXTSIZE;
}

// Finds the first <tag> by plain text search, so a tag with attributes is not matched and entities
// are not decoded. A value too long for a_szOut is cut and still returns true; on failure the
// output is left empty.
bool DevLogXmlContent(const char* a_szText, const char* a_szTag, char* a_szOut, size_t a_sizetOut) {
  if (a_sizetOut) a_szOut[0] = '\0';
  if (!a_szText || !a_sizetOut) return false;
  char szOpen[80], szClose[80];
  COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szTag);
  COsString::SStrPrintf(szClose, sizeof(szClose), "</%s>", a_szTag);
  const char* sz = strstr(a_szText, szOpen);
  if (!sz) return false;
  sz += strlen(szOpen);
  const char* szEnd = strstr(sz, szClose);
  if (!szEnd) return false;
  size_t n = (size_t)(szEnd - sz);
  // 12 is the length of both CDATA marks, 9 for the opening and 3 for the closing. For
  // <![CDATA[ab]]> n is 14, and after the step sz points at "ab" with n at 2.
  if (n >= 12 && !strncmp(sz, "<![CDATA[", 9) && !strncmp(szEnd - 3, "]]>", 3)) {
    sz += 9;
    n -= 12;
  }
  if (n >= a_sizetOut) n = a_sizetOut - 1;
  memcpy(a_szOut, sz, n);
  a_szOut[n] = '\0';
  return true;
}

// The caller owns the block returned. Marks with nothing between them give an empty string, not
// null; null means a missing mark or no memory.
char* DevLogXmlBetween(const char* a_szText, const char* a_szOpen, const char* a_szClose) {
  const char* sz = a_szText ? strstr(a_szText, a_szOpen) : nullptr;
  if (!sz) return nullptr;
  sz += strlen(a_szOpen);
  const char* szEnd = strstr(sz, a_szClose);
  if (!szEnd) return nullptr;
  const size_t n = (size_t)(szEnd - sz);
  char* szOut = (char*)OSMEMALLOC(n + 1, "LogInfo");
  if (!szOut) return nullptr;
  memcpy(szOut, sz, n);
  szOut[n] = '\0';
  return szOut;
}

// ---- The record ----

LogInfo* CDevDataLog::AllocLogInfo(CDatabase* a_pdatabase, CDev* a_pdev) {
  LogInfo* plog = (LogInfo*)OSMEMALLOC(sizeof(LogInfo), "LogInfo");
  if (!plog) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return nullptr;
  }
  // InitLogInfo frees the record's two text pointers before it clears them, so a fresh record must
  // be zeroed first.
  memset(plog, 0, sizeof(*plog));
  plog->pdatabase = a_pdatabase;
  plog->pdev = a_pdev;
  InitLogInfo(plog);
  return plog;
}

void CDevDataLog::InitLogInfo(LogInfo* a_plog) {
  if (!a_plog) return;
  // Both pointers are borrowed and must outlive the memset below, so that one record can be
  // gathered again.
  CDatabase* pdatabase = a_plog->pdatabase;
  CDev* pdev = a_plog->pdev;
  OSMEMFREE(a_plog->szDeviceXml);
  OSMEMFREE(a_plog->szConsumable);
  memset(a_plog, 0, sizeof(*a_plog));
  a_plog->pdatabase = pdatabase;
  a_plog->pdev = pdev;
  LogInfoMeters& m = a_plog->meters;
  // DEVLOG_NOMETER marks a meter that no source has given, which keeps it apart from a meter that
  // reads 0.
  for (int32_t* pi : {&m.i32Power, &m.i32Transport, &m.i32Tray, &m.i32RearExit, &m.i32LampFront, &m.i32LampRear,
                      &m.i32PageCount, &m.i32MultifeedCount, &m.i32PatchCountFront, &m.i32PatchCountRear})
    *pi = DEVLOG_NOMETER;
  a_plog->iLabelWidth = 28;
  a_plog->iVersionWidth = 27;
  a_plog->szVersionWord = "";
}

void CDevDataLog::FreeLogInfo(LogInfo** a_pplog) {
  if (!a_pplog || !*a_pplog) return;
  OSMEMFREE((*a_pplog)->szDeviceXml);
  OSMEMFREE((*a_pplog)->szConsumable);
  OSMEMFREE(*a_pplog);
  *a_pplog = nullptr;
}

// The flatbed's own directory is tried first, for the flatbed firmware or when a_blFlatbed asks
// for it. A flatbed request never falls back on the ADF's directory: it returns false, whereas a
// flatbed firmware without a_blFlatbed does reach the last line.
bool CDevDataLog::GetModelDir(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, bool a_blFlatbed, char* a_szOut,
                              size_t a_sizetOut) {
  a_szOut[0] = '\0';
  if (a_pdatabase && (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED || a_blFlatbed) &&
      a_pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) {
    Copy(a_szOut, a_sizetOut, a_pdatabase->ConfigGetString("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON));
    return a_szOut[0] != '\0';
  }
  if (a_blFlatbed && (!a_pdatabase || a_pdatabase->ConfigExists("inquiryflatbed", DB_CONFIGTARGET_COMMON))) {
    OSLOG(OS_LOG_ASSERT, "***creating a flatbed log, but do not have a modeldir for it***");
    return false;
  }
  if (a_blFlatbed) return false;
  return DevDataModelDir(DB_ID_FIRMWARE_ENUM_ADF, nullptr, a_szOut, a_sizetOut);
}

// Works in two ways: with a file it writes the accumulators' file text there and reports a short
// write as false; with a null file it appends a section to the log text, or nothing for the kinds
// that carry none, and returns true.
bool CDevDataLog::WriteAccumulators(LogInfo* a_plog, FILE* a_pfile) {
  if (a_pfile) {
    DevDataAccumulators acc{a_plog->i64Multifeed, a_plog->i64Paperjam, a_plog->i64Othererror};
    char sz[512];
    const int i = DevDataAccumulatorsText(&acc, sz, sizeof(sz));
    return i > 0 && fwrite(sz, 1, (size_t)i, a_pfile) == (size_t)i;
  }
  if (a_plog->egli == GLI_ABOUT || a_plog->egli == GLI_INFO || a_plog->egli == GLI_DEVICEXML) return true;
  const char* szIndent = a_plog->egli == GLI_DEVICELIST ? "\t\t" : "";
  DevLogAppend(a_plog,
               "\n%s<accumulators>\n%s\t<multifeedcount>%u</multifeedcount>\n%s\t<paperjamcount>%u</paperjamcount>\n"
               "%s\t<othererrorcount>%u</othererrorcount>\n%s</accumulators>",
               szIndent, szIndent, (unsigned)a_plog->i64Multifeed, szIndent, (unsigned)a_plog->i64Paperjam, szIndent,
               (unsigned)a_plog->i64Othererror, szIndent);
  return true;
}

// Counters whose tag is missing keep their present value, which is 0 after InitLogInfo. A negative
// folder or an unreadable file leaves all three alone.
void CDevDataLog::ReadAccumulators(LogInfo* a_plog, int a_iDataFolder) {
  if (!a_plog || a_iDataFolder < 0) return;
  char* sz = ReadWhole(a_iDataFolder, "accumulators.xml");
  if (!sz) return;
  char szValue[32];
  if (DevLogXmlContent(sz, "multifeedcount", szValue, sizeof(szValue))) a_plog->i64Multifeed = atoi(szValue);
  if (DevLogXmlContent(sz, "paperjamcount", szValue, sizeof(szValue))) a_plog->i64Paperjam = atoi(szValue);
  if (DevLogXmlContent(sz, "othererrorcount", szValue, sizeof(szValue))) a_plog->i64Othererror = atoi(szValue);
  OSMEMFREE(sz);
}

// Resets the record and fills it from the database and device, or from the folder's files for
// GLI_DEVICELIST, then renders the text. The result tells whether some meter command succeeded,
// not whether the text was made: GetLog ignores it, while UpdateDeviceXml will not write
// device.xml without it.
bool CDevDataLog::GatherInfo(LogInfo* a_plog, EGLI_TYPE a_egli, int a_iDataFolder, const char* a_szSerial,
                             EDBID_FIRMWARE a_edbidfirmware) {
  if (!a_plog) return false;
  if (!a_plog->pdatabase && a_egli != GLI_DEVICELIST) {
    OSLOG(OS_LOG_ASSERT, "pdatabase is required (%d)", (int)a_egli);
    return false;
  }
  InitLogInfo(a_plog);
  a_plog->egli = a_egli;
  a_plog->edbidfirmware = a_edbidfirmware;
  a_plog->blScanner = a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF;
  Gather g{a_plog, a_plog->pdatabase, a_plog->pdatabase && a_egli != GLI_DEVICELIST, false, false, false};
  // A device list is made from saved files even when the record has a database.
  if (!g.blLive) g.pdatabase = nullptr;
  char szFlatbedFolder[1024] = "";
  if (g.blLive) {
    g.blFlatbedFull = g.Config("modeldirectoryflatbed");
    g.blFlatbedSerial = g.blFlatbedFull || g.Config("inquiryflatbed");
    char szModel[256];
    const char* szHome = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY) : nullptr;
    const char* szReal = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL) : nullptr;
    // The flatbed's folder is the home directory with the real model directory swapped for the
    // flatbed's. With home /opt/m1/data, real m1 and flatbed m2, szAt points at "m1" and the
    // result is /opt/m2/data.
    const char* szAt = szHome && szReal && szReal[0] ? strstr(szHome, szReal) : nullptr;
    // (a folder that does not fit stays empty: cut, it would be another)
    if (g.blFlatbedFull && GetModelDir(a_edbidfirmware, g.pdatabase, true, szModel, sizeof(szModel)) && szAt &&
        COsString::SStrPrintf(szFlatbedFolder, sizeof(szFlatbedFolder), "%.*s%s%s", (int)(szAt - szHome), szHome,
                              szModel, szAt + strlen(szReal)) < 0)
      szFlatbedFolder[0] = 0;
  }
  // GLI_DEVICEXML is the text that replaces device.xml, so the old file is not read: stale values
  // can't pass into the new one.
  if (a_egli != GLI_DEVICEXML && a_iDataFolder >= 0) {
    a_plog->szDeviceXml = ReadWhole(a_iDataFolder, "device.xml");
    if (a_plog->szDeviceXml) OSLOG(OS_LOG_DEBUG, "device.xml: %.*s", 4096, a_plog->szDeviceXml);
  }
  if (a_egli != GLI_DEVICEXML && a_egli != GLI_DEVICELIST) DevLogGatherSetup(a_plog, szFlatbedFolder);
  g.Identity(a_szSerial);
  g.Accessories();
  DevLogGatherVersions(a_plog, g.blLive, g.blFlatbedFull, szFlatbedFolder);
  g.Meters();
  if (a_egli != GLI_DEVICEXML) ReadAccumulators(a_plog, a_iDataFolder);
  WriteInfo(a_plog);
  OSMEMFREE(a_plog->szDeviceXml);
  // The record lives on after the gathering, and InitLogInfo and FreeLogInfo both free these
  // pointers, so they must not keep the old addresses.
  a_plog->szDeviceXml = nullptr;
  OSMEMFREE(a_plog->szConsumable);
  a_plog->szConsumable = nullptr;
  return g.blMeterOk;
}
