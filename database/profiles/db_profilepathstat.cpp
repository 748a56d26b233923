// db_profilepathstat.cpp: the look at a file a profile or a setting names
// by its path, through the folder the chain of trust holds.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db_profilecopy.h"
#include "os_coslog.h"
#include "os_fs.h"

bool DbProfilePathStat(const char* a_szPath, struct stat* a_pst) {
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  if (iRc == -EACCES)
    OSLOG(OS_LOG_ERROR, "folder refused, file not used...<%s> %s", OsFsRefusedFolder(), OsFsRefusedWhy());
  if (iRc != 0) return false;
  const bool blFound = OsFsStatAt(dir.iDir, dir.szName, a_pst) == 0;
  close(dir.iDir);
  return blFound;
}
