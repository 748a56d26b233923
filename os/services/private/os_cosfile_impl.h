// os_cosfile_impl.h: private state of COsFile, shared by the os_cosfile*.cpp
// sources only. Nothing outside the file object includes it.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cossync.h"

// The missing-state guard of the members that need the open-file state: logs
// at the given level and returns the given result when there is none.
#define FILE_IMPL_OR(level, result)                                                                       \
  do {                                                                                                    \
    if (OSSTATEMISSING(m_posfileimpl ? m_posfileimpl->m_pstate : nullptr, level, "m_posfileimpl is null...")) \
      return result;                                                                                      \
  } while (0)

class COsThread;

// The zip reader's built-in scrambled inputs (os/archive/os_coszip_crypt.cpp),
// from which the package unpacker derives its passwords.
const char* OsZipBuiltInInput(int a_iIndex);

// One byte range this object has locked; length 0 marks a free slot.
struct OsFileLockSlot {
  uint64_t u64Offset;
  uint64_t u64Length;
};

// A file time as a UTC record (milliseconds 0); all zero when it cannot be
// converted.
void OsFileTimeRecordFromTime(time_t a_timet, OsTimeRecord* a_ptimerecord);

constexpr int OSFILE_LOCKSLOTS = 64;
constexpr int OSFILE_PRINTFSIZE = 65536;

// The zero-filled state block (iTempDir -1); such a block is a closed object.
struct OsFileState {
  char szName[512];                            // the name GetName gives
  OsFileLockSlot aoslockslot[OSFILE_LOCKSLOTS];  // ranges locked by this object
  int iPrintfBufferSize;                       // 65536 at construction
  char* szPrintfBuffer;                        // from the first formatted write to Close
  COsFile* posfileOwner;
  void* pvMonitor;                             // folder/file monitor state
  FILE* pfile;                                 // the open stream, null when closed
  void* pvLibrary;                             // the loaded library's handle
  COsThread* posthreadSound;                   // player of sounds
  EOSFILEOPEN eosfileopen;                     // mode of the last Open (4 deletes at Close)
  void* pvEdit;                                // line-editing state
  OsSpinLockWord lLockTableGuard;              // spin-lock word of the lock table
  int iTempDir;                                // OpenAt TEMPORARY: a held copy of the folder, else -1
  dev_t devTemp;                               // and the file made there, removed at Close only while
  ino_t inoTemp;                               // its name still names it
  char szTempName[256];
};

// ---- Package item list (os_cosfile_package.cpp builds it; the container
// and diagnostic-log writers read it) ----
constexpr uint32_t PKG_BLOCKITEMS = 2048;
constexpr uint32_t PKG_MAXBLOCKS = 100;
constexpr int PKG_MAXDEPTH = 32;

// One entry of the item list.
struct OsFilePackageItem {
  char szSource[512];   // empty for a folder that exists only in the package
  char szArchive[512];  // name inside the package
  uint64_t u64Size;
  uint32_t u32Type;     // EOSFILETYPE
  uint32_t u32Access;   // EOSFILEACCESS
  uint8_t u8DeleteAfter;
  uint8_t u8Image;
};

struct OsFilePackageBlock {
  OsFilePackageItem aitem[PKG_BLOCKITEMS];
  uint32_t u32Count;
};

// A top folder of the item list, held from PackageAdd to PackageEnd: every
// file item lies below one and is opened through it (os_cosfile_packagesource.cpp).
struct OsFilePackageTop {
  int iFd;
  std::string strPath;  // its absolute path, as the walk names the items below it
};

struct OsFilePackageData {
  bool blIncludeImages;
  std::vector<OsFilePackageTop> vectop;
  COsFile osfilePackage;
  COsFile osfileProbe;
  OsFilePackageBlock* apblock[PKG_MAXBLOCKS];
  uint32_t u32Blocks;
  bool blRecurse;
  bool blDeleteAfter;
  OsFileInfo aosfileinfo[PKG_MAXDEPTH];
  uint32_t u32Depth;
  char szPattern[512];
  char szBase[512];
  EOSSTS (*pfnCallback)(OsFilePackageProgress*);
  OsFilePackageProgress progress;
};
// ---- end of package item list ----

