// os_trustedfile.cpp: a configuration file is obeyed only when nobody but
// root and this process's user could have written it or put it where it
// is: another user's file, or one in a folder he may write in, or one
// reached through a link he planted, could otherwise switch off the
// history, choose an encryption profile or start a program in every user's
// sessions. The chain of trust (os_trustdir.h) judges it.
#include "os_trustedfile.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_cosfile_fd.h"
#include "os_inilines.h"
#include "os_trustdir.h"

int OsOpenTrustedFile(const char* a_szPath) {
  if (!a_szPath || !*a_szPath) {
    errno = ENOENT;
    return -1;
  }
  const int iFd = OsTrustOpenFile(a_szPath);
  if (iFd >= 0) return iFd;
  if (errno == ENOENT) return -1;
  // One log line per path and reason (the configuration is read more than
  // once per start).
  OsTrustLogRefusal("configuration file ignored", a_szPath);
  errno = EACCES;
  return -1;
}

bool OsIsTrustedFile(const char* a_szPath) {
  const int iFd = OsOpenTrustedFile(a_szPath);
  if (iFd < 0) return false;
  close(iFd);
  return true;
}

namespace {

// The same cap as the profile cache's: an .ini is a few KB.
constexpr size_t kIniMaxBytes = 4u * 1024u * 1024u;

}  // namespace

EOSSTS OsTrustedIniGet(const char* a_szPath, const char* a_szSection, const char* a_szKey, char* a_szOut,
                       size_t a_sizetOut, size_t* a_psizetLines) {
  if (a_psizetLines) *a_psizetLines = 0;
  if (!a_szOut || !a_sizetOut || !a_szSection || !a_szKey) return OS_STS_FAIL;
  a_szOut[0] = '\0';
  const int iFd = OsOpenTrustedFile(a_szPath);
  if (iFd < 0) return errno == ENOENT ? OS_STS_FILENOTFOUND : OS_STS_ACCESSDENIED;
  std::string strData;
  const bool blRead = OsFileReadBounded(iFd, kIniMaxBytes, &strData);
  const bool blTooLarge = !blRead && errno == EFBIG;
  close(iFd);
  if (!blRead) return blTooLarge ? OS_STS_NOMEMORY : OS_STS_FAIL;
  std::vector<std::string> vstrLines;
  OsIniSplitLines(strData.data(), strData.size(), &vstrLines);
  const char* szValue = OsIniFirstValue(vstrLines, a_szSection, a_szKey, a_psizetLines);
  if (!szValue) return OS_STS_FAIL;
  if (strlen(szValue) >= a_sizetOut) return OS_STS_NOMEMORY;
  memcpy(a_szOut, szValue, strlen(szValue) + 1);
  return OS_STS_SUCCESS;
}
