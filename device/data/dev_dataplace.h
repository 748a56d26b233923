// dev_dataplace.h: where a user's device data of a scanner model live, and
// his lock of them. The data directory (RootPathLegacy/model/data) is shared
// by every user. A scanner's folder there (named by its serial number) is
// shared only when the user of the data directory made both: root in an
// installation laid out by root, or the one user of an installation of his
// own. That user keeps the scanner's device data (device.xml,
// accumulators.xml, the online file) in it, for every user to read. Every
// other user keeps his own below his own folder of the data directory,
// ".user.<uid>" (owner only, OsFsOpenUserDir of os_fs.h; in his home place
// where the data directory's chain of trust fails for him), in a folder per
// serial number. His own folder also holds his lock, data.lock, which no
// other user can open, and the counts kept for a later write. Everything is
// reached through held descriptors; nothing another user made is written
// into or locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dev_types.h"

class CDatabase;

// A user's place in a data directory, held.
struct DevDataPlace {
  int iOwn;              // his own folder of the data directory; -1 none
  int iScanner;          // the folder of the scanner's device data; -1 none
  bool blShared;         // iScanner is the scanner's shared folder
  char szOwn[1024];      // names, for messages
  char szScanner[1100];
};

// The data directory of the firmware (RootPathLegacy/model/data) into
// a_szDir, not made; false when it cannot be named.
bool DevDataDirectoryName(char* a_szDir, size_t a_sizetDir, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase);
// The folder of a scanner's serial number in the data directory of the
// firmware into a_szDir, made where it can be when missing (the data
// directory 01777, the folder 01777: users keep their history folders in
// it) through held descriptors, without taking a lock. What stands at the
// name may still be no folder of trust (another user's, a link): its users
// pass it over. False, logged, for an unsafe serial number or a data
// directory that cannot be named.
bool DevDataSerialFolderMake(char* a_szDir, size_t a_sizetDir, const char* a_szSerial, EDBID_FIRMWARE a_edbidfirmware,
                             CDatabase* a_pdatabase);

// Opens the user's place in the data directory a_szDataDir (as
// DevDataDirectoryName names it) into *a_pplace (close it with
// DevDataPlaceClose): his own folder, and with a_szSerial (a safe serial
// number) the folder of that scanner's device data: the shared folder
// when it is his to share (root makes it, 01777, when missing), else his
// own one of the serial number. With a_blCreate the data directory (01777)
// and every folder of his on the way are made when missing. False, logged,
// when the own folder or the scanner's cannot be had. Does not block.
bool DevDataPlaceOpen(const char* a_szDataDir, const char* a_szSerial, bool a_blCreate, DevDataPlace* a_pplace);
// Gives the descriptors back. Nothing when none is held.
void DevDataPlaceClose(DevDataPlace* a_pplace);

// The scanner folder a_szSerial of the held data directory a_iDataDir as
// every user may read it: a folder of root's or this user's that passes
// the chain of trust's rule (a link only where the chain would follow
// it). The descriptor, or -1.
int DevDataPlaceSharedAt(int a_iDataDir, const char* a_szSerial);

// The bound of a device data file read (device.xml, accumulators.xml: the
// device log's own texts, a few kilobytes): a larger one is no such file.
constexpr size_t DEV_DATAFILE_MAX = 1024 * 1024;

// The whole small file a_szName of the held folder a_iDir into *a_pstr: a
// regular file of root or this user that group and others cannot write
// (never a link), of at most a_sizetMax bytes. False when it is missing,
// refused or larger (logged, but for a missing one). Does not block.
bool DevDataPlaceRead(int a_iDir, const char* a_szName, size_t a_sizetMax, std::string* a_pstr);

// A record kept for a later write in the user's own folder (scan-end
// counts, scan history records whose lock was busy) is a file of its own,
// "kept.<serial>.<16 hex digits>", which outlives the process. The name for
// a_szSerial and the number a_u64.
std::string DevDataKeptName(const char* a_szSerial, uint64_t a_u64);
// The kept files of a_szSerial in the held folder a_iDir, in name order,
// at most a_sizetMax (the rest wait for the next look), found by one
// bounded listing.
std::vector<std::string> DevDataKeptNames(int a_iDir, const char* a_szSerial, size_t a_sizetMax);

// Writes a_szName of the held folder a_iDir whole (a temporary file renamed
// over it: readers see the old file or the new one whole) with the mode
// 0644 (group and others read it, nobody else writes it), whatever mode the
// file it replaces had. On any failure the name is left as it was and no
// temporary file stays. False (logged) on failure. Blocks for file I/O.
bool DevDataPlaceWrite(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz);
