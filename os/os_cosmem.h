// os_cosmem.h: the process-wide memory manager (COsMem, g_posmem).
//
// Every block is taken with the caller's file and line and recorded in a
// fixed table of 2048 slots; trace lines (level 0x100 / 0x1100) are written
// while the log's debug word is not 0. A failed allocation dumps the table
// and the process memory map. Nothing is thrown: failures come back as null,
// 1 (OS_STS_FAIL) or false, with a log line.
//
// The manager lock is a spin-lock word (os_cossync.h) and is not recursive:
// Alloc/Free/FreeNotOwner take it when their lock argument is true (callers
// normally pass true); ThreadSafeAlloc, ThreadSafeFree, AddExternal,
// GetSettings, Lock and Unlock always take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>

#include "os_coslog.h"
#include "os_cossync.h"
#include "os_def.h"

// How heap blocks are obtained: both from the C heap, 16-byte aligned; the
// kind recorded differs. Any other value makes every heap allocation fail.
enum EOSMEMMETHOD : uint32_t {
  OS_MEMMETHOD_MALLOC = 1,
  OS_MEMMETHOD_GLOBALALLOC = 2,
};

// Kind of a tracked block (Dump prints the name, traces use the letter).
enum EOSMEMTYPE : uint32_t {
  OS_MEMTYPE_UNDEFINED = 0,    // "undefined" .
  OS_MEMTYPE_MALLOC = 1,       // "malloc" m
  OS_MEMTYPE_GLOBALALLOC = 2,  // "globalalloc" g
  OS_MEMTYPE_VIRTUAL = 3,      // "virtual" v: anonymous shared mapping
  OS_MEMTYPE_MEMORYMAP = 4,    // "memorymap" f: view of a file
  OS_MEMTYPE_EXTERNAL = 5,     // "external" e: owned elsewhere, only tracked
  OS_MEMTYPE_DSM = 6,          // "dsm" d: released through the host's free function
  OS_MEMTYPE_LAST = 7,
};

// Operations of the table routine COsMemImpl::Manage.
enum EOSMEMTRACKER : int {
  OS_MEMTRACKER_ADD = 1,
  OS_MEMTRACKER_REMOVE = 2,
  OS_MEMTRACKER_FIND = 3,         // by address
  OS_MEMTRACKER_FINDNAME = 4,     // exact name
  OS_MEMTRACKER_SEARCHNAME = 5,   // name fragment, from a slot index
  OS_MEMTRACKER_MOVE = 6,         // a slot takes a new address
};

// How shared memory is backed; kept by the manager, decided by the first
// shared allocation.
enum EOSSHAREDMODE : int {
  OS_SHAREDMODE_UNDEFINED = 0,
  OS_SHAREDMODE_MAPFILEASNEEDED = 1,
  OS_SHAREDMODE_MAPFILEALL = 2,
  OS_SHAREDMODE_MAPPAGEFILEASNEEDED = 3,
  OS_SHAREDMODE_MAPPAGEFILEALL = 4,
  OS_SHAREDMODE_LAST = 5,
};

constexpr int OS_MEM_SLOTS = 2048;
constexpr size_t OS_MEM_NAMESIZE = 512;
constexpr size_t OS_MEM_HEAPEXTRA = 64;  // bytes added to every heap block

// One tracking record.
struct OsMemInfo {
  uint32_t eosmemtype;  // EOSMEMTYPE
  void* pvAddress;
  uint64_t u64Size;      // bytes obtained for the block
  uint64_t u64Offset;    // file offset of a mapped view, else 0
  uint64_t u64ViewSize;  // mapped length; the size for heap/virtual blocks
  char szName[OS_MEM_NAMESIZE];
  uint32_t u32MapFlags;  // file-backed blocks only
  FILE* pfile;           // stream of the backing file, file-backed blocks only
};

// Description of one tracked block, as GetSettings fills it.
struct OsMemSettings {
  uint32_t u32Slot;
  void* pvAddress;
  uint32_t eosmemtype;
  uint64_t u64Size;
  uint64_t u64Offset;
  uint64_t u64ViewSize;
  char szName[OS_MEM_NAMESIZE];
};

// The host's allocator for memory whose ownership crosses the module
// boundary (see RegisterNotOwnerFunctions).
typedef void* (*PFNOSMEMALLOC)(uint32_t a_u32Bytes);
typedef void (*PFNOSMEMFREE)(void* a_pv);
typedef void* (*PFNOSMEMLOCK)(void* a_handle);
typedef void (*PFNOSMEMUNLOCK)(void* a_handle);

