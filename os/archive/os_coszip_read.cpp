// Zip archive reader: finds the end records (plain or zip64), walks the
// central directory and extracts each entry below the destination, refusing
// names that would leave it, checking every length read from the archive
// against the file and its buffers, and failing on CRC or size mismatches.
// A failed extraction takes away what it created.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem_le.h"
#include "os_cossocket.h"
#include "os_costime.h"
#include "os_coszip.h"
#include "os_coszip_impl.h"

const char* OsZipBuiltInInput(int a_iIndex);

namespace {

// What the running extraction, and the nested ones it starts on the same
// thread, created: files and folders that were not there before.
thread_local std::vector<std::string>* t_pvecCreated = nullptr;

// Every path the reader builds (the resolved destination, an entry's path
// below it) fits here: whatever the system can resolve or open.
constexpr size_t kPathSize = PATH_MAX;
// The largest central directory read (it is read whole): an entry's record
// is 46 bytes with its name (under 512 bytes here), extra field and comment,
// so this holds some 100,000 entries, far more than any archive this system
// makes or reads; a larger one (another user's sparse file claiming a
// directory of gigabytes) is refused before any of it is read.
constexpr uint64_t kCentralDirectoryMax = 64u * 1024u * 1024u;

// a_szFolder "/" a_szName into a_szOut (kPathSize); false when it does not fit.
bool JoinPath(char* a_szOut, const char* a_szFolder, const char* a_szName) {
  int n = snprintf(a_szOut, kPathSize, "%s/%s", a_szFolder, a_szName);
  return n >= 0 && (size_t)n < kPathSize;
}

void NoteCreated(const char* a_szPath) {
  if (t_pvecCreated) t_pvecCreated->emplace_back(a_szPath);
}

int OpenUp(const char* a_szPath, const struct stat* a_pst, int a_iFlag, struct FTW*) {
  if (a_iFlag == FTW_D) chmod(a_szPath, (a_pst->st_mode & 07777) | S_IRWXU);
  return 0;
}

int RemoveOne(const char* a_szPath, const struct stat*, int, struct FTW*) {
  remove(a_szPath);
  return 0;
}

// Removes, newest first, what was created since entry a_sizetFrom; a created
// folder goes with everything in it (links are removed, never followed).
void RollBack(size_t a_sizetFrom) {
  while (t_pvecCreated && t_pvecCreated->size() > a_sizetFrom) {
    const char* szPath = t_pvecCreated->back().c_str();
    struct stat st;
    if (lstat(szPath, &st) == 0 && S_ISDIR(st.st_mode)) {
      nftw(szPath, OpenUp, 16, FTW_PHYS);
      nftw(szPath, RemoveOne, 16, FTW_PHYS | FTW_DEPTH);
    } else if (lstat(szPath, &st) == 0) {
      unlink(szPath);
    }
    t_pvecCreated->pop_back();
  }
}


bool ReadAt(int a_fd, uint64_t a_u64Offset, void* a_pv, size_t a_sizet) {
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    ssize_t n = pread(a_fd, static_cast<char*>(a_pv) + sizetDone, a_sizet - sizetDone, (off_t)(a_u64Offset + sizetDone));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sizetDone += (size_t)n;
  }
  return true;
}

// An entry name is used only when it stays below the destination: relative,
// no "." or ".." components, no empty components, no backslashes, bounded.
bool NameIsSafe(const char* a_szName) {
  size_t n = strlen(a_szName);
  if (n == 0 || n >= 511 || a_szName[0] == '/' || strchr(a_szName, '\\')) return false;
  const char* p = a_szName;
  while (*p) {
    const char* e = strchr(p, '/');
    size_t len = e ? (size_t)(e - p) : strlen(p);
    if (len == 0 && e) return false;
    if ((len == 1 && p[0] == '.') || (len == 2 && p[0] == '.' && p[1] == '.')) return false;
    if (!e) break;
    p = e + 1;
  }
  return true;
}

