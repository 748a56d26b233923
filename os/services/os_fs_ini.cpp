// os_fs_ini.cpp: the one .ini reader: the text read from a descriptor its
// opener checked (never by the file's name again), split once, looked up
// by the profile cache's rules; and a key of a trusted .ini a caller names.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "os_fs.h"
#include "os_fs_impl.h"
#include "os_inilines.h"

namespace {

// An .ini is a few KB; the profile cache has the same cap.
constexpr size_t kIniMaxBytes = 4u * 1024u * 1024u;

}  // namespace

void OsFsIniSplit(const char* a_pb, size_t a_sizet, OsFsIni* a_pini) {
  if (a_pini) OsIniSplitLines(a_pb ? a_pb : "", a_pb ? a_sizet : 0, a_pini);
}

int OsFsIniRead(int a_fd, OsFsIni* a_pini) {
  if (!a_pini) return -EINVAL;
  a_pini->clear();
  std::string str;
  const long lRc = OsFsReadFd(a_fd, kIniMaxBytes, &str);
  if (lRc < 0) return (int)lRc;
  OsFsIniSplit(str.data(), str.size(), a_pini);
  return 0;
}

int OsFsIniGet(const OsFsIni& a_ini, const char* a_szSection, const char* a_szKey, char* a_szOut, size_t a_sizetOut,
               unsigned a_uOpts, size_t* a_psizetLines) {
  if (a_szOut && a_sizetOut) a_szOut[0] = '\0';
  if (a_psizetLines) *a_psizetLines = 0;
  if (!a_szSection || !a_szKey) return -EINVAL;
  if (!(a_uOpts & OS_FSINI_SINGLE)) {
    const char* szValue = OsIniLookup(a_ini, a_szSection, a_szKey);
    if (!szValue) return -ENOENT;
    // Bounded: a value longer than the buffer is cut.
    if (a_szOut && a_sizetOut) {
      const size_t n = strnlen(szValue, a_sizetOut - 1);
      memcpy(a_szOut, szValue, n);
      a_szOut[n] = '\0';
    }
    return 0;
  }
  const char* szValue = OsIniFirstValue(a_ini, a_szSection, a_szKey, a_psizetLines);
  if (!szValue) return -ENOENT;
  if (!a_szOut || strlen(szValue) >= a_sizetOut) return -ERANGE;
  memcpy(a_szOut, szValue, strlen(szValue) + 1);
  return 0;
}

int OsFsIniGetTrusted(const char* a_szPath, const char* a_szSection, const char* a_szKey, char* a_szOut,
                      size_t a_sizetOut, size_t* a_psizetLines) {
  if (a_psizetLines) *a_psizetLines = 0;
  if (!a_szOut || !a_sizetOut || !a_szSection || !a_szKey) return -EINVAL;
  a_szOut[0] = '\0';
  if (!a_szPath || !a_szPath[0]) return -ENOENT;
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  // Anything but a missing file is a refusal (the walk named its folder).
  if (iRc < 0) return iRc == -ENOENT ? iRc : -EACCES;
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, OS_FSFILE_TRUSTED);
  close(dir.iDir);
  if (iFd == -ENOENT) return iFd;
  if (iFd < 0) {
    // The file refused: its path, for the caller's log line (the reasons
    // are texts that stay).
    const char* szWhy = OsFsRefusedWhy()[0] ? OsFsRefusedWhy() : "cannot be opened";
    return OsFsRefuse(a_szPath, szWhy, EACCES);
  }
  OsFsIni ini;
  const int iRead = OsFsIniRead(iFd, &ini);
  close(iFd);
  if (iRead < 0) return iRead;
  const int iGet = OsFsIniGet(ini, a_szSection, a_szKey, a_szOut, a_sizetOut, OS_FSINI_SINGLE, a_psizetLines);
  return iGet == -ENOENT ? -ENODATA : iGet;
}
