// dev_dataaccumulators.cpp: accumulators.xml, the error counts of a
// scanner: set by the setaccumulators command, added to at every scan end;
// scan-end counts whose lock is held elsewhere are kept and added later.
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dev_datalock.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_filereplace.h"

namespace {

// Sets or adds the counts of a_pset in the serial number's folder a_szDir,
// whose data directory's lock the caller holds. 0, or OS_STS_FAIL (logged).
long WriteLocked(const char* a_szDir, const DevDataSetAccumulators* a_pset, bool a_blIncrement) {
  char szPath[1100];
  COsString::SStrPrintf(szPath, sizeof(szPath), "%s/accumulators.xml", a_szDir);
  DevDataAccumulators accumulators;
  memset(&accumulators, 0, sizeof(accumulators));
  if (a_blIncrement && COsFile::Exists(szPath)) {
    // The file is a few lines; a longer one is read as far as it fits.
    char szOld[4096] = "";
    size_t sizetRead = 0;
    const EOSSTS eossts = COsFile::ReadFile(szPath, (char**)szOld, true, sizeof(szOld), &sizetRead, -1);
    if (eossts == OS_STS_SUCCESS || eossts == OS_STS_NOMEMORY) {
      szOld[sizetRead < sizeof(szOld) ? sizetRead : sizeof(szOld) - 1] = '\0';
      DevDataAccumulatorsRead(szOld, &accumulators);
    }
  }
  if (a_pset->blMultifeed) accumulators.i64Multifeed += a_pset->iMultifeed;
  if (a_pset->blPaperjam) accumulators.i64Paperjam += a_pset->iPaperjam;
  if (a_pset->blOthererror) accumulators.i64Othererror += a_pset->iOthererror;
  char szText[512];
  const int iText = DevDataAccumulatorsText(&accumulators, szText, sizeof(szText));
  if (iText < 0 || OsFileWriteReplace(szPath, szText, (size_t)iText) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", szPath);
    return OS_STS_FAIL;
  }
  return 0;
}

bool HasCounts(const DevDataSetAccumulators& a_set) {
  return (a_set.blMultifeed && a_set.iMultifeed) || (a_set.blPaperjam && a_set.iPaperjam) ||
         (a_set.blOthererror && a_set.iOthererror);
}

// Adds the counts of a_set to a_pset (each flag kept when either has it).
void AddCounts(DevDataSetAccumulators* a_pset, const DevDataSetAccumulators& a_set) {
  a_pset->blMultifeed |= a_set.blMultifeed;
  a_pset->iMultifeed += a_set.blMultifeed ? a_set.iMultifeed : 0;
  a_pset->blPaperjam |= a_set.blPaperjam;
  a_pset->iPaperjam += a_set.blPaperjam ? a_set.iPaperjam : 0;
  a_pset->blOthererror |= a_set.blOthererror;
  a_pset->iOthererror += a_set.blOthererror ? a_set.iOthererror : 0;
}

// Scan-end counts not written yet, one entry per scanner (its data
// directory and serial number), oldest first. The data directory is kept
// as a name: the database that named it may be gone by the next write.
struct KeptCounts {
  std::string strDataDir;
  DevDataSetAccumulators set;
};

struct Kept {
  std::mutex mutex;
  std::vector<KeptCounts> vec;
};

Kept& KeptStore() {
  static Kept* s_pkept = new Kept();  // lives as long as the library
  return *s_pkept;
}

// Adds a_counts to the kept entry of its scanner, or keeps it as a new one
// (the oldest give way past the bound, logged). The caller holds the mutex.
void KeepLocked(std::vector<KeptCounts>* a_pvec, const KeptCounts& a_counts) {
  for (KeptCounts& kept : *a_pvec) {
    if (kept.strDataDir == a_counts.strDataDir && !strcmp(kept.set.szSerialnumber, a_counts.set.szSerialnumber)) {
      AddCounts(&kept.set, a_counts.set);
      return;
    }
  }
  a_pvec->push_back(a_counts);
  if (a_pvec->size() <= DEV_DATALOCK_KEPTMAX) return;
  OSLOG(OS_LOG_ERROR, "Accumulator counts of <%s> not written, given up...", a_pvec->front().set.szSerialnumber);
  a_pvec->erase(a_pvec->begin());
}

}  // namespace

