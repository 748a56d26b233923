// os_cosmem.cpp: the tracked memory manager: the tracking table, heap and
// virtual blocks, not-owner blocks of a host, per-thread named buffers,
// inspection, dumps and the globals registry.
#include "os_cosmem.h"
#include "os_cosmem_impl.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslnk.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_logfolder.h"

// Hands out, records and releases memory blocks for one manager object, and builds named
// per-thread buffers, dumps and a registry of globals on top. Alloc takes a block from the host's
// function, an anonymous mapping or the C heap, and Manage records it. Free later reads the type
// in that record to pick the matching release. Blocks that find no free slot go to a loose list
// that Free tries second. Table, index, counters and host functions are guarded by one spin lock,
// and calls nested inside a locked method pass false for a_blLock. GlobalStart has to run before
// GlobalSet can store anything.
extern char** environ;

// The constructor points this at the new object and the destructor clears it without comparing, so
// the design has room for one manager at a time.
COsMem* g_posmem = nullptr;
// Zero means the system has not been asked yet; GetPageSize fills it on first use.
uint64_t COsMem::s_u64PageSize = 0;

namespace {

// Name printed by Dump and letter of the trace lines, by EOSMEMTYPE.
const struct {
  // The position in this array is the type's number, so a new memory type needs its row at the
  // matching place.
  const char* szName;
  char cLetter;
} s_amemtype[] = {
    {"undefined", '.'}, {"malloc", 'm'},   {"globalalloc", 'g'}, {"virtual", 'v'},
    {"memorymap", 'f'}, {"external", 'e'}, {"dsm", 'd'},         {"last", '.'},
};
constexpr uint32_t kMemTypes = sizeof(s_amemtype) / sizeof(s_amemtype[0]);

// A type beyond the table gives '.', so a damaged record can still be traced without reading past
// the array.
char KindLetter(uint32_t a_eosmemtype) { return a_eosmemtype < kMemTypes ? s_amemtype[a_eosmemtype].cLetter : '.'; }

// Mapping flags of a file-backed block.
constexpr uint32_t kMapReadOnly = 0x04;
// ReleaseMemoryMap discards the pages of read-only, private and temporary views instead of writing
// them back.
constexpr uint32_t kMapPrivate = 0x08;
// The backing file of such a block is removed when the block is released.
constexpr uint32_t kMapTemporary = 0x10;
// On release the file is cut to the record's u64Size, so it doesn't keep a longer length than the
// block.
constexpr uint32_t kMapTruncate = 0x80;

// This bit travels inside the log flag next to the kind of block; Alloc masks it off before
// comparing the rest with OS_LOG_MEMVIRTUAL.
constexpr int kNotOwner = OS_LOG_MEMNOTOWNER;

bool DebugOn() { return OSLOGDEBUG(); }

// The configuration key ForceUseGlobalAlloc as a number; -1 without a
// configuration store.
long ForceUseGlobalAlloc() {
  if (!g_poscfg) return -1;
  const char* szValue = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USEGLOBALALLOC);
  // Base 0 lets the value be written in decimal, octal or hex, so "1" and "0x1" both give 1. Text
  // without a number gives 0, which RegisterNotOwnerFunctions treats like any value other than 1
  // or 2.
  return (szValue && *szValue) ? strtol(szValue, COsCfg::GetThrowAwayPointer(), 0) : -1;
}

// The log folder (configuration key LogDirectory); empty without a store.
void LogFolder(char* a_szFolder, size_t a_sizetFolder) {
  if (!a_sizetFolder) return;
  // The terminator is written first, so the caller can test for an empty string whether or not a
  // folder is found.
  a_szFolder[0] = 0;
  const char* szFolder = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  if (szFolder) COsString::SStrCpy(a_szFolder, a_sizetFolder, szFolder);
}

// Holds the spin lock for a scope, so every early return releases it. With a_blTake false it does
// nothing, which is how methods already holding the lock call Alloc and Free without taking it a
// second time.
class CMemLock {
 public:
  CMemLock(OsSpinLockWord* a_plLock, bool a_blTake) : m_plLock(a_blTake ? a_plLock : nullptr) {
    if (m_plLock) COsSync::SpinLock(m_plLock);
  }
  ~CMemLock() {
    if (m_plLock) COsSync::SpinUnlock(m_plLock);
  }
  // A copy would unlock the same word a second time, so copying is ruled out.
  CMemLock(const CMemLock&) = delete;
  CMemLock& operator=(const CMemLock&) = delete;

 private:
  OsSpinLockWord* m_plLock;
};

}  // namespace

// ---- Tracking table ------------------------------------------------------------------

int COsMemImpl::SlotOf(const OsMemInfo* a_posmeminfo) const {
  // Gives -1 for a missing table or a pointer outside it, which Manage reports as an address it
  // can't find.
  if (!m_posmeminfo || a_posmeminfo < m_posmeminfo || a_posmeminfo >= m_posmeminfo + OS_MEM_SLOTS) return -1;
  return (int)(a_posmeminfo - m_posmeminfo);
}

// The index entry an address's probe starts at.
static int IndexHome(const void* a_pvMem) {
  // The low four bits are dropped because they are zero for blocks on a 16-byte boundary and would
  // tell nothing apart. The multiplication then spreads neighbouring addresses over the high bits.
  const uint64_t u64 = ((uint64_t)(uintptr_t)a_pvMem >> 4) * 0x9E3779B97F4A7C15ull;
  // The top 24 bits of the product are used, then masked, which needs kOsMemIndexSize to be a
  // power of two. Address 0x1000 becomes 0x100, the product 0x3779B97F4A7C1500, and the shift
  // leaves 0x3779B9 for the mask.
  return (int)(u64 >> 40) & (kOsMemIndexSize - 1);
}

// Walks the run of taken entries from the address's home and stops at the first empty one, so a
// gap inside a run would hide what lies behind it. IndexDrop exists to prevent such gaps.
int COsMemImpl::IndexFind(const void* a_pvMem) const {
  int iSlot = -1;
  for (int i = IndexHome(a_pvMem); m_aiIndex[i]; i = (i + 1) & (kOsMemIndexSize - 1)) {
    // Entries hold the slot number plus one, which leaves 0 free to mean empty.
    const int iAt = m_aiIndex[i] - 1;
    // The same address may be recorded more than once, since ADD doesn't check for it. The walk
    // therefore goes on after a match and keeps the lowest slot, the one a scan of the table from
    // the start would meet first.
    if (m_apvAddress[iAt] == a_pvMem && (iSlot < 0 || iAt < iSlot)) iSlot = iAt;
  }
  return iSlot;
}

// Hashes the address stored in the slot, so m_apvAddress has to be set before this is called.
void COsMemImpl::IndexAdd(int a_iSlot) {
  // At most half the entries are taken, so an empty one is always found.
  int i = IndexHome(m_apvAddress[a_iSlot]);
  while (m_aiIndex[i]) i = (i + 1) & (kOsMemIndexSize - 1);
  m_aiIndex[i] = a_iSlot + 1;
}

