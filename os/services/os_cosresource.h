// os_cosresource.h: the resource directory of a binary. Named blobs (version
// texts, the brand description, tables) lie back to back followed by a
// 3584-byte footer, either appended to the file or held by the non-loaded
// ELF section ".qvmqvmqvm". Readers get the bytes of one entry in a
// read-only mapping of the file; writers (build tools only) rewrite the area.
//
// Objects are used by one thread at a time. The footer and file-type caches
// are process-wide and guarded by one lock of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_def.h"

// Platform of a file, from its first bytes.
enum EOSCFGOSPLATFORM : int {
  OS_CFGOSPLATFORM_UNKNOWN = 0,
  OS_CFGOSPLATFORM_WINDOWS = 1,  // PE image
  OS_CFGOSPLATFORM_MACOS = 2,    // Mach-O image
  OS_CFGOSPLATFORM_LINUX = 3,    // ELF image
};

// Resource type of the writer (1 and 2 are accepted; the reader ignores it).
enum EOSRESOURCETYPE : int {
  OS_RESOURCETYPE_NONE = 0,
  OS_RESOURCETYPE_DATA = 1,
  OS_RESOURCETYPE_TEXT = 2,
};

constexpr int OS_RESOURCE_SLOTS = 63;
constexpr size_t OS_RESOURCE_NAMESIZE = 32;
constexpr size_t OS_RESOURCE_FOOTERSIZE = 3584;
constexpr size_t OS_RESOURCE_MARKEROFFSET = 3528;
constexpr uint64_t OS_RESOURCE_FLAG_RELATIVE = 1;

// One slot of the footer (little-endian on disk, as in memory here).
struct OsResourceSlot {
  char szName[OS_RESOURCE_NAMESIZE];  // zero-padded; empty = free slot
  uint64_t u64Offset;                 // relative or absolute (see flags)
  uint64_t u64Size;
  uint64_t u64Reserved;
};

// The footer: 63 slots, the marker, the total length of the area (footer
// included; 0 with absolute offsets) and the flags.
struct OsResourceFooter {
  OsResourceSlot aosresourceslot[OS_RESOURCE_SLOTS];
  char szMarker[40];
  uint64_t u64Total;
  uint64_t u64Flags;
};
static_assert(sizeof(OsResourceSlot) == 56, "slot layout");
static_assert(sizeof(OsResourceFooter) == OS_RESOURCE_FOOTERSIZE, "footer layout");

// The marker and the section name, assembled at run time so that neither
// text stands whole among a binary's constants.
extern char OS_RESOURCE_ENDOFFOOTER[10];
extern char OS_RESOURCE_ELFSECTION[11];

struct OsFileInfo;
class COsResourceImpl;

class COsResource {
 public:
  // Zeroed private state; assembles the two statics on first use; errno 0.
  COsResource();
  // Close, then frees the name list and the state.
  ~COsResource();
  COsResource(const COsResource&) = delete;
  COsResource& operator=(const COsResource&) = delete;

  // Opens entry a_szName of a_szFile ("OsResourceGetLocal" = the running
  // binary). OS_STS_SUCCESS; OS_STS_BADARG null name; OS_STS_FAIL in use or no
  // such file; OS_STS_EMPTY no area, no such entry or a damaged directory.
  // Blocks on file I/O only.
  EOSSTS Open(const char* a_szFile, const char* a_szName, EOSRESOURCETYPE a_eosresourcetype);
  // The open entry: bytes in the mapping (valid until Close), size, offset
  // in the file. Null / 0 when nothing is open.
  const void* GetPointer();
  uint64_t GetSize();
  uint64_t GetOffset();
  // Unmaps and clears the state except the name list; errno 0. OS_STS_SUCCESS,
  // OS_STS_FAIL no state.
  EOSSTS Close();

  // Lists the entry names. Every output but a_szName may be null: area start
  // and end in the file, a copy of the area (from g_posmem, caller frees), its
  // length, the platform and processor names, the layout ("appended", "elf",
  // "inaccessible" without a_pu64Length, "error", "undefined"). OS_STS_SUCCESS;
  // OS_STS_NOTFOUND no entry; OS_STS_EMPTY no area; OS_STS_FAIL unknown file or
  // failure.
  EOSSTS FindFirst(const char* a_szFile, char* a_szName, size_t a_sizetName, uint64_t* a_pu64Start,
                   uint64_t* a_pu64End, void** a_ppvArea, uint64_t* a_pu64Length, char* a_szPlatform,
                   size_t a_sizetPlatform, char* a_szCpu, size_t a_sizetCpu, char* a_szLayout, size_t a_sizetLayout,
                   EOSRESOURCETYPE a_eosresourcetype);
  // The next name: OS_STS_SUCCESS; OS_STS_NOTFOUND at the end; OS_STS_FAIL
  // before any FindFirst.
  EOSSTS FindNext(char* a_szName, size_t a_sizetName);
  // Frees the name list. OS_STS_SUCCESS, OS_STS_FAIL without state.
  EOSSTS FindClose();

