// os_cosmonitoronline.cpp: the scanner service's "online" flag.
#include "os_cosmonitoronline.h"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"

namespace {

constexpr int kCheckMs = 100;
constexpr int kWaitMs = 5000;

void OnlineSleepMs(int a_iMilliseconds) {
  const struct timespec ts = {a_iMilliseconds / 1000, (long)(a_iMilliseconds % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// The program name (last part of the first argument) of a process.
bool ProgramName(const char* a_szPid, char* a_szName, size_t a_sizetName) {
  char szPath[64];
  COsString::SStrPrintf(szPath, sizeof(szPath), "/proc/%s/cmdline", a_szPid);
  char szCmd[1024] = "";
  FILE* pf = fopen(szPath, "re");
  if (!pf) return false;
  const size_t n = fread(szCmd, 1, sizeof(szCmd) - 1, pf);
  fclose(pf);
  szCmd[n] = 0;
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

bool COsMonitorOnline::IsZpScannerServiceRunning() {
  // A stand-in named by the environment is the service for this process: a
  // program of the real name running elsewhere on the machine (another
  // test's) is not taken for it.
  const char* szStandIn = getenv("QVM_RIMTSTASZPSCANNERSERVICE");
  if (szStandIn && (!szStandIn[0] || atoi(szStandIn) != 0)) szStandIn = nullptr;
  const char* szService = szStandIn ? szStandIn : "zpscannerservice";
  DIR* pdir = opendir("/proc");
  if (!pdir) return false;
  bool blRunning = false;
  while (struct dirent* pent = readdir(pdir)) {
    if (!isdigit((unsigned char)pent->d_name[0])) continue;
    char szName[256];
    if (!ProgramName(pent->d_name, szName, sizeof(szName))) continue;
    if (!strcmp(szName, szService)) {
      blRunning = true;
      break;
    }
  }
  closedir(pdir);
  return blRunning;
}

COsMonitorOnline::COsMonitorOnline(int a_iMode) {
  if (OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, m_szPath, sizeof(m_szPath) - 8, true))
    COsFile::PathAppend(m_szPath, sizeof(m_szPath), "online");
  char szApplication[1024];
  OsUsbCfgCopy(OS_CFGTAG_APPLICATION, szApplication, sizeof(szApplication));
  for (char* p = szApplication; *p; p++) *p = (char)tolower((unsigned char)*p);
  m_blServiceProcess = strstr(szApplication, "zpscannerservice") || IsRimTstAsZpScannerService();
  if (a_iMode == kOsMonitorModeService) {
    m_iMode = a_iMode;
  } else if (a_iMode == 1 || a_iMode == 3 || a_iMode == 4) {
    m_iMode = a_iMode;
    m_posfile = new (std::nothrow) COsFile();
    if (!m_posfile) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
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
  if (m_posfile) {
    OSLOG(OS_LOG_ERROR, "We're already online...");
    return OS_STS_FAIL;
  }
  m_posfile = new (std::nothrow) COsFile();
  if (!m_posfile) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return OS_STS_NOMEMORY;
  }
  EOSSTS eossts = m_szPath[0] ? m_posfile->Open(m_szPath, OS_FILEOPEN_ALWAYS, OS_FILEACCESS_READWRITE,
                                                OS_FILESHARE_READWRITE)
                              : OS_STS_FILENOTFOUND;
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetOnline: Open failed...<%s> %d", m_szPath, (int)eossts);
  } else if ((eossts = m_posfile->Lock(0, 1, 3000, "COsMonitorOnline::SetOnline", true, false)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "SetOnline: Lock failed...<%s> %d", m_szPath, (int)eossts);
  } else {
    return OS_STS_SUCCESS;
  }
  delete m_posfile;
  m_posfile = nullptr;
  return eossts;
}

void COsMonitorOnline::SetOffline() {
  if (!m_posfile) return;
  m_posfile->Unlock(0, 1);
  delete m_posfile;
  m_posfile = nullptr;
  if (m_iMode == kOsMonitorModeService && m_szPath[0]) COsFile::Delete(m_szPath, OS_FILETYPE_FILE, 0, false);
}

bool COsMonitorOnline::IsOnline() {
  if (m_iMode == kOsMonitorModeService || m_blServiceProcess) return m_posfile != nullptr;
  if (!m_posfile) {
    OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...(no object)");
    return false;
  }
  if (!IsZpScannerServiceRunning()) {
    char szUser[256];
    OsUsbCfgCopy(OS_CFGTAG_USERNAME, szUser, sizeof(szUser));
    OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...<%s>", szUser);
    return false;
  }
  if (!WaitFor(&m_blStop, [&] { return m_szPath[0] && COsFile::Exists(m_szPath); })) {
    OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...(file not found) <%s>", m_szPath);
    return false;
  }
  if (!WaitFor(&m_blStop, [&] {
        return m_posfile->Open(m_szPath, OS_FILEOPEN_EXISTING, OS_FILEACCESS_READWRITE, OS_FILESHARE_READWRITE) ==
               OS_STS_SUCCESS;
      })) {
    OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...(unable to open) <%s>", m_szPath);
    return false;
  }
  const bool blLocked = WaitFor(&m_blStop, [&] { return m_posfile->TestLock(0, 1) == OS_STS_BUSY; });
  m_posfile->Close();
  if (!blLocked) OSLOG(OS_LOG_ERROR, "zpscannerservice is offline...(not locked, stale file) <%s>", m_szPath);
  return blLocked;
}
