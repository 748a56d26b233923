// os_cosfile.h: the file object. One open file stream per object (byte-range
// locks, formatted output, position, size, times), one shared-library handle
// per object, and static path texts, folder values and the open-file listing.
// Files and folders are reached by path only through the file layer's seam
// (os_fs.h).
//
// Paths are at most 511 characters in 512-byte buffers; '/' is the separator
// after normalisation and every path operation accepts '\' as well.
// A COsFile is used by one thread at a time; only its lock table is guarded.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "os_def.h"

class COsThread;

// How OpenAt treats the file; also the load mode of SharedLibraryLoad.
enum EOSFILEOPEN : int {
  OS_FILEOPEN_CREATE = 1,     // create, or truncate (write access)
  OS_FILEOPEN_EXISTING = 2,   // the file must exist and be readable
  OS_FILEOPEN_ALWAYS = 3,     // open when readable, else create
  OS_FILEOPEN_TEMPORARY = 4,  // as CREATE; Close deletes it while its name names it
  OS_FILEOPEN_FOLDER = 5,     // no stream for a folder here: OpenAt fails with 1
};

enum EOSFILEACCESS : int {
  OS_FILEACCESS_READ = 1,
  OS_FILEACCESS_WRITE = 2,
  OS_FILEACCESS_READWRITE = 3,
  OS_FILEACCESS_EXECUTE = 4,  // permissions only; OpenAt fails with 1
};

// Only EXCLUSIVE takes a lock (a whole-file advisory lock held while open).
enum EOSFILESHARE : int {
  OS_FILESHARE_EXCLUSIVE = 1,
  OS_FILESHARE_READ = 2,
  OS_FILESHARE_WRITE = 3,
  OS_FILESHARE_READWRITE = 4,
};

enum EOSFILEPOINTER : int {
  OS_FILEPOINTER_BEGIN = 1,
  OS_FILEPOINTER_CURRENT = 2,
  OS_FILEPOINTER_END = 3,
};

// Type of an item described (OsFileInfo::u32Type).
enum EOSFILETYPE : int {
  OS_FILETYPE_FOLDER = 1,
  OS_FILETYPE_FILE = 2,   // regular file or character device
  OS_FILETYPE_OTHER = 3,  // named pipe, block device, socket
};

// How SharedLibraryGetProc turns a name into the symbol it looks up.
enum EOSFILEMANGLE : int {
  OS_FILEMANGLE_NONE = 1,         // the name itself (a C symbol)
  OS_FILEMANGLE_XMLCALLBACK = 2,  // [Scope::]Class_Handler(OsXmlCallback*), static member
  OS_FILEMANGLE_SIMCALLBACK = 3,  // [Scope::]Class_Handler(SimCallback*), static member
};

// The largest file read whole into a block of its own (the seam's bounded
// reads, os_fs.h). What is read so are texts and records of this system and its peers:
// settings and device data files and lists of kilobytes, status files, the
// device's logs and scan histories (a record a scan session); 256 MiB is far
// above all of them and is the most a file another user hands in can cost.
constexpr unsigned long long OS_FILE_READWHOLE_MAX = 256ull * 1024 * 1024;

// Load flag of SharedLibraryLoad: retry an absolute path with its folder in
// LD_LIBRARY_PATH (only with an alternate suffix).
constexpr unsigned OS_SHAREFLAG_ALTSEARCH = 0x1u;
// Load flag of SharedLibraryLoad: the library stays mapped after its last
// unload, so one loaded again for every object costs a reference, not a load.
constexpr unsigned OS_SHAREFLAG_NODELETE = 0x2u;

// Handle argument of SharedLibraryGetProc that selects the object's own library.
#define OS_SHAREDLIBRARY_OWNHANDLE ((void*)(intptr_t)-1)

