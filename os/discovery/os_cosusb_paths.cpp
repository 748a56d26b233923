// os_cosusb_paths.cpp: the discovery's looks at the paths it is given,
// through the file layer's seam.
#include "os_cosusb_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"

namespace {

// The entries of a folder of models looked at (an installation holds a few
// dozen): names planted there cost a bounded listing at most.
constexpr size_t kListedFoldersMax = 4096;

// True when this process's user belongs to the group a_gid.
bool InGroup(gid_t a_gid) {
  if (a_gid == getegid()) return true;
  gid_t agid[256];
  const int iGroups = getgroups(256, agid);
  for (int i = 0; i < iGroups; i++)
    if (agid[i] == a_gid) return true;
  return false;
}

// The execute bit that counts for this process's user (root: any).
bool MayRun(const struct stat& a_st) {
  if (!S_ISREG(a_st.st_mode)) return false;
  if (geteuid() == 0) return (a_st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  if (a_st.st_uid == geteuid()) return (a_st.st_mode & S_IXUSR) != 0;
  if (InGroup(a_st.st_gid)) return (a_st.st_mode & S_IXGRP) != 0;
  return (a_st.st_mode & S_IXOTH) != 0;
}

}  // namespace

bool OsUsbLookAt(const char* a_szPath, struct stat* a_pst) {
  OsFsCallerDir dir;
  if (!a_szPath || !a_szPath[0] || OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir) != 0) return false;
  struct stat st;
  const bool blThere = OsFsStatAt(dir.iDir, dir.szName, &st) == 0;
  close(dir.iDir);
  if (blThere) *a_pst = st;
  return blThere;
}

bool OsUsbIsProgram(const char* a_szPath) {
  struct stat st;
  return OsUsbLookAt(a_szPath, &st) && MayRun(st);
}

bool OsUsbIsFolder(const char* a_szPath) {
  const int iDir = a_szPath && a_szPath[0] ? OsFsOpenDir(OS_FSBASE_CALLER, a_szPath, 0, 0) : -ENOENT;
  if (iDir >= 0) close(iDir);
  return iDir >= 0;
}

bool OsUsbListFolders(const char* a_szFolder, std::vector<std::string>* a_pvec) {
  a_pvec->clear();
  const int iFolder = a_szFolder && a_szFolder[0] ? OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0) : -ENOENT;
  if (iFolder < 0) return false;
  std::vector<OsFsEntry> vec;
  const int iCount = OsFsListAt(iFolder, kListedFoldersMax, &vec);
  for (const OsFsEntry& entry : vec) {
    bool blFolder = S_ISDIR(entry.st.st_mode);
    if (S_ISLNK(entry.st.st_mode)) {
      const int iDir = OsFsOpenDir(iFolder, entry.strName.c_str(), 0, 0);
      if (iDir >= 0) close(iDir);
      blFolder = iDir >= 0;
    }
    if (blFolder) a_pvec->push_back(entry.strName);
  }
  close(iFolder);
  return iCount >= 0 || iCount == -E2BIG;
}

EOSSTS OsUsbTrustedIniGet(const char* a_szPath, const char* a_szSection, const char* a_szKey, char* a_szOut,
                          size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut || !a_szSection || !a_szKey) return OS_STS_FAIL;
  const int iRc = OsFsIniGetTrusted(a_szPath, a_szSection, a_szKey, a_szOut, a_sizetOut);
  if (iRc == -EACCES) OsTrustLogRefusal("configuration file ignored", a_szPath);
  return OsFsStatus(iRc);
}

bool OsUsbWriteRequest(const char* a_szFile, const char* a_szText) {
  OsFsCallerDir dir;
  int iRc = a_szFile && a_szFile[0] ? OsFsOpenCallerDir(a_szFile, 0, &dir) : -EINVAL;
  if (iRc == 0) {
    iRc = OsFsReplaceAt(dir.iDir, dir.szName, a_szText, strlen(a_szText));
    close(dir.iDir);
  }
  if (iRc == 0) return true;
  OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...<%s> %d", a_szFile ? a_szFile : "", (int)OsFsStatus(iRc));
  return false;
}