// Destructor callback of a registered global.
typedef void (*PFNOSMEMGLOBALDESTROY)(void* a_pvData);

class COsLnk;
class COsMemImpl;

class COsMem {
 public:
  // ---- Construction --------------------------------------------------------
  // Makes this object g_posmem first, then creates the private state and the
  // table. a_iRelease non-zero: the destructor deletes the private state.
  COsMem(EOSMEMMETHOD a_eosmemmethod, int a_iRelease);
  // Frees the table and private state (release flag set); sets g_posmem to
  // null. Tracked blocks still live are neither freed nor reported.
  ~COsMem();
  COsMem(const COsMem&) = delete;
  COsMem& operator=(const COsMem&) = delete;

  // ---- Allocation and release ---------------------------------------------
  // A zero-filled block, or null. a_eoslogflag: OS_LOG_MEM (heap, size + 64
  // recorded), OS_LOG_MEMVIRTUAL (page-rounded shared mapping); with the bit
  // OS_LOG_MEMNOTOWNER the block is handed out untracked (from the host's
  // allocator when one is registered). a_szName only labels the trace line.
  void* Alloc(size_t a_sizetBytes, const char* a_szFile, int a_iLine, EOSLOGFLAG a_eoslogflag, bool a_blLock,
              const char* a_szName);
  // Same as Alloc; the flag's OS_LOG_MEMNOTOWNER bit makes a block not-owner.
  void* AllocNotOwner(size_t a_sizetBytes, const char* a_szFile, int a_iLine, EOSLOGFLAG a_eoslogflag,
                      bool a_blLock, const char* a_szName);
  // Releases a tracked block according to its kind; an unknown address is
  // logged and left alone. A null pointer is logged.
  void Free(const void* a_pvMem, const char* a_szFile, long a_lLine, EOSLOGFLAG a_eoslogflag, bool a_blLock);
  // Releases memory received from the host (registered free function, else
  // the C heap); no counter or table change.
  void FreeNotOwner(const void* a_pvMem, const char* a_szFile, long a_lLine, EOSLOGFLAG a_eoslogflag,
                    bool a_blLock);
  // Stores the host's four functions when the key ForceUseGlobalAlloc is 1
  // or 2, else clears them: OS_STS_SUCCESS; OS_STS_FAIL when any is null.
  EOSSTS RegisterNotOwnerFunctions(PFNOSMEMALLOC a_pfnalloc, PFNOSMEMFREE a_pfnfree, PFNOSMEMLOCK a_pfnlock,
                                   PFNOSMEMUNLOCK a_pfnunlock);
  // Memory of a not-owner handle (the handle itself without a registered
  // lock function); null for a null handle. Takes the manager lock.
  void* Lock(void* a_handle);
  // Calls the registered unlock function, if any. Takes the manager lock.
  void Unlock(void* a_handle);

  // ---- Per-thread named buffers --------------------------------------------
  // The calling thread's buffer of that name, at least a_u64Bytes long; a
  // grown buffer starts with the old content. Null on bad arguments (null or
  // empty name, name with ':', 0 bytes, flag not 0x100/0x1100) or failure.
  void* ThreadSafeAlloc(const char* a_szName, unsigned long long a_u64Bytes, const char* a_szFile, int a_iLine,
                        EOSLOGFLAG a_eoslogflag);
  // Frees the buffers of that name of every thread (skipped for a null or
  // empty name), then the buffers of every thread that has ended.
  void ThreadSafeFree(const char* a_szName, const char* a_szFile, int a_iLine, EOSLOGFLAG a_eoslogflag);

  // ---- Inspection -------------------------------------------------------------
  // Fills a_posmemsettings for the block at that address / with exactly that
  // recorded name: OS_STS_SUCCESS, else OS_STS_FAIL (quiet: trace only).
  // A char* argument selects the name form: pass a block as (void*).
  EOSSTS GetSettings(void* a_pvMem, OsMemSettings* a_posmemsettings, int a_iQuiet);
  EOSSTS GetSettings(const char* a_szFile, OsMemSettings* a_posmemsettings, int a_iQuiet);
  // Tracks memory obtained elsewhere as kind external: OS_STS_SUCCESS, or
  // OS_STS_FAIL when the table is full.
  EOSSTS AddExternal(void* a_pvMem, unsigned long a_ulBytes);
  // Logs the table (every used slot, or only the slot holding a_pvMem).
  // Takes no lock.
  void Dump(void* a_pvMem);
  // Writes the process memory map to a time-stamped file in the log folder
  // (blocks while the map is written); OS_STS_SUCCESS.
  EOSSTS DumpSystem(const char* a_szFileName);
  // Always true; blocks carry no guard bytes.
  bool Validate(const char* a_szFile, int a_iLine);
  // Does nothing on this platform.
  void CleanRam();
  // The system page size, asked once.
  static uint64_t GetPageSize();
  static uint64_t s_u64PageSize;

