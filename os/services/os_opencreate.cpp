// os_opencreate.cpp: the older entry points of opening a file, made when
// missing, over the seam (os_fs.h) until their callers use it.
#include "os_opencreate.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "os_fs.h"
#include "os_fs_impl.h"
#include "os_logfolder.h"

namespace {


// Opens a_szPath's folder (below the held log folder through its
// descriptor) and the name there with a_uOpts.
int OpenByPath(const char* a_szPath, int a_iFlags, unsigned a_uOpts, mode_t a_mode) {
  char szReach[PATH_MAX];
  if (!a_szPath || !*a_szPath) return -EINVAL;
  if (!OsLogFolderReach(a_szPath, szReach, sizeof(szReach))) return -ENAMETOOLONG;
  const char* szSlash = strrchr(szReach, '/');
  const std::string strFolder = !szSlash ? "." : szSlash == szReach ? "/" : std::string(szReach, szSlash - szReach);
  const int iDir = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (iDir < 0) return -errno;
  const int iFd = OsFsOpenAt(iDir, szSlash ? szSlash + 1 : szReach, a_iFlags, a_uOpts, a_mode);
  close(iDir);
  return iFd;
}

unsigned Own(bool a_blOwnOnly) { return a_blOwnOnly ? OS_FSFILE_OWN : 0u; }

}  // namespace

int OsOpenCreate(const char* a_szPath, int a_iFlags, mode_t a_mode, bool a_blOwnOnly) {
  return OsFsLegacy(OpenByPath(a_szPath, a_iFlags, OS_FSFILE_CREATE | Own(a_blOwnOnly), a_mode));
}

int OsOpenExisting(const char* a_szPath, int a_iFlags, bool a_blOwnOnly) {
  return OsFsLegacy(OpenByPath(a_szPath, a_iFlags, Own(a_blOwnOnly), 0));
}