// ---- The item list's sources (os_cosfile_packagesource.cpp): a package
// takes what a diagnostic collector takes, through the file layer's seam:
// folders that pass the chain of trust, regular files of root or this user
// with one name, no link followed ----
// Holds the top folder a_szAbsolute of an added path (once per folder);
// false, logged, when it fails the chain of trust.
bool OsFilePackageHoldTop(OsFilePackageData* a_pdata, const char* a_szAbsolute);
// Opens a_szSource, which lies below a held top, as a collector takes it (a
// trailing '/' asks for a folder); the descriptor, its fstat in a_pst, or -1
// with errno (refusals logged at debug level).
int OsFilePackageOpenSource(const OsFilePackageData* a_pdata, const char* a_szSource, struct stat* a_pst);
// COsZip's opener for the package's archives: the item list's sources as
// above, and the writer's own held files by their /proc/self/fd names
// (reopened as COsZip::OpenSource does).
int OsFilePackageZipOpener(const char* a_szPath, void* a_pvData);
// Closes the held top folders.
void OsFilePackageReleaseTops(OsFilePackageData* a_pdata);
// Removes the file a_szSource, which lies below a held top, by its name in
// its folder reached from the top as OsFilePackageOpenSource reaches it (no
// link followed). 0 when it is gone (or was missing), or -errno.
int OsFilePackageRemoveSource(const OsFilePackageData* a_pdata, const char* a_szSource);
// The folder of a package's temporary files and dump, held: the log folder
// (through its descriptor when it is the session's), else the configured
// temporary folder (made, sticky and open to all, as folders are made for
// every user), else the system's. The descriptor, or -errno; a_szPath
// receives the path of the file a_szName there, for log lines.
int OsFilePackageTempDir(char* a_szPath, size_t a_sizetPath, const char* a_szName);
// The folder holding a_szSource, a file below a held top, reached as
// OsFilePackageOpenSource reaches it, when the file is one a collector
// takes; *a_pszName points at its plain name in a_szSource. The folder's
// descriptor, or -1 with errno.
int OsFilePackageHoldSource(const OsFilePackageData* a_pdata, const char* a_szSource, const char** a_pszName);
// A private folder of a package's own for the files it writes for itself
// (copies and proxies standing in for sources, nested archives without a
// log folder): a new owner-only folder "package." + six letters or digits
// nobody can foresee, made in the package's temporary folder
// (OsFilePackageTempDir), so no name another user holds there stands in
// their way. The folder, with everything in it, goes with the object.
struct OsFilePackagePrivate {
  OsFilePackagePrivate() = default;
  ~OsFilePackagePrivate();
  OsFilePackagePrivate(const OsFilePackagePrivate&) = delete;
  OsFilePackagePrivate& operator=(const OsFilePackagePrivate&) = delete;
  // Makes and holds the folder (once): 0, or -errno (iDir stays -1).
  // szPath then names it, else the temporary folder, for log lines.
  int Make();
  int iParent = -1;       // the temporary folder, held
  int iDir = -1;          // the private folder, held
  char szName[32] = "";   // its name in the temporary folder
  char szPath[512] = "";  // its path
};
// A file standing in for an item's source (a copy, or a proxy saying why
// the source could not be read) in a private folder of the package's own
// (made when first needed); the file's name there ("" when there is none).
// The file goes with the object.
struct OsFilePackageTemp {
  OsFilePackagePrivate place;
  char szName[32] = "";
};
// The item a_szName of the folder a_strFolder, which a_st describes as
// itself (a link as a link), as a search describes what it finds; false
// when its path does not fit.
bool OsFilePackageDescribe(const std::string& a_strFolder, const char* a_szName, const struct stat& a_st,
                           OsFileInfo* a_pinfo);
// a_szPath from the current folder when it is relative ("" when the
// current folder cannot be named).
std::string OsFilePackageAbsolute(const char* a_szPath);

// The description of the file or folder open at a_fd (as a search finds
// it: size, type, access, times) with a_szFullPath as its path and its
// last name, into a_posfileinfo (os_cosfile_path.cpp). False when the
// descriptor cannot be looked at or the path does not fit.
bool OsFileInfoFromFd(int a_fd, const char* a_szFullPath, OsFileInfo* a_posfileinfo);

