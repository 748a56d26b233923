// os_privatedir.h: a folder of the calling user's own inside a folder that
// other users may write in: owned by the process's effective user, with no
// access for group or others, never a link, and held open while it is used,
// so that a folder someone else renames into its place is never written to;
// or, for callers that keep only its name, found (or made) and named.
#pragma once

#include <cstddef>

// A held private folder. szHeld ("/proc/self/fd/N") reaches the very folder
// that was checked, whatever happens to its name meanwhile; szPath is its
// name, for messages and replies.
struct OsPrivateDir {
  int iFd;  // -1 when none is held
  char szHeld[64];
  char szPath[1024];
};

// The user's own folder a_szParent/a_szName (a plain name, for example
// ".user.1000"). A folder of this user at that name is taken (its mode
// narrowed to 0700 when wider); a missing one is made 0700 when a_blCreate.
// When something else holds the name (another user's folder, a link, a
// file), the first by name of this user's folders a_szName + ".XXXXXX" in
// a_szParent is taken (narrowed likewise), or, with a_blCreate, one is made
// under a fresh unpredictable name: no other user can take the place. True when held (close with
// OsPrivateDirClose); false, logged, otherwise (and when a_blCreate is false
// and there is none). Does not block.
bool OsPrivateDirOpenUser(const char* a_szParent, const char* a_szName, bool a_blCreate, OsPrivateDir* a_pdir);

// This user's owner-only folder below the shared folder a_szShared, into
// a_szOut: a_szStem + "." + the user id when that is an owner-only folder of
// this user (made here when missing); otherwise (another user's folder, a
// link, a file, a folder of his left open to others: passed over, never
// narrowed) the first by name of his owner-only folders a_szStem.<uid>.<16
// random hex digits>, one made here when there is none. False (logged) when
// a_szShared is missing, no folder could be made or the name does not fit.
// Does not block.
bool OsPrivateDirUserPath(const char* a_szShared, const char* a_szStem, char* a_szOut, size_t a_sizetOut);

// A new folder a_szParent/a_szPrefix + "XXXXXX" (a name nobody can foresee),
// 0700, held. False, logged, when it cannot be made.
bool OsPrivateDirMakeFresh(const char* a_szParent, const char* a_szPrefix, OsPrivateDir* a_pdir);

// The name of the effective user's own folder: a_szStem + "." + uid (for
// example ".user.0"); false when it does not fit.
bool OsPrivateDirUserName(const char* a_szStem, char* a_szOut, size_t a_sizetOut);

// True when a_szPath itself (a link is not followed) is a folder of this
// process's user that group and others cannot write. Does not block.
bool OsPrivateDirIsOwn(const char* a_szPath);

// Makes the new folder a_szPath owner-only (0700, set on the opened folder:
// the creation mask is never touched). 0, or the errno (EEXIST when
// anything, a link too, has the name: nothing is followed). Does not block.
int OsPrivateDirMakeOwnerOnly(const char* a_szPath);

// Gives the descriptor back (the folder stays). Nothing when none is held.
void OsPrivateDirClose(OsPrivateDir* a_pdir);

// Removes the held folder and everything below it (links as links, nothing
// outside it), provided its name still names the held folder, then closes
// it. True when it is gone.
bool OsPrivateDirRemove(OsPrivateDir* a_pdir);