// Needs the old address still in the slot, because that is where the search starts. It compares
// slot numbers instead of addresses, so with a duplicate address the right entry goes.
void COsMemImpl::IndexDrop(int a_iSlot) {
  int i = IndexHome(m_apvAddress[a_iSlot]);
  while (m_aiIndex[i] && m_aiIndex[i] != a_iSlot + 1) i = (i + 1) & (kOsMemIndexSize - 1);
  if (!m_aiIndex[i]) return;
  // The entries after it in its run move back where their probe would not
  // find them past the gap.
  for (int j = (i + 1) & (kOsMemIndexSize - 1); m_aiIndex[j]; j = (j + 1) & (kOsMemIndexSize - 1)) {
    const int iHome = IndexHome(m_apvAddress[m_aiIndex[j] - 1]);
    // An entry stays if its home lies after the gap i and up to its own place j, counted around
    // the end of the index. With i=5 and j=7, home 6 stays, while home 5 or 4 moves into the gap.
    // When the run wraps, with i the last entry and j=1, home 0 stays and home i moves.
    const bool blStays = i <= j ? (i < iHome && iHome <= j) : (i < iHome || iHome <= j);
    if (blStays) continue;
    m_aiIndex[i] = m_aiIndex[j];
    // The moved entry leaves a new gap at its old place, and the rest of the run is checked
    // against that one.
    i = j;
  }
  // The last gap is cleared once the run is closed up; clearing it earlier would not matter for
  // moved entries, as each gap is overwritten.
  m_aiIndex[i] = 0;
}

// The single place where table, address array and index change together. It takes no lock itself,
// so callers hold m_lLock. Failure is nullptr; REMOVE returns the slot's record, already zeroed,
// which means success but carries no data.
OsMemInfo* COsMemImpl::Manage(EOSMEMTRACKER a_eosmemtracker, OsMemInfo* a_posmeminfo, const void* a_pvMem,
                              const char* a_szName, int* a_piSlot, const void* a_pvNew) {
  if (a_eosmemtracker < OS_MEMTRACKER_ADD || a_eosmemtracker > OS_MEMTRACKER_MOVE) {
    OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized a_eosmemtracker...%d", (int)a_eosmemtracker);
    return nullptr;
  }
  if (!m_posmeminfo) return nullptr;
  int iSlot = -1;
  switch (a_eosmemtracker) {
    case OS_MEMTRACKER_ADD:
      if (!a_pvMem) return nullptr;
      // Every slot below m_iFirstFree is in use, so the search can start there. ADD moves the mark
      // past the slot it takes, and freeing a lower slot pulls it back.
      for (int ii = m_iFirstFree; ii < OS_MEM_SLOTS; ii++) {
        if (!m_apvAddress[ii]) {
          // A slot emptied by a MOVE to a null address keeps its other fields, so they are wiped
          // here before reuse.
          memset(&m_posmeminfo[ii], 0, sizeof(OsMemInfo));
          m_apvAddress[ii] = (void*)a_pvMem;
          m_posmeminfo[ii].pvAddress = (void*)a_pvMem;
          IndexAdd(ii);
          m_iFirstFree = ii + 1;
          return &m_posmeminfo[ii];
        }
      }
      // With the mark at the end, later ADD calls fail without scanning until a slot is given
      // back.
      m_iFirstFree = OS_MEM_SLOTS;
      OSLOG(OS_LOG_ASSERT, "mem>>> No free slots...");
      return nullptr;

    case OS_MEMTRACKER_REMOVE:
    case OS_MEMTRACKER_MOVE:
      // A record pointer wins over an address, so a caller that has the record changes exactly
      // that slot even if the address occurs twice.
      if (a_posmeminfo) {
        iSlot = SlotOf(a_posmeminfo);
      } else if (a_pvMem) {
        iSlot = IndexFind(a_pvMem);
      }
      if (iSlot < 0) {
        OSLOG(OS_LOG_ASSERT, "mem>>> Failed to find address...");
        return nullptr;
      }
      // The index entry goes first, while the slot still holds the address it was filed under. An
      // empty slot has no entry to drop.
      if (m_apvAddress[iSlot]) IndexDrop(iSlot);
      if (a_eosmemtracker == OS_MEMTRACKER_REMOVE) {
        memset(&m_posmeminfo[iSlot], 0, sizeof(OsMemInfo));
        m_apvAddress[iSlot] = nullptr;
      } else {
        // MOVE changes the address alone; size, type, name and file stay with the record.
        m_apvAddress[iSlot] = (void*)a_pvNew;
        m_posmeminfo[iSlot].pvAddress = (void*)a_pvNew;
      }
      // A moved record is filed again under its new address. A slot left without an address counts
      // as free and may lower the mark.
      if (m_apvAddress[iSlot]) IndexAdd(iSlot);
      else if (iSlot < m_iFirstFree) m_iFirstFree = iSlot;
      return &m_posmeminfo[iSlot];

    case OS_MEMTRACKER_FIND: {
      if (!a_pvMem) return nullptr;
      const int ii = IndexFind(a_pvMem);
      return ii < 0 ? nullptr : &m_posmeminfo[ii];
    }

    case OS_MEMTRACKER_FINDNAME:
      if (!a_szName) return nullptr;
      // Names are not indexed, so this compares the exact name in each used slot and returns the
      // lowest match.
      for (int ii = 0; ii < OS_MEM_SLOTS; ii++)
        if (m_apvAddress[ii] && !strcmp(m_posmeminfo[ii].szName, a_szName)) return &m_posmeminfo[ii];
      return nullptr;

    case OS_MEMTRACKER_SEARCHNAME: {
      // The search includes the starting slot itself. It writes the slot of the match back through
      // a_piSlot, so a caller that wants the next match has to add one first, as the loops in
      // ThreadSafeFree do.
      int iStart = (a_piSlot && *a_piSlot > 0) ? *a_piSlot : 0;
      for (int ii = iStart; a_szName && ii < OS_MEM_SLOTS; ii++) {
        if (m_apvAddress[ii] && strstr(m_posmeminfo[ii].szName, a_szName)) {
          if (a_piSlot) *a_piSlot = ii;
          return &m_posmeminfo[ii];
        }
      }
      // Puts the position at the end, so a caller's loop over the slots finishes.
      if (a_piSlot) *a_piSlot = OS_MEM_SLOTS;
      return nullptr;
    }
  }
  return nullptr;
}

// ---- Construction ---------------------------------------------------------------------

COsMem::COsMem(EOSMEMMETHOD a_eosmemmethod, int a_iRelease) : m_posmemimpl(nullptr) {
  g_posmem = this;
  if (!s_u64PageSize) s_u64PageSize = GetPageSize();
  m_posmemimpl = new (std::nothrow) COsMemImpl();
  // Without the implementation object the methods that need it find m_posmemimpl null and return
  // their failure value.
  if (!m_posmemimpl) return;
  // Comes straight from calloc because Alloc itself needs this table. If it fails, Manage returns
  // nullptr for each request and Alloc falls back on the loose list.
  m_posmemimpl->m_posmeminfo = (OsMemInfo*)calloc(OS_MEM_SLOTS, sizeof(OsMemInfo));
  if (!m_posmemimpl->m_posmeminfo) OSLOG(OS_LOG_ASSERT, "Well this ain't good...");
  m_posmemimpl->m_eosmemmethod = a_eosmemmethod;
  m_posmemimpl->m_iRelease = a_iRelease;
}

COsMem::~COsMem() {
  // With m_iRelease zero, the table and the implementation object are left in place and just the
  // global pointer is cleared.
  if (m_posmemimpl && m_posmemimpl->m_iRelease) {
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posmemimpl);
    // This gives back the records, not the blocks they describe.
    free(m_posmemimpl->m_posmeminfo);
    m_posmemimpl->LooseClear();
    delete m_posmemimpl;
    m_posmemimpl = nullptr;
  }
  g_posmem = nullptr;
}

uint64_t COsMem::GetPageSize() {
  if (!s_u64PageSize) {
    // sysconf returns -1 on failure; the fallback keeps the page size above zero, which the
    // divisions in Alloc and ReleaseMemoryMap rely on.
    long lPage = sysconf(_SC_PAGESIZE);
    s_u64PageSize = lPage > 0 ? (uint64_t)lPage : 4096;
  }
  return s_u64PageSize;
}