// Creates the folders of a_szRel (relative, safe) below a_szDest, refusing to
// pass through anything that is not a real folder (a link could lead out).
// a_blLast: the last component is a folder too.
bool MakeFolders(const char* a_szDest, const char* a_szRel, bool a_blLast) {
  char sz[kPathSize];
  if (!JoinPath(sz, a_szDest, "")) return false;
  size_t base = strlen(sz);
  const char* p = a_szRel;
  while (*p) {
    const char* e = strchr(p, '/');
    if (!e && !a_blLast) break;
    size_t len = e ? (size_t)(e - p) : strlen(p);
    if (base + len + 2 >= sizeof(sz)) return false;
    memcpy(sz + base, p, len);
    base += len;
    sz[base] = 0;
    struct stat st;
    if (lstat(sz, &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
    } else if (mkdir(sz, 0755) == 0) {
      NoteCreated(sz);
    } else if (errno != EEXIST) {
      return false;
    }
    sz[base++] = '/';
    sz[base] = 0;
    if (!e) break;
    p = e + 1;
  }
  return true;
}

// True when no existing component of a_szRel below a_szDest is anything but
// a real folder (the last may also be a regular file or a link to replace).
bool PathStaysInside(const char* a_szDest, const char* a_szRel) {
  char sz[kPathSize];
  if (!JoinPath(sz, a_szDest, a_szRel)) return false;
  size_t base = strlen(a_szDest) + 1;
  for (char* q = sz + base; *q; q++) {
    if (*q != '/') continue;
    *q = 0;
    struct stat st;
    bool blBad = lstat(sz, &st) == 0 && !S_ISDIR(st.st_mode);
    *q = '/';
    if (blBad) return false;
  }
  return true;
}

void DosToRecord(uint16_t a_u16Date, uint16_t a_u16Time, OsTimeRecord* a_posUtc) {
  OsTimeRecord local;
  memset(&local, 0, sizeof(local));
  local.u16Year = (uint16_t)(a_u16Date / 512 + 1980);
  local.u16Month = (uint16_t)((a_u16Date >> 5) & 0xF);
  local.u16Day = (uint16_t)(a_u16Date & 0x1F);
  local.u16Hour = (uint16_t)(a_u16Time / 2048);
  local.u16Minute = (uint16_t)((a_u16Time >> 5) & 0x3F);
  local.u16Second = (uint16_t)((a_u16Time & 0x1F) * 2);
  if (local.u16Month < 1 || local.u16Month > 12) local.u16Month = 1;
  if (local.u16Day < 1) local.u16Day = 1;
  *a_posUtc = local;
  COsTime::ConvertLocalToSystem(a_posUtc, &local);
}

void SetTimes(const char* a_szPath, uint16_t a_u16Date, uint16_t a_u16Time) {
  OsTimeRecord utc;
  DosToRecord(a_u16Date, a_u16Time, &utc);
  struct tm t;
  memset(&t, 0, sizeof(t));
  t.tm_year = utc.u16Year - 1900;
  t.tm_mon = utc.u16Month - 1;
  t.tm_mday = utc.u16Day;
  t.tm_hour = utc.u16Hour;
  t.tm_min = utc.u16Minute;
  t.tm_sec = utc.u16Second;
  struct timeval tv[2];
  tv[0].tv_sec = tv[1].tv_sec = timegm(&t);
  tv[0].tv_usec = tv[1].tv_usec = 0;
  lutimes(a_szPath, tv);
}

// 'key':'value' (or "key":"value") from an entry comment, bounded.
bool CommentMember(const char* a_szComment, const char* a_szKey, char* a_szOut, size_t a_sizetOut) {
  char szPat[40];
  for (char q : {'\'', '"'}) {
    snprintf(szPat, sizeof(szPat), "%c%s%c", q, a_szKey, q);
    const char* p = strstr(a_szComment, szPat);
    if (!p) continue;
    p += strlen(szPat);
    while (*p == ' ' || *p == ':') p++;
    if (*p != '\'' && *p != '"') return false;
    char cq = *p++;
    const char* e = strchr(p, cq);
    if (!e || (size_t)(e - p) >= a_sizetOut) return false;
    memcpy(a_szOut, p, (size_t)(e - p));
    a_szOut[e - p] = 0;
    return true;
  }
  return false;
}

struct OsZipReadState {
  int fd;
  uint64_t u64FileSize;
  uint64_t u64Entries;
  uint64_t u64CdSize;
  uint64_t u64CdOffset;
  unsigned char* pu8Cd;
  unsigned char* pu8Decrypt;
};

}  // namespace

