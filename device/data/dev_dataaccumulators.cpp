// dev_dataaccumulators.cpp: accumulators.xml, the error counts of a
// scanner: set by the setaccumulators command, added to at every scan end.
// Scan-end counts whose lock is held elsewhere are kept in a file of their
// own in the user's own folder and added by a later write.
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dev_datalock.h"
#include "os_coslog.h"
#include "os_fs.h"
#include "os_cosstring.h"

namespace {

const char s_szAccumulators[] = "accumulators.xml";
// The file and kept counts are a few lines; anything longer is no such file.
constexpr size_t kTextMax = 4096;
// Kept files added by one write (the rest wait for the next).
constexpr size_t kKeptPerWrite = 256;
// Scanners whose kept counts this process flushes at its objects' ends.
constexpr size_t kRememberedMax = 64;

bool HasCounts(const DevDataSetAccumulators& a_set) {
  return (a_set.blMultifeed && a_set.iMultifeed) || (a_set.blPaperjam && a_set.iPaperjam) ||
         (a_set.blOthererror && a_set.iOthererror);
}

void Add(DevDataAccumulators* a_pacc, const DevDataAccumulators& a_acc) {
  a_pacc->i64Multifeed += a_acc.i64Multifeed;
  a_pacc->i64Paperjam += a_acc.i64Paperjam;
  a_pacc->i64Othererror += a_acc.i64Othererror;
}

// The counts a record adds (those without their flag add nothing).
DevDataAccumulators Counts(const DevDataSetAccumulators& a_set) {
  DevDataAccumulators acc;
  acc.i64Multifeed = a_set.blMultifeed ? a_set.iMultifeed : 0;
  acc.i64Paperjam = a_set.blPaperjam ? a_set.iPaperjam : 0;
  acc.i64Othererror = a_set.blOthererror ? a_set.iOthererror : 0;
  return acc;
}

// The counts of the accumulators text a_szName of the held folder (three
// zeros when it is missing or not ours to trust).
DevDataAccumulators ReadCounts(int a_iDir, const char* a_szName) {
  std::string str;
  DevDataAccumulators acc;
  DevDataAccumulatorsRead(DevDataPlaceRead(a_iDir, a_szName, kTextMax, &str) ? str.c_str() : nullptr, &acc);
  return acc;
}

// ---- Counts kept for a later write ------------------------------------------------------------

// The kept files of the serial number in the held own folder.
std::vector<std::string> KeptNames(int a_iOwn, const char* a_szSerial) {
  return DevDataKeptNames(a_iOwn, a_szSerial, kKeptPerWrite);
}

// Keeps the counts of a_set in a new file of the place's own folder, which
// only the user can write and which outlives the process. False (logged)
// when it cannot be written.
bool KeepInFile(const DevDataPlace& a_place, const DevDataSetAccumulators& a_set) {
  const DevDataAccumulators acc = Counts(a_set);
  char szText[512];
  const int iText = DevDataAccumulatorsText(&acc, szText, sizeof(szText));
  unsigned long long ull = 0;
  if (iText > 0 && getrandom(&ull, sizeof(ull), 0) == (ssize_t)sizeof(ull)) {
    if (DevDataPlaceWrite(a_place.iOwn, DevDataKeptName(a_set.szSerialnumber, ull).c_str(), szText, (size_t)iText))
      return true;
  }
  OSLOG(OS_LOG_ERROR, "Accumulator counts of <%s> not kept, given up...", a_set.szSerialnumber);
  return false;
}

// Scanners (data directory, serial number) whose counts this process kept:
// its objects' ends write them.
struct Remembered {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> vec;
};

Remembered& RememberedStore() {
  static Remembered* s_p = new Remembered();  // lives as long as the library
  return *s_p;
}

void RememberKept(const char* a_szDataDir, const char* a_szSerial, bool a_blKept) {
  Remembered& r = RememberedStore();
  std::lock_guard<std::mutex> guard(r.mutex);
  const std::pair<std::string, std::string> one(a_szDataDir, a_szSerial);
  for (auto it = r.vec.begin(); it != r.vec.end(); ++it) {
    if (*it != one) continue;
    if (!a_blKept) r.vec.erase(it);
    return;
  }
  if (!a_blKept) return;
  // The oldest are forgotten, not their files: any later write of their
  // scanner's counts adds them.
  if (r.vec.size() >= kRememberedMax) r.vec.erase(r.vec.begin());
  r.vec.push_back(one);
}

// ---- The write ----------------------------------------------------------------------------------

// Under the user's lock: sets or adds the counts of a_pset in the place's
// scanner folder; an increment adds the kept files too, a set drops them
// (they are older than it). The kept files go only once the new counts are
// written. 0, or OS_STS_FAIL (logged).
long WriteLocked(const DevDataPlace& a_place, const DevDataSetAccumulators* a_pset, bool a_blIncrement) {
  DevDataAccumulators acc;
  memset(&acc, 0, sizeof(acc));
  if (a_blIncrement) acc = ReadCounts(a_place.iScanner, s_szAccumulators);
  const std::vector<std::string> vecKept = KeptNames(a_place.iOwn, a_pset->szSerialnumber);
  if (a_blIncrement)
    for (const std::string& str : vecKept) Add(&acc, ReadCounts(a_place.iOwn, str.c_str()));
  Add(&acc, Counts(*a_pset));
  char szText[512];
  const int iText = DevDataAccumulatorsText(&acc, szText, sizeof(szText));
  if (iText < 0 || !DevDataPlaceWrite(a_place.iScanner, s_szAccumulators, szText, (size_t)iText)) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s/%s>", a_place.szScanner, s_szAccumulators);
    return OS_STS_FAIL;
  }
  for (const std::string& str : vecKept) OsFsRemoveAt(a_place.iOwn, str.c_str());
  return 0;
}