// One item described (OsFileInfoFromFd, the package walk). Types and times
// describe what a symbolic link points to; only u8Link describes the link.
struct OsFileInfo {
  char szName[512];        // last path component
  char szNameLower[512];   // szName lowered
  char szFullPath[512];    // absolute path
  uint64_t u64Size;        // bytes
  uint32_t u32Type;        // EOSFILETYPE
  uint32_t u32Access;      // 3 when any write bit is set, else 1 (EOSFILEACCESS)
  uint8_t u8Link;          // 1 when the item itself is a symbolic link
  OsTimeRecord ostimerecordAccessed;  // UTC, milliseconds 0
  OsTimeRecord ostimerecordModified;  // UTC, milliseconds 0
  void* pvSearch;          // null (kept for the record's layout)
  char szPattern[512];     // empty (kept for the record's layout)
};

// ---- Types of the open-file listing (os_cosfile_fs.cpp) ----

// One open file found by FilesInUse; a list ends at an empty szProgram.
struct OsFileAndProcess {
  char szProgram[512];      // the process's program name
  char szFile[512];         // the listing line from the matched name to its end
  char szDisplayName[512];  // empty on this platform
  uint64_t u64ProcessId;
  uint8_t u8Service;        // 0 on this platform
};
// ---- end of the open-file listing types ----

// ---- Types of compression, split files and packages (os_cosfile_compress.cpp,
// os_cosfile_split.cpp, os_cosfile_package.cpp) ----
// Method of one block of a compressed stream.
enum EOSFILECOMPRESSION : int {
  OS_FILECOMPRESSION_NONE = 0,      // stored unchanged; read, never written
  OS_FILECOMPRESSION_AUTO = 1,      // chosen per file by the split-file writer
  OS_FILECOMPRESSION_BWT = 2,       // block sort, move-to-front, run-length coding
  OS_FILECOMPRESSION_PACKBITS = 3,  // run-length coding only
};

// Progress of a package operation, handed to the caller's callback (568 bytes).
struct OsFilePackageProgress {
  uint32_t u32Size;          // 568
  void* pvContext;           // the context given to PackageBegin
  uint32_t u32PlannedItems;  // raised as items are added
  uint64_t u64PlannedBytes;
  uint32_t u32ItemsDone;     // files and folders finished
  uint64_t u64BytesDone;
  char szName[512];          // source path of the item being processed
  uint8_t u8Nested;          // set while an archive nested in a package is opened
  uint8_t u8NestedStart;     // set only during the callback that announces a nested archive
};

struct OsFilePackageData;

// A folder name the package walk does not enter; an empty name is ignored.
struct OsFilePackageExclusion {
  int32_t i32Depth;  // -1 every depth, else only that walk depth
  char szName[64];
};

// The caller's item-list record (304 bytes); PackageBegin clears it.
struct OsFilePackageDetails {
  uint64_t u64Size;                       // 304
  uint8_t au8Reserved[16];                // zero
  OsFilePackageData* posfilepackagedata;  // from PackageBegin to PackageEnd
  OsFilePackageExclusion aexclusion[4];
};
// ---- end of the compression and package types ----

// ---- Types of package folders (os_cosfile_packagefolder.cpp) ----
// How Package opens the container; any value outside 2-5 acts as CREATE.
enum EOSFILEPACKAGE : int {
  OS_FILEPACKAGE_CREATE = 1,         // create, truncating an existing file
  OS_FILEPACKAGE_APPEND = 2,         // open or create, and append
  OS_FILEPACKAGE_APPENDEXTRA = 3,    // append under the first folder's "extra" subfolder
  OS_FILEPACKAGE_APPENDLOCALLOW = 4, // append under the first folder's name + "_locallow"
  OS_FILEPACKAGE_APPENDNORMAL = 5,   // append under the first folder's name + "_normal"
};
// ---- end of the package folder types ----

// ---- Types of monitors (os_cosfile_monitor.cpp) ----
// What the last comparison found for one snapshot entry.
enum EOSFILESNAPSHOTSTATE : uint32_t {
  OS_FILESNAPSHOT_ADDED = 1,
  OS_FILESNAPSHOT_REMOVED = 2,
  OS_FILESNAPSHOT_CHANGED = 3,
  OS_FILESNAPSHOT_UNCHANGED = 4,
};