// ---- One record of a "QVMPKG01" container, as its fields (os_cosfile_package.cpp) ----
struct OsFilePackageRecord {
  uint64_t u64Size;                    // length of the data after the record
  char szFilename[256];                // archive name, terminated
  uint32_t u32OsFileType;              // 1 folder, 2 file
  uint32_t u32OsFileAccess;            // 1 read-only, 3 read-write
  OsTimeRecord ostimerecordAccessed;
  OsTimeRecord ostimerecordModified;
};
constexpr uint32_t OSFILE_PACKAGEHEADERSIZE = 24;
constexpr uint32_t OSFILE_PACKAGERECORDSIZE = 304;
// ---- end of the container record ----

class COsFileImpl {
 public:
  explicit COsFileImpl(COsFile* a_posfile);
  ~COsFileImpl();
  COsFileImpl(const COsFileImpl&) = delete;
  COsFileImpl& operator=(const COsFileImpl&) = delete;

  OsFileState* m_pstate;  // null when it could not be allocated

  // ---- Compressed streams "QVMCMP01" (os_cosfile_compress.cpp) ----
  // 0 success, 1 failure (logged). Only one thread at a time may run the
  // block transform (the caller's work arrays are not shared otherwise).

  // One stream for a_pu8In into a_pu8Out. *a_puOutLength: on entry the room
  // in a_pu8Out, on return the stream length (0 on failure); nothing is
  // written past the room, and less room than the next block may need is
  // OS_STS_FAIL. CompressBound(a_uInLength) bytes always suffice.
  // a_pu8Scratch holds 0x110000 bytes. The work arrays and cached length
  // live with the caller (free the arrays with OSMEMFREE). A callback's
  // non-zero result stops it after the block in progress and is returned.
  static EOSSTS CompressChunk(unsigned char* a_pu8Out, unsigned int* a_puOutLength, const unsigned char* a_pu8In,
                              unsigned int a_uInLength, EOSFILECOMPRESSION a_eosfilecompression,
                              unsigned char* a_pu8Scratch, unsigned int* a_puCachedLength,
                              unsigned int** a_ppuSortArray, unsigned int** a_ppuInitialArray,
                              EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                              OsFilePackageProgress* a_posfilepackageprogress, unsigned long* a_pulBudget);
  // Room a stream of a_uInLength bytes needs at most: 40 + per block 16 +
  // length + one byte per 127 of its length (rounded up).
  static size_t CompressBound(unsigned int a_uInLength);
  // Expands one stream. *a_puOutLength: on entry the capacity of a_pu8Out,
  // on return the bytes produced. a_pu8Scratch holds 0x110000 bytes. Every
  // length in the stream is checked against the input and the output.
  static EOSSTS Decompress(unsigned char* a_pu8Out, unsigned int* a_puOutLength, const unsigned char* a_pu8In,
                           unsigned int a_uInLength, unsigned char* a_pu8Scratch);
  // Block sort of a_uLength bytes (the last byte of each sorted rotation)
  // and the row of the unrotated block.
  static EOSSTS BWTTransform(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                             unsigned int a_uLength, unsigned int* a_puPrimary, unsigned int* a_puCachedLength,
                             unsigned int** a_ppuSortArray, unsigned int** a_ppuInitialArray);
  // Inverse block sort; OS_STS_FAIL for a primary index above the length.
  static EOSSTS BWTUntransform(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                               unsigned int a_uLength, unsigned int a_uPrimary);
  static EOSSTS MoveToFront(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                            unsigned int a_uLength);
  static EOSSTS UnmoveToFront(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                              unsigned int a_uLength);
  // Run-length coding; OS_STS_FAIL when the output would pass a_uOutCapacity.
  static EOSSTS PackBits(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                         unsigned int a_uLength, unsigned int* a_puOutLength);
  // Run-length decoding; OS_STS_FAIL for a token reading past the input or
  // writing past a_uOutCapacity.
  static EOSSTS UnpackBits(unsigned char* a_pu8Out, unsigned int a_uOutCapacity, unsigned char* a_pu8In,
                           unsigned int a_uLength, unsigned int* a_puOutLength);
  // Sorts the cyclic rotations of a_pu8 (2 <= n < 2^30) into a_puSort[0..n)
  // (their start positions) and gives the row of the unrotated block, equal
  // rotations taking the rows the stream has always given them. a_puSort
  // holds RotationSortEntries(n) entries, the rest being work space; false
  // for a length outside that range (os_cosfile_rotations.cpp).
  static bool SortRotations(const unsigned char* a_pu8, unsigned int n, unsigned int* a_puSort,
                            unsigned int* a_puPrimary);
  static size_t RotationSortEntries(unsigned int a_uLength);
  // A zero-filled block of a_sizetBytes for the coders' buffers and work
  // arrays (null without memory; free it with OSMEMFREE): a heap block below
  // the size the C library maps apart, else a mapping of its own. (A mapping
  // made and unmapped for each buffer of a small file cost more than coding
  // the file.)
  static unsigned char* CoderBlock(size_t a_sizetBytes, const char* a_szName);
  // ---- end of compressed streams ----

