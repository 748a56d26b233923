// db_cdbconfig_inquiry.cpp: the report inquiries of the connected model:
// kept as they arrive, applied in a fixed order with the model's DBCONFIG
// block when the device is open, the derived items, prefixed inquiries of
// the image-processing component, and the language to hand to both.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbconfig_impl.h"
#include "db_cdbsorter.h"
#include "os_coscfg.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosfile.h"
#include "os_cosstring.h"

namespace {

std::atomic<PFNDBDEVICESTATUS> s_pfndbdevicestatus{nullptr};

constexpr int DB_DEVICESTATUS_OFFLINE = 3;

const char s_szStart[] = "<reportinquiry>";
const char s_szEnd[] = "</reportinquiry>";

// The slot of a text by side and source.
int PendingSlot(bool a_blInterfaceOpen, bool a_blImageComponent, int a_iFirmware) {
  const int iSide = a_iFirmware == 2 ? DB_PENDING_FLATBEDDEVICE : DB_PENDING_ADFDEVICE;
  if (!a_blInterfaceOpen) return iSide;
  return iSide + (a_blImageComponent ? 2 : 1);
}

// The order in which the kept texts are applied, with the flags each gets.
struct PendingStep {
  int iSlot;
  bool blFlatbed;
  bool blImageComponent;
};
const PendingStep s_apendingstep[] = {
    {DB_PENDING_ADFINTERFACEOPEN, false, false},     {DB_PENDING_ADFIMAGE, false, true},
    {DB_PENDING_ADFDEVICE, false, false},            {DB_PENDING_FLATBEDINTERFACEOPEN, true, false},
    {DB_PENDING_FLATBEDIMAGE, true, true},           {DB_PENDING_FLATBEDDEVICE, true, false},
};

// Numbers the device's own housekeeping items start from.
const char* const s_aszZeroNumbers[] = {"multifeedcount", "patchcountfront", "patchcountrear",
                                        "lampwarmuptime", "diagruntimeout",  "diagendtime"};

const char s_szLanguages[] =
    "en_usa ch_chn ch_twn cs_cze de_deu es_esp fr_fra it_ita jp_jpn ko_kor nl_nld pt_bra ru_rus tr_tur";

}  // namespace

void CDbConfig::SetDeviceStatusFunction(PFNDBDEVICESTATUS a_pfn) { s_pfndbdevicestatus.store(a_pfn); }

// ---- Keeping the texts --------------------------------------------------------------

bool CDbConfigImpl::LoadReportInquiry(const char* a_szText, uint32_t a_u32Length, bool a_blInterfaceOpen,
                                      bool a_blImageComponent, int a_iFirmware) {
  if (!a_szText) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> a_szText is null...");
    return false;
  }
  // Later sessions of the same open report again; the model is applied
  // already, so there is nothing to keep them for.
  if (m_p->blProcessed) {
    OSLOG(OS_LOG_DEBUG, "cfg>>> model configuration applied already, inquiry not kept...");
    return true;
  }
  // The text ends at its length or at its terminator, whichever comes first.
  const size_t sizetText = strnlen(a_szText, a_u32Length ? (size_t)a_u32Length : SIZE_MAX);
  if (sizetText > (size_t)INT_MAX - 256) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> report inquiry too long...%zu", sizetText);
    return false;
  }
  const size_t sizetCopy = sizetText + 256;
  char* sz = (char*)OSMEMALLOC(sizetCopy, "CDbConfig");
  if (!sz) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> OsMemAlloc failed...");
    return false;
  }
  if (COsString::StrNstr((char*)a_szText, s_szStart, sizetText < 32 ? sizetText : 32, false)) {
    memcpy(sz, a_szText, sizetText);
  } else {
    // A precision, never a field width: the text is cut at its length.
    COsString::SStrPrintf(sz, sizetCopy, "%s\n%.*s%s", s_szStart, (int)sizetText, a_szText, s_szEnd);
  }
  const int iSlot = PendingSlot(a_blInterfaceOpen, a_blImageComponent, a_iFirmware);
  if (!m_p->aszPending[iSlot]) {
    m_p->aszPending[iSlot] = sz;
    return true;
  }
  OSMEMFREE(sz);
  switch (iSlot) {
    case DB_PENDING_ADFDEVICE: OSLOG(OS_LOG_ASSERT, "cfg>>> adf has already been loaded..."); break;
    case DB_PENDING_FLATBEDDEVICE: OSLOG(OS_LOG_ASSERT, "cfg>>> flatbed has already been loaded..."); break;
    case DB_PENDING_ADFINTERFACEOPEN:
    case DB_PENDING_ADFIMAGE:
      OSLOG(OS_LOG_ASSERT, "cfg>>> adfinterfaceopen has already been loaded...%d %d", 1, (int)a_blImageComponent);
      break;
    default:
      OSLOG(OS_LOG_ASSERT, "cfg>>> flatbedinterfaceopen has already been loaded...%d %d", 1, (int)a_blImageComponent);
      break;
  }
  return false;
}

