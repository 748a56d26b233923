// os_cosmonitoronline.cpp: the scanner service's "online" flag.
#include "os_cosmonitoronline.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_fs.h"

namespace {

constexpr int kCheckMs = 100;
constexpr int kWaitMs = 5000;
// A command line read to tell a program: the service's own is far shorter,
// so a longer one is not the service's.
constexpr size_t kCmdlineMax = 128 * 1024;
// The processes looked at: the system's largest process number.
constexpr size_t kProcessesMax = 4194304;

void OnlineSleepMs(int a_iMilliseconds) {
  const struct timespec ts = {a_iMilliseconds / 1000, (long)(a_iMilliseconds % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// The program name (last part of the first argument) of a process.
bool ProgramName(const char* a_szPid, char* a_szName, size_t a_sizetName) {
  char szPath[64];
  COsString::SStrPrintf(szPath, sizeof(szPath), "/proc/%s/cmdline", a_szPid);
  std::string strCmd;
  if (OsFsReadSystem(szPath, kCmdlineMax, &strCmd) < 0) return false;
  // The first argument ends at its zero byte.
  const char* szCmd = strCmd.c_str();
  const char* szSlash = strrchr(szCmd, '/');
  COsString::SStrCpy(a_szName, a_sizetName, szSlash ? szSlash + 1 : szCmd);
  return a_szName[0] != 0;
}

// Tries a check every 100 ms for up to 5 s; false when it never holds or the
// stop flag is set.
template <class F>
bool WaitFor(volatile bool* a_pblStop, F a_check) {
  for (int iWaited = 0;; iWaited += kCheckMs) {
    if (*a_pblStop) return false;
    if (a_check()) return true;
    if (iWaited >= kWaitMs) return false;
    g_pfnOsMonitorOnlineSleep(kCheckMs);
  }
}

constexpr char kOnlineName[] = "online";
constexpr int kLockWaitMs = 3000;

// A write lock of the flag's first byte, the one the service holds.
struct flock FirstByteLock() {
  struct flock flockByte;
  memset(&flockByte, 0, sizeof(flockByte));
  flockByte.l_type = F_WRLCK;
  flockByte.l_whence = SEEK_SET;
  flockByte.l_len = 1;
  return flockByte;
}

// Whether another open file description holds the service's lock, a write
// lock on the first byte. The flag is opened only where group and others
// cannot write it, so nobody else can take that lock; another user's read
// lock on a flag a killed service left does not count.
bool FlagLocked(int a_iFd) {
  struct flock flockByte = FirstByteLock();
  return fcntl(a_iFd, F_OFD_GETLK, &flockByte) == 0 && flockByte.l_type == F_WRLCK;
}

// The flag opened for reading, or -1: a regular file of root or this user
// that group and others cannot write, at the name in the held lists folder
// (a link is refused).
int OpenFlagAt(int a_iDir) {
  const int iFd = a_iDir >= 0 ? OsFsOpenAt(a_iDir, kOnlineName, O_RDONLY, OS_FSFILE_TRUSTED) : -1;
  return iFd >= 0 ? iFd : -1;
}

// Whether another service process is on line in the held lists folder: its
// flag is at the name and locked. Waits up to 3 s for it to go.
bool AnotherServiceOnline(int a_iDir) {
  for (int iWaited = 0;; iWaited += kCheckMs) {
    const int iFd = OpenFlagAt(a_iDir);
    const bool blLocked = iFd >= 0 && FlagLocked(iFd);
    if (iFd >= 0) close(iFd);
    if (!blLocked || iWaited >= kLockWaitMs) return blLocked;
    OnlineSleepMs(kCheckMs);
  }
}

// A new flag, locked before it is visible and then renamed over the name in
// the held lists folder: whatever a killed service left there, or anything
// else at the name (a link, another user's file, one another user holds a
// lock on), is replaced, never opened or followed. The locked descriptor,
// or -1 with errno (the temporary name removed).
int MakeServiceFlag(int a_iDir) {
  char szTemp[64] = "";
  int iFd = -1;
  for (int iTry = 0; iTry < 8 && iFd < 0; iTry++) {
    unsigned long long ull = 0;
    if (getrandom(&ull, sizeof(ull), 0) != (ssize_t)sizeof(ull)) break;
    COsString::SStrPrintf(szTemp, sizeof(szTemp), ".%s.%016llx", kOnlineName, ull);
    iFd = OsFsOpenAt(a_iDir, szTemp, O_RDWR, OS_FSFILE_NEW, 0600);
    if (iFd < 0 && iFd != -EEXIST) break;
  }
  if (iFd < 0) {
    errno = -iFd;
    return -1;
  }
  // Every user's clients open it for reading (its content is never used).
  struct flock flockByte = FirstByteLock();
  int iRc = fchmod(iFd, 0644) != 0 || fcntl(iFd, F_OFD_SETLK, &flockByte) != 0 ? -errno : 0;
  if (!iRc) iRc = OsFsRenameAt(a_iDir, szTemp, a_iDir, kOnlineName);
  if (iRc) {
    OsFsRemoveAt(a_iDir, szTemp);
    close(iFd);
    errno = -iRc;
    return -1;
  }
  return iFd;
}

// The flag opened for a client: a regular file of root or this user that
// group and others cannot write, in the lists folder held through the chain
// of trust.
int OpenClientFlag() {
  const int iDir = OsUsbServiceFolderHold(OS_USBSERVICEFOLDER_LISTS, false);
  const int iFd = OpenFlagAt(iDir);
  if (iDir >= 0) close(iDir);
  return iFd;
}

}  // namespace

void (*g_pfnOsMonitorOnlineSleep)(int) = OnlineSleepMs;

bool COsMonitorOnline::IsRimTstAsZpScannerService() {
  const char* szStandIn = getenv("QVM_RIMTSTASZPSCANNERSERVICE");
  // A non-zero number: this process itself is the stand-in (as the device
  // layer reads the variable); otherwise it names the stand-in's program.
  if (szStandIn && atoi(szStandIn) != 0) return true;
  char szSelf[256];
  return szStandIn && szStandIn[0] && ProgramName("self", szSelf, sizeof(szSelf)) && !strcmp(szSelf, szStandIn);
}

bool COsMonitorOnline::FlagIsThere() {
  const int iFd = OpenClientFlag();
  if (iFd >= 0) close(iFd);
  return iFd >= 0;
}

bool COsMonitorOnline::FlagIsLocked() {
  const int iFd = OpenClientFlag();
  const bool blLocked = iFd >= 0 && FlagLocked(iFd);
  if (iFd >= 0) close(iFd);
  return blLocked;
}

bool COsMonitorOnline::IsZpScannerServiceRunning() {
  // A stand-in named by the environment is the service for this process: a
  // program of the real name running elsewhere on the machine (another
  // test's) is not taken for it.
  const char* szStandIn = getenv("QVM_RIMTSTASZPSCANNERSERVICE");
  if (szStandIn && (!szStandIn[0] || atoi(szStandIn) != 0)) szStandIn = nullptr;
  const char* szService = szStandIn ? szStandIn : "zpscannerservice";
  const int iProc = OsFsOpenDir(OS_FSBASE_CALLER, "/proc", 0, 0);
  if (iProc < 0) return false;
  std::vector<OsFsEntry> vEntries;
  const int iCount = OsFsListAt(iProc, kProcessesMax, &vEntries);
  close(iProc);
  if (iCount < 0 && iCount != -E2BIG) return false;
  for (const OsFsEntry& entry : vEntries) {
    if (!isdigit((unsigned char)entry.strName[0])) continue;
    char szName[256];
    if (ProgramName(entry.strName.c_str(), szName, sizeof(szName)) && !strcmp(szName, szService)) return true;
  }
  return false;
}

COsMonitorOnline::COsMonitorOnline(int a_iMode) {
  if (OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, m_szPath, sizeof(m_szPath) - 8, true))
    COsFile::PathAppend(m_szPath, sizeof(m_szPath), kOnlineName);
  char szApplication[1024];
  OsUsbCfgCopy(OS_CFGTAG_APPLICATION, szApplication, sizeof(szApplication));
  for (char* p = szApplication; *p; p++) *p = (char)tolower((unsigned char)*p);
  m_blServiceProcess = strstr(szApplication, "zpscannerservice") || IsRimTstAsZpScannerService();
  if (a_iMode == kOsMonitorModeService) {
    m_iMode = a_iMode;
  } else if (a_iMode == 1 || a_iMode == 3 || a_iMode == 4) {
    m_iMode = a_iMode;
    m_blClient = true;
  } else {
    OSLOG(OS_LOG_ERROR, "Unrecognized monitor mode...%d", a_iMode);
    m_iMode = 3;
  }
}

COsMonitorOnline::~COsMonitorOnline() {
  m_blStop = true;
  SetOffline();
}

EOSSTS COsMonitorOnline::SetOnline() {
  if (m_iMode != kOsMonitorModeService) {
    OSLOG(OS_LOG_ERROR, "Mode should be monitor...%d", m_iMode);
    return OS_STS_FAIL;
  }
  if (m_iFd >= 0) {
    OSLOG(OS_LOG_ERROR, "We're already online...");
    return OS_STS_FAIL;
  }
  const int iDir = m_szPath[0] ? OsUsbServiceFolderHold(OS_USBSERVICEFOLDER_LISTS, true) : -1;
  if (iDir < 0) {
    OSLOG(OS_LOG_ERROR, "SetOnline: Open failed...<%s> %d", m_szPath, (int)OS_STS_FILENOTFOUND);
    return OS_STS_FILENOTFOUND;
  }
  // A service process on line already keeps its flag; a flag nobody holds
  // (its service was killed) is replaced.
  if (AnotherServiceOnline(iDir)) {
    OSLOG(OS_LOG_ERROR, "SetOnline: Lock failed...<%s> %d", m_szPath, (int)OS_STS_BUSY);
    close(iDir);
    return OS_STS_BUSY;
  }
  const int iFd = MakeServiceFlag(iDir);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "SetOnline: Open failed...<%s> %d", m_szPath, (int)OS_STS_FAIL);
    close(iDir);
    return OS_STS_FAIL;
  }
  m_iDir = iDir;
  m_iFd = iFd;
  return OS_STS_SUCCESS;
}

