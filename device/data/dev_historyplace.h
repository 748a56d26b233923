// dev_historyplace.h: where a user's scan history of a scanner lives. The
// scanner's folder in the data directory is shared by every user; each user
// keeps his history in a folder of his own inside it (".user.<uid>", owner
// only, holding nothing of another user's), with the lock file history.lock
// that his processes take while they read or write it. No other user can
// read, plant, redirect or lock it: a folder at that name that is not such
// a folder is passed over, never narrowed or adopted.
#pragma once

#include <cstddef>

#include "dev_types.h"

class CDatabase;
struct DevDataLockHolder;

// A user's history folder of a scanner, held: whatever happens to its name
// meanwhile, what is read and written goes into the very folder checked.
struct DevHistoryFolder {
  int iFd;             // -1 when none is held
  char szPath[1024];   // its name, for messages and the history's XML
};

// The effective user's history folder of the serial number's scanner,
// held (close with DevHistoryPlaceClose): ".user.<uid>" when it is his own
// (private, nothing of another user's in it, no link); else, that name
// passed over (logged at error level), the first by name of his own
// ".user.<uid>.<suffix>" beside it, one made when there is none. The
// folders on the way and, with a_blCreate, the user's folder are made when
// missing; without it, false when the user has none. False, logged,
// otherwise. A folder this process used last for the scanner that is gone
// or was replaced since is logged at error level; *a_pblLost (when given:
// a reader) is then true, once per loss, and also for as long as a folder
// of the user's that fails the rule holds the plain name (his own history
// folder replaced by another of his). Does not block.
bool DevHistoryPlaceOpen(const char* a_szSerial, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase,
                         bool a_blCreate, DevHistoryFolder* a_pdir, bool* a_pblLost = nullptr);

// The same in a scanner's folder already made (DevDataSerialFolderMake):
// its data directory walked through the chain of trust, the folder itself
// opened there without following a link. A folder at that name that fails
// the rule for this user (another user's, a link, no folder) is passed
// over for his home place: nothing is made or written through it.
bool DevHistoryPlaceOpenIn(const char* a_szSerialFolder, bool a_blCreate, DevHistoryFolder* a_pdir,
                           bool* a_pblLost = nullptr);

// The history file a_szName (a plain name) of the held folder, opened for
// reading and writing without following a link (made owner-only when
// missing and a_blCreate): the descriptor when it is a regular file of the
// user's with one link that group and others cannot write; -1 otherwise
// (errno ENOENT missing, logged when refused). Does not block.
int DevHistoryPlaceOpenFile(const DevHistoryFolder& a_dir, const char* a_szName, bool a_blCreate);

// Takes history.lock of the held folder into the empty holder (waiting as
// DevDataLockAt does, up to 10 s: only the user's own processes can hold
// it). False when it could not be had.
bool DevHistoryPlaceLock(const DevHistoryFolder& a_dir, DevDataLockHolder* a_pholder);

// Gives the descriptor back (the folder stays). Nothing when none is held.
void DevHistoryPlaceClose(DevHistoryFolder* a_pdir);

// The history file's name in the folder: the model (made safe for a file
// name), '_', the serial number, ".hst". False when it does not fit.
bool DevHistoryPlaceFileName(const char* a_szModel, const char* a_szSerial, char* a_szOut, size_t a_sizetOut);