// ---- Processing -----------------------------------------------------------------------

// The larger of the adf and flatbed maxima of a side range, stored as the
// common maximum; false (logged) when neither side has one.
static bool DeriveCommonMax(CDbConfigImpl* a_pimpl, const char* a_szId) {
  bool blFound = false;
  uint64_t u64Max = 0;
  for (EDBCONFIGTARGET e : {DB_CONFIGTARGET_ADF, DB_CONFIGTARGET_FLATBED}) {
    char szName[256];
    if (!a_pimpl->Name(szName, sizeof szName, a_szId, e, "_rangemax")) continue;
    const DbConfigItem* p = a_pimpl->Find(szName);
    if (!p) continue;
    if (!blFound || p->u64Number > u64Max) u64Max = p->u64Number;
    blFound = true;
  }
  if (!blFound) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> %s not found...", a_szId);
    return false;
  }
  a_pimpl->RangeSetMax(a_szId, u64Max, DB_CONFIGTARGET_COMMON);
  return true;
}

// The first printer that is not "none" becomes the common string "printer".
static void DerivePrinter(CDbConfigImpl* a_pimpl) {
  for (const char* sz = a_pimpl->EnumGetFirst("printer", DB_CONFIGTARGET_COMMON); sz;
       sz = a_pimpl->EnumGetNext("printer", sz, DB_CONFIGTARGET_COMMON)) {
    if (!strcmp(sz, "none")) continue;
    char szPrinter[DB_CONFIG_NAMESIZE];
    COsString::SStrCpy(szPrinter, sizeof szPrinter, sz);
    a_pimpl->SetString("printer", szPrinter, DB_CONFIGTARGET_COMMON);
    return;
  }
}

static bool ForceRemoveBw() {
  const char* sz = g_poscfg ? g_poscfg->Get("dsIdentity", "ForceRemoveBw") : nullptr;
  return sz && strtol(sz, nullptr, 0) != 0;
}

// The items every model gets from the inquiries as a whole.
static bool DeriveItems(CDbConfigImpl* a_pimpl) {
  if (!DeriveCommonMax(a_pimpl, "sheetheight") || !DeriveCommonMax(a_pimpl, "sheetwidth")) return false;
  DerivePrinter(a_pimpl);
  if (a_pimpl->EnumExists("cameratype", "front", DB_CONFIGTARGET_COMMON) &&
      a_pimpl->EnumExists("cameratype", "rear", DB_CONFIGTARGET_COMMON))
    a_pimpl->Add("duplex", DB_CONFIGTARGET_COMMON);
  if (ForceRemoveBw()) {
    OSLOG(OS_LOG_DEBUG, "cfg>>> ForceRemoveBw is set");
    a_pimpl->EnumDelete("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  }
  for (const char* sz : s_aszZeroNumbers) a_pimpl->SetNumber(sz, 0, DB_CONFIGTARGET_COMMON);
  a_pimpl->Add("processreportinquirydone", DB_CONFIGTARGET_COMMON);
  return true;
}

// Applies the model's DBCONFIG block under its file-safe name.
static bool DispatchModel(CDbConfigImpl* a_pimpl, const char* a_szModel) {
  const size_t sizet = strlen(a_szModel) + 10;
  char* szSafe = (char*)OSMEMALLOC(sizet, "CDbConfig");
  if (!szSafe) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return false;
  }
  COsFile::GetSafeFileName(szSafe, sizet, a_szModel);
  const bool bl = a_pimpl->DispatchDbConfig(szSafe);
  OSMEMFREE(szSafe);
  if (!bl) OSLOG(OS_LOG_ASSERT, "cfg>>> DispatchDbConfig failed...");
  return bl;
}

// A flatbed served by a library of its own that went away while the device
// opened: its texts are dropped.
static bool FlatbedRemoved(CDbConfigImpl* a_pimpl, CDev* a_pdev) {
  const PFNDBDEVICESTATUS pfn = s_pfndbdevicestatus.load();
  if (!pfn || !a_pimpl->Exists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) return false;
  return pfn(a_pdev) == DB_DEVICESTATUS_OFFLINE;
}

// The sort manager makes the features the scanner's inquiry announces and
// builds its lists from them.
static bool LoadSorter(CDatabase* a_pdatabase, const char* a_szInquiry) {
  CDbSorter* pdbsorter = a_pdatabase ? a_pdatabase->GetDbSorter() : nullptr;
  if (!pdbsorter || !a_szInquiry) return true;
  const EOSSTS eossts = pdbsorter->Set(DB_SORTER_SELECT_ALL, DB_SORTER_DATATYPE_INQUIRY, a_szInquiry);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> Sorter -> SetAll(Inquiry) failed...%d", (int)eossts);
    return false;
  }
  if (pdbsorter->LoadSorterDbConfig() != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> Sorter -> LoadSorterDbConfig: error updating Sorter's DbConfig database...");
    return false;
  }
  return true;
}

