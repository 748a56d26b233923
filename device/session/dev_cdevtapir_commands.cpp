// dev_cdevtapir_commands.cpp: the tasks CDevTapir sends to the component,
// built in the one shared task builder and parsed by CReportImage.
#include <cstdlib>
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "dev_cdevtapir.h"
#include "dev_cdevtapir_impl.h"
#include "dev_cfgkeys.h"
#include "dev_creportimage.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

namespace {

// TapPassThrough returns this text when it has no component to ask, so its caller still gets a
// well-formed task whose status word is "fail". It is a constant, so unlike a real reply it
// outlives the next task.
const char s_szPassThroughFail[] =
    "<task bytes='00000000000000000000' id='00000000000000000001' reply='00000000000000000000'>\n\t<reportstatus>\n"
    "\t\t<status>fail</status>\n\t</reportstatus>\n</task>";

// The side a device image report belongs to: the flatbed when its
// "<cameraid>" reads "flatbed".
EDBID_FIRMWARE ReportSide(const char* a_szReport) {
  // A null report or one without the tag falls through to the ADF side.
  const char* szStart = a_szReport ? strstr(a_szReport, "<cameraid>") : nullptr;
  // The 18 characters compared include the closing tag, so the id has to be exactly "flatbed"; a
  // longer id that merely starts that way goes to the ADF.
  if (szStart && strncmp(szStart + strlen("<cameraid>"), "flatbed</cameraid>", 18) == 0)
    return DB_ID_FIRMWARE_ENUM_FLATBED;
  return DB_ID_FIRMWARE_ENUM_ADF;
}

// The text between a_szOpen and a_szClose (end searched after the start);
// false when either is missing or nothing lies between them.
bool Between(const char* a_szText, const char* a_szOpen, const char* a_szClose, const char** a_pszStart,
             size_t* a_psizetLength) {
  // Null text counts as "not found", which lets callers pass the result of TapEntry straight in.
  const char* szStart = a_szText ? strstr(a_szText, a_szOpen) : nullptr;
  if (!szStart) return false;
  szStart += strlen(a_szOpen);
  const char* szEnd = strstr(szStart, a_szClose);
  // An empty element such as "<status></status>" is refused here too. On success the start points
  // into a_szText and is not null-terminated, so callers must use the length; on failure the
  // outputs are left untouched.
  if (!szEnd || szEnd == szStart) return false;
  *a_pszStart = szStart;
  *a_psizetLength = (size_t)(szEnd - szStart);
  return true;
}

// Converts a plain version number ("7010000") to its dotted form; a text
// holding '.' stays as it is.
void DottedVersion(const char* a_szText, char* a_szOut, size_t a_sizetOut) {
  if (strchr(a_szText, '.')) {
    COsString::SStrCpy(a_szOut, a_sizetOut, a_szText);
    return;
  }
  long lV = atol(a_szText);
  int iLen = COsString::SStrPrintf(a_szOut, a_sizetOut, "%ld.%ld", lV / 1000000, (lV % 1000000) / 10000);
  if (iLen < 0) return;
  if (lV % 100 != 0)
    COsString::SStrCatf(a_szOut, a_sizetOut, ".%ld.%ld", (lV % 10000) / 100, lV % 100);
  else if ((lV % 10000) / 100 != 0)
    COsString::SStrCatf(a_szOut, a_sizetOut, ".%ld", (lV % 10000) / 100);
}

// The text of the first child of the report that follows "reportstatus".
bool VersionText(COsXml* a_posxml, const char* a_szReply, char* a_szOut, int a_iOut) {
  a_szOut[0] = 0;
  // The steps share one cursor, so their order matters: load the reply, go down to "reportstatus",
  // across to the report after it, down to its first child, then read. The first step that fails
  // ends the walk with false.
  return a_szReply && a_posxml->DocumentLoad(a_szReply) == OS_STS_SUCCESS && a_posxml->NodeChild() == OS_STS_SUCCESS &&
         a_posxml->NodeSibling() == OS_STS_SUCCESS && a_posxml->NodeChild() == OS_STS_SUCCESS &&
         a_posxml->NodeGetContent(a_szOut, a_iOut, false) == OS_STS_SUCCESS;
}

// Folds an empty value into null, so each caller tests once and puts in its own default ("none"
// for eolmode, an empty text for illumination).
const char* FirstConfigEnum(CDatabase* a_pdatabase, const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  const char* sz = a_pdatabase->ConfigEnumGetFirst(a_szId, a_edbconfigtarget);
  return sz && *sz ? sz : nullptr;
}

}  // namespace

