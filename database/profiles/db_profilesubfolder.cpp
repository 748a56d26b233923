// db_profilesubfolder.cpp: the user's own subfolders of a held profile
// folder ("stamps", "sounds", "graphics"), and the narrowing of one an older
// version left open to every user (see db_profilefolder.h).
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db_profilefolder.h"
#include "os_coslog.h"
#include "os_fs.h"
#include "os_coslog_refusal.h"

namespace {

// Closes a_iFd and answers -1 with errno EACCES.
int Refuse(int a_iFd) {
  close(a_iFd);
  errno = EACCES;
  return -1;
}

// The owner-only folder a_szName (a plain name) of this user in the held
// folder a_iHeld, made 0700 when missing and a_blCreate, never through a
// link: its descriptor, or -1 with errno (ENOENT missing, EACCES something
// else holds the name: a link, a file, another user's folder, a folder of
// his left wider, which is never narrowed here).
int OwnAt(int a_iHeld, const char* a_szName, bool a_blCreate) {
  if (!OsFsIsPlainName(a_szName)) {
    errno = EINVAL;
    return -1;
  }
  const int iFd =
      OsFsOpenDir(a_iHeld, a_szName, OS_FSDIR_OWN | OS_FSDIR_BELOW | (a_blCreate ? OS_FSDIR_MAKE : 0u), 0700);
  if (iFd >= 0) return iFd;
  errno = iFd == -ENOENT ? ENOENT : iFd == -EACCES || iFd == -ELOOP || iFd == -ENOTDIR ? EACCES : -iFd;
  return -1;
}

// The folder of the user's own open at a_iFd (st), wider than owner-only:
// narrowed first, so nobody can add a name between the look at its entries
// and the narrowing; kept when everything in it is then his, else its mode
// is given back (another user's entries stay his to reach) and it is passed
// over. True when kept.
bool NarrowWhenAllOwn(int a_iFd, const struct stat& a_st, const char* a_szPath) {
  if (fchmod(a_iFd, 0700) != 0) {
    OsTrustLogOnce("folder of ours left open to others, not used", "it could not be narrowed", a_szPath);
    return false;
  }
  if (DbProfileFolderHoldsOnlyOwn(a_iFd)) {
    OSLOG(OS_LOG_INFO, "folder of ours left open to others by an older version, narrowed to owner-only...<%s> %o",
          a_szPath, (unsigned)(a_st.st_mode & 07777));
    return true;
  }
  if (fchmod(a_iFd, a_st.st_mode & 07777) != 0)
    OSLOG(OS_LOG_ERROR, "folder's mode not given back...<%s> %d", a_szPath, errno);
  OsTrustLogOnce("folder of ours left open to others, not used", "it holds another user's entries", a_szPath);
  return false;
}

}  // namespace

int DbProfileSubfolderAt(int a_iHeld, bool a_blUsers, const char* a_szName, bool a_blCreate, const char* a_szPath) {
  // A shared folder's subfolder is never narrowed: others read it too.
  if (!a_blUsers || !OsFsIsPlainName(a_szName)) return OwnAt(a_iHeld, a_szName, a_blCreate);
  const int iFd = OsFsOpenOwnDirAt(a_iHeld, a_szName);
  if (iFd < 0) {
    if (iFd == -ENOENT) return OwnAt(a_iHeld, a_szName, a_blCreate);
    errno = EACCES;
    return -1;
  }
  struct stat st;
  if (fstat(iFd, &st) != 0) return Refuse(iFd);
  if ((st.st_mode & 077) == 0 || NarrowWhenAllOwn(iFd, st, a_szPath ? a_szPath : a_szName)) return iFd;
  return Refuse(iFd);
}
