// os_cosresource.cpp: reading the resource directory of a binary: the file
// type, the footer (appended or in the ELF section) with its cache, opening
// and listing entries, version texts and entry dumps.
//
// Every size and offset read from a file is a 64-bit number checked against
// the file before it is used: a truncated or lying directory is refused as a
// damaged one, never followed.
#include "os_cosresource.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosresource_impl.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_logfolder.h"

// posix_spawnp gets this environment in OsResourceRun, so a child program sees the same variables
// as this process, including the PATH it is looked up with.
extern char** environ;

// Both arrays stay zero until OsResourceAssembleStatics has run, so every path that compares or
// searches with them must call it first. The marker takes 9 characters and the section name 10,
// each followed by a zero byte that counts as part of the text searched for.
char OS_RESOURCE_ENDOFFOOTER[10];
char OS_RESOURCE_ELFSECTION[11];

namespace {

// A reserved name and not a path: GetFullFilename turns it into the configured driver path or the
// running binary, and GetVersion skips its file check for it.
const char s_szResourceGetLocal[] = "OsResourceGetLocal";
const char s_szNullImpl[] = "m_posresourceimpl is null...";

// One footer of the cache: absolute offsets, or the answer that the file has
// no resource area. Keyed by name and the file's identity (device, inode,
// size, modification and change times to the nanosecond), so that a file
// replaced or rewritten under the same name is read again.
struct OsResourceFileId {
  uint64_t u64Device;
  uint64_t u64Inode;
  uint64_t u64Size;
  int64_t i64ModifiedSec;
  int64_t i64ModifiedNsec;
  int64_t i64ChangedSec;
  int64_t i64ChangedNsec;
};

// There is at most one node per file name, because CachePut reuses the node it finds. The footer
// in a node has absolute offsets, since LoadFooter stores it only after converting them.
struct OsResourceCacheNode {
  char szFile[512];
  OsResourceFileId osresourcefileid;
  bool blEmpty;  // the file has no resource area
  OsResourceFooter osresourcefooter;
  OsResourceCacheNode* pNext;
};

// One remembered answer of GetFileType. An empty szFile marks a row that OsResourceCacheForget has
// withdrawn; such a row is skipped but not filled again.
struct OsResourceFileType {
  char szFile[512];
  char szPlatform[16];
  EOSCFGOSPLATFORM eoscfgosplatform;
};

// Both caches are shared by every thread of the process; one lock keeps
// their lists whole.
pthread_mutex_t s_mutexCache = PTHREAD_MUTEX_INITIALIZER;
OsResourceCacheNode* s_posresourcecache = nullptr;
OsResourceFileType s_afiletypecache[128];
int s_iFileTypes = 0;

// Lets AssembleStatics run exactly once, even when several threads make their first COsResource at
// the same moment.
pthread_once_t s_onceStatics = PTHREAD_ONCE_INIT;

void AssembleStatics() {
  // Character by character through volatile stores, so that neither text
  // becomes a constant (or a folded immediate) of the binary.
  volatile char* p = OS_RESOURCE_ENDOFFOOTER;
  // The characters are kept combined with the same value that the loop below applies again;
  // combining twice with one value gives the character back. The search in FindInTail takes the
  // first occurrence in a file, and that file may be the running binary itself, so a plain copy of
  // the text among its constants could be found in place of the real footer.
  const char acMarker[] = {'@' ^ 0x5a, '!' ^ 0x5a, '@' ^ 0x5a, 'q' ^ 0x5a, 'v' ^ 0x5a,
                           'm' ^ 0x5a, '@' ^ 0x5a, '!' ^ 0x5a, '@' ^ 0x5a};
  // Volatile makes the value unknown when the code is translated, so the combination really
  // happens at run time and cannot be worked out beforehand.
  volatile char cKey = 0x5a;
  for (size_t i = 0; i < sizeof(acMarker); i++) p[i] = (char)(acMarker[i] ^ cKey);
  p[9] = 0;
  volatile char* q = OS_RESOURCE_ELFSECTION;
  q[0] = '.';
  // Each round writes three characters, at 1 to 3, 4 to 6 and 7 to 9, after the dot at 0. The
  // closing zero then goes to index 10, the last of the 11 bytes.
  for (int i = 0; i < 3; i++) {
    q[1 + 3 * i] = (char)('q' ^ 0x5a ^ cKey);
    q[2 + 3 * i] = (char)('v' ^ 0x5a ^ cKey);
    q[3 + 3 * i] = (char)('m' ^ 0x5a ^ cKey);
  }
  q[10] = 0;
}

// Copies text so that the destination always ends in a zero byte; a null source gives an empty
// text. A null destination or size 0 is accepted and ignored, which lets callers such as Open pass
// no buffer for an answer they do not need.
void Copy(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst) return;
  // Cut to fit: the texts copied here are bounded by their destinations.
  size_t n = a_szSrc ? strnlen(a_szSrc, a_sizetDst - 1) : 0;
  // memmove and not memcpy, because source and destination may overlap.
  if (n && a_szSrc != a_szDst) memmove(a_szDst, a_szSrc, n);
  a_szDst[n] = 0;
}

bool SlotUsed(const OsResourceSlot& a_slot) { return a_slot.szName[0] != 0; }

// Reads the full length or reports failure: reaching the end of the file early counts as failure,
// so a true result means that every byte was filled in. pread leaves the descriptor's own position
// alone, so calls on one descriptor do not depend on each other.
bool ReadAt(int a_iFd, void* a_pv, uint64_t a_u64Size, uint64_t a_u64Offset) {
  uint8_t* pu8 = static_cast<uint8_t*>(a_pv);
  while (a_u64Size) {
    // One request is held to 1 GiB, and the loop goes on after a short read. A 3 GiB range
    // therefore takes at least three rounds.
    ssize_t n = pread(a_iFd, pu8, a_u64Size > (1u << 30) ? (1u << 30) : (size_t)a_u64Size, (off_t)a_u64Offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pu8 += n;
    a_u64Size -= (uint64_t)n;
    a_u64Offset += (uint64_t)n;
  }
  return true;
}

// The first occurrence of the needle. The tail of a binary is mostly code
// and tables, where a general search is slow; candidates are found instead
// by the first letter of the needle (rare there) with the vector memchr,
// and compared whole, in the order of their position.
const void* MemFind(const void* a_pvHay, size_t a_sizetHay, const void* a_pvNeedle, size_t a_sizetNeedle) {
  if (a_sizetNeedle == 0) return a_pvHay;
  if (a_sizetNeedle > a_sizetHay) return nullptr;
  const uint8_t* pu8Hay = static_cast<const uint8_t*>(a_pvHay);
  const uint8_t* pu8Needle = static_cast<const uint8_t*>(a_pvNeedle);
  size_t sizetKey = 0;
  // Setting bit 0x20 folds upper case onto lower case, so one range test covers both. The sign '@'
  // (0x40) becomes 0x60, just below 'a' (0x61), and so does not pass as a letter. A needle without
  // any letter falls back to its first byte.
  while (sizetKey < a_sizetNeedle && !((pu8Needle[sizetKey] | 0x20) >= 'a' && (pu8Needle[sizetKey] | 0x20) <= 'z'))
    sizetKey++;
  if (sizetKey == a_sizetNeedle) sizetKey = 0;
  // The key byte of the last possible match lies just before pu8End.
  const uint8_t* pu8 = pu8Hay + sizetKey;
  // The limit keeps the whole-needle comparison inside the buffer. With 100 bytes to search, a
  // needle of 10 and its key at index 3, the end is 100 - 10 + 3 + 1 = 94: the last key position
  // is 93, which means a match starting at 90 and ending with the last byte.
  const uint8_t* pu8End = pu8Hay + (a_sizetHay - a_sizetNeedle) + sizetKey + 1;
  while (pu8 < pu8End) {
    pu8 = static_cast<const uint8_t*>(memchr(pu8, pu8Needle[sizetKey], (size_t)(pu8End - pu8)));
    if (!pu8) return nullptr;
    if (memcmp(pu8 - sizetKey, pu8Needle, a_sizetNeedle) == 0) return pu8 - sizetKey;
    // Moves on by one byte only, not by the needle's length, so that a match overlapping a failed
    // candidate is still found.
    pu8++;
  }
  return nullptr;
}

constexpr uint64_t kNotFound = UINT64_MAX;

// The file positions of the first ELF section name and the first marker in
// [a_u64Start, a_u64End) of the file, or kNotFound; false when the file
// cannot be read. Read in pieces into one buffer: mapping the tail costs far
// more in page-table work than copying it.
bool FindInTail(int a_iFd, uint64_t a_u64Start, uint64_t a_u64End, uint64_t* a_pu64Section, uint64_t* a_pu64Marker) {
  *a_pu64Section = *a_pu64Marker = kNotFound;
  // The terminating zero is part of both lengths, so a longer text that merely begins with the
  // section name or the marker does not match.
  const size_t sizetSection = strlen(OS_RESOURCE_ELFSECTION) + 1;
  const size_t sizetMarker = sizeof(OS_RESOURCE_ENDOFFOOTER);
  // Bytes carried over from one piece to the next, so that a text across
  // the border is found.
  const size_t sizetCarry = (sizetSection > sizetMarker ? sizetSection : sizetMarker) - 1;
  constexpr size_t kPiece = 65536;
  uint8_t* pu8 = static_cast<uint8_t*>(malloc(kPiece));
  if (!pu8) return false;
  bool blRead = true;
  size_t sizetKept = 0;
  uint64_t u64Pos = a_u64Start;
  // Stops as soon as both texts are known; otherwise it runs to the end of the range, and a text
  // that never turned up stays kNotFound with a true result.
  while (u64Pos < a_u64End && (*a_pu64Section == kNotFound || *a_pu64Marker == kNotFound)) {
    const uint64_t u64Want = a_u64End - u64Pos < kPiece - sizetKept ? a_u64End - u64Pos : kPiece - sizetKept;
    if (!ReadAt(a_iFd, pu8 + sizetKept, u64Want, u64Pos)) {
      blRead = false;
      break;
    }
    const size_t sizetHave = sizetKept + (size_t)u64Want;
    // The file position of the first byte in the buffer, carried bytes included. Starting at 0,
    // the first piece covers 0 to 65535; the second is read at 65536 behind 10 kept bytes, so its
    // base is 65526 and an index in the buffer converts correctly.
    const uint64_t u64Base = u64Pos - sizetKept;
    // Each text is looked for only until it is first found, so a later occurrence does not replace
    // the position already noted.
    if (*a_pu64Section == kNotFound) {
      const void* pv = MemFind(pu8, sizetHave, OS_RESOURCE_ELFSECTION, sizetSection);
      if (pv) *a_pu64Section = u64Base + (uint64_t)(static_cast<const uint8_t*>(pv) - pu8);
    }
    if (*a_pu64Marker == kNotFound) {
      const void* pv = MemFind(pu8, sizetHave, OS_RESOURCE_ENDOFFOOTER, sizetMarker);
      if (pv) *a_pu64Marker = u64Base + (uint64_t)(static_cast<const uint8_t*>(pv) - pu8);
    }
    u64Pos += u64Want;
    // Keeps the last bytes of this piece, or all of it when it is shorter than the carry, and
    // moves them to the front for the next round.
    sizetKept = sizetHave < sizetCarry ? sizetHave : sizetCarry;
    memmove(pu8, pu8 + sizetHave - sizetKept, sizetKept);
  }
  free(pu8);
  return blRead;
}

// Tells whether the configured application is the resource editor. LoadFooter then does not take
// its answer from the cache but reads the file anew; it still stores what it read.
bool IsResourceEditor() {
  if (!g_poscfg) return false;
  const char* sz = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION);
  if (!sz) return false;
  static const char* const s_aszEditor[] = {"qvmresedit", "qvmresedit64", "qvmresedit.exe", "qvmresedit64.exe"};
  size_t sizet = strlen(sz);
  for (const char* szEditor : s_aszEditor) {
    size_t n = strlen(szEditor);
    // Only the end of the configured name is compared, without regard to case, so a folder before
    // the program name makes no difference.
    if (sizet >= n && strcasecmp(sz + sizet - n, szEditor) == 0) return true;
  }
  return false;
}