long CDevTapir::InterfaceOpen(EDBID_FIRMWARE a_edbidfirmware) {
  if (!m_p || !m_p->HaveSide(a_edbidfirmware)) return 0;
  // Arguments go between StartCommand and FinishCommand, and the task has to be sent before
  // another one is started, because all commands share this builder. Caller name and version are
  // left out when empty rather than sent as empty elements.
  m_p->StartCommand("interfaceopen");
  const char* szCaller = m_p->m_pdatabase->ConfigGetString("callername", DB_CONFIGTARGET_COMMON);
  if (szCaller && *szCaller) m_p->m_posxmltask->AddArgument("callername", szCaller, false);
  const char* szVersionCaller = TapirDbVersionCaller(m_p->m_pdatabase);
  if (szVersionCaller && *szVersionCaller) m_p->m_posxmltask->AddArgument("versioncallername", szVersionCaller, false);
  m_p->m_posxmltask->AddArgument("usesession", "true", false);
  m_p->FinishCommand("interfaceopen");
  if (m_p->SendParsed(a_edbidfirmware, true) == 0) return 0;
  OSLOG(OS_LOG_ERROR, "Tapir interfaceopen failed...");
  return 1;
}

long CDevTapir::SessionBegin(EDBID_FIRMWARE a_edbidfirmware) {
  if (!m_p || !m_p->HaveSide(a_edbidfirmware)) return 0;
  // ImageEnd tests the same key before it sends anything, so the mode announced here and the later
  // imageend tasks have to agree. A missing configuration, a missing key or a zero all mean
  // "false".
  const char* szImageEnd = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCETAPIRUSEIMAGEEND) : nullptr;
  m_p->StartCommand("sessionbegin");
  m_p->m_posxmltask->AddArgument("imageendmode", szImageEnd && atoi(szImageEnd) != 0 ? "true" : "false", false);
  const char* szEol = FirstConfigEnum(m_p->m_pdatabase, "eolmode", DB_CONFIGTARGET_COMMON);
  m_p->m_posxmltask->AddArgument("eolmode", szEol ? szEol : "none", false);
  m_p->m_posxmltask->AddArgument("language", TapirDbLanguage(m_p->m_pdatabase, a_edbidfirmware), false);
  m_p->FinishCommand("sessionbegin");
  if (m_p->SendParsed(a_edbidfirmware, true) != 0) {
    OSLOG(OS_LOG_ERROR, "Tapir sessionbegin failed...");
    return 1;
  }
  // Set before querysupport is tried: if that second task fails, SessionBegin returns 1 but the
  // session is open, and SessionEnd will still close it. The side's value less one is the index,
  // so the ADF (1) uses 0 and the flatbed (2) uses 1.
  m_p->m_ablSessionBegun[a_edbidfirmware - 1] = true;
  m_p->StartCommand("querysupport");
  m_p->FinishCommand("querysupport");
  // Sent through TapEntry rather than SendParsed because the reply text is needed twice, first to
  // check its status and then as the inquiry for the database. No other task may run in between,
  // as it would invalidate the text.
  const char* szReply = TapEntry(a_edbidfirmware, m_p->m_posxmltask);
  if (m_p->m_preportimage->Process(szReply, a_edbidfirmware, m_p->m_pdatabase) != 0) {
    OSLOG(OS_LOG_ERROR, "Tapir querysupport failed...");
    return 1;
  }
  if (!TapirDbProcessInquiry(m_p->m_pdatabase, szReply, a_edbidfirmware)) {
    OSLOG(OS_LOG_ASSERT, "SessionBegin: exiting, ConfigProcessReportInquiry failed...");
    return 1;
  }
  return 0;
}

