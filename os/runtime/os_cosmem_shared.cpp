// os_cosmem_shared.cpp: file-backed blocks of the memory manager (mapping,
// remapping, write-back, the record lock between processes), the shared
// mode, protection of virtual blocks and the virtual-memory placeholders.
#include "os_cosmem.h"
#include "os_cosmem_impl.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os_coscfg.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_logfolder.h"

// This class's lines carry the class's source name, whichever of its files
// writes them.
#define OSLOGMEM(flag, ...) OSLOGAT("os_cosmem", __LINE__, flag, __VA_ARGS__)

namespace {

// Holds the manager's spin lock for a scope, so that each early return below gives it back. The
// object is not copyable, since a copy would unlock the same lock a second time.
class CSharedMemLock {
 public:
  // With a_blTake false the object keeps no lock pointer, and both Release and the destructor then
  // do nothing. SharedRemap uses this for callers that already hold the lock.
  CSharedMemLock(OsSpinLockWord* a_plLock, bool a_blTake) : m_plLock(a_blTake ? a_plLock : nullptr) {
    if (m_plLock) COsSync::SpinLock(m_plLock);
  }
  ~CSharedMemLock() { Release(); }
  // Clearing the pointer makes a second call harmless: SharedAlloc releases early, and the
  // destructor still runs afterwards.
  void Release() {
    if (m_plLock) COsSync::SpinUnlock(m_plLock);
    m_plLock = nullptr;
  }
  CSharedMemLock(const CSharedMemLock&) = delete;
  CSharedMemLock& operator=(const CSharedMemLock&) = delete;

 private:
  OsSpinLockWord* m_plLock;
};

// Indexed by the numeric value of EOSSHAREDMODE, so the order here must follow that enumeration.
const char* const s_aszSharedMode[] = {
    "OS_SHAREDMODE_UNDEFINED",           "OS_SHAREDMODE_MAPFILEASNEEDED", "OS_SHAREDMODE_MAPFILEALL",
    "OS_SHAREDMODE_MAPPAGEFILEASNEEDED", "OS_SHAREDMODE_MAPPAGEFILEALL",  "OS_SHAREDMODE_LAST",
};
constexpr int kSharedModes = (int)(sizeof(s_aszSharedMode) / sizeof(s_aszSharedMode[0]));

// How each action opens its file. Created files are owner-only: a shared
// block is nobody else's business unless its owner widens it.
const struct {
  // The stdio mode for fdopen, which attaches to the descriptor already open. With "w+" fdopen
  // does not truncate; any truncation comes from iOpenFlags.
  const char* szMode;
  // SharedAlloc passes on the access, append and truncate bits as they are, and turns O_CREAT and
  // O_EXCL into options of OsFsOpenAt.
  int iOpenFlags;
  bool blCreate;
} s_asharedopen[] = {
    {nullptr, 0, false},
    {"w+", O_RDWR | O_CREAT | O_TRUNC, true},  // 1 create
    {"w+", O_RDWR | O_CREAT | O_EXCL, true},   // 2 temporary (an old file of the name is removed first)
    {"r+", O_RDWR, false},                     // 3 open ("r" when read-only)
    {"a+", O_RDWR | O_CREAT | O_APPEND, true}, // 4 open or create
    {"w+", O_RDWR | O_CREAT | O_EXCL, true},   // 5 as 2
};
// The folder of a file-backed block's file, held for the call.
struct SharedFileDir {
  OsFsCallerDir d;
  // -1 marks that no folder is held. Descriptor 0 is a valid one, so zero could not serve as the
  // mark.
  SharedFileDir() { d.iDir = -1; }
  ~SharedFileDir() {
    if (d.iDir >= 0) close(d.iDir);
  }
  SharedFileDir(const SharedFileDir&) = delete;
  SharedFileDir& operator=(const SharedFileDir&) = delete;
};

// Removes the block's file at its name in its held folder while the name
// still names the file open as a_pfile (a file put at the name since stays).
void RemoveIfSame(const OsFsCallerDir& a_dir, FILE* a_pfile) {
  struct stat st;
  // The fstat result identifies the open file, so a_pfile must still be open here. Callers
  // therefore remove first and close afterwards.
  if (a_pfile && fstat(fileno(a_pfile), &st) == 0) OsFsRemoveAt(a_dir.iDir, a_dir.szName, 0, &st);
}

// Read and write for the owner, nothing for group and others.
constexpr mode_t kCreateMode = 0600;

constexpr int kSysInfoWindows = 8;  // system-information value compared with 7

// The configuration key ForceMemoryMap as a number; 0 without a store.
long ForceMemoryMap() {
  if (!g_poscfg) return 0;
  // Read from the configuration at each call, so a changed key takes effect with the next block.
  const char* szValue = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_MEMORYMAP);
  // Base 0 lets the value be written in decimal, octal or hexadecimal: "2" and "0x2" both give 2.
  // A missing or empty value, or one that does not begin with a number, gives 0, which means
  // nothing is forced.
  return (szValue && *szValue) ? strtol(szValue, nullptr, 0) : 0;
}