// Adds the counts of a_pset and those kept for its scanner to the
// scanner's accumulators in a_szDataDir (nothing, and no lock taken, when
// there are neither); a_pset's counts are kept in a file when the lock is
// held elsewhere.
void IncrementIn(DevDataLockHolder* a_pholder, const char* a_szDataDir, const DevDataSetAccumulators* a_pset,
                 int a_iTries) {
  DevDataPlace place;
  if (!DevDataPlaceOpen(a_szDataDir, a_pset->szSerialnumber, true, &place)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    return;
  }
  const bool blCounts = HasCounts(*a_pset);
  if (!blCounts && KeptNames(place.iOwn, a_pset->szSerialnumber).empty()) {
    RememberKept(a_szDataDir, a_pset->szSerialnumber, false);
  } else if (DevDataPlaceLock(place, a_pholder, a_iTries)) {
    WriteLocked(place, a_pset, true);
    DevDataUnlock(a_pholder);
    RememberKept(a_szDataDir, a_pset->szSerialnumber, !KeptNames(place.iOwn, a_pset->szSerialnumber).empty());
  } else if (blCounts) {
    OSLOG(OS_LOG_ERROR, "DataLock failed, the accumulator counts of <%s> kept for the next write...",
          a_pset->szSerialnumber);
    if (KeepInFile(place, *a_pset)) RememberKept(a_szDataDir, a_pset->szSerialnumber, true);
  }
  DevDataPlaceClose(&place);
}

}  // namespace

long DevDataWriteAccumulators(DevDataLockHolder* a_pholder, const DevDataSetAccumulators* a_pset, bool a_blIncrement,
                              CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware, int a_iTries) {
  if (!a_pset) return OS_STS_BADARG;
  if (!a_pset->blMultifeed && !a_pset->blPaperjam && !a_pset->blOthererror) return 0;
  // The file lives in the serial number's own folder.
  if (!DevDataSerialNumberIsSafe(a_pset->szSerialnumber)) {
    OSLOG(OS_LOG_ERROR, "refused serial number <%s>...", a_pset->szSerialnumber);
    return OS_STS_BADARG;
  }
  char szDataDir[1024];
  DevDataPlace place;
  if (!DevDataDirectoryName(szDataDir, sizeof(szDataDir), a_edbidfirmware, a_pdatabase) ||
      !DevDataPlaceOpen(szDataDir, a_pset->szSerialnumber, true, &place)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    return OS_STS_FAIL;
  }
  long l = OS_STS_FAIL;
  if (!DevDataPlaceLock(place, a_pholder, a_iTries)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
  } else {
    l = WriteLocked(place, a_pset, a_blIncrement);
    DevDataUnlock(a_pholder);
    RememberKept(szDataDir, a_pset->szSerialnumber, !KeptNames(place.iOwn, a_pset->szSerialnumber).empty());
  }
  DevDataPlaceClose(&place);
  return l;
}

void DevDataFlushAccumulators(DevDataLockHolder* a_pholder, int a_iTries) {
  std::vector<std::pair<std::string, std::string>> vec;
  {
    Remembered& r = RememberedStore();
    std::lock_guard<std::mutex> guard(r.mutex);
    vec = r.vec;
  }
  for (const auto& one : vec) {
    DevDataSetAccumulators set;
    memset(&set, 0, sizeof(set));
    COsString::SStrCpy(set.szSerialnumber, sizeof(set.szSerialnumber), one.second.c_str());
    IncrementIn(a_pholder, one.first.c_str(), &set, a_iTries);
  }
}

void DevDataIncrementAccumulators(DevDataLockHolder* a_pholder, const DevDataSetAccumulators* a_pset,
                                  CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware, int a_iTries) {
  char szDataDir[1024];
  // A scan without errors adds nothing, but brings in what was kept for its
  // scanner, by this process or by an earlier one.
  if (!a_pset || !a_pset->szSerialnumber[0]) {
  } else if (!DevDataSerialNumberIsSafe(a_pset->szSerialnumber)) {
    OSLOG(OS_LOG_ERROR, "refused serial number <%s>...", a_pset->szSerialnumber);
  } else if (!DevDataDirectoryName(szDataDir, sizeof(szDataDir), a_edbidfirmware, a_pdatabase)) {
    OSLOG(OS_LOG_ERROR, "no data directory for the accumulators of <%s>...", a_pset->szSerialnumber);
  } else {
    IncrementIn(a_pholder, szDataDir, a_pset, a_iTries);
  }
  DevDataFlushAccumulators(a_pholder, a_iTries);
}