// One file of a folder watch's snapshot, in a list (tracked memory). The
// 16-bit sum misses reordered 16-bit words, so a change is judged by the
// size and the SHA-256 of the content as well.
struct OsFileSnapshot {
  OsFileSnapshot* posfilesnapshotNext;  // null at the end
  char szPath[512];                     // full path of the file
  uint32_t u32State;                    // EOSFILESNAPSHOTSTATE
  uint16_t u16Checksum;                 // Internet checksum of the whole content
  uint8_t u8Seen;                       // found by the comparison in progress
  uint64_t u64Size;                     // bytes hashed
  char szSha256[65];                    // SHA-256 of the content, upper-case hex
};

// A monitor's callback: receives the COsFile that runs the watch; its
// result is not used.
typedef EOSSTS (*PFNOSFILEMONITOR)(void* a_pvFile);
// ---- end of the monitor types ----

// ---- Types of the console (os_cosfile_console.cpp) ----
// Keys of PressKey; this platform presses none of them.
enum EOSFILEKEY : int {
  OS_FILEKEY_NONE = 0,
  OS_FILEKEY_ENTER = 1,
  OS_FILEKEY_ESCAPE = 2,
  OS_FILEKEY_TAB = 3,
  OS_FILEKEY_SPACE = 4,
  OS_FILEKEY_BACKSPACE = 5,
  OS_FILEKEY_UP = 6,
  OS_FILEKEY_DOWN = 7,
  OS_FILEKEY_LEFT = 8,
  OS_FILEKEY_RIGHT = 9,
};

// The line-editing library's editor (opaque; the library is loaded at run time).
struct editline;

// Prompt function handed to the editor: the prompt of the last EditLineRead
// followed by one blank, in a process-wide 128-byte text (one reader at a time).
char* EditLinePrompt(editline* a_peditline);
// ---- end of the console types ----

class COsFileImpl;

class COsFile {
 public:
  // ---------------------------------------------------------------------
  // File handle
  // ---------------------------------------------------------------------

  // Creates the private state (logs "Nope nope nope..." when it cannot).
  COsFile();
  // Stops a monitor, closes the file, frees the library, ends sound/editing.
  ~COsFile();
  COsFile(const COsFile&) = delete;
  COsFile& operator=(const COsFile&) = delete;

