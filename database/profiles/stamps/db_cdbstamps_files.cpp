// db_cdbstamps_files.cpp: which folder entries are stamp graphics: the size
// check of one file and the walk over both stamp folders, listed and opened
// through the held folder (links and other users' files left out).
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbstamps_impl.h"
#include "db_profilecopy.h"
#include "db_profilefolder.h"
#include "db_stamppng.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosstring.h"
#include "os_fs.h"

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

// The size check of the file open at a_fd: its header read and judged
// against the limit (a_szPath names it in the log). A plain descriptor: the
// walk asks this of every file, and the stream's checks and buffer cost
// more than the 32 bytes read.
bool HeaderValidAt(int a_fd, const char* a_szPath, uint64_t a_u64Limit) {
  unsigned char au8[DB_STAMPPNG_HEADERSIZE] = {};
  size_t sizetRead = 0;
  while (sizetRead < sizeof au8) {
    const ssize_t ssize = read(a_fd, au8 + sizetRead, sizeof au8 - sizetRead);
    if (ssize < 0 && errno == EINTR) continue;
    if (ssize <= 0) break;
    sizetRead += (size_t)ssize;
  }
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

// The same for a file the caller names by its path: opened once in its
// folder held by the chain of trust (a last link followed where the chain
// allows), a regular file only, a FIFO never waited for.
bool HeaderValid(const char* a_szPath, uint64_t a_u64Limit) {
  OsFsCallerDir dir;
  int fd = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  if (fd == -EACCES) OsTrustLogRefusal("stamp graphic's folder not ours to trust, not used", a_szPath);
  if (fd == 0) {
    fd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, 0);
    close(dir.iDir);
  }
  if (fd == -ENOENT) {
    OSLOG(OS_LOG_ERROR, "Stamp Graphic file does not exist..%s", a_szPath);
    return false;
  }
  if (fd < 0) {
    OSLOG(OS_LOG_ERROR, "Stamp Graphic file cannot be opened..%s", a_szPath);
    return false;
  }
  const bool blValid = HeaderValidAt(fd, a_szPath, a_u64Limit);
  close(fd);
  return blValid;
}

}  // namespace

bool DbStampsSizeValid(CDatabase* a_pdatabase, const char* a_szPath) {
  uint64_t u64Limit = 0;
  if (!DbStampsSupported(a_pdatabase) || !SizeLimit(a_pdatabase, &u64Limit)) return false;
  const char* szPath = a_szPath ? a_szPath : "";
  if (!szPath[0]) {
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

// A regular file of root or this user (no link, no FIFO or device, nobody
// else's file).
bool IsOurs(const struct stat& a_st) {
  return S_ISREG(a_st.st_mode) && OsFsOwnerCounts(a_st.st_uid);
}

// The stamp folder a_szFolder held: the user's below the profile folder the
// list holds (never by its name), the installed one, or a user's folder
// outside a held one, through the chain of trust. -1 when there is none
// (a refused chain logged once).
int OpenStampFolder(const char* a_szFolder, bool a_blInstalled) {
  if (!a_blInstalled) {
    const char* szRest = nullptr;
    bool blUsers = false;
    const int iHeld = DbProfileHeldFolderOf(a_szFolder, &szRest, &blUsers);
    if (iHeld >= 0 && !szRest[0]) return iHeld;
    if (iHeld >= 0) {
      const int iFd =
          OsFsIsPlainName(szRest) ? DbProfileSubfolderAt(iHeld, blUsers, szRest, false, a_szFolder) : -1;
      close(iHeld);
      return iFd;
    }
  }
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  if (iFd < 0 && iFd != -ENOENT) OsTrustLogRefusal("stamp folder not ours to trust, not listed", a_szFolder);
  return iFd;
}

// The entry a_ent of the held folder a_iDir opened when it is a regular
// file of root or this user, never through a link and without waiting on a
// FIFO: what was opened is what is judged. -1 otherwise (a link, another
// user's file or anything but a regular file logged once).
int OpenGraphicAt(int a_iDir, const OsFsEntry& a_ent, const char* a_szPath) {
  if (S_ISDIR(a_ent.st.st_mode)) return -1;
  const int fd = IsOurs(a_ent.st) ? OsFsOpenAt(a_iDir, a_ent.strName.c_str(), O_RDONLY, 0) : -1;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && IsOurs(st)) return fd;
  if (fd >= 0) close(fd);
  OsTrustLogOnce("stamp graphic not listed", "not a regular file of root or ours", a_szPath);
  return -1;
}

// Walks one folder through its held descriptor; a_blInstalled passes over
// the graphics a marker hides.
int WalkFolder(CDatabase* a_pdatabase, const char* a_szFolder, bool a_blInstalled, PFNDBSTAMPSFILE a_pfn,
               void* a_pv) {
  uint64_t u64Limit = 0;
  if (!a_szFolder[0] || !DbStampsSupported(a_pdatabase) || !SizeLimit(a_pdatabase, &u64Limit)) return 0;
  const int iDir = OpenStampFolder(a_szFolder, a_blInstalled);
  if (iDir < 0) return 0;
  std::vector<OsFsEntry> vecEntry;
  const int iListed = OsFsListAt(iDir, DB_STAMPS_MAXENTRIES, &vecEntry);
  if (iListed == -E2BIG) {
    OSLOG(OS_LOG_ERROR, "stamp folder holds more than %u entries, the first listed...<%s>",
          (unsigned)DB_STAMPS_MAXENTRIES, a_szFolder);
  } else if (iListed < 0) {
    close(iDir);
    return 0;
  }
  char szFolder[DB_STAMPS_PATHSIZE];
  COsFile::PathSet(szFolder, sizeof szFolder, a_szFolder);
  int iCount = 0;
  for (const OsFsEntry& ent : vecEntry) {
    const char* szName = ent.strName.c_str();
    char szPath[DB_STAMPS_PATHSIZE];
    // (a path that does not fit is left out: cut, it names another file)
    if (COsString::SStrPrintf(szPath, sizeof szPath, "%s/%s", szFolder, szName) < 0) continue;
    if (strstr(szPath, "_deleted") || !HasGraphicExtension(a_pdatabase, szName)) continue;
    if (a_blInstalled) {
      char szMarker[DB_STAMPS_PATHSIZE];
      DbStampsMarkerPath(a_pdatabase, szName, szMarker, sizeof szMarker);
      struct stat stMarker;
      if (szMarker[0] && DbProfilePathStat(szMarker, &stMarker)) continue;
    }
    const int fd = OpenGraphicAt(iDir, ent, szPath);
    if (fd < 0) continue;
    const bool blValid = HeaderValidAt(fd, szPath, u64Limit);
    close(fd);
    if (!blValid) continue;
    if (a_pfn) a_pfn(szPath, a_pv);
    iCount++;
  }
  close(iDir);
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
