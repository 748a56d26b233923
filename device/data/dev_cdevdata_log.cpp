// dev_cdevdata_log.cpp: device.xml and the device information log of a
// scanner, gathered into its data folder's context under the data lock.
#include <cstring>

#include "db_cdatabase.h"
#include "dev_cdev.h"
#include "dev_cdevdata.h"
#include "dev_cdevdatalog.h"
#include "dev_datafiles.h"
#include "dev_datalock.h"
#include "dev_devicelog.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

// The holder of the data lock for work on the caller's thread of the
// driver session (dev_cdevdata.cpp).
DevDataLockHolder* DevDataScanLockHolder(DevDataState* a_pstate);

namespace {

constexpr uint32_t kLogBufferMin = 65536;

// The user's place of the firmware's scanner (a_szSerial) held, with his
// data lock taken for the session (another of his holders delays it by a
// second at most). False, logged, otherwise (nothing held).
bool PlaceLocked(DevDataLockHolder* a_pholder, const char* a_szSerial, EDBID_FIRMWARE a_edbidfirmware,
                 CDatabase* a_pdatabase, DevDataPlace* a_pplace) {
  char szDataDir[1024];
  if (!DevDataDirectoryName(szDataDir, sizeof(szDataDir), a_edbidfirmware, a_pdatabase) ||
      !DevDataPlaceOpen(szDataDir, a_szSerial, true, a_pplace)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    return false;
  }
  if (DevDataPlaceLock(*a_pplace, a_pholder, DEV_DATALOCK_TRIES_SESSION)) return true;
  OSLOG(OS_LOG_ERROR, "DataLock failed...");
  DevDataPlaceClose(a_pplace);
  return false;
}

}  // namespace

void CDevData::UpdateDeviceXml(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, CDev* a_pdev) {
  if (!IsValid() || !a_pdatabase) return;
  const char* szSerial = DevDataConfigSerialNumber(a_edbidfirmware, a_pdatabase);
  DevDataLockHolder* pholder = DevDataScanLockHolder(m_pstate);
  DevDataPlace place;
  // device.xml is written whole again at the next open or scan end.
  if (!szSerial[0] || !DevDataSerialNumberIsSafe(szSerial) ||
      !PlaceLocked(pholder, szSerial, a_edbidfirmware, a_pdatabase, &place)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    return;
  }
  LogInfo* plog = CDevDataLog::AllocLogInfo(a_pdatabase, a_pdev);
  if (!plog) {
    OSLOG(OS_LOG_ERROR, "alloc failed...");
    DevDataUnlock(pholder);
    DevDataPlaceClose(&place);
    return;
  }
  const bool blGathered = CDevDataLog::GatherInfo(plog, GLI_DEVICEXML, place.iScanner, szSerial, a_edbidfirmware);
  if (blGathered && a_pdev && a_pdev->GetDeviceStatus() == 2) {
    if (!DevDataPlaceWrite(place.iScanner, "device.xml", plog->szText, plog->sizetText))
      OSLOG(OS_LOG_ASSERT, "Open failed...<%s/device.xml>", place.szScanner);
  } else {
    OSLOG(OS_LOG_ERROR, "Our device isn't online, so we're not going to write device.xml...<%s/device.xml> <%s>",
          place.szScanner, plog->szText);
  }
  CDevDataLog::FreeLogInfo(&plog);
  DevDataUnlock(pholder);
  DevDataPlaceClose(&place);
}

bool CDevData::GetLog(EGLI_TYPE a_egli, DeviceLog* a_pdevicelog, EDBID_FIRMWARE a_edbidfirmware,
                      CDatabase* a_pdatabase, CDev* a_pdev) {
  OSLOG(OS_LOG_INFO, ">>> CDevData::GetLog(%d)", (int)a_egli);
  if (!IsValid() || !a_pdevicelog) return false;
  DevDataLockHolder* pholder = DevDataScanLockHolder(m_pstate);
  const char* szSerial = DevDataConfigSerialNumber(a_edbidfirmware, a_pdatabase);
  // Without a serial number the log has no scanner folder, but is made.
  const bool blSerial = szSerial[0] && DevDataSerialNumberIsSafe(szSerial);
  DevDataPlace place;
  if (!PlaceLocked(pholder, blSerial ? szSerial : nullptr, a_edbidfirmware, a_pdatabase, &place)) return false;
  LogInfo* plog = CDevDataLog::AllocLogInfo(a_pdatabase, a_pdev);
  bool blOk = plog != nullptr;
  if (plog) {
    CDevDataLog::GatherInfo(plog, a_egli, place.iScanner, szSerial, a_edbidfirmware);
    const uint32_t u32Need = plog->sizetText > kLogBufferMin ? (uint32_t)plog->sizetText : kLogBufferMin;
    if (!a_pdevicelog->szBuffer || a_pdevicelog->u32BufferSize < u32Need) {
      OSMEMFREE(a_pdevicelog->szBuffer);
      a_pdevicelog->szBuffer = (char*)OSMEMALLOC(u32Need, "DeviceLog");
      a_pdevicelog->u32BufferSize = a_pdevicelog->szBuffer ? u32Need : 0;
    }
    if (!a_pdevicelog->szBuffer) {
      OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed ...");
      blOk = false;
    } else {
      memcpy(a_pdevicelog->szBuffer, plog->szText, plog->sizetText);
      a_pdevicelog->i32DataSize = (int32_t)plog->sizetText;
      COsString::SStrCpy(a_pdevicelog->szCdName, sizeof(a_pdevicelog->szCdName), plog->szTitleCdName);
      COsString::SStrCpy(a_pdevicelog->szCdVersion, sizeof(a_pdevicelog->szCdVersion), plog->szTitleCdVersion);
    }
  }
  const bool blChanged = plog && plog->blChanged;
  CDevDataLog::FreeLogInfo(&plog);
  DevDataUnlock(pholder);
  DevDataPlaceClose(&place);
  if (blOk && blChanged) UpdateDeviceXml(a_edbidfirmware, a_pdatabase, a_pdev);
  return blOk;
}
