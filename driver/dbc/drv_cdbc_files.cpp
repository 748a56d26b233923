// drv_cdbc_files.cpp: paths and whole-file reads of the database compiler.
// Files are opened without following a link, so a source or header that
// points elsewhere is not read; a folder another user could change is read
// from only for files with one name.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drv_cdbc_impl.h"
#include "os_fs.h"

namespace dbc {

bool JoinPath(char* a_szOut, const char* a_szFolder, const char* a_szName) {
  size_t sizetFolder = strlen(a_szFolder);
  bool blSlash = sizetFolder > 0 && a_szFolder[sizetFolder - 1] == '/';
  size_t sizetName = strlen(a_szName);
  if (sizetFolder + (blSlash ? 0 : 1) + sizetName >= kPath) return false;
  memcpy(a_szOut, a_szFolder, sizetFolder);
  size_t n = sizetFolder;
  if (!blSlash) a_szOut[n++] = '/';
  memcpy(a_szOut + n, a_szName, sizetName + 1);
  return true;
}

bool IsPlainName(const char* a_szName) {
  size_t n = strlen(a_szName);
  return n > 0 && n < kIncludeName && !strchr(a_szName, '/') && strcmp(a_szName, ".") != 0 &&
         strcmp(a_szName, "..") != 0;
}

EOSSTS ReadWholeFile(const char* a_szPath, size_t a_sizetMax, bool a_blBom, char** a_ppsz, size_t* a_psizet) {
  *a_ppsz = nullptr;
  *a_psizet = 0;
  // The folder the caller named is read from even where its chain of trust
  // fails (a source tree of another user's), then only a file with one name.
  OsFsCallerDir cd;
  long lRc = OsFsOpenCallerDir(a_szPath, OS_FSDIR_UNTRUSTEDOK, &cd);
  std::string str;
  if (lRc == 0) {
    lRc = OsFsReadAt(cd.iDir, cd.szName, cd.blTrusted ? 0 : OS_FSFILE_ONELINK, a_sizetMax, &str);
    close(cd.iDir);
  }
  if (lRc < 0) return lRc == -ENOENT ? OS_STS_FILENOTFOUND : lRc == -ENOMEM ? OS_STS_NOMEMORY : OS_STS_FAIL;
  size_t sizetRead = str.size();
  char* psz = (char*)malloc(sizetRead + 1);
  if (!psz) return OS_STS_NOMEMORY;
  memcpy(psz, str.data(), sizetRead);
  psz[sizetRead] = '\0';
  if (a_blBom && sizetRead > 2 && (unsigned char)psz[0] == 0xEF && (unsigned char)psz[1] == 0xBB &&
      (unsigned char)psz[2] == 0xBF) {
    memmove(psz, psz + 3, sizetRead - 2);
    sizetRead -= 3;
  }
  *a_ppsz = psz;
  *a_psizet = sizetRead;
  return OS_STS_SUCCESS;
}

}  // namespace dbc
