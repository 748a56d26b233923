// dev_cdevtapir.cpp: CDevTapir's life: construction, which sides have the
// component, loading it in process or through rimexe, the exchange of one
// task, and unloading.
#include "dev_cdevtapir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "db_cdatabase.h"
#include "dev_cdevtapir_impl.h"
#include "dev_installedfile.h"
#include "dev_creportimage.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_fs.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

namespace {

// Never returns null, so callers can copy, dereference or convert the result directly. A missing
// setting reads as an empty string, which atoi turns into 0.
const char* Key(unsigned int a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? sz : "";
}

// The component's log folder: beside the driver's log folder ("driver"
// replaced by "tapir"), ending in a separator; empty without a log folder
// (services that did not start), never a folder of its own elsewhere.
// Made as the file layer made folders (every user's component writes there).
constexpr mode_t kLogFolderMode = 01777;

// With a log folder of /var/log/driver/ the result is /var/log/tapir/. With /var/log/scan, where
// the last name is not driver, it is /var/log/scan/tapir/.
void LogFolder(char* a_szPath, size_t a_sizetPath) {
  a_szPath[0] = 0;
  char szLog[512];
  COsString::SStrCpy(szLog, sizeof(szLog), Key(OS_CFGTAG_LOGDIRECTORY));
  if (!szLog[0]) return;
  // Trailing separators go first, because otherwise the last name found below would be empty and
  // never match. A lone / is kept.
  size_t sizet = strlen(szLog);
  while (sizet > 1 && szLog[sizet - 1] == '/') szLog[--sizet] = 0;
  const char* szLast = strrchr(szLog, '/');
  if (szLast && strcmp(szLast + 1, "driver") == 0) szLog[szLast - szLog] = 0;
  COsFile::PathSet(a_szPath, a_sizetPath, szLog);
  COsFile::PathAppend(a_szPath, a_sizetPath, "tapir");
  COsString::SStrCat(a_szPath, a_sizetPath, "/");
}

// Puts the component's log settings into this process's environment before
// its library is loaded here. Only changed values are written, under one
// lock, so repeated loads do not rewrite the environment under readers.
void SetLibraryEnvironment(const char* a_szLogDebug, const char* a_szLogPath) {
  // Static, so one lock serves all objects in the process, as the environment does.
  static std::mutex s_mutex;
  std::lock_guard<std::mutex> lock(s_mutex);
  const char* szOld = getenv("TAPIR_LOGDEBUG");
  if (!szOld || strcmp(szOld, a_szLogDebug) != 0) setenv("TAPIR_LOGDEBUG", a_szLogDebug, 1);
  szOld = getenv("TAPIR_LOGPATH");
  if (!szOld || strcmp(szOld, a_szLogPath) != 0) setenv("TAPIR_LOGPATH", a_szLogPath, 1);
}

// A true answer makes CheckForTapirInterfaceOpen report no component for either side, so nothing
// is loaded.
bool RunningInsideScannerService() {
  char szApplication[512];
  COsString::SStrCpy(szApplication, sizeof(szApplication), Key(OS_CFGTAG_APPLICATION));
  // The cast matters, since tolower is undefined for negative values and a plain char above 127
  // may be negative.
  for (char* sz = szApplication; *sz; sz++) *sz = (char)tolower((unsigned char)*sz);
  // Only the file name is searched, so a folder that happens to contain the word does not count.
  // Without a separator the whole string is the name.
  const char* szName = strrchr(szApplication, '/');
  if (strstr(szName ? szName + 1 : szApplication, "zpscannerservice")) return true;
  // The second way to say so. The value is read as a number, so 1 counts, while 0, an empty value
  // or a word does not.
  const char* szEnv = getenv("QVM_RIMTSTASZPSCANNERSERVICE");
  return szEnv && atoi(szEnv) != 0;
}

// Also serves half-finished loads, so m_posfile may be null. Zeroing the side drops m_pfnEntry,
// which would otherwise point into the unloaded library.
void FreeInProcess(TapirSide* a_pside) {
  if (a_pside->m_posfile) a_pside->m_posfile->SharedLibraryFree();
  OSMEMDELETE(a_pside->m_posfile);
  memset(a_pside, 0, sizeof(*a_pside));
}

// Returns 0 on success and 1 on failure, after undoing whatever was done. The firmware must name a
// single side, which Load has checked, because Side gives null for others.
long LoadInProcess(CDevTapirImpl* a_p, EDBID_FIRMWARE a_edbidfirmware) {
  TapirSide* pside = a_p->Side(a_edbidfirmware);
  // CheckForTapirInterfaceOpen stored the paths, the feeder's at index 0 and the flatbed's at 1,
  // so it must have run before.
  const char* szPath = a_p->m_aszLibrary[a_edbidfirmware - 1];
  // A second load keeps the library already there and counts as success.
  if (pside->m_posfile && pside->m_posfile->SharedLibraryInUse()) {
    OSLOG(OS_LOG_ASSERT, "The library is already in use...");
    return 0;
  }
  SetLibraryEnvironment(a_p->m_szLogDebug, a_p->m_szLogPath);
  pside->m_posfile = OSMEMNEW(COsFile);
  if (!pside->m_posfile || pside->m_posfile->SharedLibraryLoad(szPath, OS_FILEOPEN_CREATE, nullptr, 0) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "TAPIR LoadLibrary <%s>, could not find or load DLL file...", szPath);
    FreeInProcess(pside);
    return 1;
  }
  OSLOG(OS_LOG_PROTOCOL, "Loaded TAPIR <%s>...", szPath);
  pside->m_pfnEntry = (TapEntryProc)pside->m_posfile->SharedLibraryGetProc("TapEntry", OS_SHAREDLIBRARY_OWNHANDLE,
                                                                           OS_FILEMANGLE_NONE);
  // A library without the entry point is of no use, so it is unloaded again and the side is left
  // empty.
  if (!pside->m_pfnEntry) {
    OSLOG(OS_LOG_ERROR, "Unabled to load the TapEntry for the library");
    FreeInProcess(pside);
    return 1;
  }
  // Set last, so TapEntry sees the in-process way only when m_pfnEntry can be called.
  pside->m_iCall = DEV_TAPIRCALL_INPROCESS;
  return 0;
}

