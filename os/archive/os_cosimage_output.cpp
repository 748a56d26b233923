// Output files of the bitmap, JFIF and PDF/raster writers: written under a
// temporary name beside the final one and renamed when complete, so a failed
// or partial write never replaces a file the user keeps. Every name is
// reached through its folder held by the file layer's seam (the session's
// log folder through its descriptor), never through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosimage_impl.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// The folder of a_szPath held, and its plain last name; -errno as
// OsLogFolderOpenFileDir (a refusal logged once).
int HoldFolderOf(const char* a_szPath, OsFsCallerDir* a_pdir) {
  a_pdir->iDir = -1;
  const int iRc = OsLogFolderOpenFileDir(a_szPath, a_pdir);
  if (iRc == -EACCES) OsTrustLogRefusal("image folder not trusted", a_szPath);
  return iRc;
}

// The length of a_szPath's folder part, its last '/' included (0: none).
size_t FolderLength(const char* a_szPath) {
  const char* szSlash = strrchr(a_szPath, '/');
  return szSlash ? (size_t)(szSlash - a_szPath) + 1 : 0;
}

}  // namespace

EOSSTS COsImageImpl::ReserveOutput(const char* a_szFilename, char* a_szTemp, size_t a_sizetTemp) {
  OsFsCallerDir dir;
  int iRc = HoldFolderOf(a_szFilename, &dir);
  char szMade[256] = "";
  if (iRc == 0) {
    char szPrefix[256];
    COsString::SStrPrintf(szPrefix, sizeof(szPrefix), ".%.200s.", dir.szName);
    iRc = OsFsOpenFreshAt(dir.iDir, szPrefix, O_RDWR, 0600, szMade, sizeof(szMade));
    if (iRc >= 0) close(iRc);
    // The name is the caller's from here: a name that cannot be handed on
    // is not kept.
    const size_t sizetFolder = FolderLength(a_szFilename);
    if (iRc >= 0 && COsString::SStrPrintf(a_szTemp, a_sizetTemp, "%.*s%s", (int)sizetFolder, a_szFilename, szMade) < 0) {
      OsFsRemoveAt(dir.iDir, szMade);
      iRc = -ENAMETOOLONG;
    }
    close(dir.iDir);
  }
  if (iRc < 0) {
    OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", a_szFilename);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsImageImpl::PublishOutput(const char* a_szTemp, const char* a_szFilename) {
  OsFsCallerDir dir;
  int iRc = HoldFolderOf(a_szFilename, &dir);
  if (iRc == 0) {
    // The temporary file was made beside the name, in the same folder.
    iRc = OsFsRenameAt(dir.iDir, a_szTemp + FolderLength(a_szTemp), dir.iDir, dir.szName);
    close(dir.iDir);
  }
  if (iRc < 0) {
    OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", a_szFilename);
    RemoveFile(a_szTemp);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

int COsImageImpl::OpenFile(const char* a_szPath, int a_iFlags, unsigned a_uOpts) {
  OsFsCallerDir dir;
  const int iRc = HoldFolderOf(a_szPath, &dir);
  if (iRc < 0) return iRc;
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, a_iFlags, a_uOpts, 0666);
  close(dir.iDir);
  return iFd;
}

void COsImageImpl::RemoveFile(const char* a_szPath) {
  OsFsCallerDir dir;
  if (!a_szPath || !a_szPath[0] || HoldFolderOf(a_szPath, &dir) != 0) return;
  // A folder is never taken for the file; anything else goes as itself,
  // only while the name still names what was looked at.
  struct stat st;
  if (OsFsStatAt(dir.iDir, dir.szName, &st) == 0 && !S_ISDIR(st.st_mode)) OsFsRemoveAt(dir.iDir, dir.szName, 0, &st);
  close(dir.iDir);
}
