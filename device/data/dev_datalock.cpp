// dev_datalock.cpp: the data directory of a model and its lock file
// data.lock, which keeps two holders (threads, objects or processes) from
// working in one data directory at once.
#include "dev_datalock.h"

#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costime.h"

namespace {

// How a waiter polls a lock held elsewhere: tries 100 ms apart.
constexpr int kLockPauseMs = 100;

// a_szRoot/model/data into a_szOut; false when a part is missing or too long.
bool DataFolder(char* a_szOut, size_t a_sizetOut, unsigned a_uRootTag, const char* a_szModel) {
  const char* szRoot = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uRootTag) : nullptr;
  if (!szRoot || !szRoot[0]) return false;
  return COsString::SStrPrintf(a_szOut, a_sizetOut, "%s/%s/data", szRoot, a_szModel) > 0;
}

bool FolderReady(EOSSTS a_eossts) { return a_eossts == OS_STS_SUCCESS || a_eossts == OS_STS_EXISTS; }

}  // namespace

namespace {

// The data directory of the firmware into a_szDir, made when missing (every
// part below RootPathLegacy a real folder); with a_szDir2 the same path below
// RootPath (not made). False, logged, when it cannot be had.
bool DataDirectoryMake(char* a_szDir, size_t a_sizetDir, char* a_szDir2, size_t a_sizetDir2,
                       EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase) {
  char szModel[128];
  if (!DevDataModelDir(a_edbidfirmware, a_pdatabase, szModel, sizeof(szModel))) {
    OSLOG(OS_LOG_ERROR, "no model folder for the data directory...");
    return false;
  }
  if (!DataFolder(a_szDir, a_sizetDir, OS_CFGTAG_ROOTPATHLEGACY, szModel)) return false;
  if (a_szDir2 && a_sizetDir2 && !DataFolder(a_szDir2, a_sizetDir2, OS_CFGTAG_ROOTPATH, szModel)) a_szDir2[0] = '\0';
  if (!FolderReady(COsFile::CreateBelow(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY), a_szDir))) {
    OSLOG(OS_LOG_ERROR, "Create failed...<%s>", a_szDir);
    return false;
  }
  return true;
}

// Appends "/" and the serial number to a_szDir and makes that folder.
bool SubfolderMake(char* a_szDir, size_t a_sizetDir, const char* a_szSubfolder) {
  const size_t sizetDir = strlen(a_szDir);
  if (COsString::SStrPrintf(a_szDir + sizetDir, a_sizetDir - sizetDir, "/%s", a_szSubfolder) <= 0 ||
      !FolderReady(COsFile::CreateBelow(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY), a_szDir))) {
    OSLOG(OS_LOG_ERROR, "Create failed...<%s>", a_szDir);
    return false;
  }
  return true;
}

}  // namespace

bool DevDataSerialFolderMake(char* a_szDir, size_t a_sizetDir, const char* a_szSerial, EDBID_FIRMWARE a_edbidfirmware,
                             CDatabase* a_pdatabase) {
  if (!a_szDir || !a_sizetDir) return false;
  a_szDir[0] = '\0';
  if (!DevDataSerialNumberIsSafe(a_szSerial)) {
    OSLOG(OS_LOG_ERROR, "refused serial number <%s>...", a_szSerial ? a_szSerial : "");
    return false;
  }
  return DataDirectoryMake(a_szDir, a_sizetDir, nullptr, 0, a_edbidfirmware, a_pdatabase) &&
         SubfolderMake(a_szDir, a_sizetDir, a_szSerial);
}

bool DevDataDirectoryName(char* a_szDir, size_t a_sizetDir, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase) {
  if (!a_szDir || !a_sizetDir) return false;
  a_szDir[0] = '\0';
  char szModel[128];
  return DevDataModelDir(a_edbidfirmware, a_pdatabase, szModel, sizeof(szModel)) &&
         DataFolder(a_szDir, a_sizetDir, OS_CFGTAG_ROOTPATHLEGACY, szModel);
}