// Wraps the text in an element named by the tag. A null reply is logged as an empty element.
void Trace(const char* a_szTag, const char* a_szText) {
  if (OSLOGDEBUG()) OSLOG(OS_LOG_MILESTONE, "<%s>%s</%s>", a_szTag, a_szText ? a_szText : "", a_szTag);
}

}  // namespace

// ---- The private state's helpers ------------------------------------------------

TapirSide* CDevTapirImpl::Side(EDBID_FIRMWARE a_edbidfirmware) {
  // Both sides together, or none, give null, so a caller that has not checked the value must test
  // the result.
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF) return &m_aside[0];
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED) return &m_aside[1];
  return nullptr;
}

bool CDevTapirImpl::HaveSide(EDBID_FIRMWARE a_edbidfirmware) {
  return a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF ? m_blHaveAdf
                                                     : a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED && m_blHaveFlatbed;
}

// Joins system directory, model directory, lib and the name. The feeder's model directory comes
// from the configuration and the flatbed's from the database. Returns false, leaving a_szPath
// untouched, when that directory is not set.
bool CDevTapirImpl::LibPath(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName, char* a_szPath, size_t a_sizetPath) {
  const char* szModel = a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF
                            ? Key(OS_CFGTAG_MODELDIRECTORYREAL)
                            : m_pdatabase->ConfigGetString("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  if (!szModel || !*szModel) return false;
  COsFile::PathSet(a_szPath, a_sizetPath, Key(OS_CFGTAG_SYSTEMDIRECTORY));
  COsFile::PathAppend(a_szPath, a_sizetPath, szModel);
  COsFile::PathAppend(a_szPath, a_sizetPath, "lib");
  COsFile::PathAppend(a_szPath, a_sizetPath, a_szName);
  return true;
}

// Opens the task and then the command inside it. FinishCommand closes them in reverse and must get
// the same name before SendParsed sends the task.
void CDevTapirImpl::StartCommand(const char* a_szCommand) {
  m_posxmltask->StartTask(0, 0, nullptr);
  m_posxmltask->StartCommand(a_szCommand, 1);
}

void CDevTapirImpl::FinishCommand(const char* a_szCommand) {
  m_posxmltask->FinalizeCommand(a_szCommand);
  m_posxmltask->FinalizeTask(false);
}

// ---- Construction ------------------------------------------------------------------------

CDevTapir::CDevTapir(CDatabase* a_pdatabase) : m_p(nullptr) {
  // m_p stays null here and after a failed allocation, so the methods below test it before use.
  if (!a_pdatabase) {
    OSLOG(OS_LOG_ASSERT, "a_pdatabase is NULL...");
    return;
  }
  // Zeroed memory gives both sides and all flags their starting values. No constructor runs and
  // the destructor only calls free, so members must not need either.
  m_p = (CDevTapirImpl*)calloc(1, sizeof(CDevTapirImpl));
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return;
  }
  m_p->m_pdatabase = a_pdatabase;
  // SendParsed goes back through this pointer to reach TapEntry.
  m_p->m_pdevtapir = this;
  // Element names for the trace, one per direction and side, so a log shows which component a task
  // or reply belongs to.
  COsString::SStrCpy(m_p->m_szTagSendAdf, sizeof(m_p->m_szTagSendAdf), "DRV2TAP");
  COsString::SStrCpy(m_p->m_szTagSendFlatbed, sizeof(m_p->m_szTagSendFlatbed), "DRV2TAPFLATBED");
  COsString::SStrCpy(m_p->m_szTagReplyAdf, sizeof(m_p->m_szTagReplyAdf), "TAP2DRV");
  COsString::SStrCpy(m_p->m_szTagReplyFlatbed, sizeof(m_p->m_szTagReplyFlatbed), "TAPFLATBED2DRV");
  COsString::SStrCpy(m_p->m_szLogDebug, sizeof(m_p->m_szLogDebug), *Key(OS_CFGTAG_DEBUG) ? Key(OS_CFGTAG_DEBUG) : "0");
  LogFolder(m_p->m_szLogPath, sizeof(m_p->m_szLogPath));
  if (m_p->m_szLogPath[0]) {
    // The folder is made before any library or process is started. The descriptor is not needed
    // and is closed at once. A refusal is only logged, and construction goes on.
    const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, m_p->m_szLogPath, OS_FSDIR_MAKE, kLogFolderMode);
    if (iFd >= 0)
      close(iFd);
    else
      OSLOG(OS_LOG_ERROR, "folder refused...<%s> %s <%s>", m_p->m_szLogPath, OsFsRefusedWhy(), OsFsRefusedFolder());
  }
  m_p->m_preportimage = OSMEMNEW(CReportImage, a_pdatabase);
  m_p->m_posxml = OSMEMNEW(COsXml);
  m_p->m_posxmltask = OSMEMNEW(COsXmlTask, nullptr, 65536u);
}