OsResourceFileId ResourceFileIdOf(const struct stat& a_stat) {
  OsResourceFileId id;
  memset(&id, 0, sizeof(id));
  id.u64Device = (uint64_t)a_stat.st_dev;
  id.u64Inode = (uint64_t)a_stat.st_ino;
  id.u64Size = (uint64_t)a_stat.st_size;
  id.i64ModifiedSec = (int64_t)a_stat.st_mtim.tv_sec;
  id.i64ModifiedNsec = (int64_t)a_stat.st_mtim.tv_nsec;
  id.i64ChangedSec = (int64_t)a_stat.st_ctim.tv_sec;
  id.i64ChangedNsec = (int64_t)a_stat.st_ctim.tv_nsec;
  return id;
}

bool SameFile(const OsResourceFileId& a_a, const OsResourceFileId& a_b) {
  return a_a.u64Device == a_b.u64Device && a_a.u64Inode == a_b.u64Inode && a_a.u64Size == a_b.u64Size &&
         a_a.i64ModifiedSec == a_b.i64ModifiedSec && a_a.i64ModifiedNsec == a_b.i64ModifiedNsec &&
         a_a.i64ChangedSec == a_b.i64ChangedSec && a_a.i64ChangedNsec == a_b.i64ChangedNsec;
}

// The cached answer for this file as it is now: OS_STS_SUCCESS with the
// footer, OS_STS_EMPTY for a file without area, OS_STS_FAIL when not cached.
EOSSTS CacheGet(const char* a_szFile, const OsResourceFileId& a_id, OsResourceFooter* a_posresourcefooter) {
  EOSSTS eossts = OS_STS_FAIL;
  pthread_mutex_lock(&s_mutexCache);
  for (OsResourceCacheNode* p = s_posresourcecache; p; p = p->pNext) {
    if (strcmp(p->szFile, a_szFile) != 0) continue;
    // A name that matches with a different identity is a stale entry. The result stays
    // OS_STS_FAIL, the caller reads the file again, and CachePut then overwrites this same node.
    if (SameFile(p->osresourcefileid, a_id)) {
      if (p->blEmpty) {
        eossts = OS_STS_EMPTY;
      } else {
        memcpy(a_posresourcefooter, &p->osresourcefooter, sizeof(OsResourceFooter));
        eossts = OS_STS_SUCCESS;
      }
    }
    // No other node can have this name, so the search ends here whether or not the identity
    // matched.
    break;
  }
  pthread_mutex_unlock(&s_mutexCache);
  return eossts;
}

// A null footer records a file without area.
void CachePut(const char* a_szFile, const OsResourceFileId& a_id, const OsResourceFooter* a_posresourcefooter) {
  // A longer name would be cut when copied into the node and could then be taken for another file
  // with the same first 511 characters. Such files are simply read each time.
  if (strlen(a_szFile) >= sizeof(OsResourceCacheNode::szFile)) return;
  pthread_mutex_lock(&s_mutexCache);
  OsResourceCacheNode* p = s_posresourcecache;
  while (p && strcmp(p->szFile, a_szFile) != 0) p = p->pNext;
  if (!p) {
    p = static_cast<OsResourceCacheNode*>(calloc(1, sizeof(OsResourceCacheNode)));
    // When no memory is left the answer is just not remembered; the caller's own result is
    // unaffected.
    if (p) {
      Copy(p->szFile, sizeof(p->szFile), a_szFile);
      p->pNext = s_posresourcecache;
      s_posresourcecache = p;
    }
  }
  if (p) {
    p->osresourcefileid = a_id;
    p->blEmpty = a_posresourcefooter == nullptr;
    if (a_posresourcefooter) memcpy(&p->osresourcefooter, a_posresourcefooter, sizeof(OsResourceFooter));
    else memset(&p->osresourcefooter, 0, sizeof(OsResourceFooter));
  }
  pthread_mutex_unlock(&s_mutexCache);
}

// Reads [a_u64Start, a_u64Start + a_u64Length) into a new g_posmem block.
void* CopyRange(int a_iFd, uint64_t a_u64Start, uint64_t a_u64Length) {
  // An empty range also gives null, so a caller that can meet one must deal with it before the
  // call. The upper limit keeps the conversion to size_t from losing bits where that type is
  // narrower than 64 bits.
  if (a_u64Length == 0 || a_u64Length > (uint64_t)SIZE_MAX / 2) return nullptr;
  // The block belongs to the caller, who gives it back with OSMEMFREE. A failed read frees it
  // here, so a partly filled block is never returned.
  void* pv = OSMEMALLOC((size_t)a_u64Length, "resourcearea");
  if (!pv) return nullptr;
  if (!ReadAt(a_iFd, pv, a_u64Length, a_u64Start)) {
    OSMEMFREE(pv);
    return nullptr;
  }
  return pv;
}

// Moves the offsets of the used slots between the two forms: relative to the area start, or
// absolute in the file. With an area starting at 7000, a relative 400 becomes 7400, and
// subtracting turns 7400 back into 400. It does not touch the relative flag; the caller has to
// change that together with the offsets.
void AddToUsed(OsResourceFooter* a_posresourcefooter, uint64_t a_u64Add, bool a_blSubtract) {
  for (OsResourceSlot& slot : a_posresourcefooter->aosresourceslot)
    if (SlotUsed(slot)) slot.u64Offset = a_blSubtract ? slot.u64Offset - a_u64Add : slot.u64Offset + a_u64Add;
}

// The entries of a binary's folder looked through for a pattern, at most.
constexpr size_t kResourceFolderEntriesMax = 65536;

// A descriptor closed when the scope ends.
struct HeldFile {
  int iFd;
  // Takes over the descriptor. Copying is forbidden below because two holders would close the same
  // number twice, and by then it could belong to another file.
  explicit HeldFile(int a_iFd) : iFd(a_iFd) {}
  ~HeldFile() {
    if (iFd >= 0) close(iFd);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
};

// True when the resource file a_szFile can be opened as OpenResourceFile
// opens it.
bool ResourceFilePresent(const char* a_szFile) {
  const int iFd = OsResourceOpenFile(a_szFile);
  if (iFd < 0) return false;
  close(iFd);
  return true;
}

}  // namespace