void COsMonitorOnline::SetOffline() {
  m_blClient = false;
  if (m_iFd < 0) return;
  // Removed only while the name is still the file this object made or
  // opened: the lock goes with the descriptor.
  struct stat stOwn;
  if (fstat(m_iFd, &stOwn) == 0) OsFsRemoveAt(m_iDir, kOnlineName, 0, &stOwn);
  close(m_iFd);
  close(m_iDir);
  m_iFd = m_iDir = -1;
}

bool COsMonitorOnline::IsOnline() {
  if (m_iMode == kOsMonitorModeService) return m_iFd >= 0;
  if (m_blServiceProcess) return m_blClient;
  if (!m_blClient) {
    OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...(no object)");
    return false;
  }
  if (!IsZpScannerServiceRunning()) {
    char szUser[256];
    OsUsbCfgCopy(OS_CFGTAG_USERNAME, szUser, sizeof(szUser));
    OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...<%s>", szUser);
    return false;
  }
  if (!WaitFor(&m_blStop, [&] { return m_szPath[0] && FlagIsThere(); })) {
    OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...(file not found) <%s>", m_szPath);
    return false;
  }
  int iFd = -1;
  if (!WaitFor(&m_blStop, [&] { return (iFd = OpenClientFlag()) >= 0; })) {
    OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...(unable to open) <%s>", m_szPath);
    return false;
  }
  const bool blLocked = WaitFor(&m_blStop, [&] { return FlagLocked(iFd); });
  close(iFd);
  if (!blLocked) OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...(not locked, stale file) <%s>", m_szPath);
  return blLocked;
}
