// db_cdatabase_devicedata.cpp: the status reply of the database's task, the
// device-data mask of a setting, and the after-store callbacks of every
// machine setting that the device holds.
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

EOSSTS CDatabase::CreateTaskReportStatus(const char* a_szStatus, COsXmlTask* a_posxmltask, bool a_blFinalize) {
  COsXmlTask* posxmltask = a_posxmltask ? a_posxmltask : GetXmlTask();
  if (!posxmltask) {
    OSLOG(OS_LOG_ERROR, "CreateTaskReportStatus has no task...");
    return OS_STS_FAIL;
  }
  posxmltask->Clear();
  posxmltask->StartTask(GetTaskId(), GetReplyId(), a_szStatus);
  if (a_blFinalize) posxmltask->FinalizeTask(false);
  return posxmltask->IsError(false) ? OS_STS_FAIL : OS_STS_SUCCESS;
}

EDBDEVICEDATA CDatabase::GetDeviceData(CDbDatum* a_pdbdatum) {
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return DB_DEVICEDATA_NONE;
  }
  return a_pdbdatum->GetAccess() != 0 ? a_pdbdatum->GetDeviceData() : DB_DEVICEDATA_NONE;
}

void CDatabase::DeviceUpdateAll() {
  OSLOG(OS_LOG_DEBUG, "DeviceUpdateAll enter...");
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    CDbDatum* p = FindInBin(DB_BIN_MACHINE, iId);
    if (p && p->GetDeviceData() != 0) p->DeviceUpdate();
  }
  OSLOG(OS_LOG_DEBUG, "DeviceUpdateAll exit...");
}
