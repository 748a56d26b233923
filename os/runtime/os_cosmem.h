// os_cosmem.h: the process-wide memory manager (COsMem, g_posmem).
//
// Every block is taken with the caller's file and line and recorded in a
// fixed table of 2048 slots (blocks handed out past it are kept apart so
// that Free still releases them); trace lines (level 0x100 / 0x1100) are
// written while the log's debug word is not 0. A failed allocation dumps the table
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

// >>> Shared memory types (os_cosmem_shared.cpp) <<<
// What SharedAlloc does with the file.
enum EOSSHAREDALLOC : int {
  OS_SHAREDALLOC_CREATE = 1,          // create; an existing file is emptied
  OS_SHAREDALLOC_CREATETEMPORARY = 2, // create; the file is removed when the block is freed
  OS_SHAREDALLOC_OPEN = 3,            // open an existing file
  OS_SHAREDALLOC_OPENALWAYS = 4,      // open or create, keeping the content
  OS_SHAREDALLOC_CREATEPAGEFILE = 5,  // as 2; the page-file modes also remove the name at once
};

// The record lock (a write lock on the file's first byte) taken by SharedAlloc.
enum EOSSHAREDLOCK : int {
  OS_SHAREDLOCK_NONE = 1,
  OS_SHAREDLOCK_TRY = 2,
  OS_SHAREDLOCK_TRYIFCREATED = 3,  // only when this call created the file
};

// Flags of SharedAlloc.
constexpr int OS_SHAREDFLAG_MAPALL = 0x01;
constexpr int OS_SHAREDFLAG_PAGEFILE = 0x02;
constexpr int OS_SHAREDFLAG_NOMODEFLAGS = 0x04;  // the mode adds neither 0x02 nor 0x800
constexpr int OS_SHAREDFLAG_READONLY = 0x10;     // with OS_SHAREDALLOC_OPEN
constexpr int OS_SHAREDFLAG_SETSIZE = 0x20;      // with OS_SHAREDALLOC_OPEN, writable: set the file's size
constexpr int OS_SHAREDFLAG_PRIVATE = 0x40;      // changes are not written to the file
constexpr int OS_SHAREDFLAG_TRUNCATE = 0x80;     // truncated back to the recorded size on free
constexpr int OS_SHAREDFLAG_UNLINK = 0x800;      // the name is removed right after opening

// Mapping flags kept in a file-backed block's record (OsMemInfo::u32MapFlags).
constexpr uint32_t OS_SHAREDMAP_LOCKED = 0x01;
constexpr uint32_t OS_SHAREDMAP_MAPALL = 0x02;
constexpr uint32_t OS_SHAREDMAP_READONLY = 0x04;
constexpr uint32_t OS_SHAREDMAP_PRIVATE = 0x08;
constexpr uint32_t OS_SHAREDMAP_TEMPORARY = 0x10;
constexpr uint32_t OS_SHAREDMAP_TRUNCATE = 0x80;

// SharedAlloc's view "to the end of the file".
constexpr unsigned long OS_SHAREDVIEW_TOEND = ~0UL;

// Protection of a virtual block (SetAccess).
enum EOSMEMACCESS : int {
  OS_MEMACCESS_READONLY = 1,
  OS_MEMACCESS_READWRITE = 2,
};