long CDevTapir::SessionEnd(EDBID_FIRMWARE a_edbidfirmware) {
  if (!m_p) return 1;
  const EDBID_FIRMWARE aedbidfirmware[] = {DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FIRMWARE_ENUM_FLATBED};
  for (EDBID_FIRMWARE edbidfirmware : aedbidfirmware) {
    // The argument works as a bit mask here: 3 matches both sides, 1 or 2 just one. A side whose
    // session never began is skipped, so repeated calls are harmless.
    if (!(a_edbidfirmware & edbidfirmware) || !m_p->m_ablSessionBegun[edbidfirmware - 1]) continue;
    // Cleared before sending, so a failed sessionend is not sent again; its result is ignored and
    // the method still returns 0.
    m_p->m_ablSessionBegun[edbidfirmware - 1] = false;
    m_p->StartCommand("sessionend");
    m_p->FinishCommand("sessionend");
    m_p->SendParsed(edbidfirmware, true);
  }
  return 0;
}

// No flag records an open interface, so each call for a side with a component sends the task, and
// a failure is returned without a log entry.
long CDevTapir::InterfaceClose(EDBID_FIRMWARE a_edbidfirmware) {
  if (!m_p || !m_p->HaveSide(a_edbidfirmware)) return 0;
  m_p->StartCommand("interfaceclose");
  m_p->FinishCommand("interfaceclose");
  return m_p->SendParsed(a_edbidfirmware, false);
}

long CDevTapir::ResourceBegin(EDBID_FIRMWARE a_edbidfirmware) {
  // A side whose resources are already begun answers 0 without a second task.
  if (!m_p || !m_p->HaveSide(a_edbidfirmware) || m_p->m_ablResourceBegun[a_edbidfirmware - 1]) return 0;
  m_p->StartCommand("resourcebegin");
  m_p->FinishCommand("resourcebegin");
  if (m_p->SendParsed(a_edbidfirmware, true) != 0) {
    OSLOG(OS_LOG_ERROR, "Tapir resourcebegin failed...");
    return 1;
  }
  // Set after success only, so a failed resourcebegin can be tried again.
  m_p->m_ablResourceBegun[a_edbidfirmware - 1] = true;
  return 0;
}

long CDevTapir::ResourceEnd(EDBID_FIRMWARE a_edbidfirmware) {
  if (!m_p || !m_p->HaveSide(a_edbidfirmware) || !m_p->m_ablResourceBegun[a_edbidfirmware - 1]) return 0;
  // Dropped before the task goes out: even if resourceend fails, the next ResourceBegin sends its
  // task again instead of assuming the resources are still held.
  m_p->m_ablResourceBegun[a_edbidfirmware - 1] = false;
  m_p->StartCommand("resourceend");
  m_p->FinishCommand("resourceend");
  if (m_p->SendParsed(a_edbidfirmware, true) == 0) return 0;
  OSLOG(OS_LOG_ERROR, "Tapir resourceend failed...");
  return 1;
}

// Run this before SetupBegin and SetupEnd, which send nothing while m_blUsedToScan is false. There
// is one flag for both sides, so the latest call decides. The side's component sets it first, and
// the checks below can only turn it off.
void CDevTapir::CheckForTapirSetupScan(EDBID_FIRMWARE a_edbidfirmware, bool a_blDownloadOnly) {
  if (!m_p) return;
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF)
    m_p->m_blUsedToScan = m_p->m_blHaveAdf;
  else if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED)
    m_p->m_blUsedToScan = m_p->m_blHaveFlatbed;
  else {
    m_p->m_blUsedToScan = false;
    OSLOG(OS_LOG_INFO, "unknown firmware type, so no tapir");
  }
  if (a_blDownloadOnly) {
    m_p->m_blUsedToScan = false;
    // Support is tested before the current value is read, so the value counts only where the
    // database knows the setting.
    OSLOG(OS_LOG_INFO, "downloadonly, so no tapir");
  } else if (m_p->m_pdatabase->IsIdSupported(DB_ID_COUNTONLYMODE) &&
             m_p->m_pdatabase->GetCurrentLongFromId(DB_ID_COUNTONLYMODE) == 2) {
    m_p->m_blUsedToScan = false;
    OSLOG(OS_LOG_INFO, "countonlymode, so no tapir");
  }
}

