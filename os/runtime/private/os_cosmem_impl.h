// os_cosmem_impl.h: the private state of the memory manager, shared by the
// sources of COsMem; nothing else should include it.
#pragma once

#include <cstdio>

#include "os_cosmem.h"

// A heap or virtual block handed out while the table was full: no record,
// only what Free needs to give it back.
struct OsMemLoose {
  void* pvAddress;
  uint64_t u64Size;
  uint32_t eosmemtype;  // EOSMEMTYPE
};

// Entries of the slots' index by address: twice the slots, a power of two.
constexpr int kOsMemIndexSize = 2 * OS_MEM_SLOTS;
static_assert((kOsMemIndexSize & (kOsMemIndexSize - 1)) == 0, "the index is masked");

// Private state of COsMem (a zeroed heap object). Declared here so that every
// source of the class can reach the table; nothing else should use it.
class COsMemImpl {
 public:
  uint32_t m_eosmemmethod;    // EOSMEMMETHOD
  uint32_t m_u32AllocCount;   // AC
  uint32_t m_u32CurrentCount; // CC
  uint64_t m_u64CurrentBytes; // CB
  uint64_t m_u64PeakBytes;    // PB
  uint32_t m_u32FreeCount;    // FC
  int32_t m_iRelease;
  void* m_apvAddress[OS_MEM_SLOTS];  // slot i: address described by record i
  OsMemInfo* m_posmeminfo;           // OS_MEM_SLOTS records (calloc)
  OsSpinLockWord m_lLock;            // the manager lock
  EOSSHAREDMODE m_eossharedmode;
  PFNOSMEMALLOC m_pfnalloc;
  PFNOSMEMFREE m_pfnfree;
  PFNOSMEMLOCK m_pfnlock;
  PFNOSMEMUNLOCK m_pfnunlock;
  COsLnk* m_poslnkGlobals;
  OsMemLoose* m_posmemloose;  // blocks past the table: a set by address (calloc), null until needed
  size_t m_sizetLooseSlots;   // its capacity, a power of two
  size_t m_sizetLooseUsed;
  // Every slot below it is taken: an add takes the lowest free slot without
  // walking the taken ones again.
  int m_iFirstFree;
  // The taken slots by address (open addressing, linear probing): an entry
  // is a slot + 1, 0 an empty entry. A lookup by address then reads a few
  // entries, not every slot up to the block's.
  int32_t m_aiIndex[kOsMemIndexSize];

  // The table routine; callers hold the manager lock. a_posmeminfo names a
  // record (remove/move), a_pvMem an address (add/find/remove/move),
  // a_szName a name (find/search), a_piSlot the start and result slot of a
  // search, a_pvNew the new address of a move. Returns the record or null.
  OsMemInfo* Manage(EOSMEMTRACKER a_eosmemtracker, OsMemInfo* a_posmeminfo, const void* a_pvMem,
                    const char* a_szName = nullptr, int* a_piSlot = nullptr, const void* a_pvNew = nullptr);
  // Slot index of a record of the table, or -1.
  int SlotOf(const OsMemInfo* a_posmeminfo) const;
  // The index (callers hold the manager lock): the lowest slot holding the
  // address, or -1; indexes a slot under its address; drops a slot's entry
  // (its address still set).
  int IndexFind(const void* a_pvMem) const;
  void IndexAdd(int a_iSlot);
  void IndexDrop(int a_iSlot);

  // The set of blocks handed out past the table (os_cosmem_loose.cpp);
  // callers hold the manager lock. LooseAdd: false when the set cannot
  // grow. LooseTake: true and the entry, which leaves the set. LooseClear
  // drops the set (not the blocks).
  bool LooseAdd(void* a_pvAddress, uint64_t a_u64Size, uint32_t a_eosmemtype);
  bool LooseTake(const void* a_pvAddress, OsMemLoose* a_posmemloose);
  void LooseClear();
};

// Removes the file a file-backed block a_szName was made at (its folder
// held as os_logfolder.h holds a file's folder) while the name still names
// the file open as a_pfile; a file put at the name since stays
// (os_cosmem_shared.cpp).
void OsMemRemoveBlockFile(const char* a_szName, FILE* a_pfile);
