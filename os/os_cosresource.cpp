// os_cosresource.cpp: version look-up in the resource directory of a binary.
#include "os_cosresource.h"

#include <sys/stat.h>

#include <cstring>

#include "os_coslog.h"

EOSSTS COsResource::GetVersion(const char* a_szFile, char* a_szBuffer, size_t a_sizetBuffer, const char* a_szName,
                               bool a_blResourceOnly) {
  if (a_szBuffer && a_sizetBuffer) a_szBuffer[0] = '\0';
  if (!a_szFile || !a_szFile[0]) return OS_STS_FILENOTFOUND;
  struct stat st;
  if (strcmp(a_szFile, "OsResourceGetLocal") != 0 && stat(a_szFile, &st) != 0) return OS_STS_FILENOTFOUND;
  // No binary of this build carries a resource area yet.
  if (a_blResourceOnly) {
    OSLOG(OS_LOG_DEBUG, "Resource %s not found", a_szName ? a_szName : "");
    return OS_STS_EMPTY;
  }
  return OS_STS_SUCCESS;
}

void OsResourceCleanupStatic() {}