// ---- Allocation ------------------------------------------------------------------------

// A zeroed heap block of a_u64Size bytes on a 16-byte boundary. A large one
// is calloc's: its fresh pages come zeroed from the kernel and stay
// untouched until used, where clearing them faulted in every page of a block
// mostly never written (a device list's array, a parser's table); others
// (and a large one off the boundary) are posix_memalign's, cleared.
static void* ZeroedHeapBlock(uint64_t a_u64Size) {
  constexpr uint64_t kLarge = 128 * 1024;
  void* pv = nullptr;
  if (a_u64Size >= kLarge) {
    pv = calloc(1, a_u64Size);
    // The boundary is checked because the platform's calloc is not asked for 16 bytes explicitly.
    // A block off the boundary is freed and the aligned path below is used, as it is when calloc
    // fails, since free accepts a null pointer.
    if (pv && ((uintptr_t)pv & 15) == 0) return pv;
    free(pv);
    pv = nullptr;
  }
  // posix_memalign reports failure through its return value, and its blocks may be given to free
  // like those of calloc, so Free needs no distinction.
  if (posix_memalign(&pv, 16, a_u64Size)) return nullptr;
  memset(pv, 0, a_u64Size);
  return pv;
}

// Returns a zeroed block or nullptr. The flag both selects the kind of block and sets the log
// level of the trace line. The name appears in the trace alone and is not stored in the record;
// ThreadSafeAlloc fills it in afterwards.
void* COsMem::Alloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, EOSLOGFLAG a_eoslogflag, bool a_blLock,
                    const char* a_szName) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ERROR, "mem>>> m_posmemimpl is null...")) {
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ASSERT, "mem>>> Error occurred here...");
    return nullptr;
  }
  // A zero size is logged but still served: the heap path returns a block of OS_MEM_HEAPEXTRA
  // bytes and the virtual path one page.
  if (!a_sizetBytes) {
    OSLOG(OS_LOG_ERROR, "mem>>> a_sizetBytes is 0...");
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ASSERT, "mem>>> Error occurred here (we're going to keep going)...");
  }
  COsMemImpl* pimpl = m_posmemimpl;
  CMemLock lock(&pimpl->m_lLock, a_blLock);
  // Both counters rise before anything is obtained. If that fails, the current count is taken
  // back, while m_u32AllocCount keeps counting the attempt.
  pimpl->m_u32AllocCount++;
  pimpl->m_u32CurrentCount++;

  const bool blNotOwner = (a_eoslogflag & kNotOwner) != 0;
  const int iBase = a_eoslogflag & ~kNotOwner;
  void* pvMem = nullptr;
  bool blZeroed = false;
  uint64_t u64Size = a_sizetBytes;
  uint32_t eosmemtype =
      pimpl->m_eosmemmethod == OS_MEMMETHOD_MALLOC ? OS_MEMTYPE_MALLOC : OS_MEMTYPE_GLOBALALLOC;
  if (blNotOwner && pimpl->m_pfnalloc) {
    pvMem = pimpl->m_pfnalloc((uint32_t)a_sizetBytes);
  } else if (iBase == OS_LOG_MEMVIRTUAL && !blNotOwner) {
    // A not-owner block is later given back to the C heap when the host has
    // no free function, so only owned blocks may be mappings.
    uint64_t u64Page = GetPageSize();
    // Rounds up to whole pages. With 4096-byte pages, 5000 bytes become 8192 and 4096 stay 4096.
    // The rounded size is what gets recorded, so munmap later covers the whole mapping.
    u64Size = a_sizetBytes ? (a_sizetBytes + u64Page - 1) / u64Page * u64Page : u64Page;
    // A shared anonymous mapping stays common to this process and a child it forks, where a
    // private one would split into copies on the first write.
    void* pvMap = mmap(nullptr, u64Size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, which is not null, so it must not reach the null test
    // below.
    if (pvMap != MAP_FAILED) pvMem = pvMap;
    eosmemtype = OS_MEMTYPE_VIRTUAL;
  } else if (pimpl->m_eosmemmethod == OS_MEMMETHOD_MALLOC || pimpl->m_eosmemmethod == OS_MEMMETHOD_GLOBALALLOC) {
    // Near SIZE_MAX the added bytes would wrap the sum to a tiny size. Such a request leaves pvMem
    // null and ends in the failure branch.
    if (a_sizetBytes <= SIZE_MAX - OS_MEM_HEAPEXTRA) {
      // The recorded size includes the extra bytes; ThreadSafeAlloc adds the same amount when it
      // checks whether a buffer is large enough.
      u64Size = a_sizetBytes + OS_MEM_HEAPEXTRA;
      pvMem = ZeroedHeapBlock(u64Size);
      blZeroed = pvMem != nullptr;
    }
  } else {
    OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized method...%d", (int)pimpl->m_eosmemmethod);
  }

  if (pvMem) {
    // A new anonymous mapping is the kernel's zeroed pages already: writing
    // zeros over it would only fault in every page of a block mostly never
    // touched (the compressor's stages, the parsers' tables).
    if (eosmemtype != OS_MEMTYPE_VIRTUAL && !blZeroed) memset(pvMem, 0, u64Size);
    // The block is filed under its start address, so Free and GetSettings find it by that exact
    // pointer and not by one inside the block.
    OsMemInfo* posmeminfo = pimpl->Manage(OS_MEMTRACKER_ADD, nullptr, pvMem);
    if (posmeminfo) {
      posmeminfo->eosmemtype = eosmemtype;
      posmeminfo->u64Size = u64Size;
      posmeminfo->u64ViewSize = u64Size;
      posmeminfo->u64Offset = 0;
    } else {
      OSLOG(OS_LOG_ASSERT, "mem>>> memory manager failed to allocate...");
      // Without a record the block is still kept apart, so Free gives it
      // back (a not-owner block leaves the manager anyway).
      if (!blNotOwner && !pimpl->LooseAdd(pvMem, u64Size, eosmemtype))
        OSLOG(OS_LOG_ASSERT, "mem>>> untracked block...%p", pvMem);
    }
    pimpl->m_u64CurrentBytes += u64Size;
    // The peak is taken before a not-owner block is subtracted again, so such blocks count towards
    // it too.
    if (pimpl->m_u64CurrentBytes > pimpl->m_u64PeakBytes) pimpl->m_u64PeakBytes = pimpl->m_u64CurrentBytes;
    if (DebugOn())
      OSLOGAT(a_szFile, a_iLine, a_eoslogflag & 0xFFFF,
              "mem>>> %c+   AD:%p   SZ:%-9d  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu  FN:%s",
              KindLetter(eosmemtype), pvMem, (int)u64Size, (int)pimpl->m_u32AllocCount, (int)pimpl->m_u32FreeCount,
              (int)pimpl->m_u32CurrentCount, (unsigned long long)pimpl->m_u64CurrentBytes,
              (unsigned long long)pimpl->m_u64PeakBytes, a_szName ? a_szName : "");
    if (blNotOwner) {
      // The caller receives a block that the manager no longer tracks.
      pimpl->m_u32FreeCount++;
      // A not-owner block is booked as freed at once, because whoever receives it gives it back by
      // a path that doesn't touch these counters.
      pimpl->m_u32CurrentCount--;
      pimpl->m_u64CurrentBytes -= u64Size;
      if (DebugOn())
        OSLOGAT(a_szFile, a_iLine, a_eoslogflag & 0xFFFF,
                "mem>>> %c-*  AD:%p   SZ:%-9d  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu  FN:%s",
                KindLetter(eosmemtype), pvMem, (int)u64Size, (int)pimpl->m_u32AllocCount,
                (int)pimpl->m_u32FreeCount, (int)pimpl->m_u32CurrentCount,
                (unsigned long long)pimpl->m_u64CurrentBytes, (unsigned long long)pimpl->m_u64PeakBytes,
                a_szName ? a_szName : "");
      // Passing the record instead of the address removes exactly the slot added above.
      if (posmeminfo) pimpl->Manage(OS_MEMTRACKER_REMOVE, posmeminfo, nullptr);
    }
  } else {
    // Nothing was obtained: the block is not live.
    pimpl->m_u32CurrentCount--;
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ASSERT, "mem>>> Error occurred here...");
    // Dump takes no lock of its own, so it can run here while this call holds it.
    Dump(nullptr);
    DumpSystem("QvmMemCrash.txt");
  }
  return pvMem;
}

