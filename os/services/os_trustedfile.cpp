// os_trustedfile.cpp: a configuration file is obeyed only when nobody but
// root and this process's user could have written it or put it where it
// is: another user's file, or one in a folder he may write in, or one
// reached through a link he planted, could otherwise switch off the
// history, choose an encryption profile or start a program in every user's
// sessions. The chain of trust (os_trustdir.h) judges it.
#include "os_trustedfile.h"

#include <errno.h>
#include <unistd.h>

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
