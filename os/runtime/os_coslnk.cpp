// os_coslnk.cpp: the locked list.
//
// Slot layout: next slot pointer (8 bytes), in-use mark (8 bytes), then the
// item's bytes. Slot headers are read and written with memcpy because an
// item size that is not a multiple of 8 leaves later headers unaligned.
#include "os_coslnk.h"

#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"

namespace {

// Keeps fixed-size items in chunks of equal slots and links the used slots into a singly linked
// chain. The chain gives the order of the items, while the slot number (chunk times items per
// chunk plus position) serves the search for free slots. Adding takes the lowest free slot and
// grows by one chunk when there is none; removing zeroes the slot and may give a chunk back. Slots
// do not move while in use, so an item's address stays good until that item is removed. One spin
// lock guards chain, chunks and owner record, and some calls return with it still held, to be
// ended by Unlock.
constexpr unsigned int kSlotHeader = 16;

// Every item's header lies just before it.
inline unsigned char* SlotOfItem(const void* a_pvItem) {
  return (unsigned char*)a_pvItem - kSlotHeader;
}
inline unsigned char* ItemOfSlot(unsigned char* a_pSlot) { return a_pSlot + kSlotHeader; }

inline unsigned char* SlotNext(const unsigned char* a_pSlot) {
  unsigned char* p;
  memcpy(&p, a_pSlot, sizeof p);
  return p;
}
inline void SlotSetNext(unsigned char* a_pSlot, unsigned char* a_pNext) { memcpy(a_pSlot, &a_pNext, sizeof a_pNext); }

// A mark of 0 means free. Zeroing a whole slot therefore frees it and cuts its link in one step,
// which Remove relies on.
inline uint64_t SlotMark(const unsigned char* a_pSlot) {
  uint64_t u;
  memcpy(&u, a_pSlot + 8, sizeof u);
  return u;
}
inline void SlotSetMark(unsigned char* a_pSlot, uint64_t a_u64Mark) { memcpy(a_pSlot + 8, &a_u64Mark, sizeof a_u64Mark); }

}  // namespace