void* COsMem::AllocNotOwner(size_t a_sizetBytes, const char* a_szFile, int a_iLine, EOSLOGFLAG a_eoslogflag,
                            bool a_blLock, const char* a_szName) {
  // The flag is passed on unchanged; it's the kNotOwner bit inside it that makes Alloc treat the
  // block as not owned.
  return Alloc(a_sizetBytes, a_szFile, a_iLine, a_eoslogflag, a_blLock, a_szName);
}

// The counters and the trace line of a block being freed.
static void CountFree(COsMemImpl* a_pimpl, const char* a_szFile, long a_lLine, EOSLOGFLAG a_eoslogflag,
                      uint32_t a_eosmemtype, const void* a_pvMem, uint64_t a_u64Size, const char* a_szName) {
  // Works on the shared counters, so the caller holds the lock. The size must be the recorded one,
  // the same amount Alloc added to the byte total.
  a_pimpl->m_u32FreeCount++;
  a_pimpl->m_u32CurrentCount--;
  a_pimpl->m_u64CurrentBytes -= a_u64Size;
  if (DebugOn())
    OSLOGAT(a_szFile, a_lLine, a_eoslogflag & 0xFFF,
            "mem>>> %c-%s AD:%p   SZ:%-llu  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu  FN:%s",
            KindLetter(a_eosmemtype), (a_eoslogflag & kNotOwner) ? "**" : "  ", a_pvMem,
            (unsigned long long)a_u64Size, (int)a_pimpl->m_u32AllocCount, (int)a_pimpl->m_u32FreeCount,
            (int)a_pimpl->m_u32CurrentCount, (unsigned long long)a_pimpl->m_u64CurrentBytes,
            (unsigned long long)a_pimpl->m_u64PeakBytes, a_szName);
}

// Releases the view of a file-backed block and finishes its file; the
// caller removes the record.
static void ReleaseMemoryMap(OsMemInfo* a_posmeminfo) {
  uint64_t u64Page = COsMem::GetPageSize();
  // A mapping starts on a page boundary while pvAddress points at the wanted file offset. For
  // offset 5000 and 4096-byte pages, 5000 % 4096 is 904, so the mapping begins 904 bytes before
  // pvAddress. The calls below need that start.
  char* pchStart = (char*)a_posmeminfo->pvAddress - (a_posmeminfo->u64Offset % u64Page);
  if (a_posmeminfo->u32MapFlags & (kMapReadOnly | kMapPrivate | kMapTemporary))
    madvise(pchStart, a_posmeminfo->u64ViewSize, MADV_DONTNEED);
  else
    msync(pchStart, a_posmeminfo->u64ViewSize, MS_ASYNC | MS_INVALIDATE);
  // Runs while the record still holds the name and the open file, both of which it needs.
  if (a_posmeminfo->u32MapFlags & kMapTemporary) OsMemRemoveBlockFile(a_posmeminfo->szName, a_posmeminfo->pfile);
  if (munmap(pchStart, a_posmeminfo->u64ViewSize))
    OSLOG(OS_LOG_ASSERT, "munmap failed...%p -> %p v=%u", a_posmeminfo->pvAddress, (void*)pchStart,
          (unsigned)a_posmeminfo->u64ViewSize);
  // The cut comes after the view is unmapped: touching a mapped page that lies beyond the end of
  // its file raises a bus error.
  if ((a_posmeminfo->u32MapFlags & kMapTruncate) && a_posmeminfo->pfile) {
    // Seeking also writes out what the stream still buffers, so buffered data can't lengthen the
    // file again after the cut.
    if (fseeko(a_posmeminfo->pfile, 0, SEEK_SET))
      OSLOG(OS_LOG_ASSERT, "mem>>> fseeko64 failed...%llu <%s>", (unsigned long long)a_posmeminfo->u64Size,
            a_posmeminfo->szName);
    else if (ftruncate(fileno(a_posmeminfo->pfile), (off_t)a_posmeminfo->u64Size))
      OSLOG(OS_LOG_ASSERT, "mem>>> ftruncate64 failed...<%s>", a_posmeminfo->szName);
  }
  // Closed last, because the truncation needs the descriptor behind the stream.
  if (a_posmeminfo->pfile) fclose(a_posmeminfo->pfile);
  a_posmeminfo->pfile = nullptr;
}