// Cheap to repeat, so each entry point that needs the two texts calls it without asking whether
// another has done so.
void OsResourceAssembleStatics() { pthread_once(&s_onceStatics, AssembleStatics); }

// Compares all ten bytes, the closing zero included. The marker must be assembled before the
// comparison, hence the call on the first line.
bool OsResourceHasMarker(const OsResourceFooter* a_posresourcefooter) {
  OsResourceAssembleStatics();
  return memcmp(a_posresourcefooter->szMarker, OS_RESOURCE_ENDOFFOOTER, sizeof(OS_RESOURCE_ENDOFFOOTER)) == 0;
}

// The managers made by OsResourceEnsureMem stay referenced for the life of
// the process: a host that later makes its own takes g_posmem over (or
// empties it), and the blocks they handed out may still be in use.
namespace {
COsMem* s_aposmemMade[16];
unsigned s_uMade;
}  // namespace

void OsResourceEnsureMem() {
  // An existing manager is left in place, so blocks obtained earlier can still be freed through
  // it.
  if (g_posmem) return;
  COsMem* posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  s_aposmemMade[s_uMade++ % 16] = posmem;
}

// Drops what both caches know about a name, for use when the file behind it changes. The footer
// cache compares names exactly, while the file types are compared without regard to case, as
// GetFileType looks them up.
void OsResourceCacheForget(const char* a_szFile) {
  pthread_mutex_lock(&s_mutexCache);
  // Walks by the address of the link instead of the node, so removing the first node needs no
  // special case. After a removal the link already holds the next node and must not be advanced.
  for (OsResourceCacheNode** pp = &s_posresourcecache; *pp;) {
    if (strcmp((*pp)->szFile, a_szFile) == 0) {
      OsResourceCacheNode* p = *pp;
      *pp = p->pNext;
      free(p);
    } else {
      pp = &(*pp)->pNext;
    }
  }
  // Rows are blanked and not moved, so s_iFileTypes stays as it is and the other rows keep their
  // places.
  for (int i = 0; i < s_iFileTypes; i++)
    if (strcasecmp(s_afiletypecache[i].szFile, a_szFile) == 0) s_afiletypecache[i].szFile[0] = 0;
  pthread_mutex_unlock(&s_mutexCache);
}

// Decides whether the entries of a footer may be followed: each used slot must lie between the
// area start and the footer, and no two slots with data may overlap. LoadFooter calls this before
// it copies, converts or caches anything. With a_blRelative the offsets count from the area start,
// otherwise from the start of the file.
bool OsResourceFooterIsSound(const OsResourceFooter* a_posresourcefooter, bool a_blRelative, uint64_t a_u64AreaStart,
                             uint64_t a_u64AreaEnd) {
  // Ensures that the footer itself fits, so the subtractions for the upper limit below cannot wrap
  // around.
  if (a_u64AreaEnd < a_u64AreaStart || a_u64AreaEnd - a_u64AreaStart < OS_RESOURCE_FOOTERSIZE) return false;
  // The data part lies between the area start and the footer.
  uint64_t u64Low = a_blRelative ? 0 : a_u64AreaStart;
  uint64_t u64High = a_blRelative ? a_u64AreaEnd - a_u64AreaStart - OS_RESOURCE_FOOTERSIZE
                                  : a_u64AreaEnd - OS_RESOURCE_FOOTERSIZE;
  const OsResourceSlot* aslot = a_posresourcefooter->aosresourceslot;
  for (int i = 0; i < OS_RESOURCE_SLOTS; i++) {
    if (!SlotUsed(aslot[i])) continue;
    uint64_t u64Off = aslot[i].u64Offset, u64Size = aslot[i].u64Size;
    // The size is compared with the room left after the offset, because adding offset and size
    // could overflow with numbers taken from a file. With limits 0 and 1000, offset 900 and size
    // 100 pass, while size 101 fails.
    if (u64Off < u64Low || u64Off > u64High || u64Size > u64High - u64Off) return false;
    // An entry without data takes no room, so it may share its offset with another one.
    if (!u64Size) continue;
    for (int j = 0; j < i; j++) {
      if (!SlotUsed(aslot[j]) || !aslot[j].u64Size) continue;
      uint64_t u64OffJ = aslot[j].u64Offset;
      // Two ranges overlap when each begins before the other ends. A slot at 100 with size 50
      // collides with one at 149, but not with one at 150. The sums cannot overflow, since both
      // slots have already passed the limit test.
      if (u64Off < u64OffJ + aslot[j].u64Size && u64OffJ < u64Off + u64Size) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Construction and the open entry
// ---------------------------------------------------------------------------

COsResource::COsResource() : m_posresourceimpl(nullptr) {
  // Assembled here so that the texts exist before any method of the object can use them.
  OsResourceAssembleStatics();
  // calloc gives the state every object starts from: no mapping, no entry and no name list. If it
  // fails the object still exists, and its methods report the missing state, which is why
  // GetVersion also checks GetImpl.
  m_posresourceimpl = static_cast<COsResourceImpl*>(calloc(1, sizeof(COsResourceImpl)));
  if (m_posresourceimpl)
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posresourceimpl, (int)sizeof(COsResourceImpl),
          "COsResourceImpl");
  errno = 0;
}

COsResource::~COsResource() {
  if (!m_posresourceimpl) return;
  // The mapping has to be released while the private state that records its address and length
  // still exists.
  Close();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posresourceimpl);
  OSMEMFREE(m_posresourceimpl->m_szNameList);
  free(m_posresourceimpl);
  m_posresourceimpl = nullptr;
}

const void* COsResource::GetPointer() {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, s_szNullImpl)) return nullptr;
  // Null until Open has found an entry, and also after an Open on a Windows binary, which succeeds
  // without mapping anything. The pointer is valid until Close.
  return m_posresourceimpl->m_pvEntry;
}

uint64_t COsResource::GetSize() {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, s_szNullImpl)) return 0;
  return m_posresourceimpl->m_u64Size;
}

uint64_t COsResource::GetOffset() {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, s_szNullImpl)) return 0;
  return m_posresourceimpl->m_u64Offset;
}

// Ends the open entry and makes the object ready for the next Open; calling it with nothing open
// is harmless. The name list of FindFirst is left alone, so an enumeration continues after a
// Close.
EOSSTS COsResource::Close() {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, s_szNullImpl)) return OS_STS_FAIL;
  COsResourceImpl* p = m_posresourceimpl;
  // Unmapped by the page-aligned start and full length, not by the entry pointer, which may lie
  // inside the first page. An empty entry has a pointer but no mapping, so nothing is unmapped for
  // it.
  if (p->m_pvMapping) munmap(p->m_pvMapping, (size_t)p->m_u64MapLength);
  p->m_pvMapping = nullptr;
  p->m_u64MapLength = 0;
  p->m_pvEntry = nullptr;
  p->m_u64Size = 0;
  p->m_u64Offset = 0;
  // Clears the footer too, so that entries read from one file, or left by a failed LoadFooter, do
  // not remain for the next.
  memset(&p->pod, 0, sizeof(p->pod));
  errno = 0;
  return OS_STS_SUCCESS;
}

// Opens the folder first and then the name inside it, and returns the descriptor or a negative
// error that OsFsStatus can translate. The folder descriptor is needed only for the second step
// and is closed on both outcomes.
int OsResourceOpenFile(const char* a_szFile, int a_iFlags) {
  OsFsCallerDir dir;
  const int iRc = OsFsOpenCallerDir(a_szFile, OS_FSDIR_LASTLINK, &dir);
  if (iRc < 0) return iRc;
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, a_iFlags, 0);
  close(dir.iDir);
  return iFd;
}

// Writes a whole file through its folder's descriptor, using the log folder's opening routine and
// not the one for reading resources. A null name becomes -EINVAL and is reported through the same
// translation as other errors.
EOSSTS OsResourceWriteFile(const char* a_szFile, const void* a_pv, size_t a_sizet) {
  OsFsCallerDir dir;
  int iRc = a_szFile ? OsLogFolderOpenFileDir(a_szFile, &dir) : -EINVAL;
  if (iRc < 0) return OsFsStatus(iRc);
  iRc = OsFsReplaceAt(dir.iDir, dir.szName, a_pv, a_sizet);
  close(dir.iDir);
  return OsFsStatus(iRc);
}

// Removes one file, or with a_blPattern each regular file in the folder whose name matches the
// last part of the path. Nothing is reported: a folder that cannot be opened simply means nothing
// is removed.
void OsResourceRemoveFile(const char* a_szFile, bool a_blPattern) {
  OsFsCallerDir dir;
  if (!a_szFile || OsLogFolderOpenFileDir(a_szFile, &dir) != 0) return;
  if (!a_blPattern) {
    OsFsRemoveAt(dir.iDir, dir.szName);
  } else {
    std::vector<OsFsEntry> vecEntry;
    const int iListed = OsFsListAt(dir.iDir, kResourceFolderEntriesMax, &vecEntry);
    // A folder with more entries than the limit gives -E2BIG, and the entries that were listed are
    // still handled; any other error skips the loop. The comparison returns 0 for a match, as
    // strcmp does.
    for (size_t u = 0; (iListed >= 0 || iListed == -E2BIG) && u < vecEntry.size(); u++)
      if (S_ISREG(vecEntry[u].st.st_mode) && COsString::StrWildCmp(dir.szName, vecEntry[u].strName.c_str()) == 0)
        OsFsRemoveAt(dir.iDir, vecEntry[u].strName.c_str(), 0, &vecEntry[u].st);
  }
  close(dir.iDir);
}