CDevTapir::~CDevTapir() {
  if (!m_p) return;
  for (TapirSide& side : m_p->m_aside) {
    // FreeInProcess zeroes the side, so the next test no longer applies to it.
    if (side.m_iCall == DEV_TAPIRCALL_INPROCESS) FreeInProcess(&side);
    // Tests the thread and socket rather than m_iCall, so a rimexe that was only partly started is
    // stopped too.
    if (side.m_posthread || side.m_possocket) TapirRimexeStop(&side);
  }
  OSMEMDELETE(m_p->m_preportimage);
  OSMEMDELETE(m_p->m_posxml);
  OSMEMDELETE(m_p->m_posxmltask);
  free(m_p);
}

// ---- Which sides, loading, unloading --------------------------------------------------------

void CDevTapir::CheckForTapirInterfaceOpen() {
  if (!m_p) return;
  // Cleared first, so the early returns below leave both sides without a component. Load then does
  // nothing and TapEntry reports success.
  m_p->m_blHaveAdf = m_p->m_blHaveFlatbed = false;
  if (RunningInsideScannerService()) {
    OSLOG(OS_LOG_DEBUG, "***we're running inside of zpscannerservice...");
    return;
  }
  if (atoi(Key(OS_CFGTAG_FORCE_TAPIROFF)) != 0) {
    OSLOG(OS_LOG_DEBUG, "***ForceTapirOff is set");
    return;
  }
  // The stored path has no suffix. The .so is added only to ask whether the file is installed.
  if (m_p->LibPath(DB_ID_FIRMWARE_ENUM_ADF, "tapir", m_p->m_aszLibrary[0], sizeof(m_p->m_aszLibrary[0])))
    m_p->m_blHaveAdf = DevInstalledFileThere((std::string(m_p->m_aszLibrary[0]) + ".so").c_str());
  OSLOG(OS_LOG_INFO, m_p->m_blHaveAdf ? "Have ADF tapir" : "***No ADF tapir found");
  // A model without a flatbed stops here, with m_blHaveFlatbed still false.
  if (!m_p->m_pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) return;
  if (m_p->LibPath(DB_ID_FIRMWARE_ENUM_FLATBED, "tapir", m_p->m_aszLibrary[1], sizeof(m_p->m_aszLibrary[1])))
    m_p->m_blHaveFlatbed = DevInstalledFileThere((std::string(m_p->m_aszLibrary[1]) + ".so").c_str());
  OSLOG(OS_LOG_INFO, m_p->m_blHaveFlatbed ? "Have Flatbed tapir" : "***No Flatbed tapir found");
}

