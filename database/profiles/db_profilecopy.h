// db_profilecopy.h: files the settings keep in a subfolder of the user's
// profile folder (stamp graphics in "stamps", sounds in "sounds"), made,
// written and removed through the profile folder the list holds (see the
// profile list), never by the folder's name: the subfolder is an owner-only
// folder of the user's made there (0700; one of his an older version left
// open to others is narrowed to 0700 and kept only when everything in it is
// his; another user's, a link, or one holding another user's entries is
// passed over), files are written under a fresh temporary name and renamed.
// None block but for file I/O.
#pragma once

#include <sys/stat.h>

#include <cstddef>

#include "db_types.h"

// Makes the subfolder a_szPath ("<held folder>/<name>") of the user's own when
// missing. True when it is such a folder.
bool DbProfileMakeSubfolder(const char* a_szPath);

// Copies the file a_szSource (read as the profile files are: a regular file
// of root or this user that group and others cannot write, no link, in a
// held or trusted folder; at most 64 MB) over a_szTarget, a file in the held
// folder or one subfolder of it. DB_STS_SUCCESS; DB_STS_FAIL (logged), the
// target left as it was.
EOSSTS DbProfileCopyFile(const char* a_szSource, const char* a_szTarget);

// Writes a_sizet bytes at a_pv over a_szTarget: through the held profile
// folder when a_szTarget lies in it (or one subfolder of it), else in its
// folder held through the chain of trust (made 01777 when missing, as a
// shared folder every user writes in). DB_STS_SUCCESS; DB_STS_FAIL (logged).
EOSSTS DbProfileWriteShared(const char* a_szTarget, const void* a_pv, size_t a_sizet);

// Removes the file a_szPath from the held profile folder (or one subfolder
// of it), or else from its folder held through the chain of trust, never
// through a link on the way. True when it is gone.
bool DbProfileRemoveShared(const char* a_szPath);

// The entry at a_szPath as itself (a last link followed where the chain of
// trust allows), in its folder held through the chain of trust, into a_pst.
// False when there is none or the folder is refused (logged).
bool DbProfilePathStat(const char* a_szPath, struct stat* a_pst);
