// os_coscfg_profile.cpp: reading one key of an .ini file ("[section]" lines
// and "key=value" lines; names compared in any case).
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "os_coscfg.h"

namespace {

// Trims in place: the end is cut by writing terminators, the start by returning a later pointer
// into the same buffer, so " a b \r\n" gives "a b".
char* Trim(char* a_sz) {
  while (*a_sz == ' ' || *a_sz == '\t') a_sz++;
  size_t n = strlen(a_sz);
  while (n > 0 && strchr(" \t\r\n", a_sz[n - 1])) a_sz[--n] = '\0';
  return a_sz;
}

}  // namespace

EOSSTS COsCfg::ProfileGet(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                          size_t a_sizetOut, bool) {
  // Emptied before the argument check, so a failed look-up leaves an empty text.
  if (a_szOut && a_sizetOut) a_szOut[0] = '\0';
  if (!a_szFile || !a_szSection || !a_szKey || !a_szOut || !a_sizetOut) return OS_STS_FAIL;
  FILE* pfile = fopen(a_szFile, "re");
  if (!pfile) return OS_STS_FAIL;
  char szLine[1024];
  bool blInSection = false;
  EOSSTS sts = OS_STS_FAIL;
  while (fgets(szLine, sizeof(szLine), pfile)) {
    char* psz = Trim(szLine);
    if (*psz == '[') {
      char* pszEnd = strchr(psz, ']');
      if (pszEnd) *pszEnd = '\0';
      blInSection = strcasecmp(psz + 1, a_szSection) == 0;
      continue;
    }
    if (!blInSection) continue;
    // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
    char* pszEq = strchr(psz, '=');
    if (!pszEq) continue;
    *pszEq = '\0';
    if (strcasecmp(Trim(psz), a_szKey) != 0) continue;
    // A value longer than the buffer is cut to a_sizetOut - 1 bytes and still counts as success.
    snprintf(a_szOut, a_sizetOut, "%s", Trim(pszEq + 1));
    sts = OS_STS_SUCCESS;
    // The first match wins; later duplicates are not read.
    break;
  }
  fclose(pfile);
  return sts;
}