void COsMem::Free(const void* a_pvMem, const char* a_szFile, long a_lLine, EOSLOGFLAG a_eoslogflag, bool a_blLock) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...")) return;
  if (!a_pvMem) {
    OSLOG(OS_LOG_ASSERT, "mem>>> Attempt to free a NULL value...");
    OSLOGAT(a_szFile, a_lLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
    return;
  }
  COsMemImpl* pimpl = m_posmemimpl;
  const bool blNotOwner = (a_eoslogflag & kNotOwner) != 0;
  // Without host functions a not-owner block came from the C heap and Alloc already dropped its
  // record and booked it as freed. It goes straight to free, with no lock, lookup or counters.
  if (blNotOwner && !pimpl->m_pfnfree) {
    OSLOG(OS_LOG_DEBUG, "mem>>> freeing value given to us by another DLL...%p", a_pvMem);
    free((void*)a_pvMem);
    return;
  }
  CMemLock lock(&pimpl->m_lLock, a_blLock);
  OsMemInfo* posmeminfo = pimpl->Manage(OS_MEMTRACKER_FIND, nullptr, a_pvMem);
  if (!posmeminfo) {
    OsMemLoose osmemloose;
    // Takes the entry off the loose list and copies out its type and size, which stand in for the
    // missing record.
    if (pimpl->LooseTake(a_pvMem, &osmemloose)) {
      // A block handed out while the table was full: heap or virtual.
      CountFree(pimpl, a_szFile, a_lLine, a_eoslogflag, osmemloose.eosmemtype, a_pvMem, osmemloose.u64Size, "");
      // With host functions registered, a not-owner free ends the tracking here and leaves the
      // memory itself alone.
      if (blNotOwner) return;
      if (osmemloose.eosmemtype == OS_MEMTYPE_VIRTUAL)
        munmap((void*)a_pvMem, osmemloose.u64Size);
      else
        free((void*)a_pvMem);
      return;
    }
    OSLOG(OS_LOG_ASSERT, "mem>>> Can't find managed item...%p", a_pvMem);
    OSLOGAT(a_szFile, a_lLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
    return;
  }
  // Runs before any REMOVE, as that zeroes the record and with it the size and the name passed
  // here.
  CountFree(pimpl, a_szFile, a_lLine, a_eoslogflag, posmeminfo->eosmemtype, a_pvMem, posmeminfo->u64Size,
            posmeminfo->szName);
  if (blNotOwner) {
    // Ownership leaves the manager: the record goes and the block stays usable for its new owner.
    pimpl->Manage(OS_MEMTRACKER_REMOVE, posmeminfo, nullptr);
    return;
  }
  uint32_t eosmemtype = posmeminfo->eosmemtype;
  switch (eosmemtype) {
    case OS_MEMTYPE_MALLOC:
    case OS_MEMTYPE_GLOBALALLOC:
      pimpl->Manage(OS_MEMTRACKER_REMOVE, posmeminfo, nullptr);
      free((void*)a_pvMem);
      break;
    case OS_MEMTYPE_VIRTUAL:
      // The mapping is released before the record, because its length is read from there.
      munmap((void*)a_pvMem, posmeminfo->u64Size);
      pimpl->Manage(OS_MEMTRACKER_REMOVE, posmeminfo, nullptr);
      break;
    case OS_MEMTYPE_MEMORYMAP:
      // File, flags and view size all come from the record, so it is removed after this call.
      ReleaseMemoryMap(posmeminfo);
      pimpl->Manage(OS_MEMTRACKER_REMOVE, posmeminfo, nullptr);
      break;
    case OS_MEMTYPE_EXTERNAL:
      // The memory belongs to whoever registered it through AddExternal, so dropping the record is
      // the whole job.
      pimpl->Manage(OS_MEMTRACKER_REMOVE, posmeminfo, nullptr);
      break;
    case OS_MEMTYPE_DSM:
      if (!pimpl->m_pfnfree) {
        OSLOG(OS_LOG_ASSERT, "m_pfnfree is null...");
        break;
      }
      pimpl->Manage(OS_MEMTRACKER_REMOVE, posmeminfo, nullptr);
      // Blocks of this type go back through the host's function, since the C heap knows nothing
      // about them.
      pimpl->m_pfnfree((void*)a_pvMem);
      break;
    default:
      // How to release an unknown type can't be told, so the record is dropped and the memory is
      // left as it is.
      pimpl->Manage(OS_MEMTRACKER_REMOVE, posmeminfo, nullptr);
      OSLOG(OS_LOG_ASSERT, "mem>>> Unrecognized eosmemtype...%d", (int)eosmemtype);
      OSLOGAT(a_szFile, a_lLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
      break;
  }
}

// Doesn't consult the table or the counters, because Alloc settled both when it handed the block
// out.
void COsMem::FreeNotOwner(const void* a_pvMem, const char* a_szFile, long a_lLine, EOSLOGFLAG, bool a_blLock) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...")) return;
  if (!a_pvMem) {
    OSLOG(OS_LOG_ASSERT, "mem>>> Attempt to free a NULL value...");
    OSLOGAT(a_szFile, a_lLine, OS_LOG_ERROR, "mem>>> The error occurred here...");
    return;
  }
  CMemLock lock(&m_posmemimpl->m_lLock, a_blLock);
  if (DebugOn()) OSLOGAT(a_szFile, a_lLine, OS_LOG_MEM, "mem>>> x   AD:%p ", a_pvMem);
  // The choice mirrors Alloc, which used the host's allocator if one was set and the C heap
  // otherwise.
  if (m_posmemimpl->m_pfnfree)
    m_posmemimpl->m_pfnfree((void*)a_pvMem);
  else
    free((void*)a_pvMem);
}

EOSSTS COsMem::RegisterNotOwnerFunctions(PFNOSMEMALLOC a_pfnalloc, PFNOSMEMFREE a_pfnfree, PFNOSMEMLOCK a_pfnlock,
                                         PFNOSMEMUNLOCK a_pfnunlock) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...")) return OS_STS_FAIL;
  // All four functions are required, so they are later either all set or all null. Alloc and Free
  // each test just their own pointer and depend on that.
  if (!a_pfnalloc || !a_pfnfree || !a_pfnlock || !a_pfnunlock) {
    OSLOG(OS_LOG_ERROR, "mem>>> null argument...");
    return OS_STS_FAIL;
  }
  // Read before the spin lock is taken, so the configuration lookup doesn't run under it.
  long lForce = ForceUseGlobalAlloc();
  CMemLock lock(&m_posmemimpl->m_lLock, true);
  // The host's functions are used for the values 1 and 2; any other, including -1 for no store,
  // clears them. Changing the set while not-owner blocks are out would send a block to a different
  // heap than it came from.
  if (lForce == 1 || lForce == 2) {
    m_posmemimpl->m_pfnalloc = a_pfnalloc;
    m_posmemimpl->m_pfnfree = a_pfnfree;
    m_posmemimpl->m_pfnlock = a_pfnlock;
    m_posmemimpl->m_pfnunlock = a_pfnunlock;
    OSLOG(OS_LOG_DEBUG, "mem>>> using DSM...");
  } else {
    m_posmemimpl->m_pfnalloc = nullptr;
    m_posmemimpl->m_pfnfree = nullptr;
    m_posmemimpl->m_pfnlock = nullptr;
    m_posmemimpl->m_pfnunlock = nullptr;
    OSLOG(OS_LOG_DEBUG, "mem>>> not using DSM (using GlobalAlloc)...");
  }
  return OS_STS_SUCCESS;
}

void* COsMem::Lock(void* a_handle) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...")) return nullptr;
  if (!a_handle) {
    OSLOG(OS_LOG_ASSERT, "mem>>> a_handle is null...");
    return nullptr;
  }
  CMemLock lock(&m_posmemimpl->m_lLock, true);
  // Without a host function the handle is already the address. The spin lock covers the call alone
  // and is released on return.
  return m_posmemimpl->m_pfnlock ? m_posmemimpl->m_pfnlock(a_handle) : a_handle;
}

void COsMem::Unlock(void* a_handle) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...")) return;
  CMemLock lock(&m_posmemimpl->m_lLock, true);
  if (m_posmemimpl->m_pfnunlock) m_posmemimpl->m_pfnunlock(a_handle);
}

// ---- Per-thread named buffers ----------------------------------------------------------