  // Opens one stream at the plain name a_szName of the held folder a_iDir (os_fs.h) as a_eosfileopen says: never
  // a link, a regular file only, a new one made exclusively, never blocking; a file it makes below the root path is
  // shared with group and others. OS_STS_SUCCESS; OS_STS_BADARG; OS_STS_FILENOTFOUND; OS_STS_ACCESSDENIED;
  // OS_STS_IOERROR; OS_STS_INUSE another holds it exclusively (share 1); OS_STS_FAIL otherwise.
  EOSSTS OpenAt(int a_iDir, const char* a_szName, EOSFILEOPEN a_eosfileopen, EOSFILEACCESS a_eosfileaccess,
                EOSFILESHARE a_eosfileshare);
  // Closes the stream (deleting a temporary file), forgets byte-range locks,
  // frees the printf buffer. Always OS_STS_SUCCESS.
  EOSSTS Close();
  // True while a stream is open.
  bool IsOpen();
  // Copies the open file's name: its folder's path (when known) and its name;
  // OS_STS_FAIL when no file is open or the buffer is null.
  EOSSTS GetName(char* a_szName, size_t a_sizetName);
  // Reads up to a_sizetBytes (a zero byte follows a short read); OS_STS_SUCCESS
  // with 0 read at end of file; OS_STS_BADARG without a file or buffer.
  // a_psizetRead may be null.
  EOSSTS Read(void* a_pBuffer, size_t a_sizetBytes, size_t* a_psizetRead);
  // Writes the bytes; OS_STS_SUCCESS even when short (the count tells);
  // OS_STS_BADARG without a file or data.
  EOSSTS Write(const void* a_pBuffer, size_t a_sizetBytes, size_t* a_psizetWritten);
  // Formats (bounded by the printf buffer size) and writes; bytes written or -1.
  int Printf(const char* a_szFormat, ...) __attribute__((format(printf, 2, 3)));
  int VPrintf(const char* a_szFormat, va_list a_valist);
  // Sets the printf buffer size for the next formatted write; the old size.
  int SetPrintfBufferSize(int a_iSize);
  // Flushes the stream and forces the data to the device; OS_STS_BADARG without
  // a file.
  EOSSTS Flush();
  // Current position; OS_STS_FAIL for a null output or no file (deliberately
  // not the OS_STS_BADARG of GetFilePointer and Length's missing file).
  EOSSTS GetFilePointer64(uint64_t* a_pu64Bytes);
  // Current position; OS_STS_BADARG for a null output or no file (deliberately
  // not the OS_STS_FAIL of GetFilePointer64).
  EOSSTS GetFilePointer(size_t* a_sizetBytes);
  // Seeks by the 64-bit offset read as signed; OS_STS_FAIL unknown origin or
  // refused; OS_STS_BADARG no file.
  EOSSTS SetFilePointer64(EOSFILEPOINTER a_eosfilepointer, uint64_t a_u64Offset);
  // Seeks by the low 32 bits of the offset read as signed 32-bit.
  EOSSTS SetFilePointer(EOSFILEPOINTER a_eosfilepointer, size_t a_sizetOffset);
  // File length (position kept); OS_STS_FAIL null output; OS_STS_BADARG no
  // file.
  EOSSTS Size64(uint64_t* a_pu64Bytes);
  EOSSTS Size(size_t* a_psizetBytes);
  // Truncates at the current position; OS_STS_FAIL refused; OS_STS_BADARG no
  // file.
  EOSSTS SetEndOfFile();
  // Byte-range advisory lock (excludes other processes). Retries every 100 ms
  // for the time-out (at least 100 ms); OS_STS_SUCCESS got it (or already held
  // by this object); OS_STS_BUSY held by another process; OS_STS_FAIL error or
  // all 64 slots in use. With a_bProbe the range is released at once. Blocks up
  // to the time-out.
  EOSSTS Lock(uint64_t a_u64Offset, uint64_t a_u64Bytes, int a_iTimeout, const char* a_szLabel,
              bool a_bReport, bool a_bProbe);
  // Releases a range locked by this object; OS_STS_SUCCESS also when it was not
  // locked.
  EOSSTS Unlock(uint64_t a_u64Offset, uint64_t a_u64Bytes);
  // OS_STS_SUCCESS when the range is free, OS_STS_BUSY when another process
  // holds it, OS_STS_FAIL on error.
  EOSSTS TestLock(uint64_t a_u64Offset, uint64_t a_u64Bytes);
  // Times of the open file in 100-ns units since 1970 UTC; outputs may be null.
  EOSSTS GetFileTimes(uint64_t* a_pu64Accessed, uint64_t* a_pu64Modified);
  // The same broken down in UTC (milliseconds 0).
  EOSSTS GetFileTimes(OsTimeRecord* a_posAccessed, OsTimeRecord* a_posModified);
  // Sets the open file's times (UTC records; null keeps that time).
  // OS_STS_SUCCESS.
  EOSSTS SetFileTimes(OsTimeRecord* a_posAccessed, OsTimeRecord* a_posModified);
  // Nothing on this platform; OS_STS_SUCCESS.
  EOSSTS Print(const char* a_szName, const unsigned char* a_pu8Data, size_t a_sizetBytes);

  // ---------------------------------------------------------------------
  // Path texts, temporary folders and folder values (static; texts and
  // records are the caller's)
  // ---------------------------------------------------------------------