  // ---- Split files "QVMSPL01" (os_cosfile_split.cpp) ----
  // Appends the stream of the file a_szPath (one plain name) of the held
  // folder a_iDir at the current position of a_posfileOut; *a_pulWritten
  // counts every byte appended, also on failure. OS_FILECOMPRESSION_AUTO
  // picks the method by name: a_szName's (an item's name in its package,
  // when the file stands in for it), else a_szPath's. Progress advances by
  // *a_pulBudget (null: the file size); a callback's non-zero result stops
  // it and is returned. Blocks for the whole file; one call at a time per
  // process.
  static EOSSTS Compress(COsFile* a_posfileOut, unsigned long* a_pulWritten, int a_iDir, const char* a_szPath,
                         EOSFILECOMPRESSION a_eosfilecompression, EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                         OsFilePackageProgress* a_posfilepackageprogress, const unsigned long* a_pulBudget,
                         const char* a_szName = nullptr);
  // Reads one stream at the current position of a_posfileIn and writes the file
  // a_szOutPath; OS_STS_SUCCESS and its size, else the failing status
  // (OS_STS_FAIL for a corrupt stream) and no output file. a_ulStreamLength is
  // not used.
  static EOSSTS Decompress(const char* a_szOutPath, unsigned long* a_pulOutSize, COsFile* a_posfileIn,
                           unsigned long a_ulStreamLength, EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                           OsFilePackageProgress* a_posfilepackageprogress);
  // The same into the file a_szOutName of the held folder a_iDir (made, or
  // cut when it is this user's; a link there is refused, never followed).
  static EOSSTS DecompressAt(int a_iDir, const char* a_szOutName, unsigned long* a_pulOutSize, COsFile* a_posfileIn,
                             unsigned long a_ulStreamLength, EOSSTS (*a_pfnCallback)(OsFilePackageProgress*),
                             OsFilePackageProgress* a_posfilepackageprogress);
  // ---- end of split files ----

