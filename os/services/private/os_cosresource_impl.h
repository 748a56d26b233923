// os_cosresource_impl.h: private state of COsResource and the helpers its
// source files share (reader in os_cosresource.cpp, writers in
// os_cosresource_update.cpp).
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>

#include "os_cosresource.h"

class COsResourceImpl {
 public:
  const void* m_pvEntry;     // the open entry's bytes inside m_pvMapping
  uint64_t m_u64Size;        // its size
  uint64_t m_u64Offset;      // its offset in the file
  char* m_szNameList;        // names of the last FindFirst (4096 bytes, g_posmem)
  char* m_szCursor;          // next name in m_szNameList
  uint64_t m_u64MapLength;   // length of m_pvMapping
  void* m_pvMapping;         // read-only mapping of the file (mmap)
  struct {
    OsResourceFooter m_aosresourcefooter;  // footer of the open file
  } pod;
};

constexpr size_t OS_RESOURCE_NAMELIST = 4096;
constexpr uint64_t OS_RESOURCE_TAILMAP = 3145728;  // 3 MiB searched at the end

// Builds the two statics once (thread-safe).
void OsResourceAssembleStatics();
// True when the footer's marker field holds the marker.
bool OsResourceHasMarker(const OsResourceFooter* a_posresourcefooter);
// Forgets the cached footer of a file (writers call it after a change).
void OsResourceCacheForget(const char* a_szFile);
// Creates g_posmem (method 2, release 1) when it does not exist yet.
void OsResourceEnsureMem();
// The resource file a_szFile opened (for reading, or with the access flags
// a_iFlags as OsFsOpenAt takes them) through its folder held by the chain
// of trust (a final link followed where the chain allows it: an
// installation's libraries are often reached through links); a link the
// chain refuses or anything but a regular file is not opened. The
// descriptor, or -errno.
int OsResourceOpenFile(const char* a_szFile, int a_iFlags = O_RDONLY);
// Writes a_sizet bytes as the whole file a_szFile (a caller's output, or a
// copy in the log folder) through its folder held as os_logfolder.h holds
// a file's folder, under a temporary name renamed over it. OS_STS_SUCCESS,
// else the failure's status.
EOSSTS OsResourceWriteFile(const char* a_szFile, const void* a_pv, size_t a_sizet);
// Removes the file a_szFile (or, with a_blPattern, every entry of its folder
// whose name matches its last name as a wildcard pattern) through its
// folder held as OsResourceWriteFile holds it.
void OsResourceRemoveFile(const char* a_szFile, bool a_blPattern = false);
// Runs a program by argument vector (no shell) with standard output and
// error into a_szOutFile (null: discarded) or, with a_szCapture, captured
// (at most a_sizetCapture - 1 bytes, terminated). Blocks until it ends.
// Returns its exit status, or -1 when it could not be started.
int OsResourceRun(const char* const* a_aszArgv, const char* a_szOutFile, char* a_szCapture, size_t a_sizetCapture);