long CDevTapir::Load(EDBID_FIRMWARE a_edbidfirmware) {
  OSLOG(OS_LOG_DEBUG, ">>> CDevTapir::Load(%d)", (int)a_edbidfirmware);
  if (!m_p) return 1;
  if (a_edbidfirmware != DB_ID_FIRMWARE_ENUM_ADF && a_edbidfirmware != DB_ID_FIRMWARE_ENUM_FLATBED) {
    OSLOG(OS_LOG_ERROR, "Unrecognize a_edbidfirmware %d...", (int)a_edbidfirmware);
    return 1;
  }
  // A side without a component is not an error, so opening the interface goes on without it.
  if (!m_p->HaveSide(a_edbidfirmware)) return 0;
  char szRimexe[512];
  if (!m_p->LibPath(a_edbidfirmware, "rimexe", szRimexe, sizeof(szRimexe))) {
    OSLOG(OS_LOG_DEBUG, "No tapir flatbed to load");
    return 1;
  }
  // An unset setting reads as 0 and selects DEV_TAPIRCALL_RIMEXE3. Any other number is taken as
  // the way to call, and one that matches none fails at the end.
  int iCall = atoi(Key(OS_CFGTAG_FORCE_TAPIRCALL));
  if (iCall == 0) iCall = DEV_TAPIRCALL_RIMEXE3;
  if (iCall == DEV_TAPIRCALL_RIMEXE || iCall == DEV_TAPIRCALL_RIMEXE3) {
    // If the rimexe program is installed, its start decides the result. The in-process way is a
    // fallback for a missing program, not for a failed start.
    if (DevInstalledFileThere(szRimexe)) return TapirRimexeStart(m_p, a_edbidfirmware, iCall, szRimexe);
    OSLOG(OS_LOG_DEBUG, "Rimexe not found, running in-process... <%s>", szRimexe);
    OSLOG(OS_LOG_DEBUG, "(depending on the tapir version and OS we may abort soon)");
    return LoadInProcess(m_p, a_edbidfirmware);
  }
  if (iCall == DEV_TAPIRCALL_INPROCESS) return LoadInProcess(m_p, a_edbidfirmware);
  OSLOG(OS_LOG_ASSERT, "unrecognized edevtapircall...%d", iCall);
  return 1;
}

// Accepts one side or both. Sides that were never loaded are skipped, so unloading twice still
// returns 0.
long CDevTapir::Unload(EDBID_FIRMWARE a_edbidfirmware) {
  OSLOG(OS_LOG_DEBUG, ">>> CDevTapir::Unload()");
  if (!m_p) return 1;
  if (a_edbidfirmware < DB_ID_FIRMWARE_ENUM_ADF || a_edbidfirmware > DB_ID_FIRMWARE_ENUM_BOTH) {
    OSLOG(OS_LOG_ERROR, "Unrecognize a_edbidfirmware %d...", (int)a_edbidfirmware);
    return 1;
  }
  // Ended once for the whole request, before any side is taken down.
  SessionEnd(a_edbidfirmware);
  const EDBID_FIRMWARE aedbidfirmware[] = {DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FIRMWARE_ENUM_FLATBED};
  for (EDBID_FIRMWARE edbidfirmware : aedbidfirmware) {
    // The firmware values work as bits, so both matches each of the two sides in turn.
    if (!(a_edbidfirmware & edbidfirmware)) continue;
    TapirSide* pside = m_p->Side(edbidfirmware);
    if (pside->m_iCall == DEV_TAPIRCALL_NONE) continue;
    // Must come before the library is freed or the process is stopped, while the component can
    // still be reached.
    InterfaceClose(edbidfirmware);
    if (pside->m_iCall == DEV_TAPIRCALL_INPROCESS)
      FreeInProcess(pside);
    else
      TapirRimexeStop(pside);
    // Puts the side back as the constructor left it, so it can be loaded again.
    memset(pside, 0, sizeof(*pside));
  }
  return 0;
}

// Tells whether the component can still be there. Without a separate process nothing can have gone
// away, so an unloaded or in-process side answers true.
bool CDevTapir::CheckRimexe(EDBID_FIRMWARE a_edbidfirmware) {
  TapirSide* pside = m_p ? m_p->Side(a_edbidfirmware) : nullptr;
  if (!pside) return false;
  switch (pside->m_iCall) {
    case DEV_TAPIRCALL_NONE:
    case DEV_TAPIRCALL_INPROCESS:
      return true;
    case DEV_TAPIRCALL_RIMEXE:
    case DEV_TAPIRCALL_RIMEXE3:
      return pside->m_posthread && pside->m_posthread->SpawnIsRunning();
    default:
      OSLOG(OS_LOG_ASSERT, "unrecognized edevtapircall...");
      return false;
  }
}

