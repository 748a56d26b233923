// os_ownfolder.h: folders where only this process's user can make names,
// for what one user's processes keep for themselves below folders that
// every user writes in.
#pragma once

#include <cstddef>

// True when a_szPath itself (a link is not followed) is a folder of this
// process's user that group and others cannot write. Does not block.
bool OsIsOwnFolder(const char* a_szPath);

// Makes the new folder a_szPath owner-only (0700, set on the opened folder:
// the creation mask is never touched). 0, or the errno (EEXIST when
// anything, a link too, has the name: nothing is followed). Does not block.
int OsMakeOwnerOnlyFolder(const char* a_szPath);

// This user's owner-only folder below the shared folder a_szShared, into
// a_szOut: a_szStem + "." + the user id when that is an owner-only folder of
// this user (made here when missing); when another user holds that name (or
// it is not such a folder) the first by name of this user's owner-only
// folders a_szStem.<uid>.<random> (one made here when there is none), so no
// other user can take or fill it. False (logged) when a_szShared is missing,
// no folder could be made or the name does not fit. Does not block.
bool OsOwnFolderBelow(const char* a_szShared, const char* a_szStem, char* a_szOut, size_t a_sizetOut);
