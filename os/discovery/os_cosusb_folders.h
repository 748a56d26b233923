// os_cosusb_folders.h: the scanner service's two shared folders, the lists
// folder and the filters folder, below the configured shared root.
#pragma once

#include <cstddef>
#include <vector>

#include "os_cosfile.h"
#include "os_fs.h"

enum EOSUSBSERVICEFOLDER : int {
  OS_USBSERVICEFOLDER_LISTS = 1,    // <shared root>/zpscannerservice/lists
  OS_USBSERVICEFOLDER_FILTERS = 2,  // <shared root>/zpscannerservice/filters
};

// Writes the folder's path into a_szPath; with a_blCreate makes the missing
// folders first, as OsUsbServiceFolderHold does. False, a_szPath empty, when
// the shared root is not an absolute existing folder, the path does not fit,
// or (a_blCreate) the folder cannot be made or held.
bool OsUsbServiceFolder(EOSUSBSERVICEFOLDER a_eosusbservicefolder, char* a_szPath, size_t a_sizetPath,
                        bool a_blCreate);

// The folder's path below the shared root ("zpscannerservice/lists" or
// "zpscannerservice/filters").
const char* OsUsbServiceFolderBelowRoot(EOSUSBSERVICEFOLDER a_eosusbservicefolder);

// The folder a_szRoot/a_szBelow held: a_szRoot (absolute) walked through the
// chain of trust (os_fs.h), then each name of a_szBelow (plain names
// joined by '/') opened below the folder held before it without following a
// link. With a_blCreate a missing folder is made (01777: every user's
// processes make names there), and a link or a file at its name is removed
// first. A folder of this process's user that an earlier version left open
// to others without the sticky bit gets the sticky bit on its held
// descriptor (logged once); one that then fails the rule (another non-root
// user's, or open to others without the sticky bit) is refused and never
// changed. The descriptor, or -1 with errno: ENOENT missing, EACCES refused
// (logged once), EINVAL a bad argument. Does not block.
int OsUsbServiceHoldBelow(const char* a_szRoot, const char* a_szBelow, bool a_blCreate);

// The service folder held the same way below the shared root, but for the
// lists folder, which only the service writes: it is made 0755, and only by
// root or the owner of the folder above it (another user's process never
// makes it), and with a_blCreate one of this process's user that an
// earlier layout left open to other users' names (01777) is closed to them
// (0755, logged once).
int OsUsbServiceFolderHold(EOSUSBSERVICEFOLDER a_eosusbservicefolder, bool a_blCreate);

// The entries of the held folder a_iDir (each as itself, sorted by name;
// the first 4096 only) into a_pvec. False when the folder cannot be listed.
bool OsUsbServiceListAt(int a_iDir, std::vector<OsFsEntry>* a_pvec);

// Removes every entry but folders of the held folder a_iDir whose name
// matches a_szPattern ('*' and '?', as COsFile's searches match) through
// that folder: a link goes as itself, nothing it names is touched. The
// number removed, -1 when the folder cannot be listed. Does not block.
int OsUsbServiceRemoveMatching(int a_iDir, const char* a_szPattern);

// The path of one file of the folder (as OsUsbServiceFolder); a_szName must be
// a plain file name (no '/', not "." or ".."), else false.
bool OsUsbServiceFile(EOSUSBSERVICEFOLDER a_eosusbservicefolder, const char* a_szName, char* a_szPath,
                      size_t a_sizetPath, bool a_blCreate);

// The whole text of a file that steers the scanner service or is sent to a
// scanner (a buttons file, a filter, a list), read through the descriptor
// the chain of trust opened (os_fs.h): a regular file of root or this
// user that group and others cannot write, in folders nobody else can
// rearrange; anything else (another non-root user's file, a link he put
// there) is refused and logged. NUL-terminated, OSMEMFREE it; null when
// missing or refused. Waits up to a_iLockMs for a writer that holds the
// lock on the file's first byte to finish (null when it
// does not). A file larger than 4 MiB (the largest list is about 2 MiB) is
// refused, logged. *a_psizetLength (optional) receives its length. Blocks.
char* OsUsbServiceReadTrusted(const char* a_szPath, int a_iLockMs, size_t* a_psizetLength = nullptr);

