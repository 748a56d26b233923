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
#include "os_filereplace.h"

// The holder of the data lock for work on the caller's thread of the
// driver session (dev_cdevdata.cpp).
COsFile** DevDataScanLockHolder(DevDataState* a_pstate);

namespace {

constexpr uint32_t kLogBufferMin = 65536;

// With per-user folders, the scanner's folder below RootPath is made too.
void MakeRootPathFolder(const char* a_szSerial) {
  if (!COsCfg::UseUsersFolder(false) || !g_poscfg) return;
  const char* szRoot = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH);
  const char* szReal = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL);
  char szFolder[1024];
  if (!szRoot || !szRoot[0] || !szReal || !szReal[0] ||
      COsString::SStrPrintf(szFolder, sizeof(szFolder), "%s/%s/data/%s", szRoot, szReal, a_szSerial) <= 0)
    return;
  const EOSSTS eossts = COsFile::CreateBelow(szRoot, szFolder);
  if (eossts != OS_STS_SUCCESS && eossts != OS_STS_EXISTS) OSLOG(OS_LOG_ERROR, "Create failed...<%s>", szFolder);
}

}  // namespace

void CDevData::UpdateDeviceXml(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, CDev* a_pdev) {
  if (!IsValid() || !a_pdatabase) return;
  const char* szSerial = DevDataConfigSerialNumber(a_edbidfirmware, a_pdatabase);
  COsFile** pposfileLock = DevDataScanLockHolder(m_pstate);
  char szDir[1024];
  // A holder of the data lock elsewhere delays the session by a second at
  // most: device.xml is written whole again at the next open or scan end.
  if (!szSerial[0] || !DevDataDirectorySetAndLock(pposfileLock, szDir, sizeof(szDir), nullptr, 0, szSerial,
                                                  a_edbidfirmware, a_pdatabase, DEV_DATALOCK_TRIES_SESSION)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    return;
  }
  MakeRootPathFolder(szSerial);
  LogInfo* plog = CDevDataLog::AllocLogInfo(a_pdatabase, a_pdev);
  if (!plog) {
    OSLOG(OS_LOG_ERROR, "alloc failed...");
    DevDataUnlock(pposfileLock);
    return;
  }
  char szPath[1100];
  COsString::SStrPrintf(szPath, sizeof(szPath), "%s/device.xml", szDir);
  const bool blGathered = CDevDataLog::GatherInfo(plog, GLI_DEVICEXML, szDir, a_edbidfirmware);
  if (blGathered && a_pdev && a_pdev->GetDeviceStatus() == 2) {
    if (OsFileWriteReplace(szPath, plog->szText, plog->sizetText) != OS_STS_SUCCESS)
      OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", szPath);
  } else {
    OSLOG(OS_LOG_ERROR, "Our device isn't online, so we're not going to write device.xml...<%s> <%s>", szPath,
          plog->szText);
  }
  CDevDataLog::FreeLogInfo(&plog);
  DevDataUnlock(pposfileLock);
}

bool CDevData::GetLog(EGLI_TYPE a_egli, DeviceLog* a_pdevicelog, EDBID_FIRMWARE a_edbidfirmware,
                      CDatabase* a_pdatabase, CDev* a_pdev) {
  OSLOG(OS_LOG_INFO, ">>> CDevData::GetLog(%d)", (int)a_egli);
  if (!IsValid() || !a_pdevicelog) return false;
  COsFile** pposfileLock = DevDataScanLockHolder(m_pstate);
  char szDir[1024];
  const char* szSerial = DevDataConfigSerialNumber(a_edbidfirmware, a_pdatabase);
  if (!DevDataDirectorySetAndLock(pposfileLock, szDir, sizeof(szDir), nullptr, 0, szSerial, a_edbidfirmware,
                                  a_pdatabase, DEV_DATALOCK_TRIES_SESSION)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    return false;
  }
  LogInfo* plog = CDevDataLog::AllocLogInfo(a_pdatabase, a_pdev);
  bool blOk = plog != nullptr;
  if (plog) {
    CDevDataLog::GatherInfo(plog, a_egli, szSerial[0] ? szDir : nullptr, a_edbidfirmware);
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
  DevDataUnlock(pposfileLock);
  if (blOk && blChanged) UpdateDeviceXml(a_edbidfirmware, a_pdatabase, a_pdev);
  return blOk;
}