// Tries for a write lock on the first byte of the file, which stands for the whole block. F_SETLK
// does not wait: false comes back at once when another process holds the lock. The lock is
// advisory and belongs to the process, so it does not keep two blocks of one process apart, and
// closing any descriptor of the file in this process drops it.
bool RecordLock(FILE* a_pfile) {
  if (!a_pfile) return false;
  struct flock fl;
  memset(&fl, 0, sizeof(fl));
  // A write lock needs a descriptor open for writing, so the attempt fails on a block opened
  // read-only.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fileno(a_pfile), F_SETLK, &fl) == 0;
}

// The range must be the same single byte that RecordLock takes. The result of fcntl is not looked
// at.
void RecordUnlock(FILE* a_pfile) {
  if (!a_pfile) return;
  struct flock fl;
  memset(&fl, 0, sizeof(fl));
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  fcntl(fileno(a_pfile), F_SETLK, &fl);
}

// "To the end of the file": all ones in 64 or 32 bits, 0, or any value too
// large to be a length. Lengths from 2 GiB up to 4 GiB are real views.
bool ViewToEnd(unsigned long a_ulView) {
  // With a 64-bit long, 0xC0000000 (3 GiB) is positive and counts as a real length, while -1
  // passed as unsigned long turns negative and means the end. 0xFFFFFFFF is taken as a 32-bit -1,
  // so a view of exactly that length cannot be asked for.
  return a_ulView == 0 || a_ulView == 0xFFFFFFFFUL || (long)a_ulView < 0;
}

}  // namespace

// Removes a block's file by the name kept in its record. The folder is opened anew, because the
// one SharedAlloc held was closed when that call ended. a_pfile must still be open, or the file at
// the name cannot be compared with it. A null or empty name does nothing.
void OsMemRemoveBlockFile(const char* a_szName, FILE* a_pfile) {
  SharedFileDir dir;
  if (a_szName && a_szName[0] && OsLogFolderOpenFileDir(a_szName, &dir.d) == 0) RemoveIfSame(dir.d, a_pfile);
}

// ---- The shared mode -------------------------------------------------------------------

namespace {

void LogMode(const char* a_szLead, int a_iMode) {
  // The range check is needed because neither SetSharedMode nor the configuration key limits the
  // number that becomes the mode.
  if (a_iMode >= 0 && a_iMode < kSharedModes)
    OSLOGMEM(OS_LOG_DEBUG, "%s%s", a_szLead, s_aszSharedMode[a_iMode]);
  else
    OSLOGMEM(OS_LOG_DEBUG, "%sunknown...%d", a_szLead, a_iMode);
}

// The first shared block decides the mode; the caller holds the manager lock.
void DecideSharedMode(COsMemImpl* a_pimpl) {
  // A nonzero ForceMemoryMap becomes the mode as it stands, so 1 selects the first named mode
  // after the undefined one. Otherwise the system-information value decides between the two "as
  // needed" modes. The platform value is read for the log line alone.
  long lForce = ForceMemoryMap();
  long lPlatform = (long)COsCfg::InfoGetLong(OS_CFGINFO_OS_PLATFORM, 0, false);
  long lWindows = (long)COsCfg::InfoGetLong((EOSCFGINFO)kSysInfoWindows, 0, false);
  if (OSLOGDEBUG())
    OSLOGMEM(OS_LOG_DEBUG, "mem>>> ForceMemoryMap=%d Platform=%d Windows=%d", (int)lForce, (int)lPlatform,
             (int)lWindows);
  if (lForce)
    a_pimpl->m_eossharedmode = (EOSSHAREDMODE)lForce;
  else
    a_pimpl->m_eossharedmode = lWindows == 7 ? OS_SHAREDMODE_MAPFILEASNEEDED : OS_SHAREDMODE_MAPPAGEFILEASNEEDED;
  LogMode("mem>>> shared mode is ", (int)a_pimpl->m_eossharedmode);
}

}  // namespace