  // Reads entry a_szName as an 8-digit version text and converts it to the
  // dotted form into a_szBuffer (emptied first). OS_STS_SUCCESS;
  // OS_STS_FILENOTFOUND null, empty or missing file; OS_STS_FAIL no object;
  // OS_STS_EMPTY entry missing and a_blResourceOnly (else the answer of
  // GetVersionInfo).
  static EOSSTS GetVersion(const char* a_szFile, char* a_szBuffer, size_t a_sizetBuffer, const char* a_szName,
                           bool a_blResourceOnly);
  // Version of a .NET assembly through "file" and "monodis" (argument vectors,
  // no shell; blocks while they run). OS_STS_SUCCESS; OS_STS_EMPTY not an
  // assembly; OS_STS_FAIL.
  static EOSSTS GetVersionInfo(const char* a_szFile, char* a_szBuffer, size_t a_sizetBuffer, int a_iFlag = 0);
  // Platform of a file (cached by name for the process); a_szPlatform
  // (may be null, 16 bytes) gets the processor name.
  static EOSCFGOSPLATFORM GetFileType(const char* a_szFile, char* a_szPlatform, size_t a_sizetPlatform = 16);
  // "OsResourceGetLocal": DriverPath (1, 30) or the running binary; any other
  // name its absolute path. OS_STS_SUCCESS; OS_STS_FAIL failure; OS_STS_BADARG
  // bad argument.
  static EOSSTS GetFullFilename(const char* a_szFile, char* a_szBuffer, size_t a_sizetBuffer);
  // Reads the footer of a file. a_posresourcefooter null: a private one
  // (footer-only reads are then pointless). With any of start/end/area/ length:
  // the whole area (area copy from g_posmem, relative offsets). Footer only:
  // absolute offsets; the footer, or the absence of an area, is cached by
  // name and file identity (device, inode, size, modification and change
  // times). OS_STS_SUCCESS;
  // OS_STS_EMPTY no area; OS_STS_FAIL failure or damaged directory (sizes or
  // offsets outside the file, overlapping entries). a_pvMapping is unused (the
  // mapping is private).
  static EOSSTS LoadFooter(const char* a_szFile, void* a_pvMapping, OsResourceFooter* a_posresourcefooter,
                           OsFileInfo* a_posfileinfo, uint64_t* a_pu64Start, uint64_t* a_pu64End, void** a_ppvArea,
                           uint64_t* a_pu64Length);
  // Writes the entry's bytes to a_szOutFile (VERSION* names through Update,
  // with the .NET version as fallback for VERSION). OS_STS_SUCCESS,
  // OS_STS_EMPTY missing, OS_STS_FAIL.
  EOSSTS Dump(const char* a_szFile, const char* a_szName, const char* a_szOutFile, int a_iFlag,
              EOSRESOURCETYPE a_eosresourcetype);

  // ---- Writers, for build tools (os_cosresource_update.cpp) ----
  // Writes (size > 0), removes (size 0) or, with a_pu64Out, reads back
  // (UpdateDump) entry a_szName. a_blToElf moves an appended area into the
  // section. a_blAbsolute writes absolute offsets. OS_STS_SUCCESS; OS_STS_FAIL;
  // OS_STS_NOMEMORY no free slot or buffer too small. Runs objcopy by argument
  // vector (no shell).
  EOSSTS Update(const char* a_szFile, const char* a_szName, EOSRESOURCETYPE a_eosresourcetype, uint64_t a_u64Size,
                void* a_pvData, int a_iFlag, uint64_t* a_pu64Out, bool a_blToElf, bool a_blAbsolute);
  EOSSTS UpdateDump(const char* a_szFile, const char* a_szName, uint64_t a_u64Size, void* a_pvData,
                    uint64_t* a_pu64Out, EOSRESOURCETYPE a_eosresourcetype);
  // Moves an appended area of an ELF file into the section. OS_STS_SUCCESS
  // (also when there is no area or it is already a section), OS_STS_FAIL.
  EOSSTS UpdateSwitchToElf(const char* a_szFile);
  // Cuts an appended area off, or removes the section of an ELF file.
  // OS_STS_SUCCESS, OS_STS_FAIL.
  EOSSTS UpdateRemoveResource(EOSCFGOSPLATFORM a_eoscfgosplatform, const char* a_szCpu, const char* a_szFile,
                              uint64_t a_u64FileSize, uint64_t a_u64Start, uint64_t a_u64End);
  // Adds ("resource.txt" beside the file) or removes the section with objcopy.
  // OS_STS_SUCCESS, OS_STS_FAIL when objcopy cannot be started or fails.
  EOSSTS UpdateObjCopy(const char* a_szCpu, const char* a_szFile, bool a_blAdd);
  // Icons are a Windows resource: the data is checked, then refused
  // (OS_STS_FAIL).
  EOSSTS UpdateIcon(const char* a_szFile, int a_iIconId, const void* a_pvData, uint64_t a_u64Size);
  EOSSTS UpdateIconGetIds(const char* a_szFile, int a_iIconId, int* a_piIds, int a_iIds, int* a_piCount);
  EOSSTS UpdateIconOne(const char* a_szFile, int a_iIconId, const void* a_pvData, uint64_t a_u64Size);

  // The private state (for the sources of this class).
  COsResourceImpl* GetImpl() { return m_posresourceimpl; }

 private:
  COsResourceImpl* m_posresourceimpl;
};

// Frees the footer cache; called by services stop.
void OsResourceCleanupStatic();

// Checks a footer against the length of the area it ends (offsets relative
// when a_blRelative, else absolute within a file of a_u64FileSize bytes
// whose area ends at a_u64End): every used entry inside the data part,
// no two overlapping. True when sound. Used by the reader and the fuzz target.
bool OsResourceFooterIsSound(const OsResourceFooter* a_posresourcefooter, bool a_blRelative, uint64_t a_u64AreaStart,
                             uint64_t a_u64AreaEnd);