// Default compare: bytes are compared as unsigned, and the first difference decides. Padding
// inside an item counts too, so keys need the same padding bytes as the stored item. FindAndLock
// and Remove only test for 0, so the -999 for a null pointer simply counts as no match.
int OsLnkCompareCallback(const void* a_pvItem, const void* a_pvKey, unsigned long a_ulSize) {
  if (!a_pvItem || !a_pvKey) return -999;
  const unsigned char* a = (const unsigned char*)a_pvItem;
  const unsigned char* b = (const unsigned char*)a_pvKey;
  for (unsigned long i = 0; i < a_ulSize; i++) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// The list's whole state. FindFreeSlot, Grow, SetOwner and ShrinkAfterRemove take no lock
// themselves and rely on the caller holding it.
class COsLnkImpl {
 public:
  ~COsLnkImpl();

  void Lock() { COsSync::SpinLock(&m_lock); }
  void Release() { COsSync::SpinUnlock(&m_lock); }
  // Tells that the lock is taken, not by whom: another thread's hold also answers true.
  bool IsHeld() const { return __atomic_load_n((const OsSpinLockWord*)&m_lock, __ATOMIC_ACQUIRE) != 0; }

  unsigned char* FindFreeSlot();
  // The number of a slot of the list (0 for one outside it).
  uint64_t SlotNumber(const unsigned char* a_pSlot) const;
  bool Grow();
  // With 8 items per chunk, number 19 is slot 3 of chunk 2 (19 / 8 = 2, 19 % 8 = 3). The number
  // must be below chunks times items per chunk.
  unsigned char* SlotByNumber(uint64_t a_u64Number) const {
    return m_ppChunks[a_u64Number / m_u32ItemsPerChunk] + (a_u64Number % m_u32ItemsPerChunk) * m_u32SlotSize;
  }
  void SetOwner(const char* a_szFunction, const char* a_szFile, int a_iLine);
  void ShrinkAfterRemove();

  unsigned int m_u32ItemSize;
  unsigned int m_u32SlotSize;
  unsigned int m_u32ItemsPerChunk;
  unsigned char* m_pHead;
  unsigned char* m_pTail;  // the chain's last slot, so that an append does not walk it
  unsigned char* m_pWalk;
  // A lower bound for the search, not a count of items. Whatever frees or renumbers slots has to
  // lower it, or free slots below it would stay unused.
  uint64_t m_u64FreeFrom;  // every slot numbered below is in use
  unsigned int m_u32Chunks;
  unsigned char** m_ppChunks;
  OsLnkCompare m_pfnCompare;
  volatile OsSpinLockWord m_lock;
  char m_szOwnerFunction[256];
  char m_szOwnerFile[512];
  int m_iOwnerLine;
  uint64_t m_u64OwnerThread;
};

// Takes the lock first, so a holder on another thread finishes before the memory goes. Items are
// freed as raw bytes; whatever they point to is not released.
COsLnkImpl::~COsLnkImpl() {
  Lock();
  if (g_posmem) {
    for (unsigned int i = 0; i < m_u32Chunks; i++) {
      if (m_ppChunks[i]) g_posmem->Free(m_ppChunks[i], __FILE__, __LINE__, OS_LOG_MEM, true);
    }
    if (m_ppChunks) g_posmem->Free(m_ppChunks, __FILE__, __LINE__, OS_LOG_MEM, true);
  }
  m_ppChunks = nullptr;
  m_u32Chunks = 0;
  m_pHead = nullptr;
  Release();
}

// The caller takes the slot found: the search starts past it next time.
unsigned char* COsLnkImpl::FindFreeSlot() {
  uint64_t u64Slots = (uint64_t)m_u32Chunks * m_u32ItemsPerChunk;
  for (uint64_t n = m_u64FreeFrom; n < u64Slots; n++) {
    unsigned char* pSlot = SlotByNumber(n);
    if (SlotMark(pSlot) == 0) {
      m_u64FreeFrom = n + 1;
      return pSlot;
    }
  }
  // Full list: the bound now equals the number of the first slot that Grow will add. With 2 chunks
  // of 32 it becomes 64, so the next search starts right in the new chunk.
  m_u64FreeFrom = u64Slots;
  return nullptr;
}

// The inverse of SlotByNumber. The chunks are separate allocations, so the owning one is found by
// address range first; with 40-byte slots, an offset of 120 in chunk 1 gives items per chunk plus
// 3.
uint64_t COsLnkImpl::SlotNumber(const unsigned char* a_pSlot) const {
  const size_t sizetChunk = (size_t)m_u32ItemsPerChunk * m_u32SlotSize;
  for (unsigned int c = 0; c < m_u32Chunks; c++) {
    if (a_pSlot >= m_ppChunks[c] && a_pSlot < m_ppChunks[c] + sizetChunk)
      return (uint64_t)c * m_u32ItemsPerChunk + (uint64_t)(a_pSlot - m_ppChunks[c]) / m_u32SlotSize;
  }
  return 0;
}

// Adds one chunk: a chunk array one entry longer, then the chunk itself.
bool COsLnkImpl::Grow() {
  if (!g_posmem) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return false;
  }
  unsigned char** ppChunks = (unsigned char**)g_posmem->Alloc((m_u32Chunks + 1) * sizeof(unsigned char*), __FILE__,
                                                              __LINE__, OS_LOG_MEM, true, "COsLnk chunks");
  if (!ppChunks) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return false;
  }
  // The marks are not set here, and FindFreeSlot reads them next, so the chunk has to arrive
  // zeroed for its slots to count as free.
  unsigned char* pChunk = (unsigned char*)g_posmem->Alloc((size_t)m_u32ItemsPerChunk * m_u32SlotSize, __FILE__,
                                                          __LINE__, OS_LOG_MEM, true, "COsLnk chunk");
  if (!pChunk) {
    // Keep the list as it was: the old array and its chunks stay in use.
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    g_posmem->Free(ppChunks, __FILE__, __LINE__, OS_LOG_MEM, true);
    return false;
  }
  // Only the array of chunk pointers is replaced. The chunks stay where they are, so chain links
  // and item pointers held by callers survive growth.
  if (m_u32Chunks) memcpy(ppChunks, m_ppChunks, m_u32Chunks * sizeof(unsigned char*));
  if (m_ppChunks) g_posmem->Free(m_ppChunks, __FILE__, __LINE__, OS_LOG_MEM, true);
  ppChunks[m_u32Chunks] = pChunk;
  m_ppChunks = ppChunks;
  m_u32Chunks++;
  return true;
}

// A record of who holds the list, with no effect on the lock itself. Unlock clears it.
void COsLnkImpl::SetOwner(const char* a_szFunction, const char* a_szFile, int a_iLine) {
  COsString::SStrCpy(m_szOwnerFunction, sizeof m_szOwnerFunction, a_szFunction);
  COsString::SStrCpy(m_szOwnerFile, sizeof m_szOwnerFile, a_szFile);
  m_iOwnerLine = a_iLine;
  m_u64OwnerThread = COsThread::GetThreadId();
}