// ---------------------------------------------------------------------------
// File names and types
// ---------------------------------------------------------------------------

EOSSTS COsResource::GetFullFilename(const char* a_szFile, char* a_szBuffer, size_t a_sizetBuffer) {
  // Produces the absolute name under which the other methods open and cache a file. A name that
  // does not fit is an error and is never shortened, because a shortened path could name a
  // different file.
  if (!a_szFile || !a_szBuffer || !a_sizetBuffer) return OS_STS_BADARG;
  a_szBuffer[0] = 0;
  if (strcmp(a_szFile, s_szResourceGetLocal) == 0) {
    const char* szDriver = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH) : nullptr;
    if (szDriver && szDriver[0]) {
      if (strlen(szDriver) >= a_sizetBuffer) return OS_STS_FAIL;
      Copy(a_szBuffer, a_sizetBuffer, szDriver);
      return OS_STS_SUCCESS;
    }
    // Without a configured driver path the running binary itself is taken.
    return COsCfg::GetCurrentBinaryPath(a_szBuffer, a_sizetBuffer) == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
  }
  // A relative name from the current folder (its links are the walk's to
  // judge when the file is opened).
  if (!a_szFile[0]) return OS_STS_FAIL;
  char szCwd[PATH_MAX] = "";
  if (a_szFile[0] != '/' && !getcwd(szCwd, sizeof(szCwd))) return OS_STS_FAIL;
  // With the current folder /tmp, the name a.so becomes /tmp/a.so; a name that begins with a slash
  // is copied unchanged.
  const int n = a_szFile[0] == '/' ? snprintf(a_szBuffer, a_sizetBuffer, "%s", a_szFile)
                                   : snprintf(a_szBuffer, a_sizetBuffer, "%s/%s", szCwd, a_szFile);
  // snprintf returns the length it would have needed, so a value equal to the buffer size already
  // means that the last character was lost.
  if (n < 0 || (size_t)n >= a_sizetBuffer) {
    a_szBuffer[0] = 0;
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// Recognises the platform and processor of a binary from its first bytes and remembers the answer
// by name. The platform is returned as the enum value, while a_szPlatform receives the processor
// text such as x64. Both start as unknown, and a file that cannot be read or has fewer than 4
// bytes keeps that answer without being remembered.
EOSCFGOSPLATFORM COsResource::GetFileType(const char* a_szFile, char* a_szPlatform, size_t a_sizetPlatform) {
  Copy(a_szPlatform, a_sizetPlatform, "unknown");
  if (!a_szFile) return OS_CFGOSPLATFORM_UNKNOWN;
  pthread_mutex_lock(&s_mutexCache);
  for (int i = 0; i < s_iFileTypes; i++) {
    // The test for an empty name skips rows withdrawn by OsResourceCacheForget.
    if (s_afiletypecache[i].szFile[0] && strcasecmp(s_afiletypecache[i].szFile, a_szFile) == 0) {
      Copy(a_szPlatform, a_sizetPlatform, s_afiletypecache[i].szPlatform);
      EOSCFGOSPLATFORM e = s_afiletypecache[i].eoscfgosplatform;
      pthread_mutex_unlock(&s_mutexCache);
      return e;
    }
  }
  // The lock is not held while the file is read, so a slow disk does not stop other threads. Two
  // threads may then each add a row for one name; the lookup uses the first, and forgetting the
  // name blanks both.
  pthread_mutex_unlock(&s_mutexCache);

  OsResourceEnsureMem();
  // Zeroed so that header bytes beyond the end of a short file read as 0 and not as leftovers from
  // the stack.
  uint8_t au8[64] = {0};
  int iFd = OsResourceOpenFile(a_szFile);
  struct stat st;
  if (iFd < 0 || fstat(iFd, &st) != 0 || st.st_size < 4 || !ReadAt(iFd, au8, st.st_size < 64 ? (uint64_t)st.st_size : 64, 0)) {
    if (iFd >= 0) close(iFd);
    OSLOG(OS_LOG_ERROR, "GetFileType>>> OsMemSharedAllocAndFlags failed...<%s>", a_szFile);
    return OS_CFGOSPLATFORM_UNKNOWN;
  }
  EOSCFGOSPLATFORM e = OS_CFGOSPLATFORM_UNKNOWN;
  const char* szCpu = "unknown";
  if (au8[0] == 'M' && au8[1] == 'Z') {
    e = OS_CFGOSPLATFORM_WINDOWS;
    // The four bytes at 60 give the position of the PE header, and the two-byte machine number
    // lies 4 bytes into it, which is why 6 bytes must fit. A header at 128 puts the machine number
    // at 132 and needs a file of at least 134 bytes. The sum is made in 64 bits so that a huge
    // position cannot wrap.
    uint32_t u32Pe = OsMemGetLe32(au8 + 60);
    uint8_t au8Machine[2];
    if ((uint64_t)u32Pe + 6 > (uint64_t)st.st_size || !ReadAt(iFd, au8Machine, 2, (uint64_t)u32Pe + 4)) {
      // The file still counts as a Windows one, with an unknown processor, and that answer is
      // remembered as well.
      OSLOG(OS_LOG_ERROR, "GetFileType>>> OsMemSharedRemap failed...<%s>", a_szFile);
    } else {
      static const struct { uint16_t u16; const char* sz; } s_amachine[] = {
          {0x14c, "x86"}, {0x1c0, "arm"}, {0x8664, "x64"}, {0xaa64, "arm64"}};
      uint16_t u16 = OsMemGetLe16(au8Machine);
      for (const auto& m : s_amachine)
        if (m.u16 == u16) szCpu = m.sz;
    }
  } else if (au8[0] == 0x7f && au8[1] == 'E' && au8[2] == 'L' && au8[3] == 'F') {
    e = OS_CFGOSPLATFORM_LINUX;
    static const struct { uint8_t u8; const char* sz; } s_aelf[] = {
        {3, "x86"}, {8, "mips64el"}, {40, "arm"}, {62, "x64"}, {183, "arm64"}};
    for (const auto& m : s_aelf)
      if (m.u8 == au8[18]) szCpu = m.sz;
  } else if ((au8[0] == 0xCA && au8[1] == 0xFE && au8[2] == 0xBA && au8[3] == 0xBE) ||
             (au8[0] == 0xCE && au8[1] == 0xFA && au8[2] == 0xED && au8[3] == 0xFE) ||
             (au8[0] == 0xCF && au8[1] == 0xFA && au8[2] == 0xED && au8[3] == 0xFE)) {
    e = OS_CFGOSPLATFORM_MACOS;
    szCpu = "x64";
  } else {
    OSLOG(OS_LOG_ERROR, "GetFileType>>> unrecognized file...(0x%02x 0x%02x 0x%02x 0x%02x)", au8[0], au8[1], au8[2],
          au8[3]);
  }
  close(iFd);
  Copy(a_szPlatform, a_sizetPlatform, szCpu);
  pthread_mutex_lock(&s_mutexCache);
  // When the table is full, or the name too long for a row, the answer is still returned but has
  // to be worked out again next time.
  if (s_iFileTypes < (int)(sizeof(s_afiletypecache) / sizeof(s_afiletypecache[0])) &&
      strlen(a_szFile) < sizeof(s_afiletypecache[0].szFile)) {
    OsResourceFileType& t = s_afiletypecache[s_iFileTypes++];
    Copy(t.szFile, sizeof(t.szFile), a_szFile);
    Copy(t.szPlatform, sizeof(t.szPlatform), szCpu);
    t.eoscfgosplatform = e;
  }
  pthread_mutex_unlock(&s_mutexCache);
  return e;
}

// ---------------------------------------------------------------------------
// The footer
// ---------------------------------------------------------------------------

EOSSTS COsResource::LoadFooter(const char* a_szFile, void* /*a_pvMapping*/, OsResourceFooter* a_posresourcefooter,
                               OsFileInfo* a_posfileinfo, uint64_t* a_pu64Start, uint64_t* a_pu64End,
                               void** a_ppvArea, uint64_t* a_pu64Length) {
  // Finds the resource directory in one of two places: in a footer that ends exactly at the end of
  // the file, or in an ELF section somewhere in the file's tail. Returns OS_STS_SUCCESS with a
  // checked footer, OS_STS_EMPTY when the file has no resource area, and OS_STS_FAIL when it
  // cannot be read or its directory is damaged.
  OsResourceAssembleStatics();
  OsResourceEnsureMem();
  if (a_pu64Start) *a_pu64Start = 0;
  if (a_pu64End) *a_pu64End = 0;
  if (a_ppvArea) *a_ppvArea = nullptr;
  if (a_pu64Length) *a_pu64Length = 0;
  if (!a_szFile) return OS_STS_BADARG;
  // Asking for any of the four area results selects the second mode: the footer then keeps offsets
  // relative to the area, a copy of the area is made, and the cache is neither read nor written.
  // Without them the footer comes back with absolute offsets, which is the form Open maps from.
  const bool blWhole = a_pu64Start || a_pu64End || a_ppvArea || a_pu64Length;

  OsResourceFooter* pfooter = a_posresourcefooter;
  // A caller that wants only the area or its position may pass no footer; this working copy is
  // then used and freed at the end.
  if (!pfooter) {
    OSLOG(OS_LOG_DEBUG, "LoadFooter>>> FindFirst...<%s>", a_szFile);
    pfooter = static_cast<OsResourceFooter*>(OSMEMALLOC(sizeof(OsResourceFooter), "OsResourceFooter"));
    if (!pfooter) {
      OSLOG(OS_LOG_ERROR, "LoadFooter>>> OsMemAlloc failed...<%s>", a_szFile);
      return OS_STS_FAIL;
    }
  } else {
    OSLOG(OS_LOG_DEBUG, "LoadFooter>>> Open...<%s> %p %p", a_szFile, (void*)a_posresourcefooter, (void*)a_posfileinfo);
  }
  memset(pfooter, 0, sizeof(*pfooter));

  EOSSTS eossts = OS_STS_FAIL;
  int iFd = -1;
  OsFileInfo fi;
  memset(&fi, 0, sizeof(fi));
  // Runs once; the loop exists so that each failure can break to the common cleanup, with eossts
  // still OS_STS_FAIL unless a branch has set it.
  do {
    // One descriptor for everything read and looked at here.
    iFd = OsResourceOpenFile(a_szFile);
    struct stat st;
    const EOSSTS eosstsInfo = iFd < 0 ? OsFsStatus(iFd) : fstat(iFd, &st) != 0 ? OS_STS_FAIL : OS_STS_SUCCESS;
    if (eosstsInfo != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "LoadFooter>>> OsFileGetFileInfo failed...%d <%s>", (int)eosstsInfo, a_szFile);
      break;
    }
    fi.u32Type = OS_FILETYPE_FILE;
    fi.u64Size = (uint64_t)st.st_size;
    if (a_posfileinfo) memcpy(a_posfileinfo, &fi, sizeof(fi));
    const uint64_t u64FileSize = fi.u64Size;
    OSLOG(OS_LOG_DEBUG, "LoadFooter>>> file size=%llu", (unsigned long long)u64FileSize);

    const bool blCache = !blWhole && a_szFile[0];
    if (blCache && !IsResourceEditor()) {
      EOSSTS eosstsCached = CacheGet(a_szFile, ResourceFileIdOf(st), pfooter);
      if (eosstsCached == OS_STS_SUCCESS) {
        OSLOG(OS_LOG_DEBUG, "LoadFooter>>> using cache...");
        eossts = OS_STS_SUCCESS;
        break;
      }
      if (eosstsCached == OS_STS_EMPTY) {
        OSLOG(OS_LOG_DEBUG, "LoadFooter>>> using cache...");
        OSLOG(OS_LOG_DEBUG,
              "LoadFooter>>> failed to find the ELF section footer (this is okay, it just means there's no resource "
              "section in the file)...");
        eossts = OS_STS_EMPTY;
        break;
      }
    }

    // Too short to hold a footer: no resources at all.
    if (u64FileSize < OS_RESOURCE_FOOTERSIZE) {
      OSLOG(OS_LOG_DEBUG, "LoadFooter>>> ELF or no footer...");
      OSLOG(OS_LOG_DEBUG,
            "LoadFooter>>> failed to find the ELF section footer (this is okay, it just means there's no resource "
            "section in the file)...");
      eossts = OS_STS_EMPTY;
      break;
    }
    const uint64_t u64Page = (uint64_t)sysconf(_SC_PAGESIZE);
    const uint64_t u64Tail = u64FileSize < OS_RESOURCE_TAILMAP ? u64FileSize : OS_RESOURCE_TAILMAP;
    // Rounded down to a page border, so the search may begin up to one page minus a byte earlier
    // than the tail. With 4096-byte pages, 10000 becomes 8192.
    const uint64_t u64MapStart = (u64FileSize - u64Tail) & ~(u64Page - 1);
    // The answer is kept under the identity of the file actually read.
    const bool blKeep = blCache;
    // The identity comes from the fstat made before the reads. If the file changes while it is
    // being read, its next identity differs and the stored answer is not used for it.
    const OsResourceFileId idRead = blKeep ? ResourceFileIdOf(st) : OsResourceFileId{};
    if (iFd < 0 || !ReadAt(iFd, pfooter, OS_RESOURCE_FOOTERSIZE, u64FileSize - OS_RESOURCE_FOOTERSIZE)) {
      OSLOG(OS_LOG_ERROR, "LoadFooter>>> OsMemSharedAlloc failed...<%s>", a_szFile);
      break;
    }

    if (OsResourceHasMarker(pfooter)) {
      OSLOG(OS_LOG_DEBUG, "LoadFooter>>> detected old style footer...");
      const bool blRelative = (pfooter->u64Flags & OS_RESOURCE_FLAG_RELATIVE) != 0;
      bool blAny = false;
      uint64_t u64Min = UINT64_MAX;
      for (const OsResourceSlot& slot : pfooter->aosresourceslot) {
        if (!SlotUsed(slot)) continue;
        blAny = true;
        // The lowest offset of a used slot marks where an absolute area begins.
        if (slot.u64Offset < u64Min) u64Min = slot.u64Offset;
      }
      // Where the area starts: file size - total for relative offsets,
      // the first entry for absolute ones.
      uint64_t u64Start;
      // A lowest offset of 0 is treated as relative even without the flag. With a file of 10000
      // bytes and a total of 3000 the area starts at 7000; with absolute offsets 7000 and 7400 it
      // also starts at 7000, without needing the total.
      if (blRelative || (blAny && u64Min == 0)) {
        // Checked before the subtraction, which would wrap around for a total larger than the
        // file.
        if (pfooter->u64Total < OS_RESOURCE_FOOTERSIZE || pfooter->u64Total > u64FileSize) {
          OSLOG(OS_LOG_ERROR, "LoadFooter>>> resource directory damaged...<%s>", a_szFile);
          break;
        }
        u64Start = u64FileSize - pfooter->u64Total;
      } else {
        // A directory without entries consists of its footer alone.
        u64Start = blAny ? u64Min : u64FileSize - OS_RESOURCE_FOOTERSIZE;
      }
      const bool blRel = blRelative || (blAny && u64Min == 0);
      // The start is tested first, so that the area is known to have room for its footer before
      // the slots are judged against it.
      if (u64Start > u64FileSize - OS_RESOURCE_FOOTERSIZE ||
          !OsResourceFooterIsSound(pfooter, blRel, u64Start, u64FileSize)) {
        OSLOG(OS_LOG_ERROR, "LoadFooter>>> resource directory damaged...<%s>", a_szFile);
        break;
      }
      if (blWhole) {
        // Without entries no copy is made: the call still succeeds, but start, end, length and
        // area stay zero. FindFirst relies on the zero length to tell this case.
        if (blAny) {
          const uint64_t u64Length = u64FileSize - u64Start;
          void* pvArea = CopyRange(iFd, u64Start, u64Length);
          if (!pvArea) {
            OSLOG(OS_LOG_ERROR, "LoadFooter>>> OsMemAlloc failed...");
            break;
          }
          // The copy's footer may start at any byte: changed apart, put back.
          uint8_t* pu8Footer = static_cast<uint8_t*>(pvArea) + u64Length - OS_RESOURCE_FOOTERSIZE;
          memcpy(pfooter, pu8Footer, sizeof(*pfooter));
          // The copy is always handed out in relative form, so that it still makes sense away from
          // its old position in the file. The total is set to the copied length to match.
          pfooter->u64Flags |= OS_RESOURCE_FLAG_RELATIVE;
          pfooter->u64Total = u64Length;
          if (!blRel) AddToUsed(pfooter, u64Start, true);
          memcpy(pu8Footer, pfooter, sizeof(*pfooter));
          if (a_pu64Start) *a_pu64Start = u64Start;
          if (a_pu64End) *a_pu64End = u64FileSize;
          if (a_pu64Length) *a_pu64Length = u64Length;
          // The caller owns the area and frees it with OSMEMFREE; if only the position or length
          // was asked for, the copy is released at once.
          if (a_ppvArea) *a_ppvArea = pvArea; else OSMEMFREE(pvArea);
        }
      } else if (blRel) {
        OSLOG(OS_LOG_DEBUG, "LoadFooter>>> switching to absolute offsets...");
        pfooter->u64Flags &= ~OS_RESOURCE_FLAG_RELATIVE;
        // From here on the footer is absolute, as the cache and Open expect it.
        AddToUsed(pfooter, u64Start, false);
      }
    } else {
      OSLOG(OS_LOG_DEBUG, "LoadFooter>>> ELF or no footer...");
      uint64_t u64Section = 0, u64Marker = 0;
      if (!FindInTail(iFd, u64MapStart, u64FileSize, &u64Section, &u64Marker)) {
        OSLOG(OS_LOG_ERROR, "LoadFooter>>> OsMemSharedRemap failed...<%s> %d %d", a_szFile, (int)u64MapStart,
              (int)(u64FileSize - u64MapStart));
        break;
      }
      // No section name in the tail means a file without resources, which is a normal answer. It
      // is cached as such, so that later calls do not search the tail again.
      if (u64Section == kNotFound) {
        OSLOG(OS_LOG_DEBUG,
              "LoadFooter>>> failed to find the ELF section footer (this is okay, it just means there's no resource "
              "section in the file)...");
        if (blKeep) CachePut(a_szFile, idRead, nullptr);
        eossts = OS_STS_EMPTY;
        break;
      }
      OSLOG(OS_LOG_DEBUG, "LoadFooter>>> elf section offset=%d <%s>", (int)(u64Section - u64MapStart), a_szFile);
      // A section name without a marker is a failure and not an empty result, and it is not
      // cached.
      if (u64Marker == kNotFound) {
        OSLOG(OS_LOG_ERROR,
              "LoadFooter>>> we found the ELF section, but couldn't find the footer, this is bad.  maybe mapping 1MB "
              "isn't enough? <%s>",
              a_szFile);
        break;
      }
      OSLOG(OS_LOG_DEBUG, "LoadFooter>>> end of footer offset=%d <%s>", (int)(u64Marker - u64MapStart), a_szFile);
      // The marker lies inside the footer, so the end of the footer is the marker's position plus
      // what follows from the marker's first byte onwards. The footer's start is then one footer
      // size before that end.
      const uint64_t u64End = u64Marker + (OS_RESOURCE_FOOTERSIZE - OS_RESOURCE_MARKEROFFSET);
      // The order matters: the end is checked before the footer is read, and the total before it
      // is subtracted from the end. Offsets in a section footer are always judged as relative,
      // whatever its flag says.
      if (u64End > u64FileSize || u64End < OS_RESOURCE_FOOTERSIZE ||
          !ReadAt(iFd, pfooter, OS_RESOURCE_FOOTERSIZE, u64End - OS_RESOURCE_FOOTERSIZE) ||
          pfooter->u64Total < OS_RESOURCE_FOOTERSIZE || pfooter->u64Total > u64End ||
          !OsResourceFooterIsSound(pfooter, true, u64End - pfooter->u64Total, u64End)) {
        OSLOG(OS_LOG_ERROR, "LoadFooter>>> resource directory damaged...<%s>", a_szFile);
        break;
      }
      const uint64_t u64Start = u64End - pfooter->u64Total;
      if (blWhole) {
        void* pvArea = CopyRange(iFd, u64Start, pfooter->u64Total);
        if (!pvArea) {
          OSLOG(OS_LOG_ERROR, "LoadFooter>>> OsMemAlloc failed...");
          break;
        }
        if (a_pu64Start) *a_pu64Start = u64Start;
        if (a_pu64End) *a_pu64End = u64End;
        if (a_pu64Length) *a_pu64Length = pfooter->u64Total;
        if (a_ppvArea) *a_ppvArea = pvArea; else OSMEMFREE(pvArea);
      } else {
        // Brought to the same absolute form as an appended footer, so Open need not know which
        // kind it was.
        AddToUsed(pfooter, u64Start, false);
        pfooter->u64Flags &= ~OS_RESOURCE_FLAG_RELATIVE;
      }
    }
    // Reached only with a footer that passed its checks; the failing branches have left the loop
    // before this.
    if (blKeep) CachePut(a_szFile, idRead, pfooter);
    eossts = OS_STS_SUCCESS;
  } while (false);

  if (iFd >= 0) close(iFd);
  if (pfooter != a_posresourcefooter) OSMEMFREE(pfooter);
  return eossts;
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

EOSSTS COsResource::Open(const char* a_szFile, const char* a_szName, EOSRESOURCETYPE a_eosresourcetype) {
  // Maps one named entry read-only, so that GetPointer, GetSize and GetOffset can describe it
  // until Close. OS_STS_FAIL means the object cannot be used or the file was not found;
  // OS_STS_EMPTY means that no usable entry came out of the file, and a damaged directory also
  // ends up there.
  OSLOG(OS_LOG_DEBUG, "Open>>> <%s> <%s> %d", a_szFile ? a_szFile : "(null)", a_szName ? a_szName : "(null)",
        (int)a_eosresourcetype);
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, s_szNullImpl)) return OS_STS_FAIL;
  if (!a_szName) {
    OSLOG(OS_LOG_ASSERT, "a_szResourceName is NULL...");
    return OS_STS_BADARG;
  }
  COsResourceImpl* p = m_posresourceimpl;
  // One object holds one entry at a time. The entry pointer is tested as well because an empty
  // entry has no mapping.
  if (p->m_pvMapping || p->m_pvEntry) {
    OSLOG(OS_LOG_ASSERT, "this osresource is already in use...");
    return OS_STS_FAIL;
  }
  char szFile[512];
  // Held from here on: the entry is mapped from the file found here.
  const int iFile = a_szFile && GetFullFilename(a_szFile, szFile, sizeof(szFile)) == OS_STS_SUCCESS
                        ? OsResourceOpenFile(szFile)
                        : -ENOENT;
  if (iFile < 0) {
    OSLOG(OS_LOG_ERROR, "file not found...<%s>", a_szFile ? a_szFile : "(null)");
    return OS_STS_FAIL;
  }
  const HeldFile held(iFile);
  // Success without an entry: the pointer stays null and the size 0, so callers have to test
  // GetPointer, as GetVersion does.
  if (GetFileType(szFile, nullptr, 0) == OS_CFGOSPLATFORM_WINDOWS) return OS_STS_SUCCESS;

  OsResourceFooter* pfooter = &p->pod.m_aosresourcefooter;
  OSLOG(OS_LOG_DEBUG, "Open>>> m_posresourceimpl=%p", (void*)p);
  OSLOG(OS_LOG_DEBUG, "Open>>> m_posresourceimpl->pod.m_aosresourcefooter=%p", (void*)pfooter);
  OsFileInfo fi;
  memset(&fi, 0, sizeof(fi));
  OSLOG(OS_LOG_DEBUG, "Open>>> &posresourcefooter=%p", (void*)&fi);
  if (LoadFooter(szFile, nullptr, pfooter, &fi, nullptr, nullptr, nullptr, nullptr) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "LoadFooter failed...<%s>", szFile);
    // Clears whatever LoadFooter left in the footer before it gave up.
    Close();
    return OS_STS_EMPTY;
  }
  for (int i = 0; i < OS_RESOURCE_SLOTS; i++) {
    const OsResourceSlot& slot = pfooter->aosresourceslot[i];
    if (!SlotUsed(slot)) continue;
    OSLOG(OS_LOG_DEBUG, "searching...%02d <%.32s> <%s>", i, slot.szName, a_szName);
    // Case is ignored and at most the width of the name field is compared, because a name filling
    // the whole field has no closing zero. The first matching slot wins.
    if (strncasecmp(slot.szName, a_szName, OS_RESOURCE_NAMESIZE) != 0) continue;
    // The footer may come from the cache: check the entry against the file
    // as it is now before mapping it.
    if (slot.u64Offset > fi.u64Size || slot.u64Size > fi.u64Size - slot.u64Offset) {
      OSLOG(OS_LOG_DEBUG, "OsMemSharedRemap failed...<%s> <%s> %d %d", szFile, a_szName, (int)slot.u64Offset,
            (int)slot.u64Size);
      Close();
      return OS_STS_EMPTY;
    }
    // mmap refuses a length of 0, so an empty entry points at a static byte instead. That keeps
    // the pointer non-null, which tells an existing empty entry from a missing one.
    if (slot.u64Size == 0) {
      static const uint8_t s_u8Empty = 0;
      p->m_pvEntry = &s_u8Empty;
      p->m_u64Offset = slot.u64Offset;
      return OS_STS_SUCCESS;
    }
    const uint64_t u64Page = (uint64_t)sysconf(_SC_PAGESIZE);
    // mmap accepts only page-aligned file offsets, so the mapping starts at or before the entry.
    // With 4096-byte pages, offset 10000 and size 500 give the boundary 8192, a mapping of 2308
    // bytes and the entry 1808 bytes into it.
    const uint64_t u64Boundary = slot.u64Offset & ~(u64Page - 1);
    const uint64_t u64Length = slot.u64Offset + slot.u64Size - u64Boundary;
    void* pv = MAP_FAILED;
    if (u64Length <= (uint64_t)SIZE_MAX)
      pv = mmap(nullptr, (size_t)u64Length, PROT_READ, MAP_SHARED, held.iFd, (off_t)u64Boundary);
    if (pv == MAP_FAILED) {
      OSLOG(OS_LOG_DEBUG, "OsMemSharedRemap failed...<%s> <%s> %d %d", szFile, a_szName, (int)u64Boundary,
            (int)u64Length);
      Close();
      return OS_STS_EMPTY;
    }
    p->m_pvMapping = pv;
    p->m_u64MapLength = u64Length;
    p->m_pvEntry = static_cast<uint8_t*>(pv) + (slot.u64Offset - u64Boundary);
    p->m_u64Size = slot.u64Size;
    p->m_u64Offset = slot.u64Offset;
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_DEBUG, "FindResource failed...<%s>", a_szName);
  Close();
  return OS_STS_EMPTY;
}