// A count followed by memory values (GetFreeContiguousList).
constexpr int OS_MEMLIST_VALUES = 64;
struct OsMemList {
  uint32_t u32Count;
  int64_t ai64Value[OS_MEMLIST_VALUES];
};
// <<< end of the shared memory types >>>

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
  // Releases a tracked block according to its kind (also one handed out
  // while the table was full); an unknown address is logged and left
  // alone. A null pointer is logged.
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

  // >>> Shared memory (os_cosmem_shared.cpp) <<<
  // Every operation takes the manager lock (SharedRemap only when a_blLock),
  // never blocks on another process and logs failures at level 64 with
  // "mem>>> Error occurred here..." at the caller's place.
  //
  // Maps a view of a file and tracks it as a memorymap block (give it back with
  // Free). a_ulFileSize: the file's size (0 with OS_SHAREDALLOC_OPEN: its
  // current size); a_ulOffset/a_sizetView: the view, cut at the file's end;
  // OS_SHAREDVIEW_TOEND (or 0) only with OS_SHAREDALLOC_OPEN. Files this call
  // creates are owner-only (0600). Returns the view or null; *a_peossts (may be
  // null): OS_STS_SUCCESS, OS_STS_FAIL failure, OS_STS_EMPTY an empty file to
  // open.
  void* SharedAlloc(EOSSHAREDALLOC a_eossharedalloc, const char* a_szFileName, unsigned long a_ulFileSize,
                    unsigned long a_ulOffset, unsigned long a_sizetView, EOSSHAREDLOCK a_eossharedlock, int a_iFlags,
                    const char* a_szFile, int a_iLine, EOSSTS* a_peossts);
  // Moves a block's view to a_ulOffset for a_ulView bytes (0: one page at
  // offset 0); a_lNewSize > 0 and below the recorded size shrinks the file.
  // Returns the new pointer (the old one is invalid), or null (the block is
  // kept when it was not found or the offset is past the file, else dropped).
  void* SharedRemap(const void* a_pvMem, unsigned long a_ulOffset, unsigned long a_ulView, const char* a_szFile,
                    int a_iLine, bool a_blLock, long a_lNewSize);
  // Record lock of the block's file (excludes other processes only):
  // OS_STS_LOCKEDBYME / OS_STS_NOTLOCKEDBYME afterwards; OS_STS_FAIL for a
  // null block. SharedLock tries without waiting; SharedTestLock only reads the
  // record; SharedUnlock releases and answers OS_STS_NOTLOCKEDBYME.
  EOSSTS SharedLock(const void* a_pvMem, const char* a_szFile, int a_iLine);
  EOSSTS SharedTestLock(const void* a_pvMem, const char* a_szFile, int a_iLine);
  EOSSTS SharedUnlock(const void* a_pvMem, const char* a_szFile, int a_iLine);
  // Writes the view back (blocks until written): OS_STS_SUCCESS; OS_STS_FAIL
  // for a null block.
  EOSSTS SharedFlush(const void* a_pvMem);
  // As SharedFlush, also invalidating other cached copies.
  EOSSTS SharedSync(const void* a_pvMem);
  // Sets the shared mode; returns the previous one / 0.
  EOSSHAREDMODE SetSharedMode(EOSSHAREDMODE a_eossharedmode);
  EOSSTS SharedSetMode(EOSSHAREDMODE a_eossharedmode, const char* a_szFile, int a_iLine);
  // Protection of a virtual block (OS_LOG_MEMVIRTUAL): OS_STS_SUCCESS, or
  // OS_STS_FAIL.
  EOSSTS SetAccess(void* a_pvMem, EOSMEMACCESS a_eosmemaccess);
  // A one-byte C-heap token (no address space is reserved); null for 0.
  void* ReserveVirtualMemory(unsigned long a_u64Size);
  // Gives a token of ReserveVirtualMemory back; null does nothing.
  void ReleaseVirtualMemory(void* a_pvToken);
  // Count 1, first value 1 GiB: OS_STS_SUCCESS; OS_STS_FAIL for a null list.
  EOSSTS GetFreeContiguousList(OsMemList* a_posmemlist);
  // <<< end of shared memory >>>

  // >>> Memory utilities (os_cosmem_util.cpp) <<<
  // Stateless; any thread. Failures are logged at level 1 (bit operations 64).
  //
  // Base64 of a_iSrc bytes into a zero-filled, zero-terminated text
  // (a_blUrlSafe: "-_" for "+/"); *a_piDst = characters. OS_STS_SUCCESS, or
  // OS_STS_FAIL (bad argument, no room for the text and its terminator;
  // *a_piDst stays 0). Deliberately OS_STS_FAIL for no room here, where the URI
  // forms below answer OS_STS_NOMEMORY.
  static EOSSTS ConvertToBase64(char* a_szDst, int a_iDst, int* a_piDst, const void* a_pvSrc, int a_iSrc,
                                bool a_blUrlSafe);
  // Decodes a_iSrc characters (a multiple of 4; both alphabets; "=" ends the
  // data) into a zero-filled destination; *a_piDst = bytes. OS_STS_SUCCESS, or
  // OS_STS_FAIL (bad argument, length, illegal character, no room; *a_piDst
  // stays 0).
  static EOSSTS ConvertFromBase64(void* a_pvDst, int a_iDst, int* a_piDst, const char* a_szSrc, int a_iSrc);
  // Percent-encodes all but digits and ASCII letters; the destination needs 3 *
  // a_iSrc + 1 bytes. OS_STS_SUCCESS, or OS_STS_NOMEMORY (too small:
  // untouched). a_piDst may be null.
  static EOSSTS ConvertToUri(char* a_szDst, int a_iDst, int* a_piDst, const void* a_pvSrc, int a_iSrc);
  // Decodes "%hh" escapes; the destination needs a_iSrc bytes. OS_STS_SUCCESS,
  // or OS_STS_NOMEMORY.
  static EOSSTS ConvertFromUri(void* a_pvDst, int a_iDst, int* a_piDst, const char* a_szSrc, int a_iSrc);
  // RFC 1071 checksum of 16-bit words in host order: 0-65535; 0 for null/empty.
  static int ChecksumInternet(const void* a_pvData, int a_iBytes);
  // Adds every byte to *a_piSum (read and written); returns the sum folded
  // twice into 16 bits.
  static int Checksum32(const void* a_pvBytes, uint64_t a_u64Bytes, int* a_piSum);
  // Index of the first occurrence of the pattern wholly inside
  // [a_lStart, a_lEnd) of the data, or -1.
  static long Find(const void* a_pvData, long a_lStart, long a_lEnd, const void* a_pvPattern, long a_lPattern);
  // Swaps the bytes of every whole pair; source and destination may be one.
  static void Swab(void* a_pvDst, const void* a_pvSrc, int a_iBytes);
  // Bit fields: bit p is bit p % 8 of byte p / 8, bit 0 the most significant; a
  // field must end within its buffer. OS_STS_SUCCESS, or OS_STS_FAIL (logged).
  EOSSTS CpyBits(void* a_pvDst, uint64_t a_u64DstBytes, uint64_t a_u64DstBit, const void* a_pvSrc,
                 uint64_t a_u64SrcBytes, uint64_t a_u64SrcBit, uint64_t a_u64Bits);
  EOSSTS SetBits(void* a_pvBuffer, uint64_t a_u64Bytes, uint64_t a_u64Bit, uint64_t a_u64Bits, bool a_blValue);
  // Logs the field as "dspbits>>> " lines at level 1 (a_u64Bits 0: to the
  // end), with digit rulers and a "~" line when a_blRuler.
  EOSSTS DisplayBits(const void* a_pvBuffer, uint64_t a_u64Bytes, uint64_t a_u64Bit, uint64_t a_u64Bits,
                     bool a_blRuler);
  // Reversible scrambling in place of a text that ends at its first double
  // zero; the buffer needs 3 more bytes (4 for texts up to 52). A text
  // holding every byte value 1-255 is left as it is.
  static void HashString(char* a_szText);
  static void UnhashString(char* a_szText);
  // <<< end of memory utilities >>>

 private:
  friend class COsMemImpl;
  COsMemImpl* m_posmemimpl;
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
