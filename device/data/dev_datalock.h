// dev_datalock.h: the data directory of a scanner model
// (RootPathLegacy/model/data), a user's lock of his device data in it, and
// the accumulators written under that lock. The lock is data.lock in the
// user's own folder of the data directory (dev_dataplace.h): only his own
// processes can open it, so no other user can hold it. A lock is held by a
// holder: one per thread of work, so the scan thread and a DataEntry task
// exclude each other like two processes; a holder that already has the
// lock gets it again at once.
#pragma once

#include <cstddef>

#include "dev_datafiles.h"
#include "dev_dataplace.h"

// A holder of a lock: the locked file's descriptor, -1 while it holds none.
struct DevDataLockHolder {
  int iFd = -1;
};

// Tries at taking a lock held elsewhere (by another of the user's own
// holders), 100 ms apart: a DataEntry command waits up to 10 s; a session's
// own writes, which never hold up a scan for long, up to 1 s (what they
// could not write waits for the next chance).
constexpr int DEV_DATALOCK_TRIES = 100;
constexpr int DEV_DATALOCK_TRIES_SESSION = 10;

// The user's own lock of the firmware's data directory taken into the
// holder (his own folder made when missing), waiting as DevDataLockAt with
// a_iTries; the caller gives it back with DevDataUnlock. False, logged,
// when it could not be had.
bool DevDataOwnLock(DevDataLockHolder* a_pholder, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase,
                    int a_iTries = DEV_DATALOCK_TRIES);
// The user's own lock of the place (data.lock of his own folder) taken
// into the holder, waiting as DevDataLockAt with a_iTries.
bool DevDataPlaceLock(const DevDataPlace& a_place, DevDataLockHolder* a_pholder, int a_iTries);
// Takes the lock file a_szName (a plain name) of the held folder a_iDir,
// one of this user's own (made 0600 when missing, never through a link),
// exclusively: at once when the holder has a lock, else tried a_iTries
// times 100 ms apart (blocks up to a_iTries x 100 ms) while another holder
// has it. False (the holder left empty) when it could not be had.
bool DevDataLockAt(DevDataLockHolder* a_pholder, int a_iDir, const char* a_szName, int a_iTries = DEV_DATALOCK_TRIES);
// Gives the lock back (nothing when the holder has none).
void DevDataUnlock(DevDataLockHolder* a_pholder);

// Adds a scan end's counts (a_pset; one without a count adds nothing) to
// the accumulators of its serial number in the user's place of the
// firmware's data directory (dev_dataplace.h), with the counts kept
// earlier for that scanner. When the user's lock is held by another of his
// holders (waited for as DevDataLockAt waits with a_iTries), the counts are
// kept in a file of their own in his own folder, which survives the
// process, and added by the next write of that scanner's accumulators (by
// any of his processes) or DevDataFlushAccumulators. Failures are logged.
void DevDataIncrementAccumulators(DevDataLockHolder* a_pholder, const DevDataSetAccumulators* a_pset,
                                  CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware, int a_iTries);
// Adds the counts this process kept (DevDataIncrementAccumulators) to
// their scanners' accumulators (the lock waited for as there); those whose
// lock still cannot be had stay kept.
void DevDataFlushAccumulators(DevDataLockHolder* a_pholder, int a_iTries);
// Sets (or, with a_blIncrement, adds to) the accumulators of the record's
// serial number in the user's place under his lock; a set also drops the
// counts kept for that scanner, an increment adds them. 0 on success, else
// a failure code (logged). A record without a count changes nothing. The
// lock is waited for as DevDataLockAt waits with a_iTries.
long DevDataWriteAccumulators(DevDataLockHolder* a_pholder, const DevDataSetAccumulators* a_pset, bool a_blIncrement,
                              CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware,
                              int a_iTries = DEV_DATALOCK_TRIES);