void* COsMem::ThreadSafeAlloc(const char* a_szName, unsigned long long a_u64Bytes, const char* a_szFile, int a_iLine,
                              EOSLOGFLAG a_eoslogflag) {
  // The tests below run in order and the first failure wins, so strchr is reached with a name that
  // is neither null nor empty.
  const char* szError = nullptr;
  if (!m_posmemimpl)
    szError = "mem>>> m_posmemimpl is null...";
  else if (!a_szName || !*a_szName)
    szError = "mem>>> a_szName is null or an empty string...";
  else if (!a_u64Bytes)
    szError = "mem>>> a_u64Bytes is 0...";
  else if (a_eoslogflag != OS_LOG_MEM && a_eoslogflag != OS_LOG_MEMVIRTUAL)
    szError = "mem>>> a_eoslogflag must be normal or virtual...";
  else if (strchr(a_szName, ':'))
    szError = "mem>>> thread-safe names can't have colons in them...";
  // The full name carries the thread id; one cut short could be shared by
  // two threads, so a name too long for a record is refused.
  char szFull[OS_MEM_NAMESIZE];
  // Name scan on thread 0x7f12 gives ":scan:7f12:". The colons mark where name and id end, which
  // is why a name may not contain one.
  if (!szError && COsString::SStrPrintf(szFull, sizeof(szFull), ":%s:%llx:", a_szName,
                                        (unsigned long long)COsThread::GetThreadId()) < 0)
    szError = "mem>>> a_szName is too long...";
  if (szError) {
    OSLOG(OS_LOG_ASSERT, "%s", szError);
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
    return nullptr;
  }
  COsMemImpl* pimpl = m_posmemimpl;
  CMemLock lock(&pimpl->m_lLock, true);
  OsMemInfo* posmeminfoOld = pimpl->Manage(OS_MEMTRACKER_FINDNAME, nullptr, nullptr, szFull);
  // The recorded heap size includes the extra bytes, so a buffer made for 1000 serves any later
  // request up to 1000. It is returned with its contents as they were, not cleared.
  if (posmeminfoOld && posmeminfoOld->u64Size >= a_u64Bytes + OS_MEM_HEAPEXTRA) return posmeminfoOld->pvAddress;
  // The lock is already held, hence false. On failure the old buffer keeps its record, name and
  // contents.
  void* pvNew = Alloc((size_t)a_u64Bytes, a_szFile, a_iLine, a_eoslogflag, false, szFull);
  if (!pvNew) {
    OSLOG(OS_LOG_ASSERT, "Alloc failed...");
    return nullptr;
  }
  // Null if the table was full and the block went to the loose list. The old record's pointer
  // stays valid, as ADD doesn't shift slots.
  OsMemInfo* posmeminfoNew = pimpl->Manage(OS_MEMTRACKER_FIND, nullptr, pvNew);
  if (posmeminfoOld) {
    // Copies the whole old block, limited to the new block's recorded size where one is known.
    uint64_t u64Copy = posmeminfoOld->u64Size;
    if (posmeminfoNew && posmeminfoNew->u64Size < u64Copy) u64Copy = posmeminfoNew->u64Size;
    memcpy(pvNew, posmeminfoOld->pvAddress, u64Copy);
    // The old record goes before the new one gets its name, so a lookup by name can't meet two
    // records for the same thread.
    Free(posmeminfoOld->pvAddress, a_szFile, a_iLine, a_eoslogflag, false);
  }
  if (posmeminfoNew)
    COsString::SStrCpy(posmeminfoNew->szName, sizeof(posmeminfoNew->szName), szFull);
  else
    OSLOG(OS_LOG_ASSERT, "Manage failed while trying to grow thread-safe memory...");
  return pvNew;
}

// Frees the buffers of a given name for all threads, then the buffers of threads that no longer
// run. A null or empty name skips the first part, which makes the call a plain cleanup.
void COsMem::ThreadSafeFree(const char* a_szName, const char* a_szFile, int a_iLine, EOSLOGFLAG a_eoslogflag) {
  if (!m_posmemimpl || (a_szName && strchr(a_szName, ':'))) {
    OSLOG(OS_LOG_ASSERT, "%s", !m_posmemimpl ? "mem>>> m_posmemimpl is null..."
                                             : "mem>>> thread-safe names can't have colons in them...");
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "mem>>> Error occurred here...");
    return;
  }
  COsMemImpl* pimpl = m_posmemimpl;
  CMemLock lock(&pimpl->m_lLock, true);
  char szPattern[OS_MEM_NAMESIZE];
  // The colons on both sides keep ":scan:" from matching a buffer called scan2, while the id that
  // follows is left open so each thread's buffer is found.
  if (a_szName && *a_szName && COsString::SStrPrintf(szPattern, sizeof(szPattern), ":%s:", a_szName) > 0) {
    for (int iSlot = 0; iSlot < OS_MEM_SLOTS; iSlot++) {
      // The search stores the slot it found in iSlot, and the loop's increment then steps past it.
      OsMemInfo* posmeminfo = pimpl->Manage(OS_MEMTRACKER_SEARCHNAME, nullptr, nullptr, szPattern, &iSlot);
      if (!posmeminfo) break;
      Free(posmeminfo->pvAddress, a_szFile, a_iLine, a_eoslogflag, false);
    }
  }
  // Buffers of threads that have ended.
  for (int iSlot = 0; iSlot < OS_MEM_SLOTS; iSlot++) {
    OsMemInfo* posmeminfo = pimpl->Manage(OS_MEMTRACKER_SEARCHNAME, nullptr, nullptr, ":", &iSlot);
    if (!posmeminfo) break;
    // File names may contain colons too, so mapped files and names not beginning with one are
    // passed over.
    if (posmeminfo->eosmemtype == OS_MEMTYPE_MEMORYMAP || posmeminfo->szName[0] != ':') continue;
    const char* szSecond = strchr(posmeminfo->szName + 1, ':');
    if (!szSecond) continue;
    // In ":scan:7f12:" the second colon is the one after scan, so parsing starts at 7f12, written
    // in hex by ThreadSafeAlloc.
    uint64_t u64Id = COsString::StrToFastHex64(szSecond + 1);
    // An id of 0 is taken as unreadable and its buffer is kept.
    if (u64Id && !COsThread::IsThreadRunning(u64Id)) Free(posmeminfo->pvAddress, a_szFile, a_iLine, a_eoslogflag, false);
  }
}

// ---- Inspection --------------------------------------------------------------------------

static void FillSettings(COsMemImpl* a_pimpl, OsMemInfo* a_posmeminfo, OsMemSettings* a_posmemsettings) {
  a_posmemsettings->u32Slot = (uint32_t)a_pimpl->SlotOf(a_posmeminfo);
  a_posmemsettings->pvAddress = a_posmeminfo->pvAddress;
  a_posmemsettings->eosmemtype = a_posmeminfo->eosmemtype;
  a_posmemsettings->u64Size = a_posmeminfo->u64Size;
  a_posmemsettings->u64Offset = a_posmeminfo->u64Offset;
  a_posmemsettings->u64ViewSize = a_posmeminfo->u64ViewSize;
  // Everything is copied while the lock is held, so the caller's settings stay readable after the
  // record changes or goes.
  memcpy(a_posmemsettings->szName, a_posmeminfo->szName, sizeof(a_posmemsettings->szName));
}

