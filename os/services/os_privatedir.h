// os_privatedir.h: a folder of the calling user's own inside a folder that
// other users may write in: owned by the process's effective user, with no
// access for group or others (mode & 077 == 0), never a link, and held open
// while it is used, so that a folder someone else renames into its place is
// never written to; or, for callers that keep only its name, found (or
// made) and named. A folder of his found wider is passed over, never
// narrowed and taken. The parent folder is reached through the chain of
// trust (os_fs.h) and everything below it is made, opened and
// checked through its held descriptor. Where the parent's chain fails for
// this user (a folder on it belongs to another non-root user, or others may
// write it without the sticky bit), or no name can be made in it, or it is
// crowded beside a name someone else holds (more than 64 folders of the
// shape made there, or more than 4096 names to list), his folder goes to
// his home place for it instead:
// $HOME/.scannerlogs followed by the parent's whole path (for example
// /var/zunar/m/c gives ~/.scannerlogs/var/zunar/m/c), with one log line
// naming the folder passed over; nothing is made in the failing chain.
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
// ".user.1000"), or the same in his home place (see above). An owner-only
// folder of this user at that name is taken; a missing one is made 0700
// when a_blCreate. When something else holds the name (another user's
// folder, a link, a file, a folder of his left open), the first by name of
// his owner-only folders a_szName + ".XXXXXX" (six letters or digits) in
// a_szParent is taken, or, with a_blCreate, one is made under a fresh
// unpredictable name: no other user can take the place. True when held
// (close with OsPrivateDirClose); false, logged, otherwise (and when
// a_blCreate is false and there is none, or a_szParent is missing). Does
// not block.
bool OsPrivateDirOpenUser(const char* a_szParent, const char* a_szName, bool a_blCreate, OsPrivateDir* a_pdir);

// This user's owner-only folder below the shared folder a_szShared, into
// a_szOut: a_szStem + "." + the user id when that is an owner-only folder of
// this user (made here when missing); otherwise (another user's folder, a
// link, a file, a folder of his left open to others: passed over, never
// narrowed) the first by name of his owner-only folders a_szStem.<uid>.<16
// random hex digits>, one made here when there is none; in his home place
// as above. False (logged) when a_szShared is missing, no folder could be
// made or the name does not fit. Does not block.
bool OsPrivateDirUserPath(const char* a_szShared, const char* a_szStem, char* a_szOut, size_t a_sizetOut);

// A new folder a_szParent/a_szPrefix + "XXXXXX" (a name nobody can foresee),
// 0700, held; in the home place as above. False, logged, when it cannot be
// made (or a_szParent is missing).
bool OsPrivateDirMakeFresh(const char* a_szParent, const char* a_szPrefix, OsPrivateDir* a_pdir);

// The name of the effective user's own folder: a_szStem + "." + uid (for
// example ".user.0"); false when it does not fit.
bool OsPrivateDirUserName(const char* a_szStem, char* a_szOut, size_t a_sizetOut);

// The owner-only folder a_szName (a plain name) of this user in the held
// folder a_iParent, made 0700 when missing and a_blCreate: its descriptor,
// or -1 with errno (ENOENT missing, EACCES something else holds the name: a
// link, a file, another user's folder, a folder of his left wider, which is
// never narrowed). Does not block.
int OsPrivateDirOwnAt(int a_iParent, const char* a_szName, bool a_blCreate);

// True when every entry of the held folder a_iDir (a link as itself)
// belongs to this process's user, for callers that pass over a folder of
// theirs holding another user's entries (something planted there while it
// was open). False, too, past 4096 entries or when it cannot be listed.
// Does not block.
bool OsPrivateDirHoldsOnlyOwn(int a_iDir);

// Gives the descriptor back (the folder stays). Nothing when none is held.
void OsPrivateDirClose(OsPrivateDir* a_pdir);

// Removes the held folder and everything below it through descriptors
// (links as links, nothing outside it), provided its name (in its parent,
// held by the chain of trust) still names the held folder, then closes it.
// True when it is gone.
bool OsPrivateDirRemove(OsPrivateDir* a_pdir);
