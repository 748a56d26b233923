// dev_datalock.h: the data directory of a scanner model
// (RootPathLegacy/model/data) and its lock file data.lock. A lock is held by
// a holder (a COsFile* slot): one slot per thread of work, so the scan
// thread and a DataEntry task exclude each other like two processes; a
// holder that already has the lock gets it again at once.
#pragma once

#include <cstddef>

#include "dev_datafiles.h"

class COsFile;

// Tries at taking a lock held elsewhere, 100 ms apart: a DataEntry command
// waits up to 10 s; a session's own writes, which never hold up a scan for
// long, up to 1 s (what they could not write waits for the next chance).
constexpr int DEV_DATALOCK_TRIES = 100;
constexpr int DEV_DATALOCK_TRIES_SESSION = 10;

// The data directory of the firmware into a_szDir, made when missing, its
// data.lock taken into *a_pposfileLock; then the subfolder (a serial number:
// letters, digits, '-' and '_' only) appended and made. With a_szDir2, the
// same path below RootPath (not made). True when the lock is held (waiting
// as DevDataLock with a_iTries); the caller gives it back with DevDataUnlock.
bool DevDataDirectorySetAndLock(COsFile** a_pposfileLock, char* a_szDir, size_t a_sizetDir, char* a_szDir2,
                                size_t a_sizetDir2, const char* a_szSubfolder, EDBID_FIRMWARE a_edbidfirmware,
                                CDatabase* a_pdatabase, int a_iTries = DEV_DATALOCK_TRIES);
// The folder of a scanner's serial number in the data directory of the
// firmware into a_szDir, made when missing, without taking data.lock (what
// one user keeps there for himself has a lock of its own). False, logged,
// for an unsafe serial number or a folder that cannot be had.
bool DevDataSerialFolderMake(char* a_szDir, size_t a_sizetDir, const char* a_szSerial, EDBID_FIRMWARE a_edbidfirmware,
                             CDatabase* a_pdatabase);
// The data directory of the firmware (RootPathLegacy/model/data) into
// a_szDir, not made; false when it cannot be named.
bool DevDataDirectoryName(char* a_szDir, size_t a_sizetDir, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase);
// The same as DevDataDirectorySetAndLock for the data directory a_szDataDir
// named earlier (DevDataDirectoryName) and a serial number's subfolder:
// a_szDir receives the subfolder. True when the lock is held.
bool DevDataDirectoryLockAt(COsFile** a_pposfileLock, const char* a_szDataDir, const char* a_szSubfolder, char* a_szDir,
                            size_t a_sizetDir, int a_iTries);
// Takes the lock file exclusively: at once when the holder has it, else
// tried a_iTries times 100 ms apart (blocks up to a_iTries x 100 ms) while
// another holder has it. False (the slot left empty) when it could not be had.
bool DevDataLock(COsFile** a_pposfileLock, const char* a_szLockPath, int a_iTries = DEV_DATALOCK_TRIES);
// Gives the lock back (nothing when the slot is empty).
void DevDataUnlock(COsFile** a_pposfileLock);

// Adds a scan end's counts (a_pset; one without a count adds nothing) to
// the accumulators of its serial number in the firmware's data directory,
// after the counts this process kept earlier (of any scanner). Counts whose
// data.lock is held elsewhere (waited for as DevDataLock waits with
// a_iTries) are kept in the process, added up per scanner (at most
// DEV_DATALOCK_KEPTMAX scanners: the oldest give way, logged), and written
// by the next call or DevDataFlushAccumulators. Failures are logged.
constexpr size_t DEV_DATALOCK_KEPTMAX = 64;
void DevDataIncrementAccumulators(COsFile** a_pposfileLock, const DevDataSetAccumulators* a_pset,
                                  CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware, int a_iTries);
// Writes the counts DevDataIncrementAccumulators kept (the lock waited for
// as there); those whose lock still cannot be had stay kept.
void DevDataFlushAccumulators(COsFile** a_pposfileLock, int a_iTries);
// Sets (or, with a_blIncrement, adds to) the accumulators of the record's
// serial number under the holder's lock; 0 on success, else a failure code
// (logged). A record without a count changes nothing. The lock is waited
// for as DevDataLock waits with a_iTries.
long DevDataWriteAccumulators(COsFile** a_pposfileLock, const DevDataSetAccumulators* a_pset, bool a_blIncrement,
                            CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware,
                            int a_iTries = DEV_DATALOCK_TRIES);