// After a removal: give back the first wholly free chunk when the other
// chunks hold at least three free slots between them.
void COsLnkImpl::ShrinkAfterRemove() {
  if (m_u32Chunks < 2) return;
  int iCandidate = -1;
  uint64_t u64FreeElsewhere = 0;
  for (unsigned int c = 0; c < m_u32Chunks; c++) {
    unsigned int uFree = 0;
    for (unsigned int s = 0; s < m_u32ItemsPerChunk; s++) {
      if (SlotMark(m_ppChunks[c] + (size_t)s * m_u32SlotSize) == 0) uFree++;
    }
    // Only the first wholly free chunk becomes the candidate; a second one counts toward the free
    // slots elsewhere. With 4 slots per chunk and free counts 0, 4, 3, chunk 1 goes; with 0, 4, 2
    // it stays. The reserve keeps alternating adds and removals from allocating and freeing a
    // chunk each time.
    if (iCandidate < 0 && uFree == m_u32ItemsPerChunk) {
      iCandidate = (int)c;
    } else {
      u64FreeElsewhere += uFree;
    }
  }
  if (iCandidate < 0 || u64FreeElsewhere < 3) return;
  // The shorter array is allocated before anything is freed, so a failure leaves the list intact,
  // merely with its spare chunk.
  unsigned char** ppChunks = (unsigned char**)g_posmem->Alloc((m_u32Chunks - 1) * sizeof(unsigned char*), __FILE__,
                                                              __LINE__, OS_LOG_MEM, true, "COsLnk chunks");
  if (!ppChunks) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return;
  }
  unsigned int j = 0;
  for (unsigned int c = 0; c < m_u32Chunks; c++) {
    if ((int)c != iCandidate) ppChunks[j++] = m_ppChunks[c];
  }
  // No chain link leads into the candidate, as all its slots are free. It must be freed before the
  // old array, which holds its address.
  g_posmem->Free(m_ppChunks[iCandidate], __FILE__, __LINE__, OS_LOG_MEM, true);
  g_posmem->Free(m_ppChunks, __FILE__, __LINE__, OS_LOG_MEM, true);
  m_ppChunks = ppChunks;
  m_u32Chunks--;
  m_u64FreeFrom = 0;  // the slots after the chunk moved down
}

COsLnk::COsLnk(unsigned int a_u32ItemSize, unsigned int a_u32ItemsPerChunk, OsLnkCompare a_pfnCompare)
    : m_poslnkimpl(nullptr) {
  m_poslnkimpl = OSMEMNEW(COsLnkImpl);  // value-initialised: all zero
  if (!m_poslnkimpl) return;
  // Only a zero size or count is refused; a null compare function falls back to the bytewise one.
  // The refused list keeps item size 0, which AddAndLock tests, and has no chunks, so no slot
  // number is ever divided by a zero count.
  if (a_u32ItemSize == 0 || a_u32ItemsPerChunk == 0) {
    OSLOG(OS_LOG_ASSERT, "size is == 0, or chunk is < 32, or we didn't get a compare function...");
    return;
  }
  m_poslnkimpl->m_u32ItemSize = a_u32ItemSize;
  m_poslnkimpl->m_u32SlotSize = a_u32ItemSize + kSlotHeader;
  m_poslnkimpl->m_u32ItemsPerChunk = a_u32ItemsPerChunk;
  m_poslnkimpl->m_pfnCompare = a_pfnCompare ? a_pfnCompare : OsLnkCompareCallback;
}

COsLnk::~COsLnk() { OSMEMDELETE(m_poslnkimpl); }

