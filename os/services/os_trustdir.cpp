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

bool OsTrustOwnerCounts(uid_t a_uid) { return a_uid == 0 || a_uid == geteuid(); }

int OsTrustOpenDir(const char* a_szPath) { return OsFsLegacy(OsFsOpenDir(OS_FSBASE_CALLER, a_szPath, 0, 0)); }

int OsTrustMakeDir(const char* a_szPath, mode_t a_mode) {
  return OsFsLegacy(OsFsOpenDir(OS_FSBASE_CALLER, a_szPath, OS_FSDIR_MAKE, a_mode));
}

const char* OsTrustRefusedFolder() { return OsFsRefusedFolder(); }

const char* OsTrustRefusedWhy() { return OsFsRefusedWhy(); }

bool OsTrustIsPlainName(const char* a_szName) { return OsFsIsPlainName(a_szName); }

bool OsTrustFolderPasses(int a_iDir) {
  struct stat st;
  return fstat(a_iDir, &st) == 0 && S_ISDIR(st.st_mode) && OsFsPasses(st);
}

bool OsTrustRemoveAt(int a_iDir, const char* a_szName) {
  return OsFsIsPlainName(a_szName) && OsFsRemoveAt(a_iDir, a_szName, OS_FSREMOVE_TREE) == 0;
}

bool OsTrustEmptyAt(int a_iDir) { return OsFsRemoveAt(a_iDir, nullptr, OS_FSREMOVE_TREE) == 0; }