  // Collapses runs of '/' and '\' into one a_cSeparator (a leading "\\" stays).
  static void PathNormalize(char* a_szPath, char a_cSeparator);
  // Copies (overlap allowed) and normalises with '/'; empty when it does not fit.
  static void PathSet(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  // Appends "/" and the component (a drive letter "X:" is dropped), normalised.
  static void PathAppend(char* a_szPath, size_t a_sizetPath, const char* a_szComponent);
  // Normalises; index of the last '/' (0 when none) and the name after it.
  static void PathSplit(char* a_szPath, size_t* a_psizetFolder, char** a_pszFileName);
  // Normalises and removes one trailing '/'.
  static void PathRemoveTrailingSlash(char* a_szPath);
  // Copies with every character but letters, digits, '-' and '_' made '_'.
  static void GetSafeFileName(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  // TMPDIR, or "/tmp"; OS_STS_SUCCESS.
  static EOSSTS GetTempDirFromOs(char* a_szTempDir, size_t a_sizetTempDir);
  // The configured temporary folder (made at the first call through the file
  // layer's walk, each missing folder 01777; a refusal logged); OS_STS_BADARG
  // null buffer.
  static EOSSTS GetTempDir(char* a_szTempDir, size_t a_sizetTempDir);
  // Log folder + "/" + HHMMSS (local time) + suffix; OS_STS_SUCCESS.
  static EOSSTS GetLogTempName(const char* a_szSuffix, char* a_szName, size_t a_sizetName);
  // Reads the folder placeholders' values once per process (unlocked).
  static void LoadFolders();
  // Replaces the "@@@...@@@" placeholders within the buffer size.
  static void LoadFoldersFillIn(char* a_szText, size_t a_sizetText, bool a_bAll);
  // Nothing to do here (services stop).
  static void CleanStatic();
  static void Shutdown();

  // ---------------------------------------------------------------------
  // Shared libraries
  // ---------------------------------------------------------------------

  // Loads (mode 1, under the services-arguments lock) or finds an already
  // loaded (mode 2) library. A relative name is taken from the folder of the
  // module that holds this code, never from the current folder; ".so" is added
  // unless the name holds ".so" or ".ds". Alternate "+sfx": one retry with
  // name+sfx. OS_STS_SUCCESS loaded; OS_STS_FAIL failed or bad alternate;
  // OS_STS_BADARG null name or bad mode.
  EOSSTS SharedLibraryLoad(const char* a_szLibrary, EOSFILEOPEN a_eosfileopen,
                           const char* a_szAlternate, unsigned a_uFlags);
  // Address of a symbol, or null. a_pvHandle OS_SHAREDLIBRARY_OWNHANDLE (-1)
  // uses this object's library; null searches the whole process.
  void* SharedLibraryGetProc(const char* a_szProcedure, void* a_pvHandle, EOSFILEMANGLE a_eosfilemangle);
  // Unloads this object's library, if any.
  void SharedLibraryFree();
  // True while this object holds a library.
  bool SharedLibraryInUse();
  // Appends ".so" unless present (any case), then normalises with '/'.
  static void PathAppendDll(char* a_szPath, size_t a_sizetPath);
  // Normalises with '/'; no extension on this platform.
  static void PathAppendExe(char* a_szPath, size_t a_sizetPath);

  // ---------------------------------------------------------------------
  // Folder and file monitors
  // ---------------------------------------------------------------------

  // ---------------------------------------------------------------------
  // Line editing, console and sound
  // ---------------------------------------------------------------------

  // ---------------------------------------------------------------------
  // Files in use (static)
  // ---------------------------------------------------------------------

  // Lists the processes that hold the files open (read from /proc, no outside
  // program). *a_pposList receives 256 records (free with COsMem::Free), ended
  // by an empty program name, sorted. OS_STS_SUCCESS; OS_STS_NOMEMORY no
  // memory; OS_STS_BADARG null argument.
  static EOSSTS FilesInUse(const char** a_aszFiles, OsFileAndProcess** a_pposList, bool a_blOnePerProcess,
                           bool a_blReserved);
  // qsort order of FilesInUse: the whole records compared byte by byte.
  static int CompareOsFileAndProcess(const void* a_pvA, const void* a_pvB);
  // ---- end of files in use ----

  // ---------------------------------------------------------------------
  // Packages (os_cosfile_package.cpp): PackageBegin, any number of
  // PackageAdd, PackageCreate, PackageEnd, all on one thread. Without an
  // implementation each logs "m_posfileimpl is null..." and returns
  // OS_STS_FAIL.
  // ---------------------------------------------------------------------

  // Clears the record (its stamp must already be 304) and creates the item
  // list. OS_STS_SUCCESS; OS_STS_NOMEMORY no memory; OS_STS_BADARG bad record.
  EOSSTS PackageBegin(OsFilePackageDetails* a_posfilepackagedetails, bool a_blIncludeImages,
                      EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), void* a_pvContext);
  // Lists a file, a folder or folder/wildcard (a_blRecurse: with its tree),
  // optionally under the archive folder a_szFolder. Blocks for the search.
  // OS_STS_SUCCESS; OS_STS_FAIL failure; OS_STS_NOMEMORY list full;
  // OS_STS_BADARG bad argument; search statuses pass through.
  EOSSTS PackageAdd(OsFilePackageDetails* a_posfilepackagedetails, const char* a_szPath, const char* a_szFolder,
                    bool a_blRecurse, bool a_blDeleteAfter);
  // Writes the package from the list (blocks for the whole write).
  // OS_STS_SUCCESS; OS_STS_EXISTS exists and not a_blReplace; a callback's
  // status; file statuses. A failed write leaves no package; delete-after
  // sources are removed only after a complete write.
  EOSSTS PackageCreate(OsFilePackageDetails* a_posfilepackagedetails, const char* a_szPackagePath,
                       bool a_blReplace);
  // Frees the item list; the record may then be begun again.
  void PackageEnd(OsFilePackageDetails* a_posfilepackagedetails);
  // ---- end of packages ----

  // ---- Package folders (os_cosfile_packagefolder.cpp) ----
  // Packs a file, a folder (walked; a_blRecurse: with its subfolders) or a
  // wildcard pattern into a "QVMPKG01" container, creating it or appending
  // (a_eosfilepackage). Every file is stored with a_eosfilecompression;
  // a_szRootName, when not null, adds a folder record above the entries. The
  // callback is never called. Blocks for the whole write. OS_STS_SUCCESS;
  // OS_STS_FAIL failure (bad container, depth overflow, no memory); file
  // statuses pass through. A failed new container is deleted; a failed append
  // restores the container it had.
  EOSSTS Package(const char* a_szPackagePath, const char* a_szSource, bool a_blIncludeImages,
                 EOSFILEPACKAGE a_eosfilepackage, bool a_blRecurse, EOSFILECOMPRESSION a_eosfilecompression,
                 EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), const char* a_szRootName);
  // Restores a container into a_szDestination (a name ending ".dzlog.zip" is
  // extracted as a zip instead); a_blDump also writes "ospackagedump.txt" in
  // the log folder. Without a_blKeepExisting the first folder record's folder
  // is emptied first. Every record (name, links on its path, lengths) is
  // checked before anything is written or deleted: nothing outside the
  // destination is touched. a_posfilepackageprogress may be null. Blocks.
  // OS_STS_SUCCESS; OS_STS_FAIL bad, hostile or truncated container;
  // OS_STS_BADARG bad argument; a callback's status; file statuses pass
  // through.
  EOSSTS Unpackage(const char* a_szDestination, const char* a_szPackagePath, bool a_blKeepExisting,
                   EOSSTS (*a_pfnCallback)(OsFilePackageProgress*), OsFilePackageProgress* a_posfilepackageprogress,
                   bool a_blDump);
  // ---- end of package folders ----

