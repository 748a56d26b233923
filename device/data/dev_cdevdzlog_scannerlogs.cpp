// dev_cdevdzlog_scannerlogs.cpp: step 2 of a diagnostic-log package: the
// scanner's own logs, fetched through the device library one log type at a
// time, the scanner's diagnostic zips unpacked beside them, and the
// clean-up of what the step left.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdzlog_state.h"
#include "dev_cdevimpl.h"
#include "dev_devicelog.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_fs.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_coszip.h"

namespace {

// How often the package's thread tries again for a busy session.
constexpr int kSessionRetryMs = 10;

bool EndsWith(const char* a_sz, const char* a_szEnd) {
  const size_t sizet = strlen(a_sz), sizetEnd = strlen(a_szEnd);
  return sizet >= sizetEnd && strcmp(a_sz + sizet - sizetEnd, a_szEnd) == 0;
}

// The text of the brand configuration's element (empty when absent).
std::string BrandElement(const char* a_szName) {
  const char* szXml = g_poscfg ? g_poscfg->GetBrandXml(0) : nullptr;
  if (!szXml) return "";
  const std::string strXml = szXml, strOpen = std::string("<") + a_szName + ">",
                    strClose = std::string("</") + a_szName + ">";
  const size_t sizetOpen = strXml.find(strOpen);
  if (sizetOpen == std::string::npos) return "";
  const size_t sizetStart = sizetOpen + strOpen.size(), sizetClose = strXml.find(strClose, sizetStart);
  return sizetClose == std::string::npos ? "" : strXml.substr(sizetStart, sizetClose - sizetStart);
}

// Waits until the session is free for the package's own thread (a build on
// the caller's thread runs inside the caller's request, which holds it).
// False when a cancel came first.
bool TakeSession(DevDzlogState* a_p) {
  if (!a_p->run.blOwnThread) return true;
  for (;;) {
    if (a_p->pdevimpl->SessionGuardTryLock()) return true;
    if (devdzlog::CancelRequested(a_p)) return false;
    COsTime::Sleep(kSessionRetryMs);
  }
}

// Whether the log file a_szPath is there, through its folder held by the
// chain of trust.
bool ScannerLogThere(const char* a_szPath) {
  OsFsCallerDir cd;
  if (OsFsOpenCallerDir(a_szPath, 0, &cd) != 0) return false;
  struct stat st;
  const bool bl = OsFsStatAt(cd.iDir, cd.szName, &st) == 0;
  close(cd.iDir);
  return bl;
}

// Removes the log file a_szPath from its folder held by the chain of trust
// (a link at its name as itself); nothing when it is not there.
void RemoveScannerLog(const char* a_szPath) {
  OsFsCallerDir cd;
  if (OsFsOpenCallerDir(a_szPath, 0, &cd) != 0) return;
  OsFsRemoveAt(cd.iDir, cd.szName);
  close(cd.iDir);
}

// One record's log from whoever keeps it (the driver's own logs written as
// files into the log folder, the scanner's through the device library, the
// image processing's), then its diagnostic zip. The driver's own logs are
// made from the session's database: only while the session is the
// package's.
void FetchLog(DevDzlogState* a_p, DeviceLog* a_pdevicelog, long a_lIndex) {
  EDEVSTS edevsts = DEV_STS_FAIL;
  if (a_p->pdevimpl && TakeSession(a_p)) {
    edevsts = a_p->pdevimpl->GetLog(a_pdevicelog, true);
    if (a_p->run.blOwnThread) a_p->pdevimpl->SessionGuardUnlock();
  }
  if (edevsts != DEV_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Unable to get log: %ld %d", a_lIndex, (int)edevsts);
  const char* szFile = a_pdevicelog->szFilePath;
  char szCompany[128];
  devdzlog::CompanyShort(szCompany, sizeof(szCompany));
  if (EndsWith(szFile, "scannertrace.dzlog.zip")) {
    if (!strcmp(szCompany, "zunar") && ScannerLogThere(szFile)) devdzlog::UnpackScannerZip(szFile, "trace");
    a_pdevicelog->blDelete = true;
  } else if (EndsWith(szFile, "scannerservice.dzlog.zip")) {
    if (ScannerLogThere(szFile)) devdzlog::UnpackScannerZip(szFile, "service");
    a_pdevicelog->blDelete = true;
  }
}

void DeleteLogFiles(const DeviceLog& a_devicelog) {
  if (a_devicelog.szFilePath[0]) RemoveScannerLog(a_devicelog.szFilePath);
  for (int i = 0; a_devicelog.szBuffer && i < DEVICELOG_FILES && a_devicelog.ai32FileOffset[i] >= 0; i++) {
    if ((uint32_t)a_devicelog.ai32FileOffset[i] >= a_devicelog.u32BufferSize) break;
    const char* sz = a_devicelog.szBuffer + a_devicelog.ai32FileOffset[i];
    if (memchr(sz, '\0', a_devicelog.u32BufferSize - (uint32_t)a_devicelog.ai32FileOffset[i])) RemoveScannerLog(sz);
  }
}

// The model's list of logs into the records (their types, firmware and
// form), read from the session's database (the caller holds the session).
// False without the LOG setting.
bool ListLogs(CDatabase* a_pdatabase, DeviceLog* a_pdevicelog, int* a_piCount) {
  CDbDatum* pdbdatum = a_pdatabase->Find(DB_ID_LOG);
  if (!pdbdatum) {
    OSLOG(OS_LOG_ERROR, "hdbdatum is null for DB_ID_LOG");
    return false;
  }
  int iCount = a_pdatabase->EnumGetDefaultItemCount(pdbdatum);
  if (iCount > DEV_DZLOG_LOGRECORDS) iCount = DEV_DZLOG_LOGRECORDS;
  if (iCount < 0) iCount = 0;
  const bool blPf = a_pdatabase->ConfigExists("pfscannerlogs", DB_CONFIGTARGET_COMMON);
  for (int i = 0; i < DEV_DZLOG_LOGRECORDS; i++) {
    a_pdevicelog[i].edbidfirmware = (EDBID_FIRMWARE)a_pdatabase->GetFirmware();
    a_pdevicelog[i].blPfScannerLogs = blPf;
    for (int32_t& i32 : a_pdevicelog[i].ai32FileOffset) i32 = DEVICELOG_NOFILE;
    if (i < iCount) a_pdevicelog[i].iLogType = a_pdatabase->EnumGetDefaultItem(pdbdatum, i);
  }
  *a_piCount = iCount;
  return true;
}

EOSSTS Cleanup(DevDzlogState* a_p) {
  COsSync::SpinLock(&a_p->lLock);
  DeviceLog* pdevicelog = a_p->run.pdevicelog;
  const long lCount = a_p->run.lLogCount;
  a_p->run.pdevicelog = nullptr;
  a_p->run.lLogCount = 0;
  COsSync::SpinUnlock(&a_p->lLock);
  if (!pdevicelog) return OS_STS_SUCCESS;
  if (OSLOGDEBUG()) OSLOG(OS_LOG_MILESTONE, "DZLOG: cleanup");
  for (long l = 0; l < lCount; l++)
    if (pdevicelog[l].blDelete) DeleteLogFiles(pdevicelog[l]);
  for (int i = 0; i < DEV_DZLOG_LOGRECORDS; i++) OSMEMFREE(pdevicelog[i].szBuffer);
  OSMEMFREE(pdevicelog);
  return OS_STS_SUCCESS;
}

}  // namespace

namespace devdzlog {

EOSSTS UnpackScannerZip(const char* a_szZip, const char* a_szKind) {
  const std::string strInput = BrandElement(!strcmp(a_szKind, "trace") ? "tlg" : "slg");
  if (strInput.empty()) {
    OSLOG(OS_LOG_DEBUG, "no %s password input, the zip stays closed <%s>", a_szKind, a_szZip);
    return OS_STS_EMPTY;
  }
  char szCompany[128];
  CompanyShort(szCompany, sizeof(szCompany));
  char szPassword[512];
  COsString::SStrCpy(szPassword, sizeof(szPassword), COsZip::GetPassword(a_szKind, szCompany, strInput.c_str()));
  char szFolder[DEV_DZLOG_PATHSIZE];
  COsString::SStrCpy(szFolder, sizeof(szFolder), a_szZip);
  char* pcSlash = strrchr(szFolder, '/');
  if (pcSlash) *pcSlash = '\0';
  else COsString::SStrCpy(szFolder, sizeof(szFolder), ".");
  COsZip* poszip = OSMEMNEW(COsZip);
  EOSSTS eossts = OS_STS_FAIL;
  if (poszip) eossts = poszip->Decompress(a_szZip, szPassword, szFolder, nullptr, nullptr, true);
  OSMEMDELETE(poszip);
  explicit_bzero(szPassword, sizeof(szPassword));
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Unable to unpack <%s> %d", a_szZip, (int)eossts);
  return eossts;
}

EOSSTS ScannerLogs(DevDzlogState* a_p, bool a_blCleanup) {
  if (a_blCleanup) return Cleanup(a_p);
  CDatabase* pdatabase = a_p->run.pdatabaseLogs;
  if (!pdatabase) {
    OSLOG(OS_LOG_DEBUG, "no device, so skipping scanner logs");
    return OS_STS_SUCCESS;
  }
  DeviceLog* pdevicelog = (DeviceLog*)OSMEMALLOC(sizeof(DeviceLog) * DEV_DZLOG_LOGRECORDS, "DeviceLog");
  if (!pdevicelog) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  memset(pdevicelog, 0, sizeof(DeviceLog) * DEV_DZLOG_LOGRECORDS);
  int iCount = 0;
  if (a_p->pdevimpl && !TakeSession(a_p)) {
    OSMEMFREE(pdevicelog);
    return OS_STS_CANCEL;
  }
  const bool blListed = ListLogs(pdatabase, pdevicelog, &iCount);
  if (a_p->pdevimpl && a_p->run.blOwnThread) a_p->pdevimpl->SessionGuardUnlock();
  if (!blListed) {
    OSMEMFREE(pdevicelog);
    return OS_STS_FAIL;
  }
  COsSync::SpinLock(&a_p->lLock);
  a_p->run.pdevicelog = pdevicelog;
  a_p->run.lLogCount = iCount;
  a_p->run.u32ItemCountTotal = (uint32_t)iCount;
  a_p->run.u64ItemSizeTotal = (uint64_t)iCount;
  COsSync::SpinUnlock(&a_p->lLock);
  if (CancelRequested(a_p)) return OS_STS_CANCEL;
  for (int i = 0; i < iCount; i++) {
    DeviceLog& devicelog = pdevicelog[i];
    devicelog.blDelete = false;
    if (devicelog.iLogType != 14) {
      devicelog.blFirstLog = i == 0;
      devicelog.blLastLog = i == iCount - 1;
      if (!devicelog.szBuffer) {
        devicelog.szBuffer = (char*)OSMEMALLOC(DEVICELOG_LISTSIZE, "DeviceLog buffer");
        if (devicelog.szBuffer) devicelog.u32BufferSize = DEVICELOG_LISTSIZE;
      }
      FetchLog(a_p, &devicelog, i);
    }
    if (ItemCompleted(a_p, 1, 1) == OS_STS_CANCEL) return OS_STS_CANCEL;
  }
  if (CancelRequested(a_p)) return OS_STS_CANCEL;
  Pause(a_p);
  return CancelRequested(a_p) ? OS_STS_CANCEL : OS_STS_SUCCESS;
}

}  // namespace devdzlog