long CDevTapir::SetupBegin(EDBID_FIRMWARE a_edbidfirmware, bool a_blSetupScan) {
  if (!m_p || !m_p->m_blUsedToScan || !m_p->HaveSide(a_edbidfirmware)) return 0;
  m_p->StartCommand("setupbegin");
  m_p->m_posxmltask->StartCommand("adfinfo", 2);
  const char* szIllumination = FirstConfigEnum(m_p->m_pdatabase, "illumination", DB_CONFIGTARGET_ADF);
  m_p->m_posxmltask->AddArgument("illumination", szIllumination ? szIllumination : "", false);
  // The nested adfinfo block is closed before setupscan is added, which places setupscan beside it
  // within setupbegin and not inside it.
  m_p->m_posxmltask->FinalizeCommand("adfinfo");
  m_p->m_posxmltask->AddArgument("setupscan", a_blSetupScan ? "true" : "false", false);
  m_p->FinishCommand("setupbegin");
  if (m_p->SendParsed(a_edbidfirmware, true) == 0) return 0;
  OSLOG(OS_LOG_ERROR, "Tapir <setupbegin> failed...");
  return 1;
}

long CDevTapir::SetupEnd(EDBID_FIRMWARE a_edbidfirmware, bool a_blCancel) {
  if (!m_p || !m_p->m_blUsedToScan || !m_p->HaveSide(a_edbidfirmware)) return 0;
  m_p->StartCommand("setupend");
  m_p->m_posxmltask->AddArgument("cancel", a_blCancel ? "true" : "false", false);
  m_p->FinishCommand("setupend");
  if (m_p->SendParsed(a_edbidfirmware, true) == 0) return 0;
  OSLOG(OS_LOG_ERROR, "Tapir <setupend> failed...");
  return 1;
}

long CDevTapir::ScanBegin(EDBID_FIRMWARE a_edbidfirmware, int a_iCacheSize) {
  // m_blScanBegun is shared by both sides, so once a scan has begun any further call returns 0
  // without sending until ScanEnd clears the flag.
  if (!m_p || !m_p->HaveSide(a_edbidfirmware) || m_p->m_blScanBegun) return 0;
  m_p->StartCommand("scanbegin");
  m_p->m_posxmltask->AddArgument("imagebuffercount", a_iCacheSize, false);
  // Whatever text the database currently holds as its data is passed on unescaped inside the task;
  // ScanEnd and MessageRelay reset that data.
  const char* szMessage = m_p->m_pdatabase->GetData(false);
  if (szMessage && *szMessage) m_p->m_posxmltask->AddPassThrough(szMessage, 0, 2);
  m_p->FinishCommand("scanbegin");
  if (m_p->SendParsed(a_edbidfirmware, true) != 0) return 1;
  m_p->m_blScanBegun = m_p->m_blScanning = true;
  return 0;
}

long CDevTapir::ScanEnd(EDBID_FIRMWARE a_edbidfirmware, bool a_blWasScanning) {
  // a_blWasScanning lets the caller have scanend sent even when m_blScanning is already false.
  if (!m_p || !m_p->HaveSide(a_edbidfirmware) || !(m_p->m_blScanning || a_blWasScanning)) return 0;
  // Flags and stored data are reset before the task is sent, so a failing scanend does not block
  // the next ScanBegin or leave old data for it to pass on.
  m_p->m_blScanning = m_p->m_blScanBegun = false;
  m_p->m_pdatabase->SetData(nullptr, true);
  m_p->StartCommand("scanend");
  m_p->FinishCommand("scanend");
  return m_p->SendParsed(a_edbidfirmware, true);
}

// setinput and setbaffle carry the inside of the device's image report.
static long SendImageReport(CDevTapir* a_pdevtapir, CDevTapirImpl* a_p, const char* a_szCommand,
                            const char* a_szReport, bool a_blStatusOnly) {
  const char* szStart = nullptr;
  size_t sizetLength = 0;
  // Checked before the side is looked up, so a report without content fails even where no
  // component would receive it.
  if (!Between(a_szReport, "<reportimage>", "</reportimage>", &szStart, &sizetLength)) {
    OSLOG(OS_LOG_ASSERT, "<reportimage> tags not found...");
    return 1;
  }
  EDBID_FIRMWARE edbidfirmware = ReportSide(a_szReport);
  if (!a_p->HaveSide(edbidfirmware)) return 0;
  a_p->StartCommand(a_szCommand);
  // The explicit length is needed because the slice runs on into the rest of the report.
  a_p->m_posxmltask->AddPassThrough(szStart, (unsigned long)sizetLength, 2);
  a_p->FinishCommand(a_szCommand);
  if (!a_blStatusOnly) return a_p->SendParsed(edbidfirmware, true);
  const char* szReply = a_pdevtapir->TapEntry(edbidfirmware, a_p->m_posxmltask);
  const char* szWord = nullptr;
  size_t sizetWord = 0;
  // The word is not terminated, so its length is compared too: "successful" has 10 characters and
  // fails. A null reply also ends up as 1.
  return Between(szReply, "<status>", "</status>", &szWord, &sizetWord) && sizetWord == 7 &&
                 strncmp(szWord, "success", 7) == 0
             ? 0
             : 1;
}