  // ---- Monitors (os_cosfile_monitor.cpp) ----
  // One watch per object, on a thread of its own ("monitorfolder-<name>" or
  // "monitorfile-<file name>") that sleeps until a change or a stop. The
  // callback runs on that thread, except the first, which MonitorStart runs
  // on the caller's thread (MonitorGetInfo tells them apart). Without an
  // implementation each member logs "m_posfileimpl is null..." and fails.

  // Starts a folder watch of the files matching the ';'-separated masks (empty
  // or null: "*"; at most 32, each under 256 characters in all) and takes the
  // first snapshot. Blocks for the snapshot and the first callback.
  // OS_STS_SUCCESS started (also for the folder already watched, or when the
  // first callback stopped the watch); OS_STS_FAIL another watch runs or a
  // failure; OS_STS_BADARG bad argument; OS_STS_FILENOTFOUND no such folder.
  EOSSTS MonitorStart(const char* a_szName, const char* a_szFolder, const char* a_szMasks,
                      PFNOSFILEMONITOR a_pfnCallback, void* a_pvUser);
  // Starts a file watch: the callback runs after each modification, and once
  // more with status OS_STS_FILENOTFOUND when the file can no longer be read
  // (the watch then ends). Results as the folder form; OS_STS_FILENOTFOUND no
  // such file.
  EOSSTS MonitorStart(const char* a_szName, const char* a_szFile, PFNOSFILEMONITOR a_pfnCallback,
                      void* a_pvUser);
  // Stops the watch and frees its state; harmless without one. From another
  // thread it wakes the monitor thread and blocks until it has ended (a
  // running callback is waited for). From the callback itself it returns at
  // once: no callback follows, and the thread ends when the callback returns.
  void MonitorStop();
  // Copies out the in-start-callback flag, the watched path (cut to the size;
  // not copied with size 0), the status (OS_STS_SUCCESS, or OS_STS_FILENOTFOUND
  // once the watch has failed), the callback and the user value; any output may
  // be null. OS_STS_SUCCESS. Without a watch: false, "", OS_STS_SUCCESS and
  // nulls.
  EOSSTS MonitorGetInfo(bool* a_pblInStartCallback, char* a_szPath, size_t a_sizetPath, EOSSTS* a_peossts,
                        PFNOSFILEMONITOR* a_ppfnCallback, void** a_ppvUser);
  // Compares the watched folder with the snapshot (blocks, reads every
  // matching file); true when a file was added, changed or removed (always
  // true for a file watch, false without a watch). With a_pposfilesnapshot,
  // the caller's earlier copy is freed and replaced by a copy of the new
  // snapshot (free it with SnapshotClean); false when the copy fails.
  bool SnapshotCompare(OsFileSnapshot** a_pposfilesnapshot);
  // Frees the caller's copy (and nulls it) when given, then drops the
  // entries found removed from the watch's snapshot.
  void SnapshotClean(OsFileSnapshot** a_pposfilesnapshot);
  // The monitor thread's body; not for callers.
  void Monitor(COsThread* a_posthread);
  // ---- end of monitors ----

