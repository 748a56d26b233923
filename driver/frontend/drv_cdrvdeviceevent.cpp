// drv_cdrvdeviceevent.cpp: the device-event forwarder.
#include "drv_cdrvdeviceevent.h"

#include <unistd.h>

#include <cstring>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_cossync.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"
#include "os_taskcommand.h"

namespace {

constexpr size_t kPath = 512;
// A tag counts when it lies wholly within the first characters of the task.
constexpr int kCommandWindow = 256;
const char kInterfaceOpen[] = "<interfaceopen>";
const char kInterfaceOpenInherit[] = "<interfaceopen><inherit>true</inherit>";

// One library call at a time, also when several threads call the entry point.
volatile OsSpinLockWord s_lForwardLock;
volatile OsSpinLockWord s_lCleanupLock;

// The <interfaceopen> task with the inherit element after each
// "<interfaceopen>", in a block sized to it (free with OSMEMFREE); null when
// no memory can be had.
char* InheritCopy(const char* a_szTask) {
  size_t sizetCount = 0;
  for (const char* psz = strstr(a_szTask, kInterfaceOpen); psz; psz = strstr(psz + 1, kInterfaceOpen)) sizetCount++;
  const size_t sizetBytes =
      strlen(a_szTask) + sizetCount * (sizeof(kInterfaceOpenInherit) - sizeof(kInterfaceOpen)) + 1;
  char* szCopy = static_cast<char*>(OSMEMALLOC(sizetBytes, "CDrvDeviceEvent"));
  if (!szCopy) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...%u", (unsigned)sizetBytes);
    return nullptr;
  }
  memcpy(szCopy, a_szTask, strlen(a_szTask) + 1);
  if (COsString::SStrReplace(szCopy, sizetBytes, kInterfaceOpen, kInterfaceOpenInherit, true) == OS_STS_FAIL) {
    OSMEMFREE(szCopy);
    return nullptr;
  }
  return szCopy;
}

// The library's path: the driver library's folder and the library's name
// (the loader adds ".so").
void LibraryPath(char* a_szPath, size_t a_sizetPath) {
  COsFile::PathSet(a_szPath, a_sizetPath, g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH) : "");
  size_t sizetFolder = 0;
  if (a_szPath[0]) COsFile::PathSplit(a_szPath, &sizetFolder, nullptr);
  a_szPath[sizetFolder] = '\0';
  // Without the driver's folder there is no place to load from.
  if (sizetFolder) COsFile::PathAppend(a_szPath, a_sizetPath, "deviceevent");
}

// The library's data folder: "deviceevent" beside the log folder.
void CreateDataFolder() {
  char szFolder[kPath];
  COsFile::PathSet(szFolder, sizeof(szFolder), g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : "");
  if (!szFolder[0]) return;
  COsFile::PathAppend(szFolder, sizeof(szFolder), "..");
  COsFile::PathAppend(szFolder, sizeof(szFolder), "deviceevent");
  // Made through the chain of trust, as the file layer made folders (01777:
  // every user's library writes there).
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, szFolder, OS_FSDIR_MAKE, 01777);
  if (iFd >= 0)
    close(iFd);
  else
    OSLOG(OS_LOG_ERROR, "folder refused...<%s> %s <%s>", szFolder, OsFsRefusedWhy(), OsFsRefusedFolder());
}

}  // namespace

CDrvDeviceEvent::CDrvDeviceEvent() : m_posfile(nullptr), m_pfndeviceevent(nullptr), m_blCleanedUp(false) {}

CDrvDeviceEvent::~CDrvDeviceEvent() { Cleanup(); }

int CDrvDeviceEvent::Init(const char*) {
  m_posfile = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsFile);
  if (!m_posfile) {
    Cleanup();
    return 1;
  }
  char szPath[kPath];
  LibraryPath(szPath, sizeof(szPath));
  CreateDataFolder();
  if (!szPath[0] || m_posfile->SharedLibraryLoad(szPath, OS_FILEOPEN_CREATE, nullptr, 0) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SharedLibraryLoad failed...<%s>", szPath);
    Cleanup();
    return 1;
  }
  m_pfndeviceevent = reinterpret_cast<PFNDRVDEVICEEVENT>(
      m_posfile->SharedLibraryGetProc("DeviceEvent", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE));
  if (!m_pfndeviceevent) {
    OSLOG(OS_LOG_ASSERT, "SharedLibraryGetProc failed...<%s>", szPath);
    Cleanup();
    return 1;
  }
  OSLOG(OS_LOG_DEBUG, "Driver DLL Version %d.%d.%d.%d", 15, 11, 0, 0);
  return 0;
}

bool CDrvDeviceEvent::DeviceEvent(const char* a_szTask, const char** a_pszReply) {
  COsSync::SpinLock(&s_lForwardLock);
  const char* szForward = a_szTask;
  char* szCopy = nullptr;
  if (COsXml::CheckForCommand(a_szTask, kInterfaceOpen, kCommandWindow)) {
    // The library never receives a cut task: without the whole copy the
    // open is answered here.
    szCopy = InheritCopy(a_szTask);
    szForward = szCopy;
  }
  const char* szReply = nullptr;
  if (szForward) {
    OSLOG(OS_LOG_PROTOCOL, "%s", "");
    OSLOG(OS_LOG_PROTOCOL, "<DRV2DEV>%s</DRV2DEV>", szForward);
    if (m_pfndeviceevent) szReply = m_pfndeviceevent(szForward);
  }
  // The end is decided by the caller's command element (the inherit element
  // added to an open changes no command).
  OsTaskCommand ostaskcommand;
  OsTaskCommandRead(a_szTask, &ostaskcommand);
  bool blEnd = false;
  if (OsTaskCommandIs(ostaskcommand, "interfaceclose", OS_TASKCOMMAND_SPAN)) {
    OSLOG(OS_LOG_DEBUG, "interfaceclose detected...");
    blEnd = true;
    // The instance ended as asked, also when the library said nothing.
    if (!szReply) szReply = COsXmlTask::ReportStatusSuccess();
  } else if (!szReply || (OsTaskCommandIs(ostaskcommand, "interfaceopen", OS_TASKCOMMAND_SPAN) &&
                          strstr(szReply, "<status>fail</status>"))) {
    OSLOG(OS_LOG_ERROR, "interfaceopen failed...");
    blEnd = true;
    // An instance that ends without a reply has failed.
    if (!szReply) szReply = COsXmlTask::ReportStatusFail();
  }
  OSLOG(OS_LOG_PROTOCOL, "<DEV2DRV>%s</DEV2DRV>", szReply);
  OSMEMFREE(szCopy);
  *a_pszReply = szReply;
  COsSync::SpinUnlock(&s_lForwardLock);
  return blEnd;
}

void CDrvDeviceEvent::Cleanup() {
  COsSync::SpinLock(&s_lCleanupLock);
  if (!m_blCleanedUp) {
    m_blCleanedUp = true;
    m_pfndeviceevent = nullptr;
    OSMEMDELETE(m_posfile);
  }
  COsSync::SpinUnlock(&s_lCleanupLock);
}