// Returns the stored item's address. With a_blLock and no placement it takes the lock and keeps it
// even when it then answers null for lack of memory. If both placements are given, a_blNewHead
// wins.
void* COsLnk::AddAndLock(const void* a_pvItem, const void* a_pvAfterItem, bool a_blLock, bool a_blNewHead) {
  COsLnkImpl* p = m_poslnkimpl;
  if (OSSTATEMISSING(p, OS_LOG_ASSERT, "m_poslnkimpl is null...")) return nullptr;
  const bool blPlaced = a_pvAfterItem || a_blNewHead;
  if (a_blLock && !blPlaced) {
    p->Lock();
  } else if (!p->IsHeld()) {
    // Placing an item relative to others (or adding without locking) is only
    // sound while the caller holds the list.
    OSLOG(OS_LOG_ERROR, "AddAndLock: a_pvAfterItem or a_blNewHead set on an unlocked list!!!");
  }
  if (p->m_u32ItemSize == 0) return nullptr;  // unusable list

  unsigned char* pSlot = p->FindFreeSlot();
  if (!pSlot) {
    if (!p->Grow()) return nullptr;
    pSlot = p->FindFreeSlot();
    if (!pSlot) {
      OSLOG(OS_LOG_ASSERT, "poslnk is null...");
      return nullptr;
    }
  }

  // A null item still takes a slot but leaves its bytes unwritten, for the caller to fill in
  // through the returned pointer.
  if (a_pvItem) memcpy(ItemOfSlot(pSlot), a_pvItem, p->m_u32ItemSize);
  SlotSetNext(pSlot, nullptr);
  SlotSetMark(pSlot, 1);

  if (!p->m_pHead) {
    p->m_pHead = p->m_pTail = pSlot;
  } else if (a_blNewHead) {
    SlotSetNext(pSlot, p->m_pHead);
    p->m_pHead = pSlot;
  } else {
    // After the item asked for; at the end when there is none or it is not in the list.
    unsigned char* pAt = p->m_pTail;
    if (a_pvAfterItem) {
      for (pAt = p->m_pHead; ItemOfSlot(pAt) != a_pvAfterItem && SlotNext(pAt);) pAt = SlotNext(pAt);
    }
    // The new slot takes over the old link before pAt is redirected; the other way round the rest
    // of the chain would be lost. Placing X after A in A, B gives X to B first, then A to X.
    SlotSetNext(pSlot, SlotNext(pAt));
    SlotSetNext(pAt, pSlot);
    if (pAt == p->m_pTail) p->m_pTail = pSlot;
  }
  return ItemOfSlot(pSlot);
}

bool COsLnk::Add(const void* a_pvItem, const void* a_pvAfterItem, bool a_blNewHead) {
  if (OSSTATEMISSING(m_poslnkimpl, OS_LOG_ASSERT, "m_poslnkimpl is null...")) return false;
  void* pv = AddAndLock(a_pvItem, a_pvAfterItem, true, a_blNewHead);
  // Unconditional because AddAndLock keeps the lock on its failures as well.
  m_poslnkimpl->Release();
  return pv != nullptr;
}

void* COsLnk::GetFirstAndLock(const char* a_szFunction, const char* a_szFile, int a_iLine, bool a_blLock,
                              bool a_blMustBeLocked) {
  COsLnkImpl* p = m_poslnkimpl;
  if (OSSTATEMISSING(p, OS_LOG_ASSERT, "m_poslnkimpl is null...")) return nullptr;
  // Checked before locking, so a null answer from here leaves the lock untouched, whereas the null
  // for an empty list below comes with the lock held if a_blLock was set.
  if (!a_szFunction || !a_szFunction[0] || !a_szFile || !a_szFile[0] || a_iLine == 0) {
    OSLOG(OS_LOG_ERROR, "null argument...<%s> <%s> %d", a_szFunction ? a_szFunction : "", a_szFile ? a_szFile : "",
          a_iLine);
    return nullptr;
  }
  if (a_blLock) {
    p->Lock();
  } else if (a_blMustBeLocked && !p->IsHeld()) {
    OSLOG(OS_LOG_ERROR, "somebody forgot to lock...<%s> <%s> %d", a_szFunction, a_szFile, a_iLine);
  }
  if (!p->m_pHead) {
    p->m_pWalk = nullptr;
    return nullptr;
  }
  p->SetOwner(a_szFunction, a_szFile, a_iLine);
  p->m_pWalk = SlotNext(p->m_pHead);
  return ItemOfSlot(p->m_pHead);
}

// Takes no lock and reads the link out of the item's own slot. The caller must hold the list, and
// must fetch the next item before removing the current one, whose slot is zeroed and possibly
// freed.
void* COsLnk::GetNext(const void* a_pvItem) {
  COsLnkImpl* p = m_poslnkimpl;
  if (OSSTATEMISSING(p, OS_LOG_ASSERT, "m_poslnkimpl is null...")) return nullptr;
  if (!a_pvItem || !p->m_pHead) return nullptr;
  unsigned char* pNext = SlotNext(SlotOfItem(a_pvItem));
  return pNext ? ItemOfSlot(pNext) : nullptr;
}