  // ---- Line editing, console and sound (os_cosfile_console.cpp) ----
  // Without private state each logs "m_posfileimpl is null..." (level 64)
  // and does nothing. One thread reads lines at a time (the prompt is shared).

  // Loads the line-editing library (plus the terminal-capability library when
  // there is one) and prepares an emacs-style editor with an 800-line history
  // on the standard streams. On failure (logged) editing stays off and reads
  // use plain standard input. Does nothing while editing is already on.
  void EditLineInit();
  // Reads one line, line end included, into the cleared buffer; blocks for
  // the input. With the editor: prompt "<prompt> ", an empty line, end of
  // input or a line that does not fit leave the buffer empty; other lines
  // enter the history. Without: writes "<prompt> " to standard output, reads
  // at most size - 2 characters from standard input and echoes a pushed line.
  // The colour is kept and has no effect.
  void EditLineRead(const char* a_szColour, const char* a_szPrompt, char* a_szBuffer, size_t a_sizetBuffer);
  // Makes the text and a line end the next input: editor input when
  // standard input is a terminal, else pushed back onto standard input (the
  // next read echoes it to standard output, as if typed).
  void EditLinePush(const char* a_szText);
  // Writes the text to standard output and flushes it.
  void EditLineDisplay(const char* a_szText);
  // Ends the history and the editor and unloads the libraries; harmless when
  // nothing is loaded. The destructor calls it.
  void EditLineCleanup();
  // Not available on this platform: logs "PressKey() not implemented for
  // Linux or Mac..." (level 64), presses nothing; OS_STS_FAIL.
  EOSSTS PressKey(EOSFILEKEY a_eosfilekey, bool a_blShift, bool a_blControl, bool a_blAlt);
  // Plays a sound file: its ".au" sibling written to /dev/audio when there is
  // one (0), else the player of the configuration key ForcePlaySound (set to
  // esdplay or aplay when empty), whose first character separates the program
  // from at most 5 arguments; each "%s" becomes the file name, always one whole
  // argument (no shell). Blocks while the player runs, up to a_iWait ms (60000
  // when a_iWait <= 0), then stops it (5000 ms grace). OS_STS_SUCCESS (also
  // when the player cannot start or fails); OS_STS_FILENOTFOUND missing file;
  // OS_STS_FAIL command with too many parts or too long, or no thread object.
  EOSSTS Sound(const char* a_szFile, int a_iWait);
  // ---- end of line editing, console and sound ----

 private:
  COsFileImpl* m_posfileimpl;
};
