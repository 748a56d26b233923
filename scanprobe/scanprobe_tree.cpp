// scanprobe_tree.cpp: a folder tree into an inner zip, walked by descriptor:
// every name is opened below the folder that holds it without following a
// link, and each entry is read through the descriptor that was checked.
#include "scanprobe_tree.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os_collectopen.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_coszip.h"

namespace {

constexpr int kMostLevels = 32;

// Adds the open file or folder a_iFd as the entry a_strName.
EOSSTS AddHeld(COsZip* a_poszip, int a_iFd, const std::string& a_strName) {
  char szHeld[64];
  COsString::SStrPrintf(szHeld, sizeof(szHeld), "/proc/self/fd/%d", a_iFd);
  OsFileInfo osfileinfo;
  memset(&osfileinfo, 0, sizeof(osfileinfo));
  EOSSTS eossts = COsFile::GetFileInfo(szHeld, &osfileinfo);
  if (eossts != OS_STS_SUCCESS) return eossts;
  // Read again through the descriptor, never by a name.
  COsString::SStrCpy(osfileinfo.szFullPath, sizeof(osfileinfo.szFullPath), szHeld);
  eossts = a_poszip->CompressItem(&osfileinfo, true, nullptr, nullptr, nullptr, nullptr, a_strName.c_str(), "n");
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "CompressItem failed...%d", (int)eossts);
  return eossts;
}

// The folder open at a_iDir (entry a_strName) and what it holds.
EOSSTS AddFolder(COsZip* a_poszip, int a_iDir, const std::string& a_strName, int a_iLevel) {
  EOSSTS eossts = AddHeld(a_poszip, a_iDir, a_strName);
  std::vector<std::string> vecNames;
  if (eossts != OS_STS_SUCCESS || !OsCollectList(a_iDir, &vecNames)) return eossts;
  for (const std::string& strName : vecNames) {
    struct stat st;
    if (fstatat(a_iDir, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
    const bool blFolder = S_ISDIR(st.st_mode);
    if (blFolder && a_iLevel + 1 >= kMostLevels) continue;
    const int iFd = OsCollectOpenAt(a_iDir, blFolder ? (strName + "/").c_str() : strName.c_str(), nullptr);
    if (iFd < 0) {
      OSLOG(OS_LOG_DEBUG, "collect>>> not taken (%d)...<%s/%s>", errno, a_strName.c_str(), strName.c_str());
      continue;
    }
    const std::string strEntry = a_strName + "/" + strName;
    eossts = blFolder ? AddFolder(a_poszip, iFd, strEntry, a_iLevel + 1) : AddHeld(a_poszip, iFd, strEntry);
    close(iFd);
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  return OS_STS_SUCCESS;
}

}  // namespace

EOSSTS ScanprobeCompressTree(COsZip* a_poszip, const char* a_szZip, const char* a_szPassword, const char* a_szFolder) {
  std::string strFolder = a_szFolder ? a_szFolder : "";
  while (strFolder.size() > 1 && strFolder.back() == '/') strFolder.pop_back();
  const int iTop = OsCollectOpenTop(strFolder.c_str());
  if (iTop < 0) return errno == ENOENT ? OS_STS_FILENOTFOUND : OS_STS_ACCESSDENIED;
  EOSSTS eossts = a_poszip->CompressStart(a_szZip, a_szPassword, false, false);
  if (eossts == OS_STS_SUCCESS) {
    const size_t sizetSlash = strFolder.rfind('/');
    eossts = AddFolder(a_poszip, iTop, strFolder.substr(sizetSlash == std::string::npos ? 0 : sizetSlash + 1), 0);
    const EOSSTS eosstsFinal = a_poszip->CompressFinalize(eossts, "");
    if (eossts == OS_STS_SUCCESS) eossts = eosstsFinal;
  } else {
    a_poszip->CompressFinalize(eossts, nullptr);
  }
  close(iTop);
  return eossts;
}
