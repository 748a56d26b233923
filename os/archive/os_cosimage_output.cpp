// Output files of the bitmap and JFIF writers: written under a temporary name
// beside the final one and renamed when complete, so a failed or partial
// write never replaces a file the user keeps.
#include <cstring>

#include "os_coslog.h"
#include "os_cosfile.h"
#include "os_cosimage_impl.h"
#include "os_cosstring.h"

EOSSTS COsImageImpl::ReserveOutput(const char* a_szFilename, char* a_szTemp, size_t a_sizetTemp) {
  char szFolder[512];
  COsString::SStrCpy(szFolder, sizeof(szFolder), a_szFilename);
  char* szSlash = strrchr(szFolder, '/');
  const char* szBase = szSlash ? a_szFilename + (szSlash - szFolder) + 1 : a_szFilename;
  if (szSlash)
    szSlash[szSlash == szFolder ? 1 : 0] = 0;
  else
    COsString::SStrCpy(szFolder, sizeof(szFolder), ".");
  char szPrefix[256];
  COsString::SStrPrintf(szPrefix, sizeof(szPrefix), ".%.200s.", szBase);
  if (strlen(a_szFilename) >= sizeof(szFolder) ||
      COsFile::GetTempName(szFolder, a_szTemp, szPrefix, a_sizetTemp) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", a_szFilename);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsImageImpl::PublishOutput(const char* a_szTemp, const char* a_szFilename) {
  if (COsFile::Move(a_szTemp, a_szFilename) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", a_szFilename);
    COsFile::Delete(a_szTemp, OS_FILETYPE_FILE, 0, false);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}