// The settings of the record of an address, or (a_szFile given) of a name.
static EOSSTS SettingsOf(COsMemImpl* a_pimpl, const void* a_pvMem, bool a_blByName, const char* a_szFile,
                         OsMemSettings* a_posmemsettings, int a_iQuiet) {
  if (OSSTATEMISSING(a_pimpl, OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...")) return OS_STS_FAIL;
  const char* szError = !a_blByName && !a_pvMem ? "mem>>> a_pvMem is NULL..."
                        : a_blByName && !a_szFile ? "mem>>> a_szFile is NULL..."
                        : !a_posmemsettings       ? "mem>>> a_posmemsettings is NULL..."
                                                  : nullptr;
  if (szError) {
    OSLOG(OS_LOG_ASSERT, "%s", szError);
    return OS_STS_FAIL;
  }
  // Cleared before the lookup, so a block that isn't found leaves zeros and no values from an
  // earlier call.
  memset(a_posmemsettings, 0, sizeof(*a_posmemsettings));
  CMemLock lock(&a_pimpl->m_lLock, true);
  OsMemInfo* posmeminfo = a_blByName ? a_pimpl->Manage(OS_MEMTRACKER_FINDNAME, nullptr, nullptr, a_szFile)
                                     : a_pimpl->Manage(OS_MEMTRACKER_FIND, nullptr, a_pvMem);
  if (!posmeminfo) {
    // Sized for a full record name with its brackets; a longer one is cut, which affects the log
    // text alone.
    char szWhat[OS_MEM_NAMESIZE + 8];
    if (a_blByName)
      snprintf(szWhat, sizeof(szWhat), "<%s>", a_szFile);
    else
      snprintf(szWhat, sizeof(szWhat), "%p", a_pvMem);
    // The quiet flag lowers the log level and nothing else; the result is still OS_STS_FAIL.
    if (!a_iQuiet)
      OSLOG(OS_LOG_ASSERT, "mem>>> Manage didn't find mapping...%s", szWhat);
    else
      OSLOG(OS_LOG_DEBUG, "mem>>> Manage didn't find mapping (this is okay)...%s", szWhat);
    return OS_STS_FAIL;
  }
  FillSettings(a_pimpl, posmeminfo, a_posmemsettings);
  return OS_STS_SUCCESS;
}

// Matches the recorded start address exactly; a pointer into the middle of a block isn't found.
EOSSTS COsMem::GetSettings(void* a_pvMem, OsMemSettings* a_posmemsettings, int a_iQuiet) {
  return SettingsOf(m_posmemimpl, a_pvMem, false, nullptr, a_posmemsettings, a_iQuiet);
}

EOSSTS COsMem::GetSettings(const char* a_szFile, OsMemSettings* a_posmemsettings, int a_iQuiet) {
  return SettingsOf(m_posmemimpl, nullptr, true, a_szFile, a_posmemsettings, a_iQuiet);
}

EOSSTS COsMem::AddExternal(void* a_pvMem, unsigned long a_ulBytes) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...")) return OS_STS_FAIL;
  COsMemImpl* pimpl = m_posmemimpl;
  CMemLock lock(&pimpl->m_lLock, true);
  pimpl->m_u32AllocCount++;
  pimpl->m_u32CurrentCount++;
  // A null address is refused by Manage and ends in the failure return.
  OsMemInfo* posmeminfo = pimpl->Manage(OS_MEMTRACKER_ADD, nullptr, a_pvMem);
  if (!posmeminfo) {
    OSLOG(OS_LOG_ASSERT, "mem>>> Manage failed...<%p>", a_pvMem);
    return OS_STS_FAIL;
  }
  // This type is what makes Free leave the memory alone and drop the record.
  posmeminfo->eosmemtype = OS_MEMTYPE_EXTERNAL;
  posmeminfo->u64Size = a_ulBytes;
  posmeminfo->u64ViewSize = a_ulBytes;
  pimpl->m_u64CurrentBytes += a_ulBytes;
  if (DebugOn())
    OSLOG(OS_LOG_MEMVIRTUAL, "mem>>> e+   AD:%p   SZ:%-9llu  AC:%-6d  FC:%-6d  CC:%-6d  CB:%-9llu  PB:%-9llu",
          a_pvMem, (unsigned long long)a_ulBytes, (int)pimpl->m_u32AllocCount, (int)pimpl->m_u32FreeCount,
          (int)pimpl->m_u32CurrentCount, (unsigned long long)pimpl->m_u64CurrentBytes,
          (unsigned long long)pimpl->m_u64PeakBytes);
  return OS_STS_SUCCESS;
}

// Prints one block, or each used slot when a_pvMem is null. It takes no lock, because Alloc calls
// it with the lock held.
void COsMem::Dump(void* a_pvMem) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "mem>>> m_posmemimpl is null...")) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> OsMemDump begin...");
  COsMemImpl* pimpl = m_posmemimpl;
  for (int ii = 0; pimpl->m_posmeminfo && ii < OS_MEM_SLOTS; ii++) {
    OsMemInfo* posmeminfo = &pimpl->m_posmeminfo[ii];
    if (a_pvMem) {
      // The loop goes on after a match, so an address recorded twice is printed twice.
      if (pimpl->m_apvAddress[ii] != a_pvMem) continue;
    } else if (!pimpl->m_apvAddress[ii] && !posmeminfo->pvAddress && !posmeminfo->eosmemtype &&
               !posmeminfo->szName[0]) {
      continue;
    }
    char szKind[16];
    // A type outside the name table is printed as a number, 9 as "?9", which keeps a damaged
    // record visible.
    if (posmeminfo->eosmemtype < kMemTypes)
      COsString::SStrCpy(szKind, sizeof(szKind), s_amemtype[posmeminfo->eosmemtype].szName);
    else
      COsString::SStrPrintf(szKind, sizeof(szKind), "?%d", (int)posmeminfo->eosmemtype);
    OSLOG(OS_LOG_DEBUG, "mem>>> %04d %12s %p(%p) s:%llu o:%llu v:%u f:%p <%s>", ii, szKind, posmeminfo->pvAddress,
          pimpl->m_apvAddress[ii], (unsigned long long)posmeminfo->u64Size,
          (unsigned long long)posmeminfo->u64Offset, (unsigned)posmeminfo->u64ViewSize, (void*)posmeminfo->pfile,
          posmeminfo->szName);
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> OsMemDump end...");
}

// Saves the process's memory map, as the pmap tool prints it, to a time-stamped file. Each return
// gives OS_STS_SUCCESS, so the result doesn't tell the caller whether a map was written.
EOSSTS COsMem::DumpSystem(const char* a_szFileName) {
  if (DebugOn()) OSLOG(OS_LOG_DEBUG, "mem>>> DumpSystem running...");
  OsTimeRecord ostimerecord;
  memset(&ostimerecord, 0, sizeof(ostimerecord));
  COsTime::GetLocalTime(&ostimerecord);
  char szStamp[32];
  COsString::SStrPrintf(szStamp, sizeof(szStamp), "_%02d%02d%02d%03d", ostimerecord.u16Hour, ostimerecord.u16Minute,
                        ostimerecord.u16Second, ostimerecord.u16Millisecond);

  char szName[512];
  int iName;
  if (!a_szFileName) {
    iName = COsString::SStrPrintf(szName, sizeof(szName), "QvmMem%s.txt", szStamp);
  } else {
    // The dot is searched after the last slash, so one in a folder name isn't taken for an
    // extension. At 14:23:05.007, QvmMemCrash.txt becomes QvmMemCrash_142305007.txt, while a.b/mem
    // gets the stamp at its end.
    const char* szSlash = strrchr(a_szFileName, '/');
    const char* szDot = strrchr(szSlash ? szSlash : a_szFileName, '.');
    if (szDot)
      iName = COsString::SStrPrintf(szName, sizeof(szName), "%.*s%s%s", (int)(szDot - a_szFileName), a_szFileName,
                                    szStamp, szDot);
    else
      iName = COsString::SStrPrintf(szName, sizeof(szName), "%s%s", a_szFileName, szStamp);
  }
  if (iName < 0) return OS_STS_SUCCESS;  // a name that does not fit is not cut to another
  char szFolder[512];
  // Without a configured folder this stays empty and the name is used as given, relative to the
  // current directory.
  LogFolder(szFolder, sizeof(szFolder));
  char szPath[512];
  int iPath = szFolder[0] ? COsString::SStrPrintf(szPath, sizeof(szPath), "%s%s%s", szFolder,
                                                  szFolder[strlen(szFolder) - 1] == '/' ? "" : "/", szName)
                          : COsString::SStrPrintf(szPath, sizeof(szPath), "%s", szName);
  if (iPath < 0) return OS_STS_SUCCESS;

  // The file is made to exist before the tool writes into it, in its folder
  // held (the session's log folder through its descriptor).
  OsFsCallerDir dir;
  const int iRc = OsLogFolderOpenFileDir(szPath, &dir);
  EOSSTS eossts = iRc < 0 ? OsFsStatus(iRc) : OS_STS_SUCCESS;
  int iFdMap = -1;
  if (eossts == OS_STS_SUCCESS) {
    // Taken with new and not through Alloc, since Alloc calls this method on failure and may be
    // holding the lock.
    COsFile* posfile = new (std::nothrow) COsFile();
    if (!posfile) {
      close(dir.iDir);
      OSLOG(OS_LOG_ERROR, "mem>>> OsMemNew failed...<%s>", szPath);
      return OS_STS_SUCCESS;
    }
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posfile, (int)sizeof(COsFile), "COsFile");
    eossts = posfile->OpenAt(dir.iDir, dir.szName, OS_FILEOPEN_ALWAYS, OS_FILEACCESS_WRITE, OS_FILESHARE_EXCLUSIVE);
    // The exclusive handle is closed before the same file is opened again below.
    if (eossts == OS_STS_SUCCESS) posfile->Close();
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posfile);
    delete posfile;
    // The tool's output: the file just made, never a link put at its name.
    if (eossts == OS_STS_SUCCESS) {
      // Opened through the same folder descriptor as before, so both opens refer to one folder
      // even if its path is renamed in between.
      iFdMap = OsFsOpenAt(dir.iDir, dir.szName, O_WRONLY | O_TRUNC, 0);
      if (iFdMap < 0) eossts = OsFsStatus(iFdMap);
    }
    // Both opens are done by now; iFdMap stays valid without the folder's descriptor.
    close(dir.iDir);
  }
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "mem>>> error creating...<%s>", szPath);
    return OS_STS_SUCCESS;
  }

  // The map is written by the tool straight into the file: no shell, so
  // the folder's name cannot change what runs.
  char szPid[32];
  COsString::SStrPrintf(szPid, sizeof(szPid), "%d", (int)getpid());
  char szCommand[600];
  // This text is for the log alone; the tool is started from the argument array below.
  COsString::SStrPrintf(szCommand, sizeof(szCommand), "pmap %s > \"%s\"", szPid, szPath);
  if (DebugOn()) OSLOG(OS_LOG_DEBUG, "system: %s (%s)", szCommand, szPath);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions)) {
    close(iFdMap);
    return OS_STS_SUCCESS;
  }
  // In the child the file takes the place of standard output, which does the work of the
  // redirection shown in the logged command.
  posix_spawn_file_actions_adddup2(&actions, iFdMap, STDOUT_FILENO);
  // A writable array, because the argument list takes char pointers and not const ones.
  char szTool[] = "pmap";
  char* aszArgv[] = {szTool, szPid, nullptr};
  pid_t pid = 0;
  if (!posix_spawnp(&pid, szTool, &actions, nullptr, aszArgv, environ)) {
    int iStatus = 0;
    // Waits until the tool has finished, so the map is complete on return and the child is reaped.
    // A signal can interrupt the wait, in which case it is repeated.
    while (waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
    }
  }
  // Closes this process's copy of the descriptor; the child had its own.
  close(iFdMap);
  posix_spawn_file_actions_destroy(&actions);
  return OS_STS_SUCCESS;
}

