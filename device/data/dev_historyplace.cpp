// dev_historyplace.cpp: a user's own history folder of a scanner and its
// lock.
#include "dev_historyplace.h"

#include "dev_datalock.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

const char s_szStem[] = ".user";
const char s_szLockName[] = "history.lock";

}  // namespace

bool DevHistoryPlaceOpen(const char* a_szSerial, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase,
                         bool a_blCreate, OsPrivateDir* a_pdir) {
  a_pdir->iFd = -1;
  a_pdir->szHeld[0] = a_pdir->szPath[0] = '\0';
  char szDir[1024];
  return DevDataSerialFolderMake(szDir, sizeof(szDir), a_szSerial, a_edbidfirmware, a_pdatabase) &&
         DevHistoryPlaceOpenIn(szDir, a_blCreate, a_pdir);
}

bool DevHistoryPlaceOpenIn(const char* a_szSerialFolder, bool a_blCreate, OsPrivateDir* a_pdir) {
  a_pdir->iFd = -1;
  a_pdir->szHeld[0] = a_pdir->szPath[0] = '\0';
  char szName[64];
  if (!OsPrivateDirUserName(s_szStem, szName, sizeof(szName))) return false;
  if (OsPrivateDirOpenUser(a_szSerialFolder, szName, a_blCreate, a_pdir)) return true;
  if (a_blCreate) OSLOG(OS_LOG_ERROR, "no history folder of our own...<%s>", a_szSerialFolder);
  return false;
}

bool DevHistoryPlaceLock(const OsPrivateDir& a_dir, COsFile** a_pposfileLock) {
  char szLock[128];
  return COsString::SStrPrintf(szLock, sizeof(szLock), "%s/%s", a_dir.szHeld, s_szLockName) > 0 &&
         DevDataLock(a_pposfileLock, szLock);
}

bool DevHistoryPlaceFileName(const char* a_szModel, const char* a_szSerial, char* a_szOut, size_t a_sizetOut) {
  char szModel[128];
  COsFile::GetSafeFileName(szModel, sizeof(szModel), a_szModel ? a_szModel : "");
  return COsString::SStrPrintf(a_szOut, a_sizetOut, "%s_%s.hst", szModel, a_szSerial) > 0;
}
