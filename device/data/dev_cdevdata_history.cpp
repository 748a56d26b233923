// dev_cdevdata_history.cpp: the scan history as the device-data object
// serves it: the scan-end writer and the reader into an XML file.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dev_cdevdata.h"
#include "dev_cfgkeys.h"
#include "dev_datalock.h"
#include "dev_history.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosmem.h"
#include "os_costime.h"
#include "os_fs.h"

// The scan thread's lock holder lives in the object's state.
DevDataLockHolder* DevDataScanLockHolder(DevDataState* a_pstate);
// The device the object was made with (may be null).
CDev* DevDataDevice(DevDataState* a_pstate);

namespace {

// The running program's file name, without folder or ".exe" tail.
void ApplicationName(char* a_sz, size_t a_sizet) {
  const char* szApp = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION) : nullptr;
  if (!szApp) szApp = "";
  const char* szSlash = strrchr(szApp, '/');
  snprintf(a_sz, a_sizet, "%s", szSlash ? szSlash + 1 : szApp);
  if (strstr(a_sz, ".exe") || strstr(a_sz, ".EXE")) {
    char* szDot = strrchr(a_sz, '.');
    if (szDot) *szDot = '\0';
  }
}

}  // namespace

void CDevData::CreateScanHistory(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, EDEVSTS a_edevsts,
                                 int64_t a_i64StartTime, int a_iMultifeeds, int a_iImages, int a_iPages) {
  DevDataWriteMetrics((unsigned)(a_iPages > 0 ? a_iPages : 0), (unsigned)(a_iImages > 0 ? a_iImages : 0));
  // The meters moved with the scan: device.xml follows them.
  UpdateDeviceXml(a_edbidfirmware, a_pdatabase, DevDataDevice(m_pstate));
  const char* szOff = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEHISTORYOFF) : nullptr;
  if (szOff && atoi(szOff) != 0) {
    OSLOG(OS_LOG_DEBUG, "CreateScanHistory has been disabled...");
    return;
  }
  if (!IsValid() || !a_pdatabase) return;
  char szApplication[256];
  ApplicationName(szApplication, sizeof(szApplication));
  const char* szUser = COsCfg::InfoGetString(OS_CFGINFO_OS_USERNAME, 0, false);
  DevHistoryScan scan;
  memset(&scan, 0, sizeof(scan));
  scan.edbidfirmware = a_edbidfirmware;
  scan.edevsts = a_edevsts;
  scan.i64Start = a_i64StartTime;
  scan.i64End = COsTime::GetTimeStamp();
  if (scan.i64End < scan.i64Start) scan.i64End = scan.i64Start;
  scan.uMultifeeds = (unsigned)(a_iMultifeeds > 0 ? a_iMultifeeds : 0);
  scan.uImages = (unsigned)(a_iImages > 0 ? a_iImages : 0);
  scan.uSheets = (unsigned)(a_iPages > 0 ? a_iPages : 0);
  scan.szSerial = DevDataConfigSerialNumber(a_edbidfirmware, a_pdatabase);
  scan.szModel = DevDataConfigModel(a_edbidfirmware, a_pdatabase);
  scan.szApplication = szApplication;
  scan.szUser = szUser ? szUser : "";
  DevHistoryWrite(DevDataScanLockHolder(m_pstate), a_pdatabase, &scan);
}

namespace {

// A scanner's history over its whole life: about a million scans' records;
// a larger file is no history.
constexpr size_t kHistoryFileMax = 256 * 1024 * 1024;

bool WriteReplacement(void* a_pv, const char* a_sz, size_t a_sizet) {
  return static_cast<COsFsReplace*>(a_pv)->Write(a_sz, a_sizet) == 0;
}

}  // namespace

long CDevData::UnpackScanHistory(const char* a_szOutput, const char* a_szInput, int64_t a_i64Since,
                                  const char* a_szShown) {
  if (!a_szOutput || !a_szOutput[0]) return 1;
  // Streamed to a temporary file renamed over the output in its folder held
  // by the chain of trust: a history of many records is never held whole as
  // XML. The XML is made again from the history at will, so the rename does
  // not wait for the disk.
  OsFsCallerDir cdOut;
  const int iOut = OsFsOpenCallerDir(a_szOutput, 0, &cdOut);
  if (iOut != 0) {
    if (iOut == -EACCES) OsTrustLogRefusal("history output refused, its folder is not ours to trust", a_szOutput);
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szOutput);
    return 1;
  }
  COsFsReplace replace(cdOut.iDir, cdOut.szName, OS_FSREPLACE_NOSYNC);
  close(cdOut.iDir);
  long lRecords = 0;
  if (!a_szInput || !a_szInput[0]) {
    static const char s_szEmpty[] = "<history>\n</history>";
    replace.Write(s_szEmpty, sizeof(s_szEmpty) - 1);
  } else {
    std::string strContent;
    OsFsCallerDir cdIn;
    long lRead = OsFsOpenCallerDir(a_szInput, 0, &cdIn);
    if (lRead == 0) {
      lRead = OsFsReadAt(cdIn.iDir, cdIn.szName, 0, kHistoryFileMax, &strContent);
      close(cdIn.iDir);
    }
    if (lRead < 0) {
      OSLOG(OS_LOG_ERROR, "OsMemSharedAllocReadonly failed...<%s>", a_szInput);
      return 1;
    }
    lRecords = DevHistoryToXmlStream((const unsigned char*)strContent.data(), strContent.size(),
                                     a_szShown ? a_szShown : a_szInput, a_i64Since, WriteReplacement, &replace);
    if (lRecords < 0) return 1;
  }
  if (replace.Commit() != 0) {
    OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szOutput);
    return 1;
  }
  return lRecords > 0 ? 0 : 14;
}
