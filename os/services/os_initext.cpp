// os_initext.cpp: .ini text in memory, by the profile cache's line rules.
#include "os_initext.h"

#include <cstdio>

#include "os_inilines.h"

void OsIniTextSplit(const char* a_pb, size_t a_sizet, OsIniLines* a_plines) {
  OsIniSplitLines(a_pb ? a_pb : "", a_pb ? a_sizet : 0, a_plines);
}

EOSSTS OsIniTextGet(const OsIniLines& a_lines, const char* a_szSection, const char* a_szKey, char* a_szOut,
                    size_t a_sizetOut) {
  if (a_szOut && a_sizetOut) a_szOut[0] = '\0';
  if (!a_szSection || !a_szKey) return OS_STS_FAIL;
  const char* szValue = OsIniLookup(a_lines, a_szSection, a_szKey);
  if (!szValue) return OS_STS_FAIL;
  if (a_szOut && a_sizetOut) snprintf(a_szOut, a_sizetOut, "%s", szValue);
  return OS_STS_SUCCESS;
}