long DevDataWriteAccumulators(COsFile** a_pposfileLock, const DevDataSetAccumulators* a_pset, bool a_blIncrement,
                            CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware, int a_iTries) {
  if (!a_pset) return OS_STS_BADARG;
  if (!a_pset->blMultifeed && !a_pset->blPaperjam && !a_pset->blOthererror) return 0;
  // The file lives in the serial number's own folder.
  if (!DevDataSerialNumberIsSafe(a_pset->szSerialnumber)) {
    OSLOG(OS_LOG_ERROR, "refused serial number <%s>...", a_pset->szSerialnumber);
    return OS_STS_BADARG;
  }
  char szDir[1024];
  if (!DevDataDirectorySetAndLock(a_pposfileLock, szDir, sizeof(szDir), nullptr, 0, a_pset->szSerialnumber, a_edbidfirmware,
                               a_pdatabase, a_iTries)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    return OS_STS_FAIL;
  }
  const long l = WriteLocked(szDir, a_pset, a_blIncrement);
  DevDataUnlock(a_pposfileLock);
  return l;
}

void DevDataFlushAccumulators(COsFile** a_pposfileLock, int a_iTries) {
  Kept& kept = KeptStore();
  std::vector<KeptCounts> vec;
  {
    std::lock_guard<std::mutex> guard(kept.mutex);
    vec.swap(kept.vec);
  }
  std::vector<KeptCounts> vecStill;
  // One data directory's lock is waited for once per flush: its other
  // scanners' counts share it.
  std::vector<std::string> vecBusy;
  for (KeptCounts& counts : vec) {
    char szDir[1024];
    bool blBusy = false;
    for (const std::string& str : vecBusy) blBusy |= str == counts.strDataDir;
    if (blBusy || !DevDataDirectoryLockAt(a_pposfileLock, counts.strDataDir.c_str(), counts.set.szSerialnumber, szDir,
                                          sizeof(szDir), a_iTries)) {
      if (!blBusy) vecBusy.push_back(counts.strDataDir);
      OSLOG(OS_LOG_ERROR, "DataLock failed, the accumulator counts of <%s> kept for the next write...",
            counts.set.szSerialnumber);
      vecStill.push_back(std::move(counts));
      continue;
    }
    // A file that cannot be written now is as likely to fail later: given up (logged).
    WriteLocked(szDir, &counts.set, true);
    DevDataUnlock(a_pposfileLock);
  }
  if (vecStill.empty()) return;
  std::lock_guard<std::mutex> guard(kept.mutex);
  // Kept ahead of what came meanwhile; counts of one scanner join up.
  std::vector<KeptCounts> vecCame;
  vecCame.swap(kept.vec);
  kept.vec.swap(vecStill);
  for (const KeptCounts& counts : vecCame) KeepLocked(&kept.vec, counts);
}

void DevDataIncrementAccumulators(COsFile** a_pposfileLock, const DevDataSetAccumulators* a_pset,
                                  CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware, int a_iTries) {
  if (a_pset && HasCounts(*a_pset)) {
    KeptCounts counts;
    counts.set = *a_pset;
    char szDataDir[1024];
    if (!DevDataSerialNumberIsSafe(a_pset->szSerialnumber)) {
      OSLOG(OS_LOG_ERROR, "refused serial number <%s>...", a_pset->szSerialnumber);
    } else if (!DevDataDirectoryName(szDataDir, sizeof(szDataDir), a_edbidfirmware, a_pdatabase)) {
      OSLOG(OS_LOG_ERROR, "no data directory for the accumulators of <%s>...", a_pset->szSerialnumber);
    } else {
      counts.strDataDir = szDataDir;
      Kept& kept = KeptStore();
      std::lock_guard<std::mutex> guard(kept.mutex);
      KeepLocked(&kept.vec, counts);
    }
  }
  DevDataFlushAccumulators(a_pposfileLock, a_iTries);
}