// The same for the plain name a_szName in the held folder a_iDir (a link
// there is refused). Blocks.
char* OsUsbServiceReadTrustedAt(int a_iDir, const char* a_szName, int a_iLockMs, size_t* a_psizetLength = nullptr);

// Writes the file a_szName of the lists folder whole: a new file (0644)
// under a name nobody can foresee in the held folder, flushed to the disk
// with a_blFlush, then renamed over a_szName, so that a link or another
// user's file at the name is replaced, never followed or written through,
// and readers see the old list or the new one whole. OS_STS_SUCCESS, or
// OS_STS_FAIL (logged) when the folder fails the chain of trust or a step
// fails (the name then left as it was). Blocks for file I/O.
EOSSTS OsUsbServiceWriteList(const char* a_szName, const char* a_szText, bool a_blFlush);

// Writes the file a_szPath whole as OsUsbServiceWriteList writes a list: its
// folder (which must exist) held through the chain of trust, a new file
// (0644) under a name nobody can foresee there, renamed over the name, so
// a link or another user's file at the name is replaced, never followed.
// OS_STS_SUCCESS, or OS_STS_FAIL (logged) when the folder fails the chain
// of trust or a step fails (the name then left as it was). Blocks for file
// I/O.
EOSSTS OsUsbServiceWriteFile(const char* a_szPath, const char* a_szText, bool a_blFlush);

// Writes a_szName in the folder a_iDir, held through the chain of trust, as
// OsUsbServiceWriteFile writes: a new file (0644) under a name nobody can
// foresee, flushed with a_blFlush, renamed over the name. OS_STS_SUCCESS,
// or OS_STS_FAIL (logged) when a step fails (the name then left as it
// was). Blocks for file I/O.
EOSSTS OsUsbServiceWriteAt(int a_iDir, const char* a_szName, const char* a_szText, bool a_blFlush);

// The same for a_sz bytes of a_pv (which may hold NUL bytes).
EOSSTS OsUsbServiceWriteBytesAt(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz, bool a_blFlush);

// True when a_szPath is a file the service may act on: a regular file of
// root or this user that group and others cannot write, reached through
// folders nobody else can rearrange (as OsUsbServiceReadTrusted opens it).
// Another user's file or link at the name counts as missing (logged once).
// Does not block.
bool OsUsbServiceHasFile(const char* a_szPath);

// Removes the name a_szPath in its folder held through the chain of trust
// (unlinkat: a link goes as itself, nothing it names is touched). True
// when the name is gone or was missing; false (logged) when the folder
// fails the chain of trust or the removal fails. Does not block.
bool OsUsbServiceRemoveFile(const char* a_szPath);

// True when the text is a plain, non-empty file name component: no '/', no
// '\\', no control character, and not "." or "..".
bool OsUsbIsPlainName(const char* a_szName);

// Copies a main-section configuration value (empty without a store): the
// store's own text is rewritten by the next read, so callers keep a copy.
void OsUsbCfgCopy(unsigned a_uTag, char* a_szValue, size_t a_sizetValue);

// Starts a_posfile's watch of the device's PnP list, as a follower of one
// scanner needs it: with a_blNewPnpList the model's own list (the lists
// folder's ModelDirectoryReal + ".pnp.list", watched through its folder, so
// that a list deleted and written again is still followed), else the shared
// root's pnp.list. Blocks for the watch's first callback. The watch's
// status; OS_STS_FAIL when the path cannot be made.
EOSSTS OsUsbPnpListWatch(COsFile* a_posfile, const char* a_szName, bool a_blNewPnpList,
                         PFNOSFILEMONITOR a_pfnCallback, void* a_pvUser);
