// Zip archive reader: finds the end records (plain or zip64), walks the
// central directory and extracts each entry below the destination, refusing
// names that would leave it, checking every length read from the archive
// against the file and its buffers, and failing on CRC or size mismatches.
// A failed extraction takes away what it created. The destination is held
// and everything below it is reached through held folders, one name at a time.
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "os_cosfile_fd.h"
#include "os_fs.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosmem_le.h"
#include "os_cossocket.h"
#include "os_costime.h"
#include "os_coszip.h"
#include "os_coszip_impl.h"

const char* OsZipBuiltInInput(int a_iIndex);

namespace {

// What the running extraction, and the nested ones it starts on the same
// thread, created (files and folders that were not there before), by their
// names below the outermost destination, which is held.
struct CreatedList {
  int iRoot;
  std::vector<std::string> vecRel;
};
thread_local CreatedList* t_pcreated = nullptr;

// Every path the reader builds (the resolved destination, an entry's path
// below it) fits here: whatever the system can resolve or open.
constexpr size_t kPathSize = PATH_MAX;
// The largest central directory read (it is read whole): an entry's record
// is 46 bytes with its name (under 512 bytes here), extra field and comment,
// so this holds some 100,000 entries, far more than any archive this system
// makes or reads; a larger one (another user's sparse file claiming a
// directory of gigabytes) is refused before any of it is read.
constexpr uint64_t kCentralDirectoryMax = 64u * 1024u * 1024u;
// The entries a folder lifted out by flattening may hold: as many as a
// central directory of that size can name.
constexpr size_t kFlattenEntriesMax = 1u << 20;
// Archives nested in archives are opened this many levels deep at most:
// this system's diagnostic packages nest one level (a package of
// diagnostic zips); an archive that nests itself without end is left packed
// at this depth instead of filling the disk and the stack.
constexpr int kNestedDepthMax = 4;
// How deep a tree taken back by a failed extraction is opened up for its
// removal (the remove itself goes no deeper either).
constexpr int kOpenUpDepthMax = 64;

// a_szFolder "/" a_szName into a_szOut (kPathSize); false when it does not fit.
bool JoinPath(char* a_szOut, const char* a_szFolder, const char* a_szName) {
  int n = snprintf(a_szOut, kPathSize, "%s/%s", a_szFolder, a_szName);
  return n >= 0 && (size_t)n < kPathSize;
}

// a_strPrefix "/" a_strName, or a_strName alone below the root itself.
std::string Below(const std::string& a_strPrefix, const std::string& a_strName) {
  return a_strPrefix.empty() ? a_strName : a_strPrefix + "/" + a_strName;
}

void NoteCreated(const std::string& a_strRel) {
  if (t_pcreated) t_pcreated->vecRel.push_back(a_strRel);
}

// The held folder a_iDir again, for a walk that closes what it holds.
int Again(int a_iDir) {
  const int iFd = fcntl(a_iDir, F_DUPFD_CLOEXEC, 0);
  return iFd >= 0 ? iFd : -errno;
}

// Holds the folder that the first a_sizetLen bytes of a_szRel (names
// separated by '/') name below the held folder a_iDest, every name on the
// way a real folder of the chain of trust (a link or a file there is
// refused: it could lead out). With a_blMake the missing folders are made
// (0755) and noted as created, below a_strPrefix (a_iDest's names below the
// outermost destination). The descriptor or -errno (-ENOTDIR something else
// is on the way, -ENOENT one is missing).
int HoldFolders(int a_iDest, const std::string& a_strPrefix, const char* a_szRel, size_t a_sizetLen, bool a_blMake) {
  int iCur = Again(a_iDest);
  std::string strRel = a_strPrefix;
  for (size_t sizetAt = 0; iCur >= 0 && sizetAt < a_sizetLen;) {
    const char* pEnd = static_cast<const char*>(memchr(a_szRel + sizetAt, '/', a_sizetLen - sizetAt));
    const size_t sizetName = pEnd ? (size_t)(pEnd - a_szRel) - sizetAt : a_sizetLen - sizetAt;
    const std::string strName(a_szRel + sizetAt, sizetName);
    sizetAt += sizetName + 1;
    if (strName.empty()) continue;
    strRel = Below(strRel, strName);
    struct stat st, stHeld;
    int iNext = OsFsStatAt(iCur, strName.c_str(), &st);
    if (iNext == -ENOENT && a_blMake) {
      iNext = OsFsOpenDir(iCur, strName.c_str(), OS_FSDIR_MAKE | OS_FSDIR_NEW, 0755);
      if (iNext >= 0) NoteCreated(strRel);
    } else if (iNext == 0) {
      iNext = !S_ISDIR(st.st_mode) ? -ENOTDIR : OsFsOpenDir(iCur, strName.c_str(), 0, 0);
      // The folder held is the one looked at, not a link's target put there since.
      if (iNext >= 0 && (fstat(iNext, &stHeld) != 0 || stHeld.st_dev != st.st_dev || stHeld.st_ino != st.st_ino)) {
        close(iNext);
        iNext = -ENOTDIR;
      }
    }
    close(iCur);
    iCur = iNext;
  }
  return iCur;
}

// The folder an extraction's pass held last, by its names below the
// destination, and what the walk there answered: the entries of one folder
// follow one another, and each took the same walk again (three walks an
// entry, most of the reading of an archive of many small entries).
struct HeldWay {
  std::string strRel;
  int iResult = -1;  // a held descriptor, or the walk's -errno; -1 none
  bool blKnown = false;
  ~HeldWay() { Forget(); }
  void Forget() {
    if (blKnown && iResult >= 0) close(iResult);
    blKnown = false;
  }
};

// HoldFolders, answered from a_pway when its last walk went the same way
// (a folder held again; a folder missing on a walk that makes none is
// missing still). The caller forgets the way whenever folders may have
// changed other than through its own walks (a new pass, a nested archive).
int HoldFoldersAgain(HeldWay* a_pway, int a_iDest, const std::string& a_strPrefix, const char* a_szRel,
                     size_t a_sizetLen, bool a_blMake) {
  if (a_pway->blKnown && a_pway->strRel.size() == a_sizetLen && memcmp(a_pway->strRel.data(), a_szRel, a_sizetLen) == 0)
    return a_pway->iResult >= 0 ? Again(a_pway->iResult) : a_pway->iResult;
  a_pway->Forget();
  const int iDir = HoldFolders(a_iDest, a_strPrefix, a_szRel, a_sizetLen, a_blMake);
  const int iKept = iDir >= 0 ? Again(iDir) : iDir;
  if (iKept >= 0 || (iKept == -ENOENT && !a_blMake)) {
    a_pway->strRel.assign(a_szRel, a_sizetLen);
    a_pway->iResult = iKept;
    a_pway->blKnown = true;
  }
  return iDir;
}

// Gives the owner full access to the folder a_szName of a_iDir and every
// folder below it, so that a tree with read-only folders can be removed.
void OpenUp(int a_iDir, const char* a_szName, int a_iDepth) {
  const int iDir = OsFsOpenDir(a_iDir, a_szName, 0, 0);
  if (iDir < 0) return;
  struct stat st;
  if (fstat(iDir, &st) == 0) fchmod(iDir, (st.st_mode & 07777) | S_IRWXU);
  std::vector<OsFsEntry> vec;
  if (a_iDepth < kOpenUpDepthMax && OsFsListAt(iDir, kFlattenEntriesMax, &vec) >= 0)
    for (const OsFsEntry& entry : vec)
      if (S_ISDIR(entry.st.st_mode)) OpenUp(iDir, entry.strName.c_str(), a_iDepth + 1);
  close(iDir);
}

// Removes, newest first, what was created since entry a_sizetFrom; a created
// folder goes with everything in it (links are removed, never followed).
void RollBack(size_t a_sizetFrom) {
  while (t_pcreated && t_pcreated->vecRel.size() > a_sizetFrom) {
    const std::string& strRel = t_pcreated->vecRel.back();
    const size_t sizetSlash = strRel.rfind('/');
    const std::string strName = sizetSlash == std::string::npos ? strRel : strRel.substr(sizetSlash + 1);
    const int iParent = HoldFolders(t_pcreated->iRoot, std::string(), strRel.c_str(),
                                    sizetSlash == std::string::npos ? 0 : sizetSlash, false);
    struct stat st;
    if (iParent >= 0 && OsFsStatAt(iParent, strName.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) OpenUp(iParent, strName.c_str(), 0);
      OsFsRemoveAt(iParent, strName.c_str(), S_ISDIR(st.st_mode) ? OS_FSREMOVE_TREE : 0u, &st);
    }
    if (iParent >= 0) close(iParent);
    t_pcreated->vecRel.pop_back();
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

// An extraction's last archived time and the time it names (an archive's
// entries mostly share a few times, and the conversion from local time has
// the C library look at the time zone's file each time).
struct OsZipTimeCache {
  bool blKnown = false;
  uint32_t u32Dos = 0;
  time_t timeSet = 0;
};

// Gives the file or folder open at a_fd the archived time.
void SetTimes(OsZipTimeCache* a_pcache, int a_fd, uint16_t a_u16Date, uint16_t a_u16Time) {
  struct timespec ts[2];
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  const uint32_t u32Dos = (uint32_t)a_u16Date << 16 | a_u16Time;
  if (a_pcache->blKnown && a_pcache->u32Dos == u32Dos) {
    ts[0].tv_sec = ts[1].tv_sec = a_pcache->timeSet;
    futimens(a_fd, ts);
    return;
  }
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
  ts[0].tv_sec = ts[1].tv_sec = timegm(&t);
  *a_pcache = {true, u32Dos, ts[0].tv_sec};
  futimens(a_fd, ts);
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
  int fd = -1;
  uint64_t u64FileSize = 0;
  uint64_t u64Entries = 0;
  uint64_t u64CdSize = 0;
  uint64_t u64CdOffset = 0;
  unsigned char* pu8Cd = nullptr;
  int iDest = -1;            // the destination, held
  const char* szDest = "";   // its path, for the base path and the log
  std::string strPrefix;     // its names below the outermost destination
  std::string strBaseRel;    // the extraction's top folder below it ("" the destination itself)
  int iDepth = 0;            // archives this one is nested in
  OsZipTimeCache timecache;  // the last time set
};

// Removes the file or link a_szName of the held folder a_iDir, if any (a
// folder there stays, and the file made in its place then fails).
void RemoveNonFolder(int a_iDir, const char* a_szName) {
  struct stat st;
  if (OsFsStatAt(a_iDir, a_szName, &st) == 0 && !S_ISDIR(st.st_mode)) OsFsRemoveAt(a_iDir, a_szName, 0, &st);
}

}  // namespace

// Moves every entry of the top folder up into the destination under its
// own name, then removes the top folder when it is empty. False when the
// folder cannot be read.
static bool Flatten(const OsZipReadState* s) {
  const std::string& strBase = s->strBaseRel;
  const size_t sizetSlash = strBase.rfind('/');
  const std::string strName = sizetSlash == std::string::npos ? strBase : strBase.substr(sizetSlash + 1);
  const int iParent =
      HoldFolders(s->iDest, s->strPrefix, strBase.c_str(), sizetSlash == std::string::npos ? 0 : sizetSlash, false);
  struct stat st;
  if (iParent < 0 || OsFsStatAt(iParent, strName.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (iParent >= 0) close(iParent);
    return true;  // no top folder to lift anything out of
  }
  const int iBase = HoldFolders(iParent, s->strPrefix, strName.c_str(), strName.size(), false);
  // The names are read first: the folder is not changed while it is read.
  std::vector<OsFsEntry> vec;
  const bool blOk = iBase >= 0 && OsFsListAt(iBase, kFlattenEntriesMax, &vec) >= 0;
  for (size_t i = 0; blOk && i < vec.size(); i++)
    if (OsFsRenameAt(iBase, vec[i].strName.c_str(), s->iDest, vec[i].strName.c_str()) == 0)
      NoteCreated(Below(s->strPrefix, vec[i].strName));
  if (blOk) OsFsRemoveAt(iParent, strName.c_str(), 0, &st);
  if (iBase >= 0) close(iBase);
  close(iParent);
  return blOk;
}

static EOSSTS GetEocd(OsZipReadState* s, const char* a_szZip) {
  unsigned char au8Head[2];
  if (s->u64FileSize < 22 || !ReadAt(s->fd, 0, au8Head, 2) || au8Head[0] != 'P' || au8Head[1] != 'K') {
    OSLOG(OS_LOG_ERROR, "Not a zip file...<%s>", a_szZip);
    return OS_STS_FAIL;
  }
  size_t sizetWin = (size_t)(s->u64FileSize < 1024 ? s->u64FileSize : 1024);
  uint64_t u64WinStart = s->u64FileSize - sizetWin;
  unsigned char w[1024];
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
                          int a_iDir, const char* a_szRel, const char* a_szOut, uint64_t u64Comp, uint64_t u64Uncomp, uint64_t u64Local,
                          EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress) {
  const char* szSlash = strrchr(a_szRel, '/');
  const char* szLeaf = szSlash ? szSlash + 1 : a_szRel;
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
  bool blInflate = u16Method == 8;
  // The windows: the data read a window at a time, inflated into a
  // full-size one.
  if ((u64Comp && !p->StoreWindow((size_t)std::min<uint64_t>(COsZipImpl::kBufferSize, u64Comp))) ||
      (blInflate && !p->OutputWindow(COsZipImpl::kBufferSize)))
    return OS_STS_FAIL;
  p->CrcInitialize();
  p->CryptInitialize(reinterpret_cast<const unsigned char*>(blEncrypted ? a_szPassword : ""));
  // A link or earlier file at the output path goes (it lies inside the
  // destination); the new file is created exclusively, never through a link.
  RemoveNonFolder(a_iDir, szLeaf);
  z_stream zs;
  memset(&zs, 0, sizeof(zs));
  if (blInflate && inflateInit2(&zs, -15) != Z_OK) {
    OSLOG(OS_LOG_ERROR, "inflateInit2 failed...");
    return OS_STS_FAIL;
  }
  const int fd = OsFsOpenAt(a_iDir, szLeaf, O_WRONLY, OS_FSFILE_NEW, 0644);
  if (fd >= 0) NoteCreated(Below(s->strPrefix, a_szRel));
  EOSSTS eossts = OS_STS_SUCCESS;
  if (fd < 0) {
    OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...%d <%s>", -fd, a_szOut);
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
      // In place: the store's window is read again for each chunk.
      EOSSTS e = p->CryptDecrypt(blFirst, u32Check, p->m_pu8Store, p->m_sizetStore, in, n);
      if (e != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "CryptDecrypt failed...%d", (int)e);
        eossts = OS_STS_FAIL;
        break;
      }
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
      zs.avail_out = (uInt)p->m_sizetCompress;
      zret = inflate(&zs, Z_NO_FLUSH);
      if (zret == Z_NEED_DICT || zret == Z_STREAM_ERROR || zret == Z_DATA_ERROR || zret == Z_MEM_ERROR) {
        OSLOG(OS_LOG_ERROR, "inflate failed...%d", zret);
        eossts = OS_STS_FAIL;
        break;
      }
      eossts = Emit(p->m_pu8Compress, p->m_sizetCompress - zs.avail_out);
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
    if (eossts == OS_STS_SUCCESS) SetTimes(&s->timecache, fd, OsMemGetLe16(lh + 12), OsMemGetLe16(lh + 10));
    // A file that failed its checks is not left looking like a good one.
    struct stat st;
    if (eossts != OS_STS_SUCCESS && fstat(fd, &st) == 0) OsFsRemoveAt(a_iDir, szLeaf, 0, &st);
    close(fd);
  }
  return eossts;
}

static EOSSTS DecompressHeld(COsZipImpl* p, OsZipReadState* s, const char* a_szZip, const char* a_szPassword,
                             EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress,
                             bool a_blFlatten);

// Extracts the nested archive a_szRel just written (below the held folder
// a_iDir, a_szOut its path) into its own folder a_szFolder, and removes it
// when that succeeds; one nested too deep stays packed.
static void ExtractNested(COsZipImpl* p, const OsZipReadState* s, int a_iDir, const char* a_szRel,
                          const char* a_szOut, const char* a_szFolder, const char* a_szPassword,
                          EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress,
                          bool a_blFlatten) {
  if (s->iDepth >= kNestedDepthMax) {
    OSLOG(OS_LOG_ERROR, "nested archive too deep, left packed...%d <%s>", kNestedDepthMax, a_szOut);
    return;
  }
  const char* szSlash = strrchr(a_szRel, '/');
  const char* szLeaf = szSlash ? szSlash + 1 : a_szRel;
  OsZipReadState nested;
  nested.fd = OsFsOpenAt(a_iDir, szLeaf, O_RDONLY, 0);
  struct stat st;
  if (nested.fd < 0 || fstat(nested.fd, &st) != 0) {
    OSLOG(OS_LOG_ERROR, "OsMemSharedAllocReadonly failed...<%s>", a_szOut);
    if (nested.fd >= 0) close(nested.fd);
    return;
  }
  nested.u64FileSize = (uint64_t)st.st_size;
  nested.iDest = a_iDir;
  nested.szDest = a_szFolder;
  nested.strPrefix = szSlash ? Below(s->strPrefix, std::string(a_szRel, (size_t)(szSlash - a_szRel))) : s->strPrefix;
  nested.iDepth = s->iDepth + 1;
  // The nested extraction shares this object's buffers (free between
  // entries) but keeps the outer base path as it was.
  char szBase[sizeof(p->m_szBasePath)];
  memcpy(szBase, p->m_szBasePath, sizeof(szBase));
  p->m_szBasePath[0] = 0;
  uint8_t u8Old = a_posprogress ? a_posprogress->u8Nested : 0;
  if (a_posprogress) a_posprogress->u8Nested = 1;
  if (DecompressHeld(p, &nested, a_szOut, a_szPassword, a_pfnProgress, a_posprogress, a_blFlatten) == OS_STS_SUCCESS)
    OsFsRemoveAt(a_iDir, szLeaf, 0, &st);
  if (a_posprogress) a_posprogress->u8Nested = u8Old;
  memcpy(p->m_szBasePath, szBase, sizeof(szBase));
  close(nested.fd);
}

static EOSSTS Extract(COsZipImpl* p, OsZipReadState* s, const char* a_szPassword,
                      EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress) {
  const char* a_szDest = s->szDest;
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
  // Pass 0 checks every record and name before anything is written; pass 1
  // extracts; pass 2 gives the folders their archived attributes.
  HeldWay way;
  for (int iPass = 0; iPass < 3; iPass++) {
    way.Forget();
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
      const char* szLastSlash = strrchr(szName, '/');
      const size_t sizetFolder = szLastSlash ? (size_t)(szLastSlash - szName) : 0;
      if (iPass == 0) {
        // Nothing on the way to the entry may be anything but a real folder.
        const int iDir = HoldFoldersAgain(&way, s->iDest, s->strPrefix, szName, sizetFolder, false);
        if (iDir >= 0 || iDir == -ENOENT) {
          if (iDir >= 0) close(iDir);
          continue;
        }
        if (iDir == -EACCES) OsTrustLogRefusal("entry folder refused", szOut);
        OSLOG(OS_LOG_ERROR, "entry name refused...<%s>", szName);
        return OS_STS_FAIL;
      }
      if (iPass == 2) {
        const int iDir = blFolder ? HoldFoldersAgain(&way, s->iDest, s->strPrefix, szName, n - 1, false) : -1;
        if (iDir >= 0) {
          SetTimes(&s->timecache, iDir, OsMemGetLe16(rec + 14), OsMemGetLe16(rec + 12));
          if (OsMemGetLe32(rec + 38) & 1) fchmod(iDir, 0555);
          close(iDir);
        }
        continue;
      }
      const int iDir = HoldFoldersAgain(&way, s->iDest, s->strPrefix, szName, blFolder ? n - 1 : sizetFolder, true);
      if (iDir < 0) {
        OSLOG(OS_LOG_ERROR, "OsFileCreateDirectory failed...%d <%s>", 1, szOut);
        return OS_STS_FAIL;
      }
      if (blFolder) {
        close(iDir);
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
            s->strBaseRel.assign(szName, (size_t)(e - szName));
          }
        }
        continue;
      }
      // Holds the entry's folder until the entry is done.
      struct HeldDir {
        int iFd;
        ~HeldDir() { close(iFd); }
      } held{iDir};
      if (!*p->m_szBasePath) {
        char* e = strrchr(szOut, '/');
        size_t len = e ? (size_t)(e - szOut) : 0;
        if (len < sizeof(p->m_szBasePath)) {
          memcpy(p->m_szBasePath, szOut, len);
          p->m_szBasePath[len] = 0;
          s->strBaseRel.assign(szName, sizetFolder);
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
        const char* szLeaf = szLastSlash ? szLastSlash + 1 : szName;
        RemoveNonFolder(iDir, szLeaf);
        const int fd = OsFsOpenAt(iDir, szLeaf, O_WRONLY, OS_FSFILE_NEW, 0644);
        if (fd < 0) {
          OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...%d <%s>", -fd, szOut);
          return OS_STS_FAIL;
        }
        NoteCreated(Below(s->strPrefix, szName));
        if (OsMemGetLe32(rec + 38) & 1) fchmod(fd, 0444);
        SetTimes(&s->timecache, fd, OsMemGetLe16(rec + 14), OsMemGetLe16(rec + 12));
        close(fd);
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
      EOSSTS eossts = ExtractData(p, s, rec, a_szPassword, iDir, szName, szOut, u64Comp, u64Uncomp, u64Local, a_pfnProgress,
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
        char szFolder[kPathSize];
        memcpy(szFolder, szOut, strlen(szOut) + 1);
        *strrchr(szFolder, '/') = 0;
        size_t ln = strlen(szOut);
        bool blFlatten = (ln >= 24 && strcmp(szOut + ln - 24, "scannerservice.dzlog.zip") == 0) ||
                         (ln >= 22 && strcmp(szOut + ln - 22, "scannertrace.dzlog.zip") == 0);
        ExtractNested(p, s, iDir, szName, szOut, szFolder, szNested, a_pfnProgress, a_posprogress, blFlatten);
        way.Forget();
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

// Extracts the archive open in s (its destination held there) and takes
// back what it created when it fails.
static EOSSTS DecompressHeld(COsZipImpl* p, OsZipReadState* s, const char* a_szZip, const char* a_szPassword,
                             EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress,
                             bool a_blFlatten) {
  // The outermost extraction keeps the list of what is created; a nested one
  // adds to it, so a later failure of the outer one takes its output too.
  CreatedList created{s->iDest, {}};
  bool blOutermost = !t_pcreated;
  if (blOutermost) t_pcreated = &created;
  size_t sizetFrom = t_pcreated->vecRel.size();
  EOSSTS eossts = GetEocd(s, a_szZip);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DecompressGetEocd64 failed...<%s>", a_szZip);
  } else {
    if (a_posprogress && !a_posprogress->u8Nested) {
      a_posprogress->u32Size = 568;
      a_posprogress->u32PlannedItems = (uint32_t)s->u64Entries;
    }
    eossts = Extract(p, s, a_szPassword, a_pfnProgress, a_posprogress);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "DecompressExtract failed...<%s>", a_szZip);
      eossts = OS_STS_FAIL;
    }
  }
  if (eossts == OS_STS_SUCCESS && a_blFlatten && *p->m_szBasePath && !s->strBaseRel.empty() && !Flatten(s)) {
    OSLOG(OS_LOG_ERROR, "flatten failed...<%s>", p->m_szBasePath);
    eossts = OS_STS_FAIL;
  }
  if (eossts != OS_STS_SUCCESS) RollBack(sizetFrom);
  if (blOutermost) t_pcreated = nullptr;
  free(s->pu8Cd);
  s->pu8Cd = nullptr;
  return eossts;
}

EOSSTS COsZip::Decompress(const char* a_szZip, const char* a_szPassword, const char* a_szDestination,
                          EOSSTS (*a_pfnProgress)(OsFilePackageProgress*), OsFilePackageProgress* a_posprogress,
                          bool a_blFlatten) {
  if (OSSTATEMISSING(m_poszipimpl, OS_LOG_ERROR, "m_poszipimpl is null...")) return OS_STS_FAIL;
  COsZipImpl* p = m_poszipimpl;
  // The archive is only read (its every record checked): it may lie in a
  // folder of another user's, but is then taken only with one name.
  OsFsCallerDir zipdir;
  int fdZip = -ENOENT;
  if (a_szZip && *a_szZip && OsFsOpenCallerDir(a_szZip, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &zipdir) == 0) {
    fdZip = OsFsOpenAt(zipdir.iDir, zipdir.szName, O_RDONLY, zipdir.blTrusted ? 0u : OS_FSFILE_ONELINK);
    close(zipdir.iDir);
  }
  if (fdZip == -ENOENT || fdZip == -ENOTDIR || fdZip == -ELOOP) {
    OSLOG(OS_LOG_ERROR, "zip not found...<%s>", a_szZip ? a_szZip : "");
    return OS_STS_FILENOTFOUND;
  }
  struct stat st;
  if (fdZip < 0 || fstat(fdZip, &st) != 0) {
    OSLOG(OS_LOG_ERROR, "OsMemSharedAllocReadonly failed...<%s>", a_szZip);
    if (fdZip >= 0) close(fdZip);
    return OS_STS_FAIL;
  }
  // The destination is written into: it must pass the chain of trust.
  const int iDest = a_szDestination && *a_szDestination ? OsFsOpenDir(OS_FSBASE_CALLER, a_szDestination, 0, 0) : -ENOENT;
  std::string strDest;
  if (iDest == -EACCES) OsTrustLogRefusal("destination refused", a_szDestination);
  // Its path as the system resolves it, for the base path and the log.
  if (iDest >= 0) OsFsReadSystem(("/proc/self/fd/" + std::to_string(iDest)).c_str(), kPathSize - 1, &strDest, OS_FSSYS_LINK);
  if (iDest < 0 || strDest.empty() || strDest[0] != '/') {
    OSLOG(OS_LOG_ERROR, "destination not found...<%s>", a_szDestination ? a_szDestination : "");
    if (iDest >= 0) close(iDest);
    close(fdZip);
    return OS_STS_FILENOTFOUND;
  }
  OsZipReadState s;
  s.fd = fdZip;
  s.u64FileSize = (uint64_t)st.st_size;
  s.iDest = iDest;
  s.szDest = strDest.c_str();
  p->m_szBasePath[0] = 0;
  const EOSSTS eossts = DecompressHeld(p, &s, a_szZip, a_szPassword, a_pfnProgress, a_posprogress, a_blFlatten);
  close(iDest);
  close(fdZip);
  return eossts;
}
