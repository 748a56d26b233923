// os_cosprogrampath.cpp: the outside programs and the sysfs USB tree, by
// override key, set path or search.
#include "os_cosprogrampath.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_paths.h"

namespace {

struct ProgramRow {
  const char* szKey;    // key of [main] of the override file
  const char* szName;   // program name searched for (null: a folder)
  const char* szFixed;  // the default when nothing is searched for
};

// One row per EOSPROGRAMPATH, in its order.
const ProgramRow s_aprogramrow[OS_PROGRAMPATH_LAST] = {
#define OS_PROGRAMPATH(name, key, program, fixed) {key, program, fixed},
#include "os_cosprogrampath_programs.inc"
#undef OS_PROGRAMPATH
};

const char* const s_aszSearch[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

std::atomic<const char*> s_aszSet[OS_PROGRAMPATH_LAST];

// An absolute path of a folder, or of a program this user may run, each
// reached through the chain of trust (a program in a folder another user
// could change is never run).
bool Usable(const char* a_szPath, bool a_blFolder) {
  if (!a_szPath || a_szPath[0] != '/') return false;
  return a_blFolder ? OsUsbIsFolder(a_szPath) : OsUsbIsProgram(a_szPath);
}

// Copies the path out whole (false, nothing copied, when it does not fit).
bool Take(char* a_szPath, size_t a_sizetPath, const char* a_szFound) {
  if (strlen(a_szFound) + 1 > a_sizetPath) return false;
  COsString::SStrCpy(a_szPath, a_sizetPath, a_szFound);
  return true;
}

// The key's value of the override file in effect ("" without one).
void OverrideKey(const char* a_szKey, char* a_szValue, size_t a_sizetValue) {
  a_szValue[0] = 0;
  char szIni[512];
  if (!g_poscfg || COsCfg::GetEnv("QVM_OVERRIDEINI", "", sizeof(szIni), szIni) != OS_STS_SUCCESS || !szIni[0]) return;
  // A program's path only from a file nobody but root and this user could
  // write, read from the file that was checked.
  OsUsbTrustedIniGet(szIni, "main", a_szKey, a_szValue, a_sizetValue);
}

}  // namespace

void COsProgramPath::Set(EOSPROGRAMPATH a_eosprogrampath, const char* a_szPath) {
  if (a_eosprogrampath >= 0 && a_eosprogrampath < OS_PROGRAMPATH_LAST) s_aszSet[a_eosprogrampath] = a_szPath;
}

bool COsProgramPath::Get(EOSPROGRAMPATH a_eosprogrampath, char* a_szPath, size_t a_sizetPath) {
  if (!a_szPath || !a_sizetPath) return false;
  a_szPath[0] = 0;
  if (a_eosprogrampath < 0 || a_eosprogrampath >= OS_PROGRAMPATH_LAST) return false;
  const ProgramRow& row = s_aprogramrow[a_eosprogrampath];
  const bool blFolder = row.szName == nullptr;
  char szPath[512];
  OverrideKey(row.szKey, szPath, sizeof(szPath));
  if (szPath[0]) {
    if (Usable(szPath, blFolder)) return Take(a_szPath, a_sizetPath, szPath);
    OSLOG(OS_LOG_ERROR, "usbpnp>>> override %s refused (not an absolute path of an existing %s)...<%s>", row.szKey,
          blFolder ? "folder" : "program", szPath);
  }
  const char* szSet = s_aszSet[a_eosprogrampath];
  if (!szSet) szSet = row.szFixed;
  if (szSet || blFolder) return Usable(szSet, blFolder) && Take(a_szPath, a_sizetPath, szSet);
  for (const char* szFolder : s_aszSearch) {
    snprintf(szPath, sizeof(szPath), "%s/%s", szFolder, row.szName);
    if (Usable(szPath, false)) return Take(a_szPath, a_sizetPath, szPath);
  }
  return false;
}
