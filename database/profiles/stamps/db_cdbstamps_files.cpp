// db_cdbstamps_files.cpp: which folder entries are stamp graphics: the size
// check of one file and the walk over both stamp folders.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbstamps_impl.h"
#include "db_stamppng.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

// The model's largest graphic (pixels): false (logged) without one.
bool SizeLimit(CDatabase* a_pdatabase, uint64_t* a_pu64Limit) {
  if (!a_pdatabase->ConfigExists("stampgraphicsize_rangemax", DB_CONFIGTARGET_COMMON)) {
    OSLOG(OS_LOG_ERROR, "Stamp Graphic Max Size was not found. Graphic size is not valid");
    return false;
  }
  *a_pu64Limit = a_pdatabase->ConfigRangeGetMax("stampgraphicsize", DB_CONFIGTARGET_COMMON);
  return true;
}

// The size check of a file known to exist: its header read and judged
// against the limit. A plain descriptor: the walk asks this of every file,
// and the stream's checks and buffer cost more than the 32 bytes read.
bool HeaderValid(const char* a_szPath, uint64_t a_u64Limit) {
  unsigned char au8[DB_STAMPPNG_HEADERSIZE] = {};
  // Non-blocking: a name swapped for a pipe after the walk saw a file must
  // not hang the open.
  const int fd = open(a_szPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    OSLOG(OS_LOG_ERROR, "Stamp Graphic file cannot be opened..%s", a_szPath);
    return false;
  }
  size_t sizetRead = 0;
  while (sizetRead < sizeof au8) {
    const ssize_t ssize = read(fd, au8 + sizetRead, sizeof au8 - sizetRead);
    if (ssize < 0 && errno == EINTR) continue;
    if (ssize <= 0) break;
    sizetRead += (size_t)ssize;
  }
  close(fd);
  uint64_t u64Pixels = 0;
  switch (DbStampPngCheck(au8, sizetRead, a_u64Limit, &u64Pixels)) {
    case DB_STAMPPNG_OK:
      return true;
    case DB_STAMPPNG_NOTPNG:
      OSLOG(OS_LOG_ERROR, "Unrecognized image file type...%s", a_szPath);
      return false;
    case DB_STAMPPNG_EMPTY:
      OSLOG(OS_LOG_ERROR, "Stamp Graphic has no pixels...%s", a_szPath);
      return false;
    case DB_STAMPPNG_TOOLARGE:
      OSLOG(OS_LOG_ERROR, "Stamp Graphic Size exceeds the max size. (Graphic Size...%llu) > (Max Size...%llu)",
            (unsigned long long)u64Pixels, (unsigned long long)a_u64Limit);
      return false;
  }
  return false;
}

}  // namespace

bool DbStampsSizeValid(CDatabase* a_pdatabase, const char* a_szPath) {
  uint64_t u64Limit = 0;
  if (!DbStampsSupported(a_pdatabase) || !SizeLimit(a_pdatabase, &u64Limit)) return false;
  const char* szPath = a_szPath ? a_szPath : "";
  if (!szPath[0] || !COsFile::Exists(szPath)) {
    OSLOG(OS_LOG_ERROR, "Stamp Graphic file does not exist..%s", szPath);
    return false;
  }
  return HeaderValid(szPath, u64Limit);
}

namespace {

// True when the file name ends in "." and one of the model's graphic formats.
bool HasGraphicExtension(CDatabase* a_pdatabase, const char* a_szName) {
  const char* szDot = strrchr(a_szName, '.');
  if (!szDot) return false;
  char szPrev[256];
  for (const char* sz = a_pdatabase->ConfigEnumGetFirst("stampgraphicfileformat", DB_CONFIGTARGET_COMMON); sz;
       sz = a_pdatabase->ConfigEnumGetNext("stampgraphicfileformat", szPrev, DB_CONFIGTARGET_COMMON)) {
    if (!strcasecmp(szDot + 1, sz)) return true;
    COsString::SStrCpy(szPrev, sizeof szPrev, sz);
  }
  return false;
}

// Walks one folder; a_blInstalled passes over the graphics a marker hides.
int WalkFolder(CDatabase* a_pdatabase, const char* a_szFolder, bool a_blInstalled, PFNDBSTAMPSFILE a_pfn,
               void* a_pv) {
  uint64_t u64Limit = 0;
  if (!a_szFolder[0] || !DbStampsSupported(a_pdatabase) || !SizeLimit(a_pdatabase, &u64Limit)) return 0;
  char szPattern[DB_STAMPS_PATHSIZE];
  COsFile::PathSet(szPattern, sizeof szPattern, a_szFolder);
  COsFile::PathAppend(szPattern, sizeof szPattern, "*");
  OsFileInfo osfileinfo;
  memset(&osfileinfo, 0, sizeof osfileinfo);
  int iCount = 0;
  for (EOSSTS eossts = COsFile::FindFirst(szPattern, &osfileinfo); eossts == OS_STS_SUCCESS;
       eossts = COsFile::FindNext(&osfileinfo)) {
    if (osfileinfo.u32Type != OS_FILETYPE_FILE || strstr(osfileinfo.szFullPath, "_deleted")) continue;
    if (!HasGraphicExtension(a_pdatabase, osfileinfo.szName)) continue;
    if (a_blInstalled) {
      char szMarker[DB_STAMPS_PATHSIZE];
      DbStampsMarkerPath(a_pdatabase, osfileinfo.szName, szMarker, sizeof szMarker);
      if (szMarker[0] && COsFile::Exists(szMarker)) continue;
    }
    // The walk has just found it as a regular file: no second look for it.
    if (!HeaderValid(osfileinfo.szFullPath, u64Limit)) continue;
    if (a_pfn) a_pfn(osfileinfo.szFullPath, a_pv);
    iCount++;
  }
  COsFile::FindClose(&osfileinfo);
  return iCount;
}

}  // namespace

int DbStampsWalk(CDatabase* a_pdatabase, PFNDBSTAMPSFILE a_pfn, void* a_pv) {
  char szFolder[DB_STAMPS_PATHSIZE];
  DbStampsInstalledFolder(szFolder, sizeof szFolder);
  int iCount = WalkFolder(a_pdatabase, szFolder, true, a_pfn, a_pv);
  DbStampsUserFolder(a_pdatabase, szFolder, sizeof szFolder);
  return iCount + WalkFolder(a_pdatabase, szFolder, false, a_pfn, a_pv);
}