  // ---- Packages (os_cosfile_package.cpp); contracts as COsFile's ----
  EOSSTS PackageBegin(OsFilePackageDetails* a_posfilepackagedetails, bool a_blIncludeImages,
                      EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), void* a_pvContext);
  EOSSTS PackageAdd(OsFilePackageDetails* a_posfilepackagedetails, const char* a_szPath, const char* a_szFolder,
                    bool a_blRecurse, bool a_blDeleteAfter);
  EOSSTS PackageCreate(OsFilePackageDetails* a_posfilepackagedetails, const char* a_szPackagePath,
                       bool a_blReplace);
  void PackageEnd(OsFilePackageDetails* a_posfilepackagedetails);

  // Shared with the package folder writer and reader: the container's
  // header and record layout, and the opening of a source with fallbacks.
  // Header of 24 bytes: tag, header size 24, record size 304, the total.
  static void PackageHeaderToBytes(unsigned char* a_pu8Header, uint64_t a_u64TotalOriginalBytes);
  // Record of 304 bytes (a name longer than 255 characters is cut).
  static void PackageRecordToBytes(unsigned char* a_pu8Record, const OsFilePackageRecord& a_record);
  // Reads the fields of the first a_sizetBytes (at most 304) of a record;
  // the rest stay zero; the name is always terminated.
  static void PackageRecordFromBytes(OsFilePackageRecord* a_precord, const unsigned char* a_pu8Record,
                                     size_t a_sizetBytes);
  // Writes exactly the bytes: OS_STS_SUCCESS, the write's status, or
  // OS_STS_FAIL when short.
  static EOSSTS PackageWriteAll(COsFile* a_posfile, const void* a_pv, size_t a_sizetBytes);
  // Opens the source a_szName of the held folder a_iDir (the item's path
  // a_szSource, OS_STS_FILENOTFOUND when a_iDir is -1) for reading on
  // a_posfile, twice when it is in use (with 100 ms sleeps) unless its path
  // names a lock, xml, ui.log or online file. The last open's status; blocks
  // up to 200 ms.
  static EOSSTS PackageOpenSource(COsFile* a_posfile, int a_iDir, const char* a_szName, const char* a_szSource);
  // PackageOpenSource, else a copy "copy.tmp", else a proxy "package.proxy"
  // holding "Unable to package file: eossts=0x%x\r\n", each in a_ptemp's
  // private folder; a_ptemp receives the temporary file opened (no name:
  // the source). OS_STS_SUCCESS with a_posfile open; else the proxy's
  // failing status (nothing left).
  static EOSSTS PackageDzlogOpenFile(COsFile* a_posfile, int a_iDir, const char* a_szName, const char* a_szSource,
                                     OsFilePackageTemp* a_ptemp);
  // ---- end of packages ----

  // ---- Diagnostic-log packages (os_cosfile_dzlog.cpp) ----
  // Writes the item list as a zip archive at a_szPackagePath (called by
  // PackageCreate, which has checked the record and removed an older file).
  // Files under images, twainimages, dzlog_data and windows folders go into
  // password-protected nested archives made in the log folder and removed
  // afterwards. OS_STS_SUCCESS; else the failing status (a callback's result as
  // it is), and then neither the package nor a nested archive is left. Blocks
  // for the whole write; the caller's thread runs the callback.
  EOSSTS PackageDzlog(OsFilePackageDetails* a_posfilepackagedetails, const char* a_szPackagePath);
  // ---- end of diagnostic-log packages ----

  // ---- Package folders (os_cosfile_packagefolder.cpp, os_cosfile_unpackage.cpp);
  // contracts as COsFile's ----
  EOSSTS Package(const char* a_szPackagePath, const char* a_szSource, bool a_blIncludeImages,
                 EOSFILEPACKAGE a_eosfilepackage, bool a_blRecurse, EOSFILECOMPRESSION a_eosfilecompression,
                 EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), const char* a_szRootName);
  EOSSTS Unpackage(const char* a_szDestination, const char* a_szPackagePath, bool a_blKeepExisting,
                   EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), OsFilePackageProgress* a_posfilepackageprogress,
                   bool a_blDump);
  // ---- end of package folders ----

  // ---- Monitors (os_cosfile_monitor.cpp); contracts as COsFile's ----
  EOSSTS MonitorStart(const char* a_szName, const char* a_szFolder, const char* a_szMasks,
                      PFNOSFILEMONITOR a_pfnCallback, void* a_pvUser);
  EOSSTS MonitorStart(const char* a_szName, const char* a_szFile, PFNOSFILEMONITOR a_pfnCallback,
                      void* a_pvUser);
  void MonitorStop();
  EOSSTS MonitorGetInfo(bool* a_pblInStartCallback, char* a_szPath, size_t a_sizetPath, EOSSTS* a_peossts,
                        PFNOSFILEMONITOR* a_ppfnCallback, void** a_ppvUser);
  bool SnapshotCompare(OsFileSnapshot** a_pposfilesnapshot);
  void SnapshotClean(OsFileSnapshot** a_pposfilesnapshot);
  void Monitor(COsThread* a_posthread);
  // The destructor's stop: MonitorStop, then the retired watches.
  void MonitorDestroy();
  // Ends and frees the watches stopped from their own callbacks (joins their
  // threads); with a_blDestroying one still on the calling thread is left to
  // free itself.
  void MonitorReap(bool a_blDestroying);
  // Guards m_pstate->pvMonitor (hand-over between start, stop, the queries
  // and the monitor thread) and the block's start/stop flags; held briefly.
  volatile OsSpinLockWord m_lMonitorGuard = 0;
  // Counts stops: a start whose first callback stopped the watch sees it.
  uint32_t m_u32MonitorGeneration = 0;
  // Watches stopped from their own callback, chained, until reaped.
  void* m_pvMonitorRetired = nullptr;
  // ---- end of monitors ----

  // ---- Line editing, console and sound (os_cosfile_console.cpp) ----
  // Names tried in order for the line-editing library, null-ended. Tests
  // point it at names that do not load to reach the plain-input fallback.
  static const char* const* s_ppszEditLibraries;
  // Deletes the sound player's thread object (destructor of COsFile).
  void SoundCleanup();
  // ---- end of line editing, console and sound ----
};
