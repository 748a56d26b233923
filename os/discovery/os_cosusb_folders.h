// os_cosusb_folders.h: the scanner service's two shared folders, the lists
// folder and the filters folder, below the configured shared root.
#pragma once

#include <cstddef>

#include "os_cosfile.h"

enum EOSUSBSERVICEFOLDER : int {
  OS_USBSERVICEFOLDER_LISTS = 1,    // <shared root>/zpscannerservice/lists
  OS_USBSERVICEFOLDER_FILTERS = 2,  // <shared root>/zpscannerservice/filters
};

// Writes the folder's path into a_szPath; with a_blCreate makes the missing
// folders (never through a symbolic link). False, a_szPath empty, when the
// shared root is not an absolute existing folder or the path does not fit
// or cannot be made.
bool OsUsbServiceFolder(EOSUSBSERVICEFOLDER a_eosusbservicefolder, char* a_szPath, size_t a_sizetPath,
                        bool a_blCreate);

// The path of one file of the folder (as OsUsbServiceFolder); a_szName must be
// a plain file name (no '/', not "." or ".."), else false.
bool OsUsbServiceFile(EOSUSBSERVICEFOLDER a_eosusbservicefolder, const char* a_szName, char* a_szPath,
                      size_t a_sizetPath, bool a_blCreate);

// True when the file may steer what the scanner service does (which program
// a button starts, what it reads as its lists): a plain file, not a link, of
// this user or root that nobody else may write, whose folder and the folder
// above it are real folders of this user or root that others may write only
// when sticky. Checked afresh at each use; anything else is logged and false.
bool OsUsbServiceFileTrusted(const char* a_szPath);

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