// Starts an enumeration: reports platform, processor, layout and position of the area, gathers the
// entry names into a list in the private state, and returns the first name through FindNext. If
// a_ppvArea is given, the caller receives a copy of the area and has to free it, since neither
// FindClose nor Close does.
EOSSTS COsResource::FindFirst(const char* a_szFile, char* a_szName, size_t a_sizetName, uint64_t* a_pu64Start,
                              uint64_t* a_pu64End, void** a_ppvArea, uint64_t* a_pu64Length, char* a_szPlatform,
                              size_t a_sizetPlatform, char* a_szCpu, size_t a_sizetCpu, char* a_szLayout,
                              size_t a_sizetLayout, EOSRESOURCETYPE /*a_eosresourcetype*/) {
  if (a_szName && a_sizetName) a_szName[0] = 0;
  if (a_pu64Start) *a_pu64Start = 0;
  if (a_pu64End) *a_pu64End = 0;
  if (a_ppvArea) *a_ppvArea = nullptr;
  if (a_pu64Length) *a_pu64Length = 0;
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, s_szNullImpl)) return OS_STS_FAIL;
  COsResourceImpl* p = m_posresourceimpl;
  char szFile[512];
  if (!a_szFile || GetFullFilename(a_szFile, szFile, sizeof(szFile)) != OS_STS_SUCCESS || !ResourceFilePresent(szFile)) {
    OSLOG(OS_LOG_ERROR, "file not found...<%s>", a_szFile ? a_szFile : "(null)");
    return OS_STS_FAIL;
  }
  Copy(a_szPlatform, a_sizetPlatform, "undefined");
  Copy(a_szCpu, a_sizetCpu, "undefined");
  Copy(a_szLayout, a_sizetLayout, "undefined");
  char szCpu[16];
  EOSCFGOSPLATFORM e = GetFileType(szFile, szCpu, sizeof(szCpu));
  static const char* const s_aszPlatform[] = {"unknown", "windows", "macos", "linux"};
  // The enum value is the index, so the order of these texts has to follow the order of the enum.
  Copy(a_szPlatform, a_sizetPlatform, s_aszPlatform[(int)e]);
  Copy(a_szCpu, a_sizetCpu, szCpu);

  if (!p->m_szNameList) {
    OsResourceEnsureMem();
    p->m_szNameList = static_cast<char*>(OSMEMALLOC(OS_RESOURCE_NAMELIST, "resourcenames"));
    if (!p->m_szNameList) {
      OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
  }
  // The zeros written here later serve as name endings and as the end of the list. An early return
  // below also leaves an empty list, from which FindNext gives OS_STS_NOTFOUND.
  memset(p->m_szNameList, 0, OS_RESOURCE_NAMELIST);
  p->m_szCursor = p->m_szNameList;
  if (e == OS_CFGOSPLATFORM_WINDOWS) return OS_STS_NOTFOUND;

  uint64_t u64Start = 0, u64End = 0, u64Length = 0;
  OsFileInfo fi;
  memset(&fi, 0, sizeof(fi));
  OsResourceFooter* pfooter = &p->pod.m_aosresourcefooter;
  // Passing the position variables puts LoadFooter in its area mode, so this reads the file itself
  // and bypasses the cache.
  if (LoadFooter(szFile, nullptr, pfooter, &fi, &u64Start, &u64End, a_ppvArea, &u64Length) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "LoadFooter failed...<%s>", szFile);
    Close();
    return OS_STS_EMPTY;
  }
  size_t sizetUsed = 0;
  for (const OsResourceSlot& slot : pfooter->aosresourceslot) {
    if (!SlotUsed(slot) || !u64Length) continue;
    size_t n = strnlen(slot.szName, OS_RESOURCE_NAMESIZE);
    // Leaves at least one zero byte after the last name, which FindNext needs to recognise the
    // end. Names that no longer fit are left out.
    if (sizetUsed + n + 1 >= OS_RESOURCE_NAMELIST) break;
    memcpy(p->m_szNameList + sizetUsed, slot.szName, n);
    sizetUsed += n + 1;
  }
  if (a_pu64Start) *a_pu64Start = u64Start;
  if (a_pu64End) *a_pu64End = u64End;
  if (a_pu64Length) *a_pu64Length = u64Length;
  // The layout is derived from the length, so a caller that does not ask for the length gets
  // "inaccessible". An area reaching to the end of the file is "appended"; one that ends earlier
  // lies in an ELF section.
  if (!a_pu64Length)
    Copy(a_szLayout, a_sizetLayout, "inaccessible");
  else if (!u64Length)
    Copy(a_szLayout, a_sizetLayout, "error");
  else if (u64End == fi.u64Size)
    Copy(a_szLayout, a_sizetLayout, "appended");
  else
    Copy(a_szLayout, a_sizetLayout, "elf");
  // Only the footer is finished with; the name list and its cursor survive for FindNext.
  Close();
  if (!sizetUsed) return OS_STS_NOTFOUND;
  return FindNext(a_szName, a_sizetName);
}