// Moves every entry of the folder a_szBase up into a_szDest under its own
// name, then removes a_szBase when it is empty. False when the folder cannot
// be read or a path does not fit (nothing is cut).
static bool Flatten(const char* a_szBase, const char* a_szDest) {
  // The names are read first: the folder is not changed while it is read.
  std::vector<std::string> vecNames;
  DIR* pdir = opendir(a_szBase);
  if (!pdir) return false;
  while (const struct dirent* pdirent = readdir(pdir))
    if (strcmp(pdirent->d_name, ".") != 0 && strcmp(pdirent->d_name, "..") != 0) vecNames.emplace_back(pdirent->d_name);
  closedir(pdir);
  for (const std::string& strName : vecNames) {
    char szFrom[kPathSize], szTo[kPathSize];
    if (!JoinPath(szFrom, a_szBase, strName.c_str()) || !JoinPath(szTo, a_szDest, strName.c_str())) return false;
    if (rename(szFrom, szTo) == 0) NoteCreated(szTo);
  }
  rmdir(a_szBase);
  return true;
}

static EOSSTS GetEocd(COsZipImpl* p, OsZipReadState* s, const char* a_szZip) {
  unsigned char au8Head[2];
  if (s->u64FileSize < 22 || !ReadAt(s->fd, 0, au8Head, 2) || au8Head[0] != 'P' || au8Head[1] != 'K') {
    OSLOG(OS_LOG_ERROR, "Not a zip file...<%s>", a_szZip);
    return OS_STS_FAIL;
  }
  size_t sizetWin = (size_t)(s->u64FileSize < 1024 ? s->u64FileSize : 1024);
  uint64_t u64WinStart = s->u64FileSize - sizetWin;
  unsigned char* w = p->m_pu8Compress;
  if (!ReadAt(s->fd, u64WinStart, w, sizetWin)) {
    OSLOG(OS_LOG_ERROR, "OsMemSharedRemap failed...<%s>", a_szZip);
    return OS_STS_FAIL;
  }
  auto CdAt = [&](uint64_t off) -> bool {
    unsigned char sig[4];
    return off + 4 <= s->u64FileSize && ReadAt(s->fd, off, sig, 4) && OsMemGetLe32(sig) == 0x02014B50u;
  };
  // Plain end record: only the last occurrence is tried.
  for (size_t i = sizetWin >= 22 ? sizetWin - 22 + 1 : 0; i-- > 0;) {
    if (OsMemGetLe32(w + i) != 0x06054B50u) continue;
    uint32_t u32Off = OsMemGetLe32(w + i + 16);
    if (i + 22 + OsMemGetLe16(w + i + 20) <= sizetWin && u32Off != 0xFFFFFFFFu) {
      s->u64Entries = OsMemGetLe16(w + i + 10);
      s->u64CdSize = OsMemGetLe32(w + i + 12);
      s->u64CdOffset = u32Off;
      if (s->u64CdSize == 0 || CdAt(u32Off)) return OS_STS_SUCCESS;
    }
    break;
  }
  // Zip64 end record: the first occurrence that passes the checks.
  for (size_t i = 0; i + 56 <= sizetWin; i++) {
    if (OsMemGetLe32(w + i) != 0x06064B50u) continue;
    uint64_t u64Off = OsMemGetLe64(w + i + 48);
    if (CdAt(u64Off)) {
      s->u64Entries = OsMemGetLe64(w + i + 32);
      s->u64CdSize = OsMemGetLe64(w + i + 40);
      s->u64CdOffset = u64Off;
      return OS_STS_SUCCESS;
    }
  }
  OSLOG(OS_LOG_ERROR, "EOCD/EOCD64 not found...<%s>", a_szZip);
  return OS_STS_FAIL;
}