// Replaces the mode for blocks allocated from now on and returns the one before it. Existing
// blocks keep the flags stored in their records. Setting OS_SHAREDMODE_UNDEFINED makes the next
// SharedAlloc decide the mode again.
EOSSHAREDMODE COsMem::SetSharedMode(EOSSHAREDMODE a_eossharedmode) {
  if (OsLogStateMissing(m_posmemimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) {
    return OS_SHAREDMODE_UNDEFINED;
  }
  CSharedMemLock lock(&m_posmemimpl->m_lLock, true);
  EOSSHAREDMODE eossharedmodeOld = m_posmemimpl->m_eossharedmode;
  m_posmemimpl->m_eossharedmode = a_eossharedmode;
  LogMode("mem>>> new shared mode is ", (int)a_eossharedmode);
  return eossharedmodeOld;
}

// The same change with a status for the caller instead of the old mode, which is dropped here.
// SetSharedMode takes the lock itself, so it must not be held on entry.
EOSSTS COsMem::SharedSetMode(EOSSHAREDMODE a_eossharedmode, const char* a_szFile, int a_iLine) {
  if (OsLogStateMissing(m_posmemimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) {
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
    return OS_STS_FAIL;
  }
  SetSharedMode(a_eossharedmode);
  return OS_STS_SUCCESS;
}

// ---- SharedAlloc -----------------------------------------------------------------------

void* COsMem::SharedAlloc(EOSSHAREDALLOC a_eossharedalloc, const char* a_szFileName, unsigned long a_ulFileSize,
                          unsigned long a_ulOffset, unsigned long a_sizetView, EOSSHAREDLOCK a_eossharedlock,
                          int a_iFlags, const char* a_szFile, int a_iLine, EOSSTS* a_peossts) {
  // Set to failure first, so that the returns before the Fail helper exists also report it.
  if (a_peossts) *a_peossts = OS_STS_FAIL;
  if (OsLogStateMissing(m_posmemimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) {
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
    return nullptr;
  }
  const bool blToEnd = ViewToEnd(a_sizetView);
  // An existing file has a length that "to the end" can refer to. The other actions make or extend
  // the file to a_ulFileSize, so the caller must name the view.
  if (blToEnd && a_eossharedalloc != OS_SHAREDALLOC_OPEN) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> a_sizetView can only be -1 for OS_SHAREDALLOC_OPEN...");
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
    return nullptr;
  }

  COsMemImpl* pimpl = m_posmemimpl;
  CSharedMemLock lock(&pimpl->m_lLock, true);
  // Decided under the lock, so two first callers cannot both choose. A mode already set by
  // SetSharedMode stays.
  if (pimpl->m_eossharedmode == OS_SHAREDMODE_UNDEFINED) DecideSharedMode(pimpl);
  pimpl->m_u32AllocCount++;
  pimpl->m_u32CurrentCount++;

  // Read again here although the mode may come from the same key: a forced value thus also acts on
  // blocks made after SetSharedMode chose another mode.
  const long lForce = ForceMemoryMap();
  const int iMode = (int)pimpl->m_eossharedmode;
  int iFlags = a_iFlags;
  if (lForce == 2 || lForce == 4 || iMode == OS_SHAREDMODE_MAPFILEALL || iMode == OS_SHAREDMODE_MAPPAGEFILEALL)
    iFlags |= OS_SHAREDFLAG_MAPALL;
  // The mode adds page-file behaviour to the two temporary actions unless the caller passes
  // OS_SHAREDFLAG_NOMODEFLAGS. CREATEPAGEFILE also gets the unlink flag and so loses its name
  // right after opening, while CREATETEMPORARY keeps its name so that others can open it.
  if ((a_eossharedalloc == OS_SHAREDALLOC_CREATETEMPORARY || a_eossharedalloc == OS_SHAREDALLOC_CREATEPAGEFILE) &&
      !(iFlags & OS_SHAREDFLAG_NOMODEFLAGS) &&
      ((lForce & 2) || iMode == OS_SHAREDMODE_MAPPAGEFILEASNEEDED || iMode == OS_SHAREDMODE_MAPPAGEFILEALL))
    iFlags |= a_eossharedalloc == OS_SHAREDALLOC_CREATEPAGEFILE ? (OS_SHAREDFLAG_PAGEFILE | OS_SHAREDFLAG_UNLINK)
                                                                : OS_SHAREDFLAG_PAGEFILE;
  // The read-only flag counts for OPEN alone, since the other actions have to create or size the
  // file.
  const bool blReadOnly = a_eossharedalloc == OS_SHAREDALLOC_OPEN && (iFlags & OS_SHAREDFLAG_READONLY);
  const bool blTemporary =
      a_eossharedalloc == OS_SHAREDALLOC_CREATETEMPORARY || a_eossharedalloc == OS_SHAREDALLOC_CREATEPAGEFILE;

  FILE* pfile = nullptr;
  bool blCreated = false;
  bool blUnlinked = false;
  bool blLocked = false;
  void* pvMap = MAP_FAILED;
  uint64_t u64MapLength = 0;
  uint64_t u64Size = 0;
  char szName[OS_MEM_NAMESIZE] = "";
  // The file's folder, held (the session's log folder through its
  // descriptor); the file is made, opened and removed at its plain name
  // there, never through a link.
  SharedFileDir dir;
  const char* szMode = "";

  // Every failure below gives back what was taken, then dumps.
  auto Fail = [&](EOSSTS a_eossts) -> void* {
    // The order matters. Unlocking and the identity check in RemoveIfSame both need the open
    // stream, so fclose comes after them. u64MapLength is set before mmap is tried and therefore
    // fits whenever pvMap is valid.
    if (pvMap != MAP_FAILED) munmap(pvMap, u64MapLength);
    if (blLocked) RecordUnlock(pfile);
    // A temporary file this call made is nobody's once the call fails.
    if (blCreated && blTemporary && !blUnlinked && dir.d.iDir >= 0) RemoveIfSame(dir.d, pfile);
    if (pfile) fclose(pfile);
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
    if (a_peossts) *a_peossts = a_eossts;
    Dump(nullptr);
    DumpSystem("QvmMemCrash.txt");
    return nullptr;
  };

  if (!a_szFileName) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> We need a bit of code here...");
    return Fail(OS_STS_FAIL);
  }
  // A name cut short would open another file.
  if (strnlen(a_szFileName, OS_MEM_NAMESIZE) >= OS_MEM_NAMESIZE) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> a_szFileName is too long...<%.64s>", a_szFileName);
    return Fail(OS_STS_FAIL);
  }
  COsString::SStrCpy(szName, sizeof(szName), a_szFileName);
  // The folder stays open until the call returns, so the look-up, the removal and the opening
  // below all act in the same folder even if its path is renamed meanwhile.
  if (OsLogFolderOpenFileDir(szName, &dir.d) != 0) return Fail(OS_STS_FAIL);
  struct stat st;
  const bool blExisted = OsFsStatAt(dir.d.iDir, dir.d.szName, &st) == 0;
  // This check must stay ahead of the reads from s_asharedopen, which a_eossharedalloc indexes
  // directly. Row 0 of that table has no mode and is shut out here.
  if (a_eossharedalloc < OS_SHAREDALLOC_CREATE || a_eossharedalloc > OS_SHAREDALLOC_CREATEPAGEFILE) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> Unrecognized a_eossharedalloc...<%d>", (int)a_eossharedalloc);
    return Fail(OS_STS_FAIL);
  }
  if (a_eossharedalloc == OS_SHAREDALLOC_OPEN && !blExisted) return Fail(OS_STS_FAIL);

  // Open. A temporary block always starts a new file: whatever had the name
  // before (another owner's file, a link) is not written through.
  szMode = blReadOnly ? "r" : s_asharedopen[a_eossharedalloc].szMode;
  const int iOpenFlags = blReadOnly ? O_RDONLY : s_asharedopen[a_eossharedalloc].iOpenFlags;
  if (blTemporary && blExisted) OsFsRemoveAt(dir.d.iDir, dir.d.szName);
  // OS_FSFILE_NEW insists on a file that did not exist, as the temporary actions need.
  // OS_FSFILE_CREATE also accepts an existing one, and 0 creates nothing.
  const unsigned uOpts = (iOpenFlags & O_EXCL) ? OS_FSFILE_NEW : (iOpenFlags & O_CREAT) ? OS_FSFILE_CREATE : 0u;
  int iFd = OsFsOpenAt(dir.d.iDir, dir.d.szName, iOpenFlags & (O_ACCMODE | O_APPEND | O_TRUNC), uOpts, kCreateMode);
  if (iFd >= 0) {
    // On success the stream owns the descriptor and fclose closes both. On failure the descriptor
    // is still this function's and is closed by hand.
    pfile = fdopen(iFd, szMode);
    if (!pfile) close(iFd);
  }
  if (!pfile) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> fopen64 failed...<%s> <%s>", szName, szMode);
    return Fail(OS_STS_FAIL);
  }
  // True when this call brought the file into being. CREATE on a name that already existed empties
  // the old file but does not count, so OS_SHAREDLOCK_TRYIFCREATED leaves such a block unlocked.
  blCreated = s_asharedopen[a_eossharedalloc].blCreate && (blTemporary || !blExisted);
  // Once the name is gone, the file lives on until its last descriptor and mapping are closed, so
  // the system reclaims it even if the process dies.
  if (iFlags & OS_SHAREDFLAG_UNLINK) {
    RemoveIfSame(dir.d, pfile);
    blUnlinked = true;
  }

  struct stat stOpen;
  // Measured after opening, when CREATE has already emptied its file. A failing fstat counts as
  // length 0, which OPEN then reports as an empty file.
  uint64_t u64FileNow = fstat(fileno(pfile), &stOpen) == 0 ? (uint64_t)stOpen.st_size : 0;
  bool blSetSize = false;
  if (a_eossharedalloc == OS_SHAREDALLOC_OPEN) {
    // The file keeps the access it has: opening must not widen a shared
    // block that its creator made owner-only.
    if (!u64FileNow) {
      OSLOGMEM(OS_LOG_ASSERT, "mem>>> attempt to open a 0-length shared memory file...<%s>", szName);
      return Fail(OS_STS_EMPTY);
    }
    // A size of 0 takes the file's present length. For an 8192-byte file and a request of 16384,
    // the size in use becomes 8192 without OS_SHAREDFLAG_SETSIZE, while with it a writable file is
    // extended to 16384. The same flag with a smaller size shortens the file.
    u64Size = a_ulFileSize ? (uint64_t)a_ulFileSize : u64FileNow;
    blSetSize = !blReadOnly && (iFlags & OS_SHAREDFLAG_SETSIZE);
    // A view past the end of a file that is not resized would fault on
    // first touch.
    if (!blSetSize && u64Size > u64FileNow) u64Size = u64FileNow;
  } else {
    // For OPENALWAYS on a longer file this is the part in use; the file itself keeps its length.
    u64Size = a_ulFileSize;
    // "a+" keeps the content; a shorter file is extended so that the whole
    // view is backed.
    blSetSize = a_eossharedalloc != OS_SHAREDALLOC_OPENALWAYS || u64FileNow < u64Size;
  }
  if (blSetSize) {
    if (fseeko(pfile, (off_t)u64Size, SEEK_SET)) {
      OSLOGMEM(OS_LOG_ASSERT, "mem>>> fseeko64 failed...<%s>", szName);
      return Fail(OS_STS_FAIL);
    }
    // Growth reads as zeros. It has to happen before mapping, because touching mapped pages beyond
    // the end of the file raises SIGBUS.
    if (ftruncate(fileno(pfile), (off_t)u64Size)) {
      OSLOGMEM(OS_LOG_ASSERT, "mem>>> ftruncate64 failed...<%s>", szName);
      return Fail(OS_STS_FAIL);
    }
  }
  if (fseeko(pfile, 0, SEEK_SET)) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> fseeko64 failed...<%s>", szName);
    return Fail(OS_STS_FAIL);
  }

  // A lock that cannot be had is not an error: the block is returned without the locked flag, and
  // the caller learns the outcome from SharedTestLock.
  switch (a_eossharedlock) {
    case OS_SHAREDLOCK_NONE:
      break;
    case OS_SHAREDLOCK_TRY:
      blLocked = RecordLock(pfile);
      break;
    case OS_SHAREDLOCK_TRYIFCREATED:
      if (blCreated) blLocked = RecordLock(pfile);
      break;
    default:
      OSLOGMEM(OS_LOG_ASSERT, "mem>>> Unrecognized a_eossharedlock...<%d>", (int)a_eossharedlock);
      return Fail(OS_STS_FAIL);
  }

  // The view, never past the size in use; all in 64 bits, so views and
  // offsets of 2 GiB and more map what was asked.
  const uint64_t u64Page = GetPageSize();
  const uint64_t u64Offset = a_ulOffset;
  // An offset at or past the size in use leaves 0 rather than a wrapped difference. The view is
  // then empty and the call fails below.
  const uint64_t u64Left = u64Size > u64Offset ? u64Size - u64Offset : 0;
  const uint64_t u64View = blToEnd ? u64Left : ((uint64_t)a_sizetView < u64Left ? (uint64_t)a_sizetView : u64Left);
  // mmap accepts page-aligned file offsets, so the mapping starts at the page boundary before the
  // offset. With 4096-byte pages, offset 5000 and view 1000, this is 904, the mapping starts at
  // 4096 and is 1904 bytes long, and the caller gets the mapping's address plus 904.
  const uint64_t u64InPage = u64Offset % u64Page;
  const uint64_t u64MapOffset = u64Offset - u64InPage;
  u64MapLength = u64View + u64InPage;
  // An empty view skips mmap and leaves pvMap at MAP_FAILED, so it takes the same failure path as
  // a refused mapping. This also catches a new block asked for with size 0.
  if (u64View)
    pvMap = mmap(nullptr, (size_t)u64MapLength, blReadOnly ? PROT_READ : PROT_READ | PROT_WRITE,
                 (iFlags & OS_SHAREDFLAG_PRIVATE) ? MAP_PRIVATE : MAP_SHARED, fileno(pfile), (off_t)u64MapOffset);
  if (pvMap == MAP_FAILED) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> mmap64 failed...<%s> o=%llu v=%d ro=%d f=0x%x %d", szName,
             (unsigned long long)u64MapOffset, (int)u64MapLength, (int)blReadOnly, (unsigned)iFlags, fileno(pfile));
    return Fail(OS_STS_FAIL);
  }
  void* pvView = (char*)pvMap + u64InPage;

  // The record is kept under the address the caller receives, not the start of the mapping. Later
  // calls find the start again from u64Offset and the page size.
  OsMemInfo* posmeminfo = pimpl->Manage(OS_MEMTRACKER_ADD, nullptr, pvView);
  if (!posmeminfo) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> Manage failed...<%s>", szName);
    return Fail(OS_STS_FAIL);
  }
  posmeminfo->eosmemtype = OS_MEMTYPE_MEMORYMAP;
  // u64Size is the size in use of the file, and the byte counters go by it. u64ViewSize is the
  // mapped length with the in-page lead, as munmap and msync need it.
  posmeminfo->u64Size = u64Size;
  posmeminfo->u64Offset = u64Offset;
  posmeminfo->u64ViewSize = u64MapLength;
  COsString::SStrCpy(posmeminfo->szName, sizeof(posmeminfo->szName), szName);
  // The record takes over the open stream, which remapping, shrinking and the record lock go on
  // using.
  posmeminfo->pfile = pfile;
  // These bits carry the choices of this call to later ones, which have nothing but the address:
  // SharedRemap takes protection and sharing from them, and the lock calls keep the lock state
  // there.
  uint32_t u32MapFlags = 0;
  if (blLocked) u32MapFlags |= OS_SHAREDMAP_LOCKED;
  if (iFlags & OS_SHAREDFLAG_MAPALL) u32MapFlags |= OS_SHAREDMAP_MAPALL;
  if (blReadOnly) u32MapFlags |= OS_SHAREDMAP_READONLY;
  if (iFlags & OS_SHAREDFLAG_PRIVATE) u32MapFlags |= OS_SHAREDMAP_PRIVATE;
  // A name already removed may since belong to another file: freeing the
  // block must not remove that one.
  if (blTemporary && !blUnlinked) u32MapFlags |= OS_SHAREDMAP_TEMPORARY;
  if (iFlags & OS_SHAREDFLAG_TRUNCATE) u32MapFlags |= OS_SHAREDMAP_TRUNCATE;
  posmeminfo->u32MapFlags = u32MapFlags;
  pimpl->m_u64CurrentBytes += u64Size;
  if (OSLOGDEBUG())
    OSLOGAT(a_szFile, a_iLine, OS_LOG_MEMVIRTUAL,
            "mem>>> f+   AD:%p   SZ:%-9llu  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu %s", pvView,
            (unsigned long long)u64Size, (int)pimpl->m_u32AllocCount, (int)pimpl->m_u32FreeCount,
            (int)pimpl->m_u32CurrentCount, (unsigned long long)pimpl->m_u64CurrentBytes,
            (unsigned long long)pimpl->m_u64PeakBytes, szName);
  lock.Release();
  if (a_peossts) *a_peossts = OS_STS_SUCCESS;
  return pvView;
}