// Returns the next name and moves the cursor past it. The list holds the names one after another,
// each with its zero byte, and an empty name ends it: after "AB" at 0 the cursor goes to 3. At the
// end the cursor stays put, so further calls keep returning OS_STS_NOTFOUND.
EOSSTS COsResource::FindNext(char* a_szName, size_t a_sizetName) {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, s_szNullImpl)) return OS_STS_FAIL;
  COsResourceImpl* p = m_posresourceimpl;
  if (!p->m_szNameList || !p->m_szCursor) {
    OSLOG(OS_LOG_ERROR, "must call FindFirst first...");
    return OS_STS_FAIL;
  }
  if (p->m_szCursor >= p->m_szNameList + OS_RESOURCE_NAMELIST || !*p->m_szCursor) return OS_STS_NOTFOUND;
  Copy(a_szName, a_sizetName, p->m_szCursor);
  p->m_szCursor += strlen(p->m_szCursor) + 1;
  return OS_STS_SUCCESS;
}

// Frees the name list. With the cursor null, FindNext asks for a new FindFirst instead of reading
// freed memory.
EOSSTS COsResource::FindClose() {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, s_szNullImpl)) return OS_STS_FAIL;
  OSMEMFREE(m_posresourceimpl->m_szNameList);
  m_posresourceimpl->m_szNameList = nullptr;
  m_posresourceimpl->m_szCursor = nullptr;
  return OS_STS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Versions and dumps