// On a hit the lock stays held and the caller ends it with Unlock; on a miss it is released here.
// The compare function runs under the lock.
void* COsLnk::FindAndLock(const char* a_szFunction, const char* a_szFile, int a_iLine, const void* a_pvKey) {
  COsLnkImpl* p = m_poslnkimpl;
  if (OSSTATEMISSING(p, OS_LOG_ASSERT, "m_poslnkimpl is null...")) return nullptr;
  p->Lock();
  if (a_pvKey && p->m_u32Chunks) {
    for (unsigned char* pSlot = p->m_pHead; pSlot; pSlot = SlotNext(pSlot)) {
      if (p->m_pfnCompare(ItemOfSlot(pSlot), a_pvKey, p->m_u32ItemSize) == 0) {
        p->SetOwner(a_szFunction, a_szFile, a_iLine);
        return ItemOfSlot(pSlot);
      }
    }
  }
  p->Release();
  return nullptr;
}

void COsLnk::Remove(const void* a_pvKey, bool a_blAll, bool a_blLock) {
  COsLnkImpl* p = m_poslnkimpl;
  if (OSSTATEMISSING(p, OS_LOG_ASSERT, "m_poslnkimpl is null...")) return;
  if (a_blLock) p->Lock();
  if (p->m_u32Chunks) {
    // Empties the list but keeps its chunks for reuse; the key is ignored. Zeroing resets marks
    // and links together.
    if (a_blAll) {
      for (unsigned int c = 0; c < p->m_u32Chunks; c++) {
        memset(p->m_ppChunks[c], 0, (size_t)p->m_u32ItemsPerChunk * p->m_u32SlotSize);
      }
      p->m_pHead = p->m_pTail = nullptr;
      p->m_pWalk = nullptr;
      p->m_u64FreeFrom = 0;
    } else if (a_pvKey) {
      unsigned char* pSlot = p->m_pHead;
      while (pSlot && p->m_pfnCompare(ItemOfSlot(pSlot), a_pvKey, p->m_u32ItemSize) != 0) pSlot = SlotNext(pSlot);
      if (pSlot) {
        bool blUnlinked = true;
        unsigned char* pParent = nullptr;
        if (pSlot == p->m_pHead) {
          p->m_pHead = SlotNext(pSlot);
        } else {
          // The chain has no back links, so the parent is sought by scanning slots by number. Free
          // slots cannot match, since their link was zeroed.
          uint64_t u64Slots = (uint64_t)p->m_u32Chunks * p->m_u32ItemsPerChunk;
          for (uint64_t n = 0; n < u64Slots && !pParent; n++) {
            unsigned char* pCand = p->SlotByNumber(n);
            if (SlotNext(pCand) == pSlot) pParent = pCand;
          }
          if (pParent) {
            SlotSetNext(pParent, SlotNext(pSlot));
          } else {
            OSLOG(OS_LOG_ERROR, "Failed to find parent...this shouldn't be happening...");
            blUnlinked = false;
          }
        }
        if (blUnlinked) {
          // Cleared only once unlinked, so a slot still in the chain is never reused.
          if (p->m_pWalk == pSlot) p->m_pWalk = SlotNext(pSlot);
          // When the only item goes, pParent is null, and head and tail both end up null.
          if (p->m_pTail == pSlot) p->m_pTail = pParent;
          // The number must be taken before ShrinkAfterRemove, which may free this slot's chunk.
          const uint64_t u64Number = p->SlotNumber(pSlot);
          if (u64Number < p->m_u64FreeFrom) p->m_u64FreeFrom = u64Number;
          memset(pSlot, 0, p->m_u32SlotSize);
          p->ShrinkAfterRemove();
        }
      }
    }
  }
  if (a_blLock) p->Release();
}

void COsLnk::Unlock() {
  COsLnkImpl* p = m_poslnkimpl;
  if (OSSTATEMISSING(p, OS_LOG_ASSERT, "m_poslnkimpl is null...")) return;
  // The record is cleared while the lock is still held; after the release it could wipe the entry
  // of the next holder.
  memset(p->m_szOwnerFunction, 0, sizeof p->m_szOwnerFunction);
  memset(p->m_szOwnerFile, 0, sizeof p->m_szOwnerFile);
  p->m_iOwnerLine = 0;
  p->m_u64OwnerThread = 0;
  p->Release();
}

// Takes the lock only for the look, so the answer can be outdated once another thread adds or
// removes. Missing state counts as empty.
bool COsLnk::IsEmpty() {
  COsLnkImpl* p = m_poslnkimpl;
  if (OSSTATEMISSING(p, OS_LOG_ASSERT, "m_poslnkimpl is null...")) return true;
  p->Lock();
  bool blEmpty = p->m_pHead == nullptr;
  p->Release();
  return blEmpty;
}
