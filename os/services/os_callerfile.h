// os_callerfile.h: files at a path a caller chose (a package or a list to
// write, a package or a profile to read). The process runs as the user who
// chose the name; what another user can do there is plant a link or a file
// at the name in a folder he may write in, or put another folder in the
// place of one on the way between a check and the use. None of these block
// on a FIFO.
#pragma once

#include <cstddef>

#include "os_def.h"

// Writes a_sz bytes of a_pv as the whole file a_szPath: its folder held
// through the chain of trust (os_fs.h), the file replaced there by
// OsFsReplaceAt, so a link at the name is replaced, never followed, and no
// cut file ever stands at it. OS_STS_SUCCESS; OS_STS_ACCESSDENIED the
// folder's chain fails (logged once with a_szWhat, the reason and the
// folder); OS_STS_BADARG no plain last name; OS_STS_FAIL a missing folder
// or a failed write (the old file untouched).
EOSSTS OsCallerFileWriteReplace(const char* a_szPath, const void* a_pv, size_t a_sz, const char* a_szWhat);

// Opens the existing regular file a_szPath for reading (blocking), once:
// the caller then reads everything through this descriptor. Its folder is
// held through the chain of trust; a folder whose chain fails is reached
// without following any link on the way (the user chose it, but any name
// there may be another user's). Where others may make names in the folder
// (it is open to them, sticky, or its chain fails) the last name is opened
// without following a link, except a link of the user or of the folder's
// owner in a sticky folder whose chain passes (nobody else can replace
// it), and a file with more than one name is refused (another user may
// have linked a file from elsewhere there); another user's regular file is
// read. -1 with errno: ENOENT missing, ELOOP a link refused, EACCES not a
// regular file or a second name refused, EINVAL no plain last name.
int OsCallerFileOpenRead(const char* a_szPath);

// A caller's file used once (a document the driver is handed to consume):
// open for reading, and its folder held while it is to be removed after use.
struct OsCallerFileOnce {
  int iFd;   // the file, blocking; -1 when none
  int iDir;  // its folder, held when the file is the process's to remove; else -1
  char szName[256];
};

// Opens a_szPath once. When its folder, held through the chain of trust,
// is one of the process's own folders a_aszOwn (a_sizetOwn of them, each
// walked the same way; below the held log folder through its descriptor)
// or lies below one, the file must be a regular file of this user, opened
// there without following a link and without waiting on a FIFO, and the
// folder stays held for OsCallerFileDone; anywhere else it is opened as
// OsCallerFileOpenRead opens a caller's file and never removed. True with
// a_p->iFd open; false (a_p holding nothing) with errno: ENOENT missing,
// ELOOP a link or not a regular file, EACCES another user's file in an own
// folder (or as OsCallerFileOpenRead), EINVAL no plain last name. Does not
// block.
bool OsCallerFileOpenOnce(const char* a_szPath, const char* const* a_aszOwn, size_t a_sizetOwn,
                          OsCallerFileOnce* a_p);

// Done with the file: with a_blRemove it is removed from its held folder
// when OsCallerFileOpenOnce kept that folder and the name there still names
// the very file opened (same device and inode: a file put at the name since
// is left). Closes what a_p holds. True when the file was removed.
bool OsCallerFileDone(OsCallerFileOnce* a_p, bool a_blRemove);