// One file entry with data. a_szOut is the output path below the destination.
static EOSSTS ExtractData(COsZipImpl* p, OsZipReadState* s, const unsigned char* rec, const char* a_szPassword,
                          const char* a_szOut, uint64_t u64Comp, uint64_t u64Uncomp, uint64_t u64Local,
                          EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress) {
  unsigned char lh[30];
  if (u64Local > s->u64FileSize || s->u64FileSize - u64Local < 30 || !ReadAt(s->fd, u64Local, lh, 30) ||
      OsMemGetLe32(lh) != 0x04034B50u) {
    OSLOG(OS_LOG_ERROR, "OsMemSharedRemap out of sync...%llu", (unsigned long long)u64Local);
    return OS_STS_FAIL;
  }
  uint64_t u64Data = u64Local + 30 + OsMemGetLe16(lh + 26) + OsMemGetLe16(lh + 28);
  if (u64Data > s->u64FileSize || s->u64FileSize - u64Data < u64Comp) {
    OSLOG(OS_LOG_ERROR, "entry data beyond the archive...<%s>", a_szOut);
    return OS_STS_FAIL;
  }
  uint16_t u16Flags = OsMemGetLe16(rec + 8), u16Method = OsMemGetLe16(rec + 10);
  uint32_t u32Crc = OsMemGetLe32(rec + 16);
  bool blEncrypted = (u16Flags & 1) != 0;
  if (blEncrypted && (!a_szPassword || !*a_szPassword)) {
    OSLOG(OS_LOG_ERROR, "password failed...");
    return OS_STS_FAIL;
  }
  if (u16Method != 0 && u16Method != 8) {
    OSLOG(OS_LOG_ERROR, "unsupported compression method...%d <%s>", (int)u16Method, a_szOut);
    return OS_STS_FAIL;
  }
  p->CrcInitialize();
  p->CryptInitialize(reinterpret_cast<const unsigned char*>(blEncrypted ? a_szPassword : ""));
  // A link or earlier file at the output path goes (it lies inside the
  // destination); the new file is created exclusively, never through a link.
  unlink(a_szOut);
  z_stream zs;
  memset(&zs, 0, sizeof(zs));
  bool blInflate = u16Method == 8;
  if (blInflate && inflateInit2(&zs, -15) != Z_OK) {
    OSLOG(OS_LOG_ERROR, "inflateInit2 failed...");
    return OS_STS_FAIL;
  }
  int fd = open(a_szOut, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) NoteCreated(a_szOut);
  EOSSTS eossts = OS_STS_SUCCESS;
  if (fd < 0) {
    OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...%d <%s>", errno, a_szOut);
    eossts = OS_STS_FAIL;
  }
  uint64_t u64Out = 0;
  int zret = Z_OK;
  bool blFirst = true;
  auto Emit = [&](const unsigned char* buf, size_t n) -> EOSSTS {
    if (!n) return OS_STS_SUCCESS;
    if (u64Out + n > u64Uncomp) {  // more data than the record declares
      OSLOG(OS_LOG_ERROR, "CRC error...");
      return OS_STS_FAIL;
    }
    u64Out += n;
    p->CrcUpdate(buf, n);
    if (!OsFileWriteFully(fd, buf, n)) {
      OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...%d <%s>", errno, a_szOut);
      return OS_STS_FAIL;
    }
    if (a_posprogress && !a_posprogress->u8Nested) a_posprogress->u64BytesDone += n;
    if (a_posprogress && a_pfnProgress) {
      EOSSTS e = a_pfnProgress(a_posprogress);
      if (e != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_DEBUG, "Cancel requested...%d <%s>", (int)e, a_szOut);
        return e;
      }
    }
    return OS_STS_SUCCESS;
  };
  for (uint64_t off = 0; off < u64Comp && eossts == OS_STS_SUCCESS;) {
    size_t n = (size_t)(u64Comp - off < COsZipImpl::kBufferSize ? u64Comp - off : COsZipImpl::kBufferSize);
    if (!ReadAt(s->fd, u64Data + off, p->m_pu8Store, n)) {
      OSLOG(OS_LOG_ERROR, "OsMemSharedRemap failed...");
      eossts = OS_STS_FAIL;
      break;
    }
    off += n;
    unsigned char* in = p->m_pu8Store;
    size_t sizetIn = n;
    if (blEncrypted) {
      // Data-descriptor entries carry the time's high byte as check byte.
      uint32_t u32Check = (u16Flags & 8) ? ((uint32_t)OsMemGetLe16(rec + 12) << 16) : u32Crc;
      EOSSTS e = p->CryptDecrypt(blFirst, u32Check, s->pu8Decrypt, COsZipImpl::kBufferSize, in, n);
      if (e != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "CryptDecrypt failed...%d", (int)e);
        eossts = OS_STS_FAIL;
        break;
      }
      in = s->pu8Decrypt;
      sizetIn = blFirst ? n - 12 : n;
    }
    blFirst = false;
    if (!blInflate) {
      eossts = Emit(in, sizetIn);
      continue;
    }
    zs.next_in = in;
    zs.avail_in = (uInt)sizetIn;
    do {
      zs.next_out = p->m_pu8Compress;
      zs.avail_out = COsZipImpl::kBufferSize;
      zret = inflate(&zs, Z_NO_FLUSH);
      if (zret == Z_NEED_DICT || zret == Z_STREAM_ERROR || zret == Z_DATA_ERROR || zret == Z_MEM_ERROR) {
        OSLOG(OS_LOG_ERROR, "inflate failed...%d", zret);
        eossts = OS_STS_FAIL;
        break;
      }
      eossts = Emit(p->m_pu8Compress, COsZipImpl::kBufferSize - zs.avail_out);
    } while (eossts == OS_STS_SUCCESS && zs.avail_out == 0 && zret != Z_STREAM_END);
  }
  if (blEncrypted && blFirst && eossts == OS_STS_SUCCESS) {  // shorter than its header
    OSLOG(OS_LOG_ERROR, "password failed...");
    eossts = OS_STS_FAIL;
  }
  if (blInflate) {
    inflateEnd(&zs);
    if (eossts == OS_STS_SUCCESS && zret != Z_STREAM_END) {
      OSLOG(OS_LOG_ERROR, "inflateEnd error...<%s>", a_szOut);
      eossts = OS_STS_FAIL;
    }
  }
  if (eossts == OS_STS_SUCCESS && (u64Out != u64Uncomp || ~p->m_u32Crc != u32Crc)) {
    OSLOG(OS_LOG_ERROR, "CRC error...");
    eossts = OS_STS_FAIL;
  }
  if (fd >= 0) {
    if (eossts == OS_STS_SUCCESS && (OsMemGetLe32(rec + 38) & 1)) fchmod(fd, 0444);
    close(fd);
    // A file that failed its checks is not left looking like a good one.
    if (eossts != OS_STS_SUCCESS) unlink(a_szOut);
  }
  if (eossts == OS_STS_SUCCESS) SetTimes(a_szOut, OsMemGetLe16(lh + 12), OsMemGetLe16(lh + 10));
  return eossts;
}

