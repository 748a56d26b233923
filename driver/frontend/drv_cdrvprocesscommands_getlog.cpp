// drv_cdrvprocesscommands_getlog.cpp: the device log report of get: the
// session's log record filled by the device layer and named in a
// reportdatafile.
#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_devicelog.h"
#include "drv_cdriver.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

// Has the device layer fill the log record obtained from the driver for one log type, then answers
// the task with that record's file path and size. Every failure answers "fail" and returns before
// the report is started, so a reply is never half built.
EOSSTS CDrvProcessCommands::CreateTaskReportLog(int a_iLogType, bool a_blTest) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  // With a_blTest set, the type must be a current item of DB_ID_LOG; without it, the type reaches
  // the device unchecked.
  if (a_blTest) {
    CDbDatum* pdbdatum = pdatabase->Find(DB_ID_LOG);
    if (!pdbdatum || !pdatabase->EnumHasCurrentItem(pdbdatum, a_iLogType)) {
      OSLOG(OS_LOG_ERROR, "GetLog failed...");
      return AnswerStatus("fail");
    }
  }
  // A missing driver yields a null record, so the next test covers both cases.
  DeviceLog* pdevicelog = m_pstate->m_pdriver ? m_pstate->m_pdriver->GetDeviceLog() : nullptr;
  if (!pdevicelog || !m_pstate->m_pdev) return AnswerStatus("fail");
  // Type and firmware go in before GetLog, which takes its request from this same record.
  pdevicelog->iLogType = a_iLogType;
  pdevicelog->edbidfirmware = (EDBID_FIRMWARE)pdatabase->GetFirmware();
  const EDEVSTS edevsts = m_pstate->m_pdev->GetLog(pdevicelog, true);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "GetLog failed...%d", (int)edevsts);
    return AnswerStatus("fail");
  }
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  posxmltask->StartCommand("reportdatafile", 1);
  posxmltask->AddArgument("id", m_pstate->getset.m_szId, false);
  posxmltask->AddArgumentSafe("filename", pdevicelog->szFilePath);
  posxmltask->AddArgument("datasize", (long)pdevicelog->i32DataSize, false);
  posxmltask->FinalizeCommand("reportdatafile");
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}
