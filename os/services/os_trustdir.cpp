// os_trustdir.cpp: the chain of trust's older entry points, over the seam
// (os_fs.h) until their callers use it. They report a refusal by their
// return; its one log line is the logger's (os_coslog_refusal.h).
#include "os_trustdir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os_fs.h"
#include "os_fs_impl.h"

int OsTrustOpenDir(const char* a_szPath) { return OsFsLegacy(OsFsOpenDir(OS_FSBASE_CALLER, a_szPath, 0, 0)); }

bool OsTrustIsPlainName(const char* a_szName) { return OsFsIsPlainName(a_szName); }

bool OsTrustFolderPasses(int a_iDir) {
  struct stat st;
  return fstat(a_iDir, &st) == 0 && S_ISDIR(st.st_mode) && OsFsPasses(st);
}