bool DevDataDirectoryLockAt(COsFile** a_pposfileLock, const char* a_szDataDir, const char* a_szSubfolder, char* a_szDir,
                            size_t a_sizetDir, int a_iTries) {
  if (!a_szDir || !a_sizetDir || !a_szDataDir) return false;
  a_szDir[0] = '\0';
  if (!DevDataSerialNumberIsSafe(a_szSubfolder)) {
    OSLOG(OS_LOG_ERROR, "refused serial number <%s>...", a_szSubfolder ? a_szSubfolder : "");
    return false;
  }
  char szLock[1024];
  if (COsString::SStrPrintf(a_szDir, a_sizetDir, "%s", a_szDataDir) <= 0 ||
      COsString::SStrPrintf(szLock, sizeof(szLock), "%s/data.lock", a_szDataDir) <= 0)
    return false;
  if (!FolderReady(COsFile::CreateBelow(g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY) : "",
                                        a_szDir))) {
    OSLOG(OS_LOG_ERROR, "Create failed...<%s>", a_szDir);
    return false;
  }
  if (!DevDataLock(a_pposfileLock, szLock, a_iTries)) return false;
  if (SubfolderMake(a_szDir, a_sizetDir, a_szSubfolder)) return true;
  DevDataUnlock(a_pposfileLock);
  return false;
}

bool DevDataDirectorySetAndLock(COsFile** a_pposfileLock, char* a_szDir, size_t a_sizetDir, char* a_szDir2, size_t a_sizetDir2,
                                 const char* a_szSubfolder, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase,
                                 int a_iTries) {
  if (!a_szDir || !a_sizetDir) return false;
  a_szDir[0] = '\0';
  // The serial number names a folder: nothing else may reach the path.
  const bool blSubfolder = a_szSubfolder && a_szSubfolder[0];
  if (blSubfolder && !DevDataSerialNumberIsSafe(a_szSubfolder)) {
    OSLOG(OS_LOG_ERROR, "refused serial number <%s>...", a_szSubfolder);
    return false;
  }
  if (!DataDirectoryMake(a_szDir, a_sizetDir, a_szDir2, a_sizetDir2, a_edbidfirmware, a_pdatabase)) return false;
  char szLock[1024];
  if (COsString::SStrPrintf(szLock, sizeof(szLock), "%s/data.lock", a_szDir) <= 0 ||
      !DevDataLock(a_pposfileLock, szLock, a_iTries))
    return false;
  if (!blSubfolder) return true;
  if (!SubfolderMake(a_szDir, a_sizetDir, a_szSubfolder)) {
    DevDataUnlock(a_pposfileLock);
    return false;
  }
  if (a_szDir2 && a_szDir2[0]) {
    const size_t sizetDir2 = strlen(a_szDir2);
    COsString::SStrPrintf(a_szDir2 + sizetDir2, a_sizetDir2 - sizetDir2, "/%s", a_szSubfolder);
  }
  return true;
}

bool DevDataLock(COsFile** a_pposfileLock, const char* a_szLockPath, int a_iTries) {
  if (!a_pposfileLock) return false;
  if (*a_pposfileLock) return true;
  *a_pposfileLock = new (std::nothrow) COsFile();
  if (!*a_pposfileLock) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return false;
  }
  for (int i = 0; i < a_iTries; i++) {
    const EOSSTS eossts =
        (*a_pposfileLock)->Open(a_szLockPath, OS_FILEOPEN_ALWAYS, OS_FILEACCESS_WRITE, OS_FILESHARE_EXCLUSIVE);
    if (eossts == OS_STS_SUCCESS) return true;
    if (eossts != OS_STS_INUSE) {
      OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szLockPath);
      break;
    }
    if (i + 1 < a_iTries) COsTime::Sleep(kLockPauseMs);
  }
  delete *a_pposfileLock;
  *a_pposfileLock = nullptr;
  return false;
}

void DevDataUnlock(COsFile** a_pposfileLock) {
  if (!a_pposfileLock) return;
  if (!*a_pposfileLock) return;
  (*a_pposfileLock)->Close();
  delete *a_pposfileLock;
  *a_pposfileLock = nullptr;
}
