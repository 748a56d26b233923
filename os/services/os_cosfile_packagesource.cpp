// os_cosfile_packagesource.cpp: where a package's items are read from. The
// walk names them by path, but every one is opened below the top folder it
// was added with, held since then through the file layer's seam, its
// folders walked by the chain of trust without following a link, and only
// a regular file of root or this user with one name is read: a file a link
// or another user put in a folder the package walks is never packed.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <ctype.h>
#include <unistd.h>

#include <string>

#include "os_coscfg.h"
#include "os_cosfile_impl.h"
#include "os_cosstring.h"
#include "os_coszip.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

constexpr char kHeldPrefix[] = "/proc/self/fd/";

// The item a_szRelative ('/'-separated names; "" the top itself; a trailing
// '/' asks for a folder) below the held top a_iTop: the descriptor or -errno.
int OpenBelow(int a_iTop, const char* a_szRelative) {
  std::string strRelative = a_szRelative;
  const bool blFolder = strRelative.empty() || strRelative.back() == '/';
  while (!strRelative.empty() && strRelative.back() == '/') strRelative.pop_back();
  if (blFolder) return OsFsOpenDir(a_iTop, strRelative.c_str(), OS_FSDIR_BELOW, 0);
  const size_t sizetSlash = strRelative.rfind('/');
  const int iDir = sizetSlash == std::string::npos
                       ? OsFsOpenDir(a_iTop, "", 0, 0)
                       : OsFsOpenDir(a_iTop, strRelative.substr(0, sizetSlash).c_str(), OS_FSDIR_BELOW, 0);
  if (iDir < 0) return iDir;
  const int iFd = OsFsOpenAt(iDir, strRelative.c_str() + (sizetSlash == std::string::npos ? 0 : sizetSlash + 1),
                             O_RDONLY, OS_FSFILE_ONELINK | OS_FSFILE_OURS);
  close(iDir);
  return iFd;
}

// The held top that holds a_szPath (the longest), null when none does;
// *a_pszRelative receives the path below it.
const OsFilePackageTop* TopOf(const OsFilePackageData* a_pdata, const char* a_szPath, const char** a_pszRelative) {
  const OsFilePackageTop* ptop = nullptr;
  for (const OsFilePackageTop& top : a_pdata->vectop) {
    const size_t n = top.strPath.size();
    const bool blRoot = top.strPath == "/";
    if (strncmp(a_szPath, top.strPath.c_str(), n) != 0 || (!blRoot && a_szPath[n] != '/' && a_szPath[n] != '\0'))
      continue;
    if (!ptop || n > ptop->strPath.size()) {
      ptop = &top;
      *a_pszRelative = a_szPath + n + (!blRoot && a_szPath[n] == '/' ? 1 : 0);
    }
  }
  return ptop;
}

// The folder of the file a_szSource below a held top, held without
// following a link, and the file's plain name in a_szSource: the
// descriptor, or -errno.
int SourceFolder(const OsFilePackageData* a_pdata, const char* a_szSource, const char** a_pszName) {
  const char* szRelative = "";
  const OsFilePackageTop* ptop = a_szSource ? TopOf(a_pdata, a_szSource, &szRelative) : nullptr;
  if (!ptop || !*szRelative) return -ENOENT;
  const char* szSlash = strrchr(szRelative, '/');
  const std::string strFolder = szSlash ? std::string(szRelative, (size_t)(szSlash - szRelative)) : std::string();
  *a_pszName = szSlash ? szSlash + 1 : szRelative;
  return OsFsOpenDir(ptop->iFd, strFolder.c_str(), OS_FSDIR_BELOW, 0);
}

}  // namespace

bool OsFilePackageHoldTop(OsFilePackageData* a_pdata, const char* a_szAbsolute) {
  for (const OsFilePackageTop& top : a_pdata->vectop)
    if (top.strPath == a_szAbsolute) return true;
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szAbsolute, 0, 0);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "package>>> folder passed over (a link, another user's or open to others)...<%s>",
          a_szAbsolute);
    return false;
  }
  a_pdata->vectop.push_back({iFd, a_szAbsolute});
  return true;
}

int OsFilePackageOpenSource(const OsFilePackageData* a_pdata, const char* a_szSource, struct stat* a_pst) {
  const char* szRelative = "";
  const OsFilePackageTop* ptop = a_szSource ? TopOf(a_pdata, a_szSource, &szRelative) : nullptr;
  if (!ptop) {
    errno = ENOENT;
    return -1;
  }
  int iFd = OpenBelow(ptop->iFd, szRelative);
  if (iFd >= 0 && a_pst && fstat(iFd, a_pst) != 0) {
    close(iFd);
    iFd = -errno;
  }
  if (iFd < 0 && iFd != -ENOENT) OSLOG(OS_LOG_DEBUG, "package>>> not taken (%d)...<%s>", -iFd, a_szSource);
  if (iFd < 0) {
    errno = -iFd;
    return -1;
  }
  return iFd;
}

int OsFilePackageHoldSource(const OsFilePackageData* a_pdata, const char* a_szSource, const char** a_pszName) {
  const int iFd = OsFilePackageOpenSource(a_pdata, a_szSource, nullptr);
  if (iFd < 0) return -1;
  close(iFd);
  const int iDir = SourceFolder(a_pdata, a_szSource, a_pszName);
  if (iDir < 0) {
    errno = -iDir;
    return -1;
  }
  return iDir;
}

