// drv_cdrvprocesscommands_service.cpp: the device service commands:
// calibration, firmware diagnostics, firmware download, consumable meters,
// the device's on-line notice, the set-up brackets and the operator-panel
// buttons. Each stores its arguments, calls one operation of the device
// layer and answers with a status word.
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

namespace {

// The status-only reply of a device status.
EOSSTS AnswerDevice(CDatabase* a_pdatabase, CDev* a_pdev, EDEVSTS a_edevsts) {
  // The reply carries the device layer's own word for the status, whether the operation succeeded
  // or not.
  a_pdatabase->CreateTaskReportStatus(a_pdev->GetLexiconStatus(a_edevsts), nullptr, true);
  // Everything but DEV_STS_SUCCESS becomes OS_STS_FAIL. Several handlers below drop this return
  // value on purpose of their flow: there the device's failure shows in the reply, while the
  // command itself still returns OS_STS_SUCCESS.
  return a_edevsts == DEV_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// A status reply holding one command with the given arguments (name, value pairs).
void AnswerWithReport(CDatabase* a_pdatabase, const char* a_szStatus, const char* a_szCommand,
                      const char* const* a_apszArgs, int a_iArgs) {
  // The false leaves the task open so that the command below can be added to it; FinalizeTask at
  // the end closes it.
  a_pdatabase->CreateTaskReportStatus(a_szStatus, nullptr, false);
  COsXmlTask* posxmltask = a_pdatabase->GetXmlTask();
  posxmltask->StartCommand(a_szCommand, 1);
  // a_iArgs counts pairs, not array entries. With 2 pairs, i takes 0 and 2 and stops at 4, since 4
  // + 1 is not below 4, so the array must hold at least 2 * a_iArgs strings.
  for (int i = 0; i + 1 < a_iArgs * 2; i += 2) posxmltask->AddArgumentSafe(a_apszArgs[i], a_apszArgs[i + 1]);
  posxmltask->FinalizeCommand(a_szCommand);
  posxmltask->FinalizeTask(false);
}

// "fail", and the command stops.
EOSSTS AnswerFail(CDatabase* a_pdatabase) {
  // The word is fixed here because the callers include the case without a device, where there is
  // no CDev to turn a status into a word.
  a_pdatabase->CreateTaskReportStatus("fail", nullptr, true);
  return OS_STS_FAIL;
}

}  // namespace

// Every command here works on the device layer: without it, "fail".
#define DRV_NEED_DEVICE() \
  if (!m_pstate->m_pdev) return AnswerFail(m_pstate->m_pdatabase)

// ---- Calibration --------------------------------------------------------------------------

EOSSTS CDrvProcessCommands::EnterCalibratebegin(OsXmlCallback*) { return OS_STS_SUCCESS; }

// Turns the type's text into a stored setting in four steps: the lexicon entry by name, the datum
// of its id, the enum entry matching the text, then the write. Nothing is changed before the last
// step, so a failure on the way leaves the setting as it was; each failing step answers "fail" and
// returns OS_STS_FAIL.
EOSSTS CDrvProcessCommands::EnterCalibratebeginCalibrationtype(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  DbLookup2* pdblookup2 = pdatabase->LookupLexicon("calibrationtype");
  if (!pdblookup2) {
    OSLOG(OS_LOG_ASSERT, "pdblookup2 is null");
    return AnswerFail(m_pstate->m_pdatabase);
  }
  // The datum is fetched just to prove that the id from the lexicon exists in the database; the
  // write further down goes by id.
  CDbDatum* pdbdatum = pdatabase->Find((int)pdblookup2->u32Id);
  if (!pdbdatum) {
    OSLOG(OS_LOG_ASSERT, "hdbdatum is null");
    return AnswerFail(m_pstate->m_pdatabase);
  }
  DbLookup2Enum* pdblookup2enum = pdatabase->LookupLexiconEnum(pdblookup2, DrvContent(a_posxmlcallback));
  if (!pdblookup2enum) {
    OSLOG(OS_LOG_ASSERT, "pdblookupenum is null");
    return AnswerFail(m_pstate->m_pdatabase);
  }
  if (pdatabase->SetCurrentLongFromId((int)pdblookup2->u32Id, (int)pdblookup2enum->u32Value, false) !=
      OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to set calibrationtype %d", (int)pdblookup2enum->u32Value);
    return AnswerFail(m_pstate->m_pdatabase);
  }
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterCalibratebeginCalibrationsavedata(OsXmlCallback* a_posxmlcallback) {
  // The exact text "true" stores 2 and other text stores 1. The result of the write is not looked
  // at, so this argument does not stop the command.
  m_pstate->m_pdatabase->SetCurrentLongFromId(DB_ID_CALIBRATEKEEPIMAGE, DrvContentIs(a_posxmlcallback, "true") ? 2 : 1,
                                              false);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterCalibratebeginCalibrationdirectory(OsXmlCallback* a_posxmlcallback) {
  // The directory is taken as given, without a check here, and has to be stored before
  // ExitCalibratebegin calls the device.
  m_pstate->m_pdatabase->SetCurrentStringFromId(DB_ID_CALIBRATIONDIRECTORY, DrvContent(a_posxmlcallback));
  return OS_STS_SUCCESS;
}

// Holds the device resource from its success until calibrateend.
EOSSTS CDrvProcessCommands::ExitCalibratebegin(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDev* pdev = m_pstate->m_pdev;
  // The resource is taken before calibration starts. If this fails, nothing is held yet, so the
  // handler answers and leaves without a ResourceEnd.
  EDEVSTS edevsts = pdev->ResourceBegin(true);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to resourcebegin");
    return AnswerDevice(pdatabase, pdev, edevsts);
  }
  edevsts = pdev->CalibrateBegin();
  // One pair, hence the count of 1 in the next call. The timeout is the constant "-1", and the
  // report is sent for a failed CalibrateBegin too, with the device's status word in front of it.
  const char* const apszArgs[] = {"calibrationtimeout", "-1"};
  AnswerWithReport(pdatabase, pdev->GetLexiconStatus(edevsts), "reportcalibrate", apszArgs, 1);
  if (edevsts == DEV_STS_SUCCESS) return OS_STS_SUCCESS;
  // Calibration did not start, so the resource taken above is given back here instead of waiting
  // for calibrateend.
  pdev->ResourceEnd();
  return OS_STS_FAIL;
}

// The device's status decides both the reply and the return value, so a failed run returns
// OS_STS_FAIL, unlike a failed reset or end below.
EOSSTS CDrvProcessCommands::ExitCalibraterun(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  EDEVSTS edevsts = m_pstate->m_pdev->CalibrateRun();
  if (edevsts != DEV_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Failed to calibraterun");
  return AnswerDevice(m_pstate->m_pdatabase, m_pstate->m_pdev, edevsts);
}

// Each final result is handed out once; afterwards the status reads as
// handed out (PROCESSERROR) and the answer is "invalidstate".
EOSSTS CDrvProcessCommands::ExitCalibratestatus(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  CDev* pdev = m_pstate->m_pdev;
  const EDEVSTS edevsts = pdev->GetCalibrateStatus();
  const char* szStatus = "invalidstate";
  // Starts as true because the cases listed first are final results; busy and the default case
  // clear it, which leaves the device's status untouched for the next query.
  bool blHandOut = true;
  switch (edevsts) {
    case DEV_STS_SUCCESS:
      szStatus = "success";
      break;
    // A double document and a paper jam are folded into "fail", so the caller cannot tell them
    // from a general failure by this answer.
    case DEV_STS_FAIL:
    case DEV_STS_DOUBLEDOCUMENT:
    case DEV_STS_PAPERJAM:
      szStatus = "fail";
      break;
    case DEV_STS_CANCEL:
      szStatus = "cancel";
      break;
    case DEV_STS_BUSY:
      szStatus = "busy";
      blHandOut = false;
      break;
    // Also takes the PROCESSERROR written below. For example, a cancelled calibration answers
    // "cancel" once, and the next query lands here and answers "invalidstate".
    default:
      blHandOut = false;
      break;
  }
  // Overwrites the result after it was read into edevsts, so the answer and the return value below
  // still use the original status.
  if (blHandOut) pdev->SetCalibrateStatus(DEV_STS_PROCESSERROR);
  AnswerStatus(szStatus);
  // Uses the status as read, so a "busy" answer also returns OS_STS_FAIL.
  return edevsts == DEV_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
}

EOSSTS CDrvProcessCommands::ExitCalibratereset(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  // The status word in the reply is the sole trace of a failed reset; the handler returns
  // OS_STS_SUCCESS either way.
  AnswerDevice(m_pstate->m_pdatabase, m_pstate->m_pdev, m_pstate->m_pdev->CalibrateReset());
  return OS_STS_SUCCESS;
}

// The counterpart of ExitCalibratebegin: it ends the calibration and gives back the resource taken
// there.
EOSSTS CDrvProcessCommands::ExitCalibrateend(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  CDev* pdev = m_pstate->m_pdev;
  const EDEVSTS edevsts = pdev->CalibrateEnd();
  // Runs whatever CalibrateEnd returned, so a failed end does not keep the resource held. The
  // status was saved first because the reply reports the end of the calibration, not the release.
  pdev->ResourceEnd();
  AnswerDevice(m_pstate->m_pdatabase, pdev, edevsts);
  return OS_STS_SUCCESS;
}

// ---- Firmware diagnostics -------------------------------------------------------------------

EOSSTS CDrvProcessCommands::ExitDiagnosticbegin(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  // As with calibratereset, a failure is told by the reply's status word and does not change the
  // return value.
  AnswerDevice(m_pstate->m_pdatabase, m_pstate->m_pdev, m_pstate->m_pdev->DiagnosticBegin(true));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitDiagnosticend(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  AnswerDevice(m_pstate->m_pdatabase, m_pstate->m_pdev, m_pstate->m_pdev->DiagnosticEnd());
  return OS_STS_SUCCESS;
}

// An earlier command's type and value are never sent again.
EOSSTS CDrvProcessCommands::EnterDiagnosticrun(OsXmlCallback*) {
  m_pstate->m_szDiagnostictype[0] = 0;
  m_pstate->m_szDiagnosticvalue[0] = 0;
  return OS_STS_SUCCESS;
}

// Works on the two strings that the argument handlers left in the state since EnterDiagnosticrun
// emptied them; an argument that was not given reaches the device as an empty string.
EOSSTS CDrvProcessCommands::ExitDiagnosticrun(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  CDev* pdev = m_pstate->m_pdev;
  const EDEVSTS edevsts = pdev->DiagnosticRun(m_pstate->m_szDiagnostictype, m_pstate->m_szDiagnosticvalue);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DiagnosticRun failed %d", (int)edevsts);
    // A failed run is answered with the status word alone; the report with type and value follows
    // success only.
    return AnswerDevice(m_pstate->m_pdatabase, pdev, edevsts);
  }
  // The same two state buffers that were handed to DiagnosticRun go back in the report, so the
  // caller can match the reply to its request.
  const char* const apszArgs[] = {"diagnostictype", m_pstate->m_szDiagnostictype, "diagnosticvalue",
                                  m_pstate->m_szDiagnosticvalue};
  AnswerWithReport(m_pstate->m_pdatabase, "success", "reportdiagnostic", apszArgs, 2);
  return OS_STS_SUCCESS;
}

// ---- Firmware download ------------------------------------------------------------------------

// The data file of an earlier command (or set) is never downloaded again.
EOSSTS CDrvProcessCommands::EnterDownloadbegin(OsXmlCallback*) {
  // Clearing on entry is what lets ExitDownloadbegin tell a missing file name from a given one:
  // the name stays empty unless this command fills it.
  memset(&m_pstate->getset.m_uArguments.datafile, 0, sizeof(m_pstate->getset.m_uArguments.datafile));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitDownloadbegin(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  const DrvArgDatafile& datafile = m_pstate->getset.m_uArguments.datafile;
  // An empty name means that no file was given since EnterDownloadbegin, so the command is
  // answered here and the device is not called.
  if (!datafile.m_szDataFilename[0]) {
    OSLOG(OS_LOG_ERROR, "downloadbegin without a file name...");
    return AnswerStatus("fail");
  }
  AnswerDevice(m_pstate->m_pdatabase, m_pstate->m_pdev,
               m_pstate->m_pdev->DownloadBegin(datafile.m_szDataFilename, (unsigned int)datafile.m_lDatasize));
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitDownloadrun(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  AnswerDevice(m_pstate->m_pdatabase, m_pstate->m_pdev, m_pstate->m_pdev->DownloadRun());
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitDownloadend(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  AnswerDevice(m_pstate->m_pdatabase, m_pstate->m_pdev, m_pstate->m_pdev->DownloadEnd());
  return OS_STS_SUCCESS;
}

// ---- Consumable meters ------------------------------------------------------------------------

EOSSTS CDrvProcessCommands::ExitSetconsumablemeter(OsXmlCallback* a_posxmlcallback) {
  DRV_NEED_DEVICE();
  // The meter commands answer with the fixed words "success" and "fail"; the device's more exact
  // status is dropped. Resetconsumablemeter follows the same pattern.
  if (m_pstate->m_pdev->SetConsumableMeter(DrvContent(a_posxmlcallback)) == DEV_STS_SUCCESS)
    return AnswerStatus("success");
  OSLOG(OS_LOG_ERROR, "SetConsumableMeter failed");
  return AnswerStatus("fail");
}

EOSSTS CDrvProcessCommands::ExitResetconsumablemeter(OsXmlCallback* a_posxmlcallback) {
  DRV_NEED_DEVICE();
  if (m_pstate->m_pdev->ResetConsumableMeter(DrvContent(a_posxmlcallback)) == DEV_STS_SUCCESS)
    return AnswerStatus("success");
  OSLOG(OS_LOG_ERROR, "ResetConsumableMeter failed");
  return AnswerStatus("fail");
}

EOSSTS CDrvProcessCommands::ExitGetconsumablemeters(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  // GetConsumableMeters hands over a buffer through this pointer, and this handler owns it from
  // then on: both the failure path and the success path release it with OSMEMFREE.
  char* szMeters = nullptr;
  const EDEVSTS edevsts = m_pstate->m_pdev->GetConsumableMeters(&szMeters);
  // A success without a buffer counts as a failure as well, since there would be nothing to put
  // into the report.
  if (edevsts != DEV_STS_SUCCESS || !szMeters) {
    OSLOG(OS_LOG_ERROR, "GetConsumableMeters failed");
    OSMEMFREE(szMeters);
    return AnswerStatus("fail");
  }
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  pdatabase->CreateTaskReportStatus("success", nullptr, false);
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  // The device's meters, as it wrote them, inside a command of their own.
  posxmltask->StartCommand("reportconsumablemeters", 1);
  posxmltask->AddPassThrough(szMeters, 0, 2);
  posxmltask->FinalizeCommand("reportconsumablemeters");
  posxmltask->FinalizeTask(false);
  // Released after the task is finalized, so the text stays valid for the whole time the reply is
  // being built.
  OSMEMFREE(szMeters);
  return OS_STS_SUCCESS;
}

// ---- On-line notice, set-up brackets and panel buttons --------------------------------------

EOSSTS CDrvProcessCommands::EnterNotifydevicestatusDevicefilename(OsXmlCallback* a_posxmlcallback) {
  // Stored during parsing and without need of a device, so the name is kept even if the exit
  // handler then answers "fail".
  m_pstate->m_pdatabase->ConfigSetString("devicefilename", DrvContent(a_posxmlcallback), DB_CONFIGTARGET_COMMON);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitNotifydevicestatus(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  // Passes on the flag held in the state; the answer is "success" whatever the device layer makes
  // of the notice.
  m_pstate->m_pdev->NotifyDeviceStatusDeviceOnline(m_pstate->m_blDeviceonline);
  return AnswerStatus("success");
}

// A flag of an earlier bracket never carries over.
EOSSTS CDrvProcessCommands::EnterSetupbegin(OsXmlCallback*) {
  m_pstate->m_blOption = false;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetupend(OsXmlCallback*) {
  // setupend reads the same flag as setupbegin. Without this reset, an option given to setupbegin
  // would still be set when ExitSetupend passes it to SetupEnd.
  m_pstate->m_blOption = false;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitSetupbegin(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  // The option reaches the device as false unless an argument of this command has set it since
  // EnterSetupbegin.
  return AnswerDevice(m_pstate->m_pdatabase, m_pstate->m_pdev, m_pstate->m_pdev->SetupBegin(m_pstate->m_blOption));
}

EOSSTS CDrvProcessCommands::ExitSetupend(OsXmlCallback*) {
  DRV_NEED_DEVICE();
  // Closing the bracket is answered with "success" regardless of the call's outcome, whereas
  // setupbegin reports the device's status.
  m_pstate->m_pdev->SetupEnd(m_pstate->m_blOption);
  return AnswerStatus("success");
}

EOSSTS CDrvProcessCommands::ExitSetocpbuttons(OsXmlCallback* a_posxmlcallback) {
  DRV_NEED_DEVICE();
  return AnswerDevice(m_pstate->m_pdatabase, m_pstate->m_pdev,
                      m_pstate->m_pdev->SetOcpButtons(DrvContent(a_posxmlcallback)));
}

#undef DRV_NEED_DEVICE