// ---- One task ------------------------------------------------------------------------------

const char* CDevTapir::TapEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask) {
  if (!m_p || !a_posxmltask) return COsXmlTask::ReportStatusFail();
  TapirSide* pside = m_p->Side(a_edbidfirmware);
  if (!pside) {
    OSLOG(OS_LOG_ERROR, "Unrecognize a_edbidfirmware %d...", (int)a_edbidfirmware);
    return COsXmlTask::ReportStatusFail();
  }
  // Success, so callers need not know whether the component is installed.
  if (!m_p->HaveSide(a_edbidfirmware)) return COsXmlTask::ReportStatusSuccess();
  bool blFlatbed = a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED;
  const char* szSendTag = blFlatbed ? m_p->m_szTagSendFlatbed : m_p->m_szTagSendAdf;
  const char* szReplyTag = blFlatbed ? m_p->m_szTagReplyFlatbed : m_p->m_szTagReplyAdf;
  if (pside->m_iCall == DEV_TAPIRCALL_INPROCESS) {
    // The id must be set before the buffer is fetched, so that it is part of what is sent. Both
    // sides share the counter: after task 4 on one, the other gets 5.
    a_posxmltask->SetId(++m_p->m_iTaskNumber);
    Trace(szSendTag, a_posxmltask->GetTaskBuffer());
    const char* szReply = nullptr;
    // An exception thrown by the library ends here as a fail reply. errno is cleared before and
    // after the call, so old values carry over in neither direction.
    try {
      errno = 0;
      szReply = pside->m_pfnEntry(a_posxmltask->GetTaskBuffer());
      errno = 0;
    } catch (...) {
      OSLOG(OS_LOG_ERROR, "TAPIR crashed...");
      return COsXmlTask::ReportStatusFail();
    }
    Trace(szReplyTag, szReply);
    return szReply;
  }
  if (pside->m_iCall != DEV_TAPIRCALL_RIMEXE && pside->m_iCall != DEV_TAPIRCALL_RIMEXE3) {
    OSLOG(OS_LOG_ASSERT, "unrecognized edevtapircall...%d %d", pside->m_iCall, (int)a_edbidfirmware);
    return nullptr;
  }
  // Checked before the id is taken, so a dead process uses up no number.
  if (!CheckRimexe(a_edbidfirmware)) {
    OSLOG(OS_LOG_ASSERT, "rimexe is gone...");
    return COsXmlTask::ReportStatusFail();
  }
  a_posxmltask->SetId(++m_p->m_iTaskNumber);
  Trace(szSendTag, a_posxmltask->GetTaskBuffer());
  const char* szReply = TapirRimexeExchange(m_p, a_edbidfirmware, a_posxmltask->GetTaskBuffer());
  Trace(szReplyTag, szReply);
  return szReply;
}

// Sends the task held in m_posxmltask and reduces the parsed reply to 0 or 1.
long CDevTapirImpl::SendParsed(EDBID_FIRMWARE a_edbidfirmware, bool a_blDatabase) {
  if (!m_posxmltask || !m_preportimage) return 1;
  TapirSide* pside = Side(a_edbidfirmware);
  // A dead process is caught here, so no reply is handed to Process. Other sides go on to
  // TapEntry, which answers for them.
  if (pside && (pside->m_iCall == DEV_TAPIRCALL_RIMEXE || pside->m_iCall == DEV_TAPIRCALL_RIMEXE3) &&
      !(pside->m_posthread && pside->m_posthread->SpawnIsRunning())) {
    OSLOG(OS_LOG_ASSERT, "rimexe is gone...");
    return 1;
  }
  const char* szReply = m_pdevtapir->TapEntry(a_edbidfirmware, m_posxmltask);
  // The database is passed along only when the caller asks for it. Any nonzero result from Process
  // becomes 1.
  return m_preportimage->Process(szReply, a_edbidfirmware, a_blDatabase ? m_pdatabase : nullptr) == 0 ? 0 : 1;
}

// These three answer false when construction failed, so they can be asked at any time.
bool CDevTapir::HaveAdf() { return m_p && m_p->m_blHaveAdf; }
bool CDevTapir::HaveFlatbed() { return m_p && m_p->m_blHaveFlatbed; }
bool CDevTapir::IsUsedToScan() { return m_p && m_p->m_blUsedToScan; }
