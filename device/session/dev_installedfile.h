// dev_installedfile.h: whether a file of the installation is there, for
// the choice of what to load or run (the loader and the spawner open it
// themselves and answer its failure).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include "os_fs.h"

// True when a_szPath is there, reached through the chain of trust (a final
// link followed where the rule allows it). Does not block.
inline bool DevInstalledFileThere(const char* a_szPath) {
  OsFsCallerDir cd;
  if (!a_szPath || OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &cd) != 0) return false;
  struct stat st;
  const bool bl = OsFsStatAt(cd.iDir, cd.szName, &st) == 0 && S_ISREG(st.st_mode);
  close(cd.iDir);
  return bl;
}
