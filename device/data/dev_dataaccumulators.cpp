// dev_dataaccumulators.cpp: accumulators.xml, the error counts of a
// scanner: set by the setaccumulators command, added to at every scan end.
#include <cstring>

#include "dev_datalock.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_filereplace.h"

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
  char szPath[1100];
  COsString::SStrPrintf(szPath, sizeof(szPath), "%s/accumulators.xml", szDir);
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
  long l = 0;
  if (iText < 0 || OsFileWriteReplace(szPath, szText, (size_t)iText) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", szPath);
    l = OS_STS_FAIL;
  }
  DevDataUnlock(a_pposfileLock);
  return l;
}