// Asks for the status word alone, so this reply is judged by its text and does not go through
// SendParsed as the one for setbaffle does.
long CDevTapir::SetInput(const char* a_szReport) {
  return m_p ? SendImageReport(this, m_p, "setinput", a_szReport, true) : 1;
}

long CDevTapir::SetBaffle(const char* a_szReport) {
  if (!m_p) return 1;
  long l = SendImageReport(this, m_p, "setbaffle", a_szReport, false);
  if (l != 0) OSLOG(OS_LOG_ERROR, "Tapir setbaffle failed...");
  return l;
}

long CDevTapir::SetToggle(const char* a_szReport) {
  if (!m_p) return 1;
  EDBID_FIRMWARE edbidfirmware = ReportSide(a_szReport);
  if (!m_p->HaveSide(edbidfirmware)) return 0;
  char szCamera[64] = "";
  const char* szStart = nullptr;
  size_t sizetLength = 0;
  // The array starts zeroed and the copy adds no terminator, so the strict comparison keeps at
  // least one zero: 63 characters fit, 64 do not. A missing or overlong id leaves the text empty,
  // and the task is sent anyway.
  if (Between(a_szReport, "<cameraid>", "</cameraid>", &szStart, &sizetLength) && sizetLength < sizeof(szCamera))
    memcpy(szCamera, szStart, sizetLength);
  m_p->StartCommand("settoggle");
  m_p->m_posxmltask->AddArgumentCheck("cameraid", szCamera);
  m_p->FinishCommand("settoggle");
  if (m_p->SendParsed(edbidfirmware, true) == 0) return 0;
  OSLOG(OS_LOG_ERROR, "Tapir settoggle failed...");
  return 1;
}

long CDevTapir::GetOutput(EDBID_FIRMWARE a_edbidfirmware, char* a_szDest, int a_iDestSize) {
  // Emptied ahead of every return, so a side without component and each failure leave an empty
  // text.
  if (a_szDest && a_iDestSize > 0) a_szDest[0] = 0;
  if (!m_p || !m_p->HaveSide(a_edbidfirmware)) return 0;
  m_p->StartCommand("getoutput");
  m_p->FinishCommand("getoutput");
  const char* szReply = TapEntry(a_edbidfirmware, m_p->m_posxmltask);
  const char* szWord = nullptr;
  size_t sizetWord = 0;
  if (!Between(szReply, "<status>", "</status>", &szWord, &sizetWord)) return 1;
  std::string strWord(szWord, sizetWord);
  long lStatus;
  if (strWord == "success")
    lStatus = 0;
  else if (strWord == "ecdocustomlearnfail")
    lStatus = 11;
  else
    return strWord == "endofoutput" ? 13 : strWord == "nomemory" ? 15 : 1;
  // The reply's content: from the end of the task head to "</task>", bounded.
  const char* szStart = nullptr;
  size_t sizetLength = 0;
  // The task head ends in a single-quoted attribute, so the first "'>" marks its end. All that
  // follows up to "</task>" is copied, the reportstatus block included.
  if (a_szDest && a_iDestSize > 0 && Between(szReply, "'>", "</task>", &szStart, &sizetLength)) {
    // Equality is refused as well, to keep room for the terminator: a buffer of 100 takes at most
    // 99 characters. A longer reply is rejected whole, never cut.
    if (sizetLength >= (size_t)a_iDestSize) {
      OSLOG(OS_LOG_ERROR, "GetOutput: reply of %d bytes does not fit %d...", (int)sizetLength, a_iDestSize);
      return 1;
    }
    memcpy(a_szDest, szStart, sizetLength);
    a_szDest[sizetLength] = 0;
  }
  return lStatus;
}