bool CDbConfigImpl::ProcessReportInquiry(const char* a_szModel, CDev* a_pdev) {
  OSLOG(OS_LOG_DEBUG, "cfg>>> process report inquiry begin");
  if (!m_p->posxmlReportinquiry) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> ppod->m_posxmlReportinquiry is NULL ...");
    return false;
  }
  if (!m_p->szDbConfig) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> ppod->m_szDbConfig is NULL ...");
    return false;
  }
  if (!m_p->aszPending[DB_PENDING_ADFDEVICE] && !m_p->aszPending[DB_PENDING_FLATBEDDEVICE]) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> must call LoadReportInquiry first...");
    return false;
  }
  const char* szModel = a_szModel;
  if (!szModel)
    szModel = GetString("model", m_p->aszPending[DB_PENDING_ADFDEVICE] ? DB_CONFIGTARGET_ADF : DB_CONFIGTARGET_FLATBED);
  if (!szModel) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> must specify a model name...");
    return false;
  }
  if (!DispatchModel(this, szModel)) return false;
  for (const PendingStep& step : s_apendingstep) {
    char*& szText = m_p->aszPending[step.iSlot];
    if (!szText) continue;
    if (step.blFlatbed && FlatbedRemoved(this, a_pdev)) {
      OSLOG(OS_LOG_ERROR, "cfg>>> flatbed was removed during initialization...");
      m_p->blFlatbed = m_p->blImageComponent = false;
      OSMEMFREE(szText);
      szText = nullptr;
      continue;
    }
    m_p->blFlatbed = step.blFlatbed;
    m_p->blImageComponent = step.blImageComponent;
    const bool bl = DispatchText(szText);
    m_p->blFlatbed = false;
    if (!bl) {
      m_p->blImageComponent = false;
      OSLOG(OS_LOG_ASSERT, "cfg>>> DispatchLoadAndDispatch failed...");
      return false;
    }
  }
  m_p->blImageComponent = false;
  if (!DeriveItems(this)) return false;
  if (!LoadSorter(m_p->pdatabase, m_p->aszPending[DB_PENDING_ADFDEVICE])) return false;
  Dump();
  OSLOG(OS_LOG_DEBUG, "cfg>>> process report inquiry done");
  for (char*& sz : m_p->aszPending) {
    OSMEMFREE(sz);
    sz = nullptr;
  }
  OSMEMFREE(m_p->szDbConfig);
  m_p->szDbConfig = nullptr;
  DeleteParser();
  m_p->blProcessed = true;
  return true;
}