// ---- SharedRemap -----------------------------------------------------------------------

void* COsMem::SharedRemap(const void* a_pvMem, unsigned long a_ulOffset, unsigned long a_ulView,
                          const char* a_szFile, int a_iLine, bool a_blLock, long a_lNewSize) {
  if (OsLogStateMissing(m_posmemimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) {
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
    return nullptr;
  }
  COsMemImpl* pimpl = m_posmemimpl;
  // With a_blLock false the caller must hold the manager lock already, since the record is changed
  // below.
  CSharedMemLock lock(&pimpl->m_lLock, a_blLock);
  void* pvNew = nullptr;
  char szName[OS_MEM_NAMESIZE] = "(null file)";
  uint64_t u64Offset = a_ulOffset;
  uint64_t u64View = a_ulView;
  const char* szError = nullptr;

  OsMemInfo* posmeminfo = pimpl->Manage(OS_MEMTRACKER_FIND, nullptr, a_pvMem);
  if (!posmeminfo) {
    szError = "mem>>> Manage didn't find mapping...";
  } else {
    // Copied because the record may be dropped before the closing log line prints the name.
    COsString::SStrCpy(szName, sizeof(szName), posmeminfo->szName);
    if (posmeminfo->eosmemtype != OS_MEMTYPE_MEMORYMAP)
      szError = "mem>>> This isn't a memory mapped pointer...";
    else if (u64Offset >= posmeminfo->u64Size)
      szError = "mem>>> The offset is larger than the file...";
  }

  if (!szError) {
    const uint64_t u64Page = GetPageSize();
    // Undoes the in-page step of the earlier mapping: a view at offset 5000 with 4096-byte pages
    // began 904 bytes after its mapping, and munmap needs that start.
    char* pchStart = (char*)posmeminfo->pvAddress - (posmeminfo->u64Offset % u64Page);
    // The block goes away with its view; nothing may reach the old view.
    auto Drop = [&]() {
      // Removal comes before fclose, since the open stream proves that the name still means this
      // file. The counters are adjusted before the record is handed back, as they read its size.
      if ((posmeminfo->u32MapFlags & OS_SHAREDMAP_TEMPORARY) && posmeminfo->szName[0])
        OsMemRemoveBlockFile(posmeminfo->szName, posmeminfo->pfile);
      if (posmeminfo->pfile) fclose(posmeminfo->pfile);
      posmeminfo->pfile = nullptr;
      pimpl->m_u32CurrentCount--;
      pimpl->m_u64CurrentBytes -= posmeminfo->u64Size;
      pimpl->Manage(OS_MEMTRACKER_REMOVE, posmeminfo, nullptr);
    };
    // If unmapping fails, the old view and its record stay as they were. Once it succeeds, a_pvMem
    // is dead, so each later failure drops the block instead of leaving a record without memory.
    if (munmap(pchStart, (size_t)posmeminfo->u64ViewSize)) {
      szError = "mem>>> munmap failed...";
    } else if (!posmeminfo->pfile) {
      szError = "mem>>> pfile is null...";
      Drop();
    } else {
      FILE* pfile = posmeminfo->pfile;
      // A new size of 0 or less, or one not below the present size, changes nothing. Otherwise the
      // file length is rounded up to a multiple of 65536, so 100000 gives 131072, while the record
      // keeps the exact 100000. If ftruncate fails the file is merely longer than needed, so the
      // failure is just logged.
      if (a_lNewSize > 0 && (uint64_t)a_lNewSize < posmeminfo->u64Size) {
        uint64_t u64Cut = ((uint64_t)a_lNewSize + 65535) / 65536 * 65536;
        if (ftruncate(fileno(pfile), (off_t)u64Cut)) OSLOGMEM(OS_LOG_DEBUG, "ftruncate64 failed...");
        pimpl->m_u64CurrentBytes -= posmeminfo->u64Size - (uint64_t)a_lNewSize;
        posmeminfo->u64Size = (uint64_t)a_lNewSize;
      }
      uint64_t u64MapOffset = 0;
      uint64_t u64InPage = 0;
      uint64_t u64Length = u64Page;
      // A zero view does not mean "to the end" as it does in SharedAlloc: it shrinks the block to
      // one page at the start of the file, which keeps the block alive with little address space.
      // A nonzero view is cut at the end of the size in use.
      if (u64View) {
        u64InPage = u64Offset % u64Page;
        u64MapOffset = u64Offset - u64InPage;
        uint64_t u64Left = posmeminfo->u64Size > u64Offset ? posmeminfo->u64Size - u64Offset : 0;
        u64Length = (u64View < u64Left ? u64View : u64Left) + u64InPage;
      } else {
        // One page at the start; its record keeps the page's length so that
        // the block can be unmapped whole later.
        u64Offset = 0;
      }
      // Access and sharing come from the flags stored at allocation, so a remapped block behaves
      // as it did before.
      const bool blReadOnly = (posmeminfo->u32MapFlags & OS_SHAREDMAP_READONLY) != 0;
      void* pvMap = mmap(nullptr, (size_t)u64Length, blReadOnly ? PROT_READ : PROT_READ | PROT_WRITE,
                         (posmeminfo->u32MapFlags & OS_SHAREDMAP_PRIVATE) ? MAP_PRIVATE : MAP_SHARED, fileno(pfile),
                         (off_t)u64MapOffset);
      if (pvMap == MAP_FAILED) {
        OSLOGMEM(OS_LOG_ASSERT, "mem>>> mmap64 failed...<%s>", szName);
        OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
        Drop();
      } else {
        pvNew = (char*)pvMap + u64InPage;
        // The record moves to the new address and keeps its stream, size and lock flag. The code
        // writes through posmeminfo afterwards, so Manage must leave the record itself in place.
        // Offset and view length must change with the address, or the next unmap would work out a
        // wrong start.
        pimpl->Manage(OS_MEMTRACKER_MOVE, posmeminfo, nullptr, nullptr, nullptr, pvNew);
        posmeminfo->u64Offset = u64Offset;
        posmeminfo->u64ViewSize = u64Length;
      }
    }
  }
  if (szError) {
    OSLOGMEM(OS_LOG_ASSERT, "%s", szError);
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
  }
  if (OSLOGDEBUG())
    OSLOGAT(a_szFile, a_iLine, OS_LOG_MEMVIRTUAL, "mem>>> remap: %p --> %p %9llu %9d %s", a_pvMem, pvNew,
            (unsigned long long)u64Offset, (int)u64View, szName);
  return pvNew;
}

// ---- Record lock, write-back ------------------------------------------------------------

namespace {

enum ESharedOp { kOpLock, kOpTest, kOpUnlock };

}  // namespace

// The three record-lock operations share the look-up and its messages.
static EOSSTS SharedLockOp(COsMemImpl* a_pimpl, ESharedOp a_eop, const void* a_pvMem, const char* a_szFile,
                           int a_iLine) {
  if (OsLogStateMissing(a_pimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) {
    return OS_STS_FAIL;
  }
  if (!a_pvMem) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> a_pvMem is NULL...");
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
    return OS_STS_FAIL;
  }
  CSharedMemLock lock(&a_pimpl->m_lLock, true);
  OsMemInfo* posmeminfo = a_pimpl->Manage(OS_MEMTRACKER_FIND, nullptr, a_pvMem);
  if (!posmeminfo || posmeminfo->eosmemtype != OS_MEMTYPE_MEMORYMAP) {
    OSLOGMEM(OS_LOG_ASSERT, "%s",
             !posmeminfo ? "mem>>> Manage didn't find mapping..." : "mem>>> This isn't a memory mapped pointer...");
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
    // A pointer that is no mapped block answers like a lock not held, while a null pointer gives
    // OS_STS_FAIL.
    return OS_STS_NOTLOCKEDBYME;
  }
  switch (a_eop) {
    case kOpLock:
      // A block already marked as locked is not locked again. When another process holds the lock
      // the flag stays clear and OS_STS_NOTLOCKEDBYME comes back at once, so a caller that wants
      // to wait must repeat the call.
      if (!(posmeminfo->u32MapFlags & OS_SHAREDMAP_LOCKED) && RecordLock(posmeminfo->pfile))
        posmeminfo->u32MapFlags |= OS_SHAREDMAP_LOCKED;
      break;
    // Reports the block's own flag without asking the system, so "not locked by me" does not tell
    // whether another process holds the lock.
    case kOpTest:
      break;
    case kOpUnlock:
      if (posmeminfo->u32MapFlags & OS_SHAREDMAP_LOCKED) {
        posmeminfo->u32MapFlags &= ~OS_SHAREDMAP_LOCKED;
        RecordUnlock(posmeminfo->pfile);
      }
      // For an unlock this status is the normal result, whether or not the block was locked.
      return OS_STS_NOTLOCKEDBYME;
  }
  return (posmeminfo->u32MapFlags & OS_SHAREDMAP_LOCKED) ? OS_STS_LOCKEDBYME : OS_STS_NOTLOCKEDBYME;
}

EOSSTS COsMem::SharedLock(const void* a_pvMem, const char* a_szFile, int a_iLine) {
  return SharedLockOp(m_posmemimpl, kOpLock, a_pvMem, a_szFile, a_iLine);
}

EOSSTS COsMem::SharedTestLock(const void* a_pvMem, const char* a_szFile, int a_iLine) {
  return SharedLockOp(m_posmemimpl, kOpTest, a_pvMem, a_szFile, a_iLine);
}

EOSSTS COsMem::SharedUnlock(const void* a_pvMem, const char* a_szFile, int a_iLine) {
  return SharedLockOp(m_posmemimpl, kOpUnlock, a_pvMem, a_szFile, a_iLine);
}

// Writes a block's whole view back with the msync flags given.
static EOSSTS SharedWriteBack(COsMemImpl* a_pimpl, const void* a_pvMem, int a_iSyncFlags) {
  if (OsLogStateMissing(a_pimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) {
    return OS_STS_FAIL;
  }
  if (!a_pvMem) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> a_pvMem is NULL...");
    return OS_STS_FAIL;
  }
  CSharedMemLock lock(&a_pimpl->m_lLock, true);
  OsMemInfo* posmeminfo = a_pimpl->Manage(OS_MEMTRACKER_FIND, nullptr, a_pvMem);
  if (!posmeminfo || posmeminfo->eosmemtype != OS_MEMTYPE_MEMORYMAP) {
    OSLOGMEM(OS_LOG_ASSERT, "%s",
             !posmeminfo ? "mem>>> Manage didn't find mapping..." : "mem>>> This isn't a memory mapped pointer...");
    return OS_STS_SUCCESS;
  }
  // msync needs a page-aligned address, so the in-page lead is taken off as in SharedRemap. The
  // stored view length counts from that start.
  char* pchStart = (char*)posmeminfo->pvAddress - (posmeminfo->u64Offset % COsMem::GetPageSize());
  // A failure is logged with errno and does not change the status returned.
  if (msync(pchStart, (size_t)posmeminfo->u64ViewSize, a_iSyncFlags))
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> msync failed...%d <%s>", errno, posmeminfo->szName);
  return OS_STS_SUCCESS;
}

// MS_SYNC returns after the changed pages have been written. For a block mapped with the private
// flag nothing reaches the file.
EOSSTS COsMem::SharedFlush(const void* a_pvMem) { return SharedWriteBack(m_posmemimpl, a_pvMem, MS_SYNC); }

// No diagnostic file is written beside the write-back: nothing reads it, and
// a fixed name in the current folder is no place for one.
EOSSTS COsMem::SharedSync(const void* a_pvMem) {
  // MS_INVALIDATE additionally asks that other mappings of the file be brought up to date with
  // what was written.
  return SharedWriteBack(m_posmemimpl, a_pvMem, MS_SYNC | MS_INVALIDATE);
}

// ---- Virtual blocks ------------------------------------------------------------------------

EOSSTS COsMem::SetAccess(void* a_pvMem, EOSMEMACCESS a_eosmemaccess) {
  if (OsLogStateMissing(m_posmemimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) {
    return OS_STS_FAIL;
  }
  CSharedMemLock lock(&m_posmemimpl->m_lLock, true);
  OsMemInfo* posmeminfo = m_posmemimpl->Manage(OS_MEMTRACKER_FIND, nullptr, a_pvMem);
  if (!posmeminfo) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> SetAccess on unmanaged handle...");
    return OS_STS_FAIL;
  }
  // Protection works on whole pages, which a heap block may share with its neighbours, so just
  // blocks of the virtual type are accepted.
  if (posmeminfo->eosmemtype != OS_MEMTYPE_VIRTUAL) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> Unrecognized memtype...%d", (int)posmeminfo->eosmemtype);
    return OS_STS_FAIL;
  }
  int iProt = 0;
  switch (a_eosmemaccess) {
    case OS_MEMACCESS_READONLY:
      iProt = PROT_READ;
      break;
    case OS_MEMACCESS_READWRITE:
      iProt = PROT_READ | PROT_WRITE;
      break;
    default:
      OSLOGMEM(OS_LOG_ASSERT, "mem>>> Unrecognized a_eosmemaccess...%d", (int)a_eosmemaccess);
      return OS_STS_FAIL;
  }
  // Covers the whole block, not a part of it. On failure the caller gets OS_STS_FAIL.
  if (mprotect(posmeminfo->pvAddress, (size_t)posmeminfo->u64Size, iProt)) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> mprotect failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// Sets no address space aside: the size is checked for zero and otherwise unused. The result is a
// one-byte token that must not be used as memory, has no record in the manager and is given back
// through ReleaseVirtualMemory.
void* COsMem::ReserveVirtualMemory(unsigned long a_u64Size) {
  if (OsLogStateMissing(m_posmemimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) {
    return nullptr;
  }
  if (!a_u64Size) {
    OSLOGMEM(OS_LOG_ASSERT, "a_u64Size is 0...");
    return nullptr;
  }
  return malloc(1);
}

void COsMem::ReleaseVirtualMemory(void* a_pvToken) {
  if (OsLogStateMissing(m_posmemimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) return;
  free(a_pvToken);
}

// Measures nothing: the list is cleared and always gets one entry with the fixed value 0x40000000.
EOSSTS COsMem::GetFreeContiguousList(OsMemList* a_posmemlist) {
  if (OsLogStateMissing(m_posmemimpl, OS_LOG_ASSERT, "os_cosmem", __LINE__, "mem>>> m_posmemimpl is null...")) {
    return OS_STS_FAIL;
  }
  if (!a_posmemlist) {
    OSLOGMEM(OS_LOG_ASSERT, "mem>>> a_posmemlist is null...");
    return OS_STS_FAIL;
  }
  memset(a_posmemlist, 0, sizeof(*a_posmemlist));
  a_posmemlist->u32Count = 1;
  a_posmemlist->ai64Value[0] = 0x40000000;
  return OS_STS_SUCCESS;
}

#undef OSLOGMEM
