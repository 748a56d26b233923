// drv_programfile.cpp: a helper program looked for through the file seam.
#include "drv_programfile.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_fs.h"

namespace {

// A program's folder holds a few programs; past this many names the rest
// is not looked at.
constexpr size_t kProgramFolderListed = 4096;

bool IsPattern(const char* a_szName) { return strpbrk(a_szName, "*?[") != nullptr; }

// The regular file a_szName (or the first by name that matches it) in the
// held folder a_iDir, its name into a_pstr.
bool FindIn(int a_iDir, const char* a_szName, std::string* a_pstr) {
  struct stat st;
  if (!IsPattern(a_szName)) {
    *a_pstr = a_szName;
    return OsFsStatAt(a_iDir, a_szName, &st) == 0 && S_ISREG(st.st_mode);
  }
  std::vector<OsFsEntry> vec;
  OsFsListAt(a_iDir, kProgramFolderListed, &vec);
  for (const OsFsEntry& entry : vec) {
    if (fnmatch(a_szName, entry.strName.c_str(), FNM_PERIOD) != 0 || !S_ISREG(entry.st.st_mode)) continue;
    *a_pstr = entry.strName;
    return true;
  }
  return false;
}

}  // namespace

bool DrvProgramFind(const char* a_szPath, char* a_szOut, size_t a_sizetOut) {
  if (!a_szOut || !a_sizetOut) return false;
  a_szOut[0] = '\0';
  OsFsCallerDir cd;
  if (!a_szPath || OsFsOpenCallerDir(a_szPath, IsPattern(a_szPath) ? 0 : OS_FSDIR_LASTLINK, &cd) != 0) return false;
  std::string strName;
  const bool blFound = FindIn(cd.iDir, cd.szName, &strName);
  close(cd.iDir);
  if (!blFound) return false;
  // A link followed at the name is started by the name given.
  const char* szSlash = strrchr(a_szPath, '/');
  const std::string strPath = !IsPattern(cd.szName) ? std::string(a_szPath)
                              : szSlash ? std::string(a_szPath, (size_t)(szSlash - a_szPath) + 1) + strName
                                        : strName;
  if (strPath.size() >= a_sizetOut) return false;
  memcpy(a_szOut, strPath.c_str(), strPath.size() + 1);
  return true;
}