int OsFilePackagePrivate::Make() {
  if (iDir >= 0) return 0;
  if (iParent < 0) iParent = OsFilePackageTempDir(szPath, sizeof(szPath), "");
  if (iParent < 0) return iParent;
  const int iRc = OsFsOpenDir(iParent, "package.", OS_FSDIR_FRESH, 0700, szName, sizeof(szName));
  if (iRc < 0) return iRc;
  iDir = iRc;
  COsFile::PathAppend(szPath, sizeof(szPath), szName);
  return 0;
}

OsFilePackagePrivate::~OsFilePackagePrivate() {
  struct stat st;
  if (iDir >= 0 && fstat(iDir, &st) == 0) OsFsRemoveAt(iParent, szName, OS_FSREMOVE_TREE, &st);
  if (iDir >= 0) close(iDir);
  if (iParent >= 0) close(iParent);
}

int OsFilePackageZipOpener(const char* a_szPath, void* a_pvData) {
  // The writer's own files (nested archives, masked copies) by their descriptors.
  if (!strncmp(a_szPath, kHeldPrefix, sizeof(kHeldPrefix) - 1)) return COsZip::OpenSource(a_szPath, nullptr);
  return OsFilePackageOpenSource(static_cast<const OsFilePackageData*>(a_pvData), a_szPath, nullptr);
}

void OsFilePackageReleaseTops(OsFilePackageData* a_pdata) {
  for (OsFilePackageTop& top : a_pdata->vectop)
    if (top.iFd >= 0) close(top.iFd);
  a_pdata->vectop.clear();
}

int OsFilePackageRemoveSource(const OsFilePackageData* a_pdata, const char* a_szSource) {
  const char* szName = "";
  const int iDir = SourceFolder(a_pdata, a_szSource, &szName);
  if (iDir < 0) return iDir;
  const int iRc = OsFsRemoveAt(iDir, szName);
  close(iDir);
  return iRc;
}

int OsFilePackageTempDir(char* a_szPath, size_t a_sizetPath, const char* a_szName) {
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  const char* szTemp = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_TMPDIRECTORY) : nullptr;
  int iDir;
  if (szLog && *szLog) {
    COsString::SStrCpy(a_szPath, a_sizetPath, szLog);
    iDir = OsLogFolderOpenDir(szLog, 0, 0);
  } else if (szTemp && *szTemp) {
    COsString::SStrCpy(a_szPath, a_sizetPath, szTemp);
    iDir = OsLogFolderOpenDir(szTemp, OS_FSDIR_MAKE, 01777);
  } else {
    char szSystem[512];
    COsCfg::GetEnv("TMPDIR", "/tmp", sizeof(szSystem), szSystem, false);
    COsString::SStrCpy(a_szPath, a_sizetPath, szSystem);
    iDir = OsFsOpenDir(OS_FSBASE_TEMP, "", 0, 0);
  }
  COsFile::PathAppend(a_szPath, a_sizetPath, a_szName);
  return iDir;
}

bool OsFilePackageDescribe(const std::string& a_strFolder, const char* a_szName, const struct stat& a_st,
                           OsFileInfo* a_pinfo) {
  memset(a_pinfo, 0, sizeof(*a_pinfo));
  const char* szFolder = a_strFolder == "/" ? "" : a_strFolder.c_str();
  if (COsString::SStrPrintf(a_pinfo->szFullPath, sizeof(a_pinfo->szFullPath), "%s/%s", szFolder, a_szName) < 0)
    return false;
  COsString::SStrCpy(a_pinfo->szName, sizeof(a_pinfo->szName), a_szName);
  size_t i = 0;
  for (; a_szName[i] && i + 1 < sizeof(a_pinfo->szNameLower); i++)
    a_pinfo->szNameLower[i] = (char)tolower((unsigned char)a_szName[i]);
  a_pinfo->szNameLower[i] = '\0';
  a_pinfo->u8Link = S_ISLNK(a_st.st_mode) ? 1 : 0;
  a_pinfo->u64Size = (uint64_t)a_st.st_size;
  a_pinfo->u32Type = S_ISDIR(a_st.st_mode)                                                   ? OS_FILETYPE_FOLDER
                     : S_ISFIFO(a_st.st_mode) || S_ISBLK(a_st.st_mode) || S_ISSOCK(a_st.st_mode) ? OS_FILETYPE_OTHER
                                                                                               : OS_FILETYPE_FILE;
  a_pinfo->u32Access = (a_st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? OS_FILEACCESS_READWRITE : OS_FILEACCESS_READ;
  OsFileTimeRecordFromTime(a_st.st_atime, &a_pinfo->ostimerecordAccessed);
  OsFileTimeRecordFromTime(a_st.st_mtime, &a_pinfo->ostimerecordModified);
  return true;
}

std::string OsFilePackageAbsolute(const char* a_szPath) {
  if (a_szPath[0] == '/') return a_szPath;
  char szCurrent[4096];
  if (!getcwd(szCurrent, sizeof(szCurrent))) return std::string();
  return std::string(szCurrent) + (strcmp(szCurrent, "/") ? "/" : "") + a_szPath;
}