bool CDbConfigImpl::ProcessReportInquiryXml(const char* a_szPrefix, const char* a_szText, int a_iFirmware) {
  OSLOG(OS_LOG_DEBUG, "cfg>>> process report inquiry Xml begin...");
  if (!m_p->posxmlReportinquiry && !CreateParser()) return false;
  char* szPrefix = COsString::StrDuplicate(a_szPrefix ? a_szPrefix : "", __FILE__, __LINE__);
  if (!szPrefix) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> OsMemAlloc failed...");
    return false;
  }
  OSMEMFREE(m_p->szNamePrefix);
  m_p->szNamePrefix = szPrefix;
  m_p->blFlatbed = a_iFirmware == 2;
  const bool bl = DispatchText(a_szText);
  m_p->blFlatbed = false;
  OSMEMFREE(m_p->szNamePrefix);
  m_p->szNamePrefix = nullptr;
  if (!bl) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> DispatchLoadAndDispatch failed...");
    return false;
  }
  Add("processreportinquirydone", DB_CONFIGTARGET_COMMON);
  Dump();
  OSLOG(OS_LOG_DEBUG, "cfg>>> process report inquiry Xml done");
  DeleteParser();
  return true;
}

bool CDbConfig::ProcessReportInquiryXml(const char* a_szPrefix, const char* a_szText, int a_iFirmware) {
  OSLOG(OS_LOG_DEBUG, "cfg>>> process report inquiry Xml begin...");
  if (!m_pdbconfig || !m_pdbconfig->m_p) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> m_pdbconfig is null...");
    return false;
  }
  if (!m_pdbconfig->ProcessReportInquiryXmlReply(a_szPrefix, a_szText, a_iFirmware)) return false;
  m_pdbconfig->Dump();
  OSLOG(OS_LOG_DEBUG, "cfg>>> process report inquiry Xml done");
  return true;
}

bool CDbConfigImpl::ProcessReportInquiryXmlReply(const char* a_szPrefix, const char* a_szText, int a_iFirmware) {
  if (!a_szText) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> process report inquiry Xml - no XML string provided...");
    return false;
  }
  const char* szStart = strstr(a_szText, s_szStart);
  if (!szStart) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> No <reportinquiry> sub-string found...");
    return false;
  }
  const char* szEnd = strstr(a_szText, s_szEnd);
  if (!szEnd) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> No </reportinquiry> sub-string found...");
    return false;
  }
  // An end tag before the start tag would give a negative length.
  if (szEnd < szStart) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> </reportinquiry> comes before <reportinquiry>...");
    return false;
  }
  char* szCopy = (char*)OSMEMALLOC(strlen(a_szText) + 2, "CDbConfig");
  if (!szCopy) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> OsMemAlloc failed...");
    return false;
  }
  // The element alone: a character after its end tag (the next element's
  // "<" in a reply) would make the copy malformed.
  memcpy(szCopy, szStart, (size_t)(szEnd - szStart) + sizeof s_szEnd - 1);
  const bool bl = ProcessReportInquiryXml(a_szPrefix, szCopy, a_iFirmware);
  OSMEMFREE(szCopy);
  if (!bl) OSLOG(OS_LOG_ERROR, "process report inquiry Xml failed...");
  return bl;
}

// ---- Language -------------------------------------------------------------------------

const char* CDbConfigImpl::UseLanguage(bool a_blDevice, int a_iFirmware) {
  const int iLanguage = m_p->pdatabase ? m_p->pdatabase->GetCurrentLongFromId(DB_ID_LANGUAGE) : 0;
  const char* szLexicon = g_poslocale ? g_poslocale->GetLanguageLexicon((EOSLANGUAGE)iLanguage) : nullptr;
  if (!szLexicon || !szLexicon[0]) return "en_usa";
  const char* szEnum = a_blDevice ? "language" : "tapirlanguage";
  const EDBCONFIGTARGET e = a_iFirmware == 1 ? DB_CONFIGTARGET_ADF : DB_CONFIGTARGET_FLATBED;
  if (EnumExists(szEnum, "en_usa", e)) return EnumExists(szEnum, szLexicon, e) ? szLexicon : "en_usa";
  const char* szText = nullptr;
  if (a_iFirmware == 1) szText = m_p->aszPending[DB_PENDING_ADFINTERFACEOPEN];
  else if (a_iFirmware == 2) szText = m_p->aszPending[DB_PENDING_FLATBEDINTERFACEOPEN];
  if (!szText) szText = s_szLanguages;
  return strstr(szText, szLexicon) ? szLexicon : "en_usa";
}
