// os_trustedfile.cpp: a configuration file is obeyed only when nobody but
// root and this process's user could have written it or put it where it
// is: another user's file, or one in a folder he may write in, or one
// reached through a link he planted, could otherwise switch off the
// history, choose an encryption profile or start a program in every user's
// sessions. The seam's chain of trust and trusted file (os_fs.h) judge it.
#include "os_trustedfile.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "os_coslog_refusal.h"
#include "os_fs.h"

namespace {

// The configuration file a_szPath opened when it is trusted (os_fs.h):
// the descriptor, or -errno (a refusal logged once per path and reason).
int OpenTrusted(const char* a_szPath) {
  if (!a_szPath || !*a_szPath) return -ENOENT;
  OsFsCallerDir dir;
  int iFd = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  if (iFd == 0) {
    iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, OS_FSFILE_TRUSTED);
    close(dir.iDir);
  }
  if (iFd >= 0 || iFd == -ENOENT) return iFd;
  // One log line per path and reason (the configuration is read more than
  // once per start).
  OsTrustLogRefusal("configuration file ignored", a_szPath);
  return -EACCES;
}

}  // namespace

EOSSTS OsTrustedIniGet(const char* a_szPath, const char* a_szSection, const char* a_szKey, char* a_szOut,
                       size_t a_sizetOut, size_t* a_psizetLines) {
  if (a_psizetLines) *a_psizetLines = 0;
  if (!a_szOut || !a_sizetOut || !a_szSection || !a_szKey) return OS_STS_FAIL;
  a_szOut[0] = '\0';
  const int iFd = OpenTrusted(a_szPath);
  if (iFd < 0) return iFd == -ENOENT ? OS_STS_FILENOTFOUND : OS_STS_ACCESSDENIED;
  OsFsIni ini;
  const int iRead = OsFsIniRead(iFd, &ini);
  close(iFd);
  if (iRead) return iRead == -EFBIG ? OS_STS_NOMEMORY : OS_STS_FAIL;
  const int iRc = OsFsIniGet(ini, a_szSection, a_szKey, a_szOut, a_sizetOut, OS_FSINI_SINGLE, a_psizetLines);
  if (iRc == -ERANGE) a_szOut[0] = '\0';
  return iRc == 0 ? OS_STS_SUCCESS : iRc == -ERANGE ? OS_STS_NOMEMORY : OS_STS_FAIL;
}
