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

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_coszip.h"
#include "os_fs.h"

namespace {

constexpr int kMostLevels = 32;
// The names of one folder packed at most.
constexpr size_t kMostNames = 1u << 20;

}  // namespace

bool ScanprobeHeldInfo(int a_iFd, OsFileInfo* a_pinfo) {
  struct stat st;
  if (OsFsStatAt(a_iFd, nullptr, &st) != 0) return false;
  memset(a_pinfo, 0, sizeof(*a_pinfo));
  COsString::SStrPrintf(a_pinfo->szFullPath, sizeof(a_pinfo->szFullPath), "/proc/self/fd/%d", a_iFd);
  COsString::SStrPrintf(a_pinfo->szName, sizeof(a_pinfo->szName), "%d", a_iFd);
  COsString::SStrCpy(a_pinfo->szNameLower, sizeof(a_pinfo->szNameLower), a_pinfo->szName);
  a_pinfo->u64Size = (uint64_t)st.st_size;
  a_pinfo->u32Type = S_ISDIR(st.st_mode) ? OS_FILETYPE_FOLDER : OS_FILETYPE_FILE;
  a_pinfo->u32Access = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? OS_FILEACCESS_READWRITE : OS_FILEACCESS_READ;
  const int64_t i64Accessed = st.st_atime, i64Modified = st.st_mtime;
  COsTime::ConvertTimetToSystem(&i64Accessed, &a_pinfo->ostimerecordAccessed);
  COsTime::ConvertTimetToSystem(&i64Modified, &a_pinfo->ostimerecordModified);
  return true;
}

namespace {

// Adds the open file or folder a_iFd as the entry a_strName.
EOSSTS AddHeld(COsZip* a_poszip, int a_iFd, const std::string& a_strName) {
  OsFileInfo osfileinfo;
  if (!ScanprobeHeldInfo(a_iFd, &osfileinfo)) return OS_STS_FAIL;
  const EOSSTS eossts =
      a_poszip->CompressItem(&osfileinfo, true, nullptr, nullptr, nullptr, nullptr, a_strName.c_str(), "n");
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "CompressItem failed...%d", (int)eossts);
  return eossts;
}

// The entry a_strName of the held folder a_iDir as a collector takes it: a
// folder through the chain of trust (root's or this user's), a regular file
// of root or this user with one name; no link followed. -errno when not.
int OpenTaken(int a_iDir, const std::string& a_strName, bool a_blFolder) {
  return a_blFolder ? OsFsOpenDir(a_iDir, a_strName.c_str(), OS_FSDIR_BELOW, 0)
                    : OsFsOpenAt(a_iDir, a_strName.c_str(), O_RDONLY, OS_FSFILE_OURS | OS_FSFILE_ONELINK);
}

// The folder open at a_iDir (entry a_strName) and what it holds.
EOSSTS AddFolder(COsZip* a_poszip, int a_iDir, const std::string& a_strName, int a_iLevel) {
  EOSSTS eossts = AddHeld(a_poszip, a_iDir, a_strName);
  std::vector<OsFsEntry> vecEntry;
  if (eossts != OS_STS_SUCCESS) return eossts;
  // Past the bound, the first names listed are packed.
  OsFsListAt(a_iDir, kMostNames, &vecEntry);
  for (const OsFsEntry& entry : vecEntry) {
    const std::string& strName = entry.strName;
    if (S_ISLNK(entry.st.st_mode)) continue;
    const bool blFolder = S_ISDIR(entry.st.st_mode);
    if (blFolder && a_iLevel + 1 >= kMostLevels) continue;
    const int iFd = OpenTaken(a_iDir, strName, blFolder);
    if (iFd < 0) {
      OSLOG(OS_LOG_DEBUG, "collect>>> not taken (%d)...<%s/%s>", -iFd, a_strName.c_str(), strName.c_str());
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
  // The top held through the chain of trust (a folder of root or this user).
  const int iTop = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), 0, 0);
  if (iTop < 0) return iTop == -ENOENT || iTop == -ENOTDIR ? OS_STS_FILENOTFOUND : OS_STS_ACCESSDENIED;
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
