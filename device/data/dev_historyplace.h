// dev_historyplace.h: where a user's scan history of a scanner lives. The
// scanner's folder in the data directory is shared by every user; each user
// keeps his history in a folder of his own inside it (".user.<uid>", owner
// only), with the lock file history.lock that his processes take while they
// read or write it. No other user can read, plant, redirect or lock it.
#pragma once

#include <cstddef>

#include "dev_types.h"
#include "os_privatedir.h"

class CDatabase;
class COsFile;

// The effective user's history folder of the serial number's scanner,
// held (close with OsPrivateDirClose). The folders on the way and, with
// a_blCreate, the user's folder are made when missing; without it, false
// when the user has none. False, logged, otherwise.
bool DevHistoryPlaceOpen(const char* a_szSerial, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase,
                         bool a_blCreate, OsPrivateDir* a_pdir);

// The same in a scanner's folder already made (DevDataSerialFolderMake).
bool DevHistoryPlaceOpenIn(const char* a_szSerialFolder, bool a_blCreate, OsPrivateDir* a_pdir);

// Takes history.lock of the held folder into the empty slot (waiting as
// DevDataLock does, up to 10 s: only the user's own processes can hold
// it). False when it could not be had.
bool DevHistoryPlaceLock(const OsPrivateDir& a_dir, COsFile** a_pposfileLock);

// The history file's name in the folder: the model (made safe for a file
// name), '_', the serial number, ".hst". False when it does not fit.
bool DevHistoryPlaceFileName(const char* a_szModel, const char* a_szSerial, char* a_szOut, size_t a_sizetOut);