  // ---- Globals registry ----------------------------------------------------
  // Creates the registry (services start).
  void GlobalStart();
  // Stores a named pointer: true, or false without registry or when the name
  // is taken (the first data stays).
  bool GlobalSet(const char* a_szName, const void* a_pvData, PFNOSMEMGLOBALDESTROY a_pfndestroy);
  // The stored pointer, or null.
  void* GlobalGet(const char* a_szName);
  // Calls every destructor callback once with its data, empties and deletes
  // the registry (services stop).
  void GlobalStop();

  // (Further COsMem blocks - shared memory, memory utilities - follow below
  //  in their own sections.)

 private:
  friend class COsMemImpl;
  friend struct COsMemInspect;  // tests
  COsMemImpl* m_posmemimpl;
};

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

  // The table routine; callers hold the manager lock. a_posmeminfo names a
  // record (remove/move), a_pvMem an address (add/find/remove/move),
  // a_szName a name (find/search), a_piSlot the start and result slot of a
  // search, a_pvNew the new address of a move. Returns the record or null.
  OsMemInfo* Manage(EOSMEMTRACKER a_eosmemtracker, OsMemInfo* a_posmeminfo, const void* a_pvMem,
                    const char* a_szName = nullptr, int* a_piSlot = nullptr, const void* a_pvNew = nullptr);
  // Slot index of a record of the table, or -1.
  int SlotOf(const OsMemInfo* a_posmeminfo) const;
};

// ---- Convenience for callers --------------------------------------------------
// Tracked allocation at the caller's place (level 0x100, manager locked).
// Null when the allocation fails or g_posmem does not exist yet: services
// start creates the manager first, and nothing is allocated without it.
#define OSMEMALLOC(size, name) \
  (g_posmem ? g_posmem->Alloc((size), __FILE__, __LINE__, OS_LOG_MEM, true, (name)) : nullptr)
// Gives a block of OSMEMALLOC back; a null pointer (or no manager) does nothing.
#define OSMEMFREE(p)                                                    \
  do {                                                                  \
    const void* pvOsMemFree_ = (p);                                     \
    if (g_posmem && pvOsMemFree_)                                       \
      g_posmem->Free(pvOsMemFree_, __FILE__, __LINE__, OS_LOG_MEM, true); \
  } while (0)

// Creates an object with new under a guard: on failure logs "OsMemNew
// failed..." at a_iFailLevel and returns null; otherwise traces
// "mem>>> addr:%p  size:%7d  new %s" at level 4 (debug only).
template <class T, class... A>
T* OsMemNewAt(const char* a_szFile, int a_iLine, int a_iFailLevel, const char* a_szName, A&&... a_args) {
  T* pt = new (std::nothrow) T(std::forward<A>(a_args)...);
  if (!pt) {
    OSLOGAT(a_szFile, a_iLine, a_iFailLevel, "OsMemNew failed...");
    return nullptr;
  }
  OSLOGAT(a_szFile, a_iLine, OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pt, (int)sizeof(T), a_szName);
  return pt;
}
// Deletes an object of OsMemNewAt (tracing "mem>>> addr:%p delete-object")
// and sets the pointer to null; a null pointer does nothing.
template <class T>
void OsMemDeleteAt(const char* a_szFile, int a_iLine, T*& a_pt) {
  if (!a_pt) return;
  OSLOGAT(a_szFile, a_iLine, OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)a_pt);
  delete a_pt;
  a_pt = nullptr;
}
// OSMEMNEW(COsFile) or OSMEMNEW(COsLnk, 144, 8, nullptr): failure at level 1.
#define OSMEMNEW(T, ...) OsMemNewAt<T>(__FILE__, __LINE__, OS_LOG_ERROR, #T, ##__VA_ARGS__)
// As OSMEMNEW with the failure logged at the given level (e.g. OS_LOG_ASSERT).
#define OSMEMNEWLEVEL(level, T, ...) OsMemNewAt<T>(__FILE__, __LINE__, (level), #T, ##__VA_ARGS__)
#define OSMEMDELETE(p) OsMemDeleteAt(__FILE__, __LINE__, (p))
