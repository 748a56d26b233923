// drv_cdbc_files.cpp: paths and whole-file reads of the database compiler.
// Files are opened without following a link, so a source or header that
// points elsewhere is not read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "drv_cdbc_impl.h"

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
  int iFile = open(a_szPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (iFile < 0) return errno == ENOENT ? OS_STS_FILENOTFOUND : OS_STS_FAIL;
  struct stat st;
  if (fstat(iFile, &st) != 0 || !S_ISREG(st.st_mode) || (size_t)st.st_size > a_sizetMax) {
    close(iFile);
    return OS_STS_FAIL;
  }
  size_t sizetFile = (size_t)st.st_size;
  char* psz = (char*)malloc(sizetFile + 1);
  if (!psz) {
    close(iFile);
    return OS_STS_NOMEMORY;
  }
  size_t sizetRead = 0;
  while (sizetRead < sizetFile) {
    ssize_t n = read(iFile, psz + sizetRead, sizetFile - sizetRead);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sizetRead += (size_t)n;
  }
  close(iFile);
  if (sizetRead != sizetFile) {
    free(psz);
    return OS_STS_FAIL;
  }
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