static EOSSTS Extract(COsZip* a_poszip, COsZipImpl* p, OsZipReadState* s, const char* a_szPassword,
                      const char* a_szDest, EOSSTS (*a_pfnProgress)(OsFilePackageProgress*),
                      OsFilePackageProgress* a_posprogress) {
  (void)a_poszip;
  if (s->u64CdSize == 0) return OS_STS_SUCCESS;
  if (s->u64CdOffset > s->u64FileSize || s->u64FileSize - s->u64CdOffset < s->u64CdSize) {
    OSLOG(OS_LOG_ERROR, "OsMemSharedRemap failed...");
    return OS_STS_FAIL;
  }
  if (s->u64CdSize > kCentralDirectoryMax) {
    OSLOG(OS_LOG_ERROR, "Central directory too large, not read...%llu, at most %llu", (unsigned long long)s->u64CdSize,
          (unsigned long long)kCentralDirectoryMax);
    return OS_STS_FAIL;
  }
  s->pu8Cd = static_cast<unsigned char*>(malloc((size_t)s->u64CdSize));
  if (!s->pu8Cd || !ReadAt(s->fd, s->u64CdOffset, s->pu8Cd, (size_t)s->u64CdSize)) {
    OSLOG(OS_LOG_ERROR, "OsMemSharedRemap failed...");
    return OS_STS_FAIL;
  }
  if (a_szPassword && *a_szPassword) {
    s->pu8Decrypt = static_cast<unsigned char*>(malloc(COsZipImpl::kBufferSize));
    if (!s->pu8Decrypt) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
  }
  // Pass 0 checks every record and name before anything is written; pass 1
  // extracts; pass 2 gives the folders their archived attributes.
  for (int iPass = 0; iPass < 3; iPass++) {
    uint64_t pos = 0;
    for (uint64_t u = 0; u < s->u64Entries; u++) {
      if (s->u64CdSize - pos < 46 || OsMemGetLe32(s->pu8Cd + pos) != 0x02014B50u) {
        OSLOG(OS_LOG_ERROR, "central directory damaged...%llu", (unsigned long long)u);
        return OS_STS_FAIL;
      }
      const unsigned char* rec = s->pu8Cd + pos;
      uint64_t n = OsMemGetLe16(rec + 28), x = OsMemGetLe16(rec + 30), c = OsMemGetLe16(rec + 32);
      if (s->u64CdSize - pos - 46 < n + x + c) {
        OSLOG(OS_LOG_ERROR, "central directory damaged...%llu", (unsigned long long)u);
        return OS_STS_FAIL;
      }
      pos += 46 + n + x + c;
      char szName[512];
      if (n >= sizeof(szName) || memchr(rec + 46, 0, n)) {
        OSLOG(OS_LOG_ERROR, "entry name refused...");
        return OS_STS_FAIL;
      }
      memcpy(szName, rec + 46, n);
      szName[n] = 0;
      if (!NameIsSafe(szName)) {
        OSLOG(OS_LOG_ERROR, "entry name refused...<%s>", szName);
        return OS_STS_FAIL;
      }
      char szOut[kPathSize];
      if (!JoinPath(szOut, a_szDest, szName)) {
        OSLOG(OS_LOG_ERROR, "entry path too long...<%s>", szName);
        return OS_STS_FAIL;
      }
      bool blFolder = szName[n - 1] == '/';
      if (iPass == 0) {
        if (!PathStaysInside(a_szDest, szName)) {
          OSLOG(OS_LOG_ERROR, "entry name refused...<%s>", szName);
          return OS_STS_FAIL;
        }
        continue;
      }
      if (iPass == 2) {
        if (blFolder) {
          szOut[strlen(szOut) - 1] = 0;
          SetTimes(szOut, OsMemGetLe16(rec + 14), OsMemGetLe16(rec + 12));
          if (OsMemGetLe32(rec + 38) & 1) chmod(szOut, 0555);
        }
        continue;
      }
      if (blFolder) {
        if (!MakeFolders(a_szDest, szName, true)) {
          OSLOG(OS_LOG_ERROR, "OsFileCreateDirectory failed...%d <%s>", 1, szOut);
          return OS_STS_FAIL;
        }
        if (!*p->m_szBasePath) {
          const char* e = strchr(szName, '/');
          char szTop[kPathSize];
          size_t len = strlen(a_szDest);
          if (len + 1 + (size_t)(e - szName) < sizeof(p->m_szBasePath)) {
            memcpy(szTop, a_szDest, len);
            szTop[len] = '/';
            memcpy(szTop + len + 1, szName, (size_t)(e - szName));
            szTop[len + 1 + (e - szName)] = 0;
            memcpy(p->m_szBasePath, szTop, strlen(szTop) + 1);
          }
        }
        continue;
      }
      if (!MakeFolders(a_szDest, szName, false)) {
        OSLOG(OS_LOG_ERROR, "OsFileCreateDirectory failed...%d <%s>", 1, szOut);
        return OS_STS_FAIL;
      }
      if (!*p->m_szBasePath) {
        char* e = strrchr(szOut, '/');
        size_t len = e ? (size_t)(e - szOut) : 0;
        if (len < sizeof(p->m_szBasePath)) {
          memcpy(p->m_szBasePath, szOut, len);
          p->m_szBasePath[len] = 0;
        }
      }
      uint64_t u64Comp = OsMemGetLe32(rec + 20), u64Uncomp = OsMemGetLe32(rec + 24), u64Local = OsMemGetLe32(rec + 42);
      if (u64Comp == 0xFFFFFFFFu || u64Uncomp == 0xFFFFFFFFu || u64Local == 0xFFFFFFFFu) {
        const unsigned char* e = rec + 46 + n;
        const unsigned char* end = e + x;
        bool blFound = false;
        while (end - e >= 4) {
          uint16_t id = OsMemGetLe16(e), len = OsMemGetLe16(e + 2);
          if ((uint64_t)(end - e - 4) < len) break;
          if (id == 1) {
            blFound = true;
            const unsigned char* q = e + 4;
            // Present values follow in order for the fields at their maximum.
            if (u64Uncomp == 0xFFFFFFFFu && len >= 8) u64Uncomp = OsMemGetLe64(q), q += 8, len = (uint16_t)(len - 8);
            if (u64Comp == 0xFFFFFFFFu && len >= 8) u64Comp = OsMemGetLe64(q), q += 8, len = (uint16_t)(len - 8);
            if (u64Local == 0xFFFFFFFFu && len >= 8) u64Local = OsMemGetLe64(q);
            break;
          }
          e += 4 + len;
        }
        if (!blFound) {
          OSLOG(OS_LOG_ERROR, "64 bit extra field needed, but not found...%d <%s>", 1, szName);
          return OS_STS_FAIL;
        }
      }
      if (u64Uncomp == 0 && u64Comp == 0) {
        unlink(szOut);
        int fd = open(szOut, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
          OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...%d <%s>", errno, szOut);
          return OS_STS_FAIL;
        }
        NoteCreated(szOut);
        if (OsMemGetLe32(rec + 38) & 1) fchmod(fd, 0444);
        close(fd);
        SetTimes(szOut, OsMemGetLe16(rec + 14), OsMemGetLe16(rec + 12));
        continue;
      }
      // Nested diagnostic archive: its password comes from its entry comment.
      char szType[16] = "", szNested[512] = "";
      if ((!a_szPassword || !*a_szPassword) && c) {
        char szComment[512];
        size_t cl = c < sizeof(szComment) ? (size_t)c : sizeof(szComment) - 1;
        memcpy(szComment, rec + 46 + n + x, cl);
        szComment[cl] = 0;
        char szBrand[128], szModel[64], szVersion[16];
        if (CommentMember(szComment, "type", szType, sizeof(szType)) &&
            CommentMember(szComment, "brand", szBrand, sizeof(szBrand)) &&
            CommentMember(szComment, "modeldir", szModel, sizeof(szModel)) &&
            CommentMember(szComment, "version", szVersion, sizeof(szVersion))) {
          int iInput = strcasecmp(szBrand, "zunar") == 0 ? 0
                       : strcasecmp(szBrand, "Quvimo") == 0 ? 2
                       : strcasecmp(szBrand, "Ravenor") == 0 ? 3
                                                              : 1;
          const char* szPw = nullptr;
          if (strcmp(szType, "5") == 0) szPw = COsZip::GetPassword("service", szBrand, OsZipBuiltInInput(iInput));
          if (strcmp(szType, "7") == 0) szPw = COsZip::GetPassword("trace", "zunar", OsZipBuiltInInput(4));
          snprintf(szNested, sizeof(szNested), "%s", szPw ? szPw : "");
        } else {
          szType[0] = 0;
        }
      }
      EOSSTS eossts = ExtractData(p, s, rec, a_szPassword, szOut, u64Comp, u64Uncomp, u64Local, a_pfnProgress,
                                  a_posprogress);
      if (eossts != OS_STS_SUCCESS) return eossts;
      if (*szType && a_posprogress && a_pfnProgress) {
        // Announce the nested archive before anything of it is opened.
        a_posprogress->u8NestedStart = 1;
        eossts = a_pfnProgress(a_posprogress);
        a_posprogress->u8NestedStart = 0;
        if (eossts != OS_STS_SUCCESS) {
          OSLOG(OS_LOG_DEBUG, "Cancel requested...%d <%s>", (int)eossts, szOut);
          return eossts;
        }
      }
      if (*szType && COsSocket::IsZunarPelmitNetwork(false)) {
        COsZip* posnested = new COsZip();
        char szFolder[kPathSize];
        memcpy(szFolder, szOut, strlen(szOut) + 1);
        *strrchr(szFolder, '/') = 0;
        size_t ln = strlen(szOut);
        bool blFlatten = (ln >= 24 && strcmp(szOut + ln - 24, "scannerservice.dzlog.zip") == 0) ||
                         (ln >= 22 && strcmp(szOut + ln - 22, "scannertrace.dzlog.zip") == 0);
        uint8_t u8Old = a_posprogress ? a_posprogress->u8Nested : 0;
        if (a_posprogress) a_posprogress->u8Nested = 1;
        if (posnested->Decompress(szOut, szNested, szFolder, a_pfnProgress, a_posprogress, blFlatten) ==
            OS_STS_SUCCESS)
          unlink(szOut);
        if (a_posprogress) a_posprogress->u8Nested = u8Old;
        delete posnested;
      }
      memset(szNested, 0, sizeof(szNested));
      if (a_posprogress && a_pfnProgress) {
        a_posprogress->u32ItemsDone++;
        if ((eossts = a_pfnProgress(a_posprogress)) != OS_STS_SUCCESS) return eossts;
      }
    }
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsZip::Decompress(const char* a_szZip, const char* a_szPassword, const char* a_szDestination,
                          EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress,
                          bool a_blFlatten) {
  if (OSSTATEMISSING(m_poszipimpl, OS_LOG_ERROR, "m_poszipimpl is null...")) return OS_STS_FAIL;
  COsZipImpl* p = m_poszipimpl;
  struct stat st;
  if (!a_szZip || !*a_szZip || stat(a_szZip, &st) != 0 || !S_ISREG(st.st_mode)) {
    OSLOG(OS_LOG_ERROR, "zip not found...<%s>", a_szZip ? a_szZip : "");
    return OS_STS_FILENOTFOUND;
  }
  // Sized for any path realpath gives: a smaller buffer overflows with a
  // long destination (and the checked realpath refuses it outright).
  char szDest[kPathSize];
  if (!a_szDestination || !*a_szDestination || !realpath(a_szDestination, szDest) || stat(szDest, &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    OSLOG(OS_LOG_ERROR, "destination not found...<%s>", a_szDestination ? a_szDestination : "");
    return OS_STS_FILENOTFOUND;
  }
  OsZipReadState s;
  memset(&s, 0, sizeof(s));
  s.fd = open(a_szZip, O_RDONLY | O_CLOEXEC);
  if (s.fd < 0 || fstat(s.fd, &st) != 0) {
    OSLOG(OS_LOG_ERROR, "OsMemSharedAllocReadonly failed...<%s>", a_szZip);
    if (s.fd >= 0) close(s.fd);
    return OS_STS_FAIL;
  }
  s.u64FileSize = (uint64_t)st.st_size;
  p->m_szBasePath[0] = 0;
  // The outermost extraction keeps the list of what is created; a nested one
  // adds to it, so a later failure of the outer one takes its output too.
  std::vector<std::string> vecCreated;
  bool blOutermost = !t_pvecCreated;
  if (blOutermost) t_pvecCreated = &vecCreated;
  size_t sizetFrom = t_pvecCreated->size();
  EOSSTS eossts = GetEocd(p, &s, a_szZip);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DecompressGetEocd64 failed...<%s>", a_szZip);
  } else {
    if (a_posprogress && !a_posprogress->u8Nested) {
      a_posprogress->u32Size = 568;
      a_posprogress->u32PlannedItems = (uint32_t)s.u64Entries;
    }
    eossts = Extract(this, p, &s, a_szPassword, szDest, a_pfnProgress, a_posprogress);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "DecompressExtract failed...<%s>", a_szZip);
      eossts = OS_STS_FAIL;
    }
  }
  if (eossts == OS_STS_SUCCESS && a_blFlatten && *p->m_szBasePath && strcmp(p->m_szBasePath, szDest) != 0 &&
      lstat(p->m_szBasePath, &st) == 0 && S_ISDIR(st.st_mode) && !Flatten(p->m_szBasePath, szDest)) {
    OSLOG(OS_LOG_ERROR, "flatten failed...<%s>", p->m_szBasePath);
    eossts = OS_STS_FAIL;
  }
  if (eossts != OS_STS_SUCCESS) RollBack(sizetFrom);
  if (blOutermost) t_pvecCreated = nullptr;
  free(s.pu8Cd);
  free(s.pu8Decrypt);
  close(s.fd);
  return eossts;
}