long CDevTapir::ImageEnd(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName) {
  const char* szImageEnd = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCETAPIRUSEIMAGEEND) : nullptr;
  // Nothing is sent unless the configuration turns image-end mode on and there is a file name;
  // those cases count as success.
  if (!m_p || !m_p->HaveSide(a_edbidfirmware) || !szImageEnd || atoi(szImageEnd) == 0 || !a_szName || !*a_szName)
    return 0;
  m_p->StartCommand("imageend");
  m_p->m_posxmltask->AddArgumentSafe("imagefilename", a_szName);
  m_p->FinishCommand("imageend");
  return m_p->SendParsed(a_edbidfirmware, true);
}

long CDevTapir::MessageRelay(EDBID_FIRMWARE a_edbidfirmware, const char* a_szText) {
  if (!m_p || !m_p->HaveSide(a_edbidfirmware)) return 0;
  // Clears the stored data first, so that text left from an earlier reply is not taken for the
  // message of this one.
  m_p->m_pdatabase->SetData(nullptr, true);
  m_p->StartCommand("messagerelay");
  if (a_szText && *a_szText) m_p->m_posxmltask->AddPassThrough(a_szText, 0, 2);
  m_p->FinishCommand("messagerelay");
  if (m_p->SendParsed(a_edbidfirmware, true) != 0) OSLOG(OS_LOG_ERROR, "Tapir <messagerelay> failed...");
  // The parser's device status is returned even when sending failed, so callers must not read the
  // result as a plain 0 or 1.
  return m_p->m_preportimage->GetStatus();
}

long CDevTapir::GetVersion() {
  if (!m_p) return 1;
  const EDBID_FIRMWARE aedbidfirmware[] = {DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FIRMWARE_ENUM_FLATBED};
  for (EDBID_FIRMWARE edbidfirmware : aedbidfirmware) {
    TapirSide* pside = m_p->Side(edbidfirmware);
    if (!m_p->HaveSide(edbidfirmware) || pside->m_iCall == DEV_TAPIRCALL_NONE) continue;
    char szText[513], szDotted[600];
    m_p->StartCommand("getversion");
    m_p->FinishCommand("getversion");
    // VersionText copies the text into szText, so it survives the next task, which invalidates the
    // reply.
    if (VersionText(m_p->m_posxml, TapEntry(edbidfirmware, m_p->m_posxmltask), szText, sizeof(szText))) {
      DottedVersion(szText, szDotted, sizeof(szDotted));
      // Applies to plain numbers below 6100000, that is below 6.10: 6090000 qualifies, 6100000
      // does not. Dotted texts are excluded because atol would stop at the dot and read "7.1" as
      // 7. A non-zero configuration value keeps the shared memory mode as it is.
      if (edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF && !strchr(szText, '.') && atol(szText) < 6100000) {
        const char* szMap = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_MEMORYMAP) : nullptr;
        if ((!szMap || atoi(szMap) == 0) && g_posmem)
          g_posmem->SharedSetMode(OS_SHAREDMODE_MAPFILEALL, __FILE__, __LINE__);
      }
      // The dotted number serves as the display text too, until getversionuser below supplies a
      // better one; that call passes null for the number and so leaves it alone. If it fails, the
      // dotted text stays.
      TapirDbSetVersion(m_p->m_pdatabase, edbidfirmware, szDotted, szDotted);
    }
    m_p->StartCommand("getversionuser");
    m_p->FinishCommand("getversionuser");
    if (VersionText(m_p->m_posxml, TapEntry(edbidfirmware, m_p->m_posxmltask), szText, sizeof(szText)))
      TapirDbSetVersion(m_p->m_pdatabase, edbidfirmware, nullptr, szText);
  }
  return 0;
}

const char* CDevTapir::TapPassThrough(EDBID_FIRMWARE a_edbidfirmware, const char* a_szText) {
  // The host is checked before the task is built, so a host that has ended gives the fixed failure
  // at once.
  if (!m_p || !m_p->HaveSide(a_edbidfirmware) || !CheckRimexe(a_edbidfirmware)) return s_szPassThroughFail;
  // The task is started without a command name; the caller's text forms its whole content.
  m_p->m_posxmltask->StartTask(0, 0, nullptr);
  if (a_szText) m_p->m_posxmltask->AddPassThrough(a_szText, 0, 1);
  m_p->m_posxmltask->FinalizeTask(false);
  return TapEntry(a_edbidfirmware, m_p->m_posxmltask);
}