// ---------------------------------------------------------------------------

EOSSTS COsResource::GetVersion(const char* a_szFile, char* a_szBuffer, size_t a_sizetBuffer, const char* a_szName,
                               bool a_blResourceOnly) {
  // Takes the version from a resource entry, VERSION unless another name is given. When there is
  // none it falls back to GetVersionInfo, unless a_blResourceOnly asks for resources alone, which
  // gives OS_STS_EMPTY.
  if (a_szBuffer && a_sizetBuffer) a_szBuffer[0] = 0;
  if (!a_szFile || !a_szFile[0]) return OS_STS_FILENOTFOUND;
  if (strcmp(a_szFile, s_szResourceGetLocal) != 0 && !ResourceFilePresent(a_szFile)) return OS_STS_FILENOTFOUND;
  if (!a_szBuffer || !a_sizetBuffer) return OS_STS_BADARG;
  // A separate object does the work, so an entry that the caller has open elsewhere is not
  // disturbed.
  COsResource* posresource = OSMEMNEW(COsResource);
  if (!posresource || !posresource->GetImpl()) {
    OSLOG(OS_LOG_ERROR, "alloc for COsResource failed...");
    OSMEMDELETE(posresource);
    return OS_STS_FAIL;
  }
  EOSSTS eossts;
  // The pointer is checked too, because Open succeeds on a Windows binary without providing an
  // entry; such files go on to the fallback.
  if (posresource->Open(a_szFile, a_szName ? a_szName : "VERSION", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS ||
      !posresource->GetPointer()) {
    if (a_blResourceOnly) {
      OSLOG(OS_LOG_DEBUG, "Resource %s not found", a_szName ? a_szName : "");
      eossts = OS_STS_EMPTY;
    } else {
      eossts = GetVersionInfo(a_szFile, a_szBuffer, a_sizetBuffer);
    }
  } else {
    char szText[64];
    uint64_t u64 = posresource->GetSize();
    // The entry is raw bytes without a closing zero, so it is copied and ended here. An entry of
    // 100 bytes is first cut to 63, and with a 32-byte result buffer to 31.
    size_t n = u64 < sizeof(szText) - 1 ? (size_t)u64 : sizeof(szText) - 1;
    if (n > a_sizetBuffer - 1) n = a_sizetBuffer - 1;
    memcpy(szText, posresource->GetPointer(), n);
    szText[n] = 0;
    COsString::StrConvertVersion(a_szBuffer, a_sizetBuffer, true, szText);
    eossts = OS_STS_SUCCESS;
  }
  posresource->Close();
  OSMEMDELETE(posresource);
  return eossts;
}

// Runs a program found through PATH and waits for it. The argument list must end with a null
// pointer. Output and error text go together into a_szCapture if one is given, else into
// a_szOutFile, else to /dev/null. Returns the exit status, or -1 when the program could not be
// started or did not exit normally.
int OsResourceRun(const char* const* a_aszArgv, const char* a_szOutFile, char* a_szCapture, size_t a_sizetCapture) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int aiPipe[2] = {-1, -1};
  if (a_szCapture && a_sizetCapture) {
    a_szCapture[0] = 0;
    // Both pipe ends close when the child starts its program; only the copies made onto 1 and 2
    // stay open there.
    if (pipe2(aiPipe, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&fa);
      return -1;
    }
    posix_spawn_file_actions_adddup2(&fa, aiPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, aiPipe[1], 2);
  } else {
    const char* szOut = a_szOutFile ? a_szOutFile : "/dev/null";
    posix_spawn_file_actions_addopen(&fa, 1, szOut, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  }
  // Input is empty, so a program that reads from it sees the end at once and does not wait.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int iErr = posix_spawnp(&pid, a_aszArgv[0], &fa, nullptr, const_cast<char* const*>(a_aszArgv), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's writing end has to be closed before the loop below: while it is open, read would
  // never report the end of the output.
  if (aiPipe[1] >= 0) close(aiPipe[1]);
  if (iErr != 0) {
    if (aiPipe[0] >= 0) close(aiPipe[0]);
    return -1;
  }
  if (aiPipe[0] >= 0) {
    size_t sizetHave = 0;
    char ach[512];
    for (;;) {
      ssize_t n = read(aiPipe[0], ach, sizeof(ach));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // Keep what fits, drain the rest so the child is never blocked.
      size_t sizetTake = (size_t)n;
      // Room for the closing zero is reserved, so a capture size of 513 keeps 512 characters. Once
      // they are stored the amount taken is 0 and the rest is read and dropped.
      if (sizetTake > a_sizetCapture - 1 - sizetHave) sizetTake = a_sizetCapture - 1 - sizetHave;
      memcpy(a_szCapture + sizetHave, ach, sizetTake);
      sizetHave += sizetTake;
    }
    a_szCapture[sizetHave] = 0;
    close(aiPipe[0]);
  }
  int iStatus = 0;
  // Waiting comes after the output is drained; a child blocked on a full pipe would otherwise
  // never exit. The wait is repeated when a signal interrupts it.
  while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

// Finds the version of a .NET assembly with two external programs: file tells whether it is one,
// and monodis prints its properties. OS_STS_EMPTY means the file is something else, OS_STS_FAIL
// that a program could not be run or printed no version.
EOSSTS COsResource::GetVersionInfo(const char* a_szFile, char* a_szBuffer, size_t a_sizetBuffer, int /*a_iFlag*/) {
  if (a_szBuffer && a_sizetBuffer) a_szBuffer[0] = 0;
  if (!a_szFile || !a_szBuffer || !a_sizetBuffer) return OS_STS_FAIL;
  char szFile[512];
  if (strcmp(a_szFile, s_szResourceGetLocal) == 0) {
    const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH) : "";
    Copy(szFile, sizeof(szFile), sz ? sz : "");
  } else {
    Copy(szFile, sizeof(szFile), a_szFile);
  }
  // The name is one argument of its own: nothing in it reaches a shell.
  char szOut[1024];
  const char* aszFile[] = {"file", szFile, nullptr};
  // Only a negative result counts as failure; a program that ran but ended with an error status is
  // judged by the text it printed.
  if (OsResourceRun(aszFile, nullptr, szOut, 513) < 0) {
    OSLOG(OS_LOG_DEBUG, "popen failed...<%s>", szFile);
    return OS_STS_FAIL;
  }
  if (!strstr(szOut, ".Net assembly")) {
    OSLOG(OS_LOG_DEBUG, "Not a .NET assembly so cannot determine version...<%s> <%s>", szFile, szOut);
    return OS_STS_EMPTY;
  }
  const char* aszMonodis[] = {"monodis", "--assembly", szFile, nullptr};
  if (OsResourceRun(aszMonodis, nullptr, szOut, sizeof(szOut)) < 0) {
    OSLOG(OS_LOG_DEBUG, "popen failed...<%s>", szFile);
    return OS_STS_FAIL;
  }
  const char* sz = strstr(szOut, "Version:");
  if (!sz) {
    OSLOG(OS_LOG_DEBUG, "Version: not found...<%s>", szFile);
    return OS_STS_FAIL;
  }
  sz += strlen("Version:");
  if (*sz) sz++;
  while (*sz == ' ' || *sz == '\t') sz++;
  char szWord[64];
  size_t n = 0;
  while (sz[n] && sz[n] != ' ' && sz[n] != '\t' && sz[n] != '\r' && sz[n] != '\n' && n < sizeof(szWord) - 1) n++;
  memcpy(szWord, sz, n);
  szWord[n] = 0;
  COsString::StrConvertVersion(a_szBuffer, a_sizetBuffer, true, szWord);
  return OS_STS_SUCCESS;
}

// Writes one entry to a file. Names beginning with VERSION are fetched through Update into a
// buffer; other entries are mapped with Open and written straight from the mapping, so this object
// must have nothing open for them.
EOSSTS COsResource::Dump(const char* a_szFile, const char* a_szName, const char* a_szOutFile, int /*a_iFlag*/,
                         EOSRESOURCETYPE a_eosresourcetype) {
  if (OSSTATEMISSING(m_posresourceimpl, OS_LOG_ASSERT, s_szNullImpl)) return OS_STS_FAIL;
  if (!a_szFile || !a_szName || !a_szOutFile) return OS_STS_BADARG;
  if (strncasecmp(a_szName, "VERSION", 7) == 0) {
    uint64_t u64Size = 65535;
    char* pszData = static_cast<char*>(OSMEMALLOC((size_t)u64Size + 1, "resourcedump"));
    if (!pszData) {
      OSLOG(OS_LOG_ERROR, "Alloc failed...");
      return OS_STS_FAIL;
    }
    uint64_t u64Out = 0;
    EOSSTS eossts = Update(a_szFile, a_szName, a_eosresourcetype, u64Size, pszData, 0, &u64Out, false, false);
    // When the first buffer of 65535 bytes is too small, u64Out holds the size needed, and the
    // call is repeated once with a buffer of that size. The limit keeps the size within size_t,
    // with the extra byte added.
    if (eossts == OS_STS_NOMEMORY && u64Out < (uint64_t)SIZE_MAX / 2) {
      OSLOG(OS_LOG_DEBUG, "Buffer not big enough <%d> <%d>", (int)u64Size, (int)u64Out);
      OSMEMFREE(pszData);
      u64Size = u64Out;
      pszData = static_cast<char*>(OSMEMALLOC((size_t)u64Size + 1, "resourcedump"));
      if (!pszData) {
        OSLOG(OS_LOG_ERROR, "Alloc failed...");
        return OS_STS_FAIL;
      }
      eossts = Update(a_szFile, a_szName, a_eosresourcetype, u64Size, pszData, 0, &u64Out, false, false);
    }
    size_t sizetWrite = (size_t)u64Out;
    // The prefix test above also lets in longer names such as VERSIONX, but only the exact name
    // VERSION, in any case, may be answered from GetVersionInfo.
    if (eossts != OS_STS_SUCCESS && strcasecmp(a_szName, "VERSION") == 0) {
      char szVersion[64];
      if (GetVersionInfo(a_szFile, szVersion, sizeof(szVersion)) == OS_STS_SUCCESS) {
        COsString::StrConvertVersion(pszData, 32, false, szVersion);
        sizetWrite = strlen(pszData);
        eossts = OS_STS_SUCCESS;
      }
    }
    if (eossts == OS_STS_SUCCESS &&
        OsResourceWriteFile(a_szOutFile, pszData, sizetWrite) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szOutFile);
      eossts = OS_STS_FAIL;
    }
    OSMEMFREE(pszData);
    return eossts;
  }
  EOSSTS eossts = Open(a_szFile, a_szName, a_eosresourcetype);
  if (eossts != OS_STS_SUCCESS) return eossts;
  // Size and pointer are valid only until the Close below, so the write has to come first.
  size_t sizet = (size_t)GetSize();
  if (OsResourceWriteFile(a_szOutFile, GetPointer(), sizet) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szOutFile);
    eossts = OS_STS_FAIL;
  }
  Close();
  return eossts;
}

// Frees the footer nodes and leaves the list empty and usable, so a later LoadFooter simply fills
// it again. The file types are in a static array and are kept.
void OsResourceCleanupStatic() {
  pthread_mutex_lock(&s_mutexCache);
  while (s_posresourcecache) {
    OsResourceCacheNode* p = s_posresourcecache;
    s_posresourcecache = p->pNext;
    free(p);
  }
  pthread_mutex_unlock(&s_mutexCache);
}