bool COsMem::Validate(const char* a_szFile, int a_iLine) {
  if (g_poslog && (g_poslog->GetDebugLevel() & 0x200))
    OSLOGAT(a_szFile, a_iLine, OS_LOG_DEBUG, "mem>>> if validation worked, you'd see a message here...");
  return true;
}

void COsMem::CleanRam() {}

// ---- Globals registry ----------------------------------------------------------------------

namespace {

// One registered global, copied into the list by value (144 bytes).
struct OsMemGlobal {
  // Room for 127 characters and the terminator, the limit GlobalSet enforces.
  char szName[128];
  void* pvData;
  PFNOSMEMGLOBALDESTROY pfndestroy;
};
// The sum is 128 + 8 + 8 with 8-byte pointers; the list is created with this entry size.
static_assert(sizeof(OsMemGlobal) == 144, "registry entries are 144 bytes");

}  // namespace

// A second call keeps the existing list and its entries. Before the first call, GlobalSet returns
// false and GlobalGet returns nullptr.
void COsMem::GlobalStart() {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "impl is null...")) return;
  if (!m_posmemimpl->m_poslnkGlobals)
    m_posmemimpl->m_poslnkGlobals = OSMEMNEW(COsLnk, (unsigned)sizeof(OsMemGlobal), 8u, nullptr);
}

// Stores the pointer and not the data behind it, so the object has to outlive its registration. A
// null destroy function is allowed and means GlobalStop leaves the object alone.
bool COsMem::GlobalSet(const char* a_szName, const void* a_pvData, PFNOSMEMGLOBALDESTROY a_pfndestroy) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "impl is null...")) return false;
  COsLnk* poslnk = m_posmemimpl->m_poslnkGlobals;
  if (!poslnk) return false;
  // A name that does not fit its entry would be stored cut short and could
  // then collide with another: refuse it.
  if (!a_szName || strnlen(a_szName, 128) >= 128) {
    OSLOG(OS_LOG_ASSERT, "mem>>> bad global name...<%.128s>", a_szName ? a_szName : "");
    return false;
  }
  OsMemGlobal osmemglobal;
  // Clears the bytes behind the name as well, so the entry copied into the list has no leftover
  // stack contents.
  memset(&osmemglobal, 0, sizeof(osmemglobal));
  COsString::SStrCpy(osmemglobal.szName, sizeof(osmemglobal.szName), a_szName);
  osmemglobal.pvData = (void*)a_pvData;
  osmemglobal.pfndestroy = a_pfndestroy;
  // Looks through the whole list for the same name first, since GlobalGet returns the first match
  // and a second entry could not be reached.
  for (OsMemGlobal* pglobal = (OsMemGlobal*)poslnk->GetFirstAndLock("COsMemImpl::GlobalSet", __FILE__, __LINE__,
                                                                     true, false);
       pglobal; pglobal = (OsMemGlobal*)poslnk->GetNext(pglobal)) {
    if (!strcmp(pglobal->szName, osmemglobal.szName)) {
      OSLOG(OS_LOG_ASSERT, "duplicate global name...<%s>", a_szName);
      // The list was locked by GetFirstAndLock, so this early return has to unlock it as the
      // normal path does.
      poslnk->Unlock();
      return false;
    }
  }
  poslnk->Unlock();
  return poslnk->Add(&osmemglobal);
}

// An unknown name and a name registered with a null pointer both give nullptr, so the caller can't
// tell them apart.
void* COsMem::GlobalGet(const char* a_szName) {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "impl is null...")) return nullptr;
  COsLnk* poslnk = m_posmemimpl->m_poslnkGlobals;
  if (!poslnk || !a_szName) return nullptr;
  void* pvData = nullptr;
  for (OsMemGlobal* pglobal = (OsMemGlobal*)poslnk->GetFirstAndLock("COsMemImpl::GlobalGet", __FILE__, __LINE__,
                                                                     true, false);
       pglobal; pglobal = (OsMemGlobal*)poslnk->GetNext(pglobal)) {
    if (!strcmp(pglobal->szName, a_szName)) {
      pvData = pglobal->pvData;
      // Leaves the loop instead of returning, so that the unlock below is reached.
      break;
    }
  }
  poslnk->Unlock();
  return pvData;
}

void COsMem::GlobalStop() {
  if (OSSTATEMISSING(m_posmemimpl, OS_LOG_ASSERT, "impl is null...")) return;
  COsLnk* poslnk = m_posmemimpl->m_poslnkGlobals;
  if (!poslnk) return;
  for (OsMemGlobal* pglobal = (OsMemGlobal*)poslnk->GetFirstAndLock("COsMemImpl::~COsMemImpl()", __FILE__,
                                                                     __LINE__, true, false);
       pglobal; pglobal = (OsMemGlobal*)poslnk->GetNext(pglobal)) {
    // Called in list order with the list still locked and still set in m_posmemimpl, which a
    // destroy function has to allow for.
    if (pglobal->pfndestroy) pglobal->pfndestroy(pglobal->pvData);
  }
  poslnk->Remove(nullptr, true, false);
  poslnk->Unlock();
  // Cleared before the list is deleted, so later lookups see no registry instead of a dead one,
  // and GlobalStart can create a new list.
  m_posmemimpl->m_poslnkGlobals = nullptr;
  OSMEMDELETE(poslnk);
}
