// drv_cdrvprocesscommands_ecdo.cpp: the colour-dropout custom commands,
// passed through to the device library or image processing with their reply
// handed back re-wrapped, and the custom learning scan's command.
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdrvgui.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "drv_ecdocustomreply.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

constexpr size_t DRV_ECDOCONTENTMIN = 8;  // shorter contents are not passed on
constexpr int DRV_DLG_SCANNING = 6;
// The dropout-colour text of the database's custom-learning record.
constexpr size_t DRV_ECDOCUSTOM_COLOROFFSET = 40;
// Limits the copy of the colour text: with the offset of 40 it can touch bytes 40 to 551 of the
// record and no others.
constexpr size_t DRV_ECDOCUSTOM_COLORSIZE = 512;

// The device task of one element: id 0, no status, the element with its content.
void BuildEcdoTask(COsXmlTask* a_posxmltask, const OsXmlCallback* a_posxmlcallback) {
  // A null name or content becomes an empty text, because strlen below needs a real string.
  const char* szName = a_posxmlcallback->szName ? a_posxmlcallback->szName : "";
  const char* szContent = a_posxmlcallback->szContent ? a_posxmlcallback->szContent : "";
  a_posxmltask->StartTask(0, 0, nullptr);
  // Content of 7 characters is dropped and the element is sent empty; content of 8 characters is
  // sent along.
  if (strlen(szContent) >= DRV_ECDOCONTENTMIN) {
    a_posxmltask->AddArgument(szName, szContent, false);
  } else {
    a_posxmltask->StartCommand(szName, 1);
    a_posxmltask->FinalizeCommand(szName);
  }
  a_posxmltask->FinalizeTask(false);
}

}  // namespace

// Turns the device's answer into the reply. The work buffer is allocated on first use and then
// kept in the state for later commands. DrvEcdoCustomReply answers non-zero for failure, hence the
// turned-round choice of status. A null answer is passed in when there is no device.
EOSSTS CDrvProcessCommands::CreateEcdoCustomTask(const char* a_szDeviceReply) {
  if (!m_pstate->m_pszEcdoCustom)
    m_pstate->m_pszEcdoCustom = static_cast<char*>(OSMEMALLOC(DRV_ECDOCUSTOMSIZE, "ecdocustom"));
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  return DrvEcdoCustomReply(m_pstate->m_posxml, a_szDeviceReply, pdatabase->GetXmlTask(), pdatabase->GetTaskId(),
                            pdatabase->GetReplyId(), m_pstate->m_pszEcdoCustom)
             ? OS_STS_FAIL
             : OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ProcessEcdoCustom(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDev* pdev = m_pstate->m_pdev;
  if (!pdev) return CreateEcdoCustomTask(nullptr);
  // This configuration entry picks the receiver for every send below: ScannerEntry when it exists,
  // TapEntry otherwise.
  const bool blDevice = pdatabase->ConfigExists("ecdocustom", DB_CONFIGTARGET_COMMON);
  auto Send = [&](EDBID_FIRMWARE a_edbidfirmware) {
    // The request and the reply use the same task builder, so the device call has to be done with
    // the request before CreateEcdoCustomTask writes the reply.
    COsXmlTask* posxmltask = pdatabase->GetXmlTask();
    BuildEcdoTask(posxmltask, a_posxmlcallback);
    const char* szReply =
        blDevice ? pdev->ScannerEntry(a_edbidfirmware, posxmltask) : pdev->TapEntry(a_edbidfirmware, posxmltask);
    return CreateEcdoCustomTask(szReply);
  };
  const char* szName = a_posxmlcallback && a_posxmlcallback->szName ? a_posxmlcallback->szName : "";
  // Begin and end concern both scanning units: they go to the ADF first and, if a flatbed model
  // directory is configured, to the flatbed too. Other commands go once, to the current firmware.
  // A failure at the ADF ends the command before the flatbed is asked.
  if (strcmp(szName, "ecdocustombegin") != 0 && strcmp(szName, "ecdocustomend") != 0)
    return Send((EDBID_FIRMWARE)pdatabase->GetFirmware());
  if (Send(DB_ID_FIRMWARE_ENUM_ADF) != OS_STS_SUCCESS) return OS_STS_FAIL;
  if (!pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) return OS_STS_SUCCESS;
  return Send(DB_ID_FIRMWARE_ENUM_FLATBED);
}

// Closes a dialog through the UI bridge; without a bridge it does nothing and returns
// DRV_GUI_NOGUI.
int CDrvProcessCommands::MessageManagerClear(int a_iDialog) {
  if (!m_pstate->m_pdrvgui) return DRV_GUI_NOGUI;
  CDrvGuiBase record = {};
  record.edrvguiaction = DRV_GUIACTION_MESSAGEMANAGERCLEAR;
  record.i32Value = a_iDialog;
  return m_pstate->m_pdrvgui->Action(DRV_GUIACTION_MESSAGEMANAGERCLEAR, &record);
}

// The device is told of the begin after the command was passed on, and also when passing it on
// failed. The returned status is that of the passing on alone.
EOSSTS CDrvProcessCommands::ExitEcdocustombegin(OsXmlCallback* a_posxmlcallback) {
  const EOSSTS eossts = ProcessEcdoCustom(a_posxmlcallback);
  if (m_pstate->m_pdev) m_pstate->m_pdev->EcdoCustomBegin();
  return eossts;
}

// Mirrors the begin: EcdoCustomEnd is called even after a failure, so a begun session is still
// ended on the device object.
EOSSTS CDrvProcessCommands::ExitEcdocustomend(OsXmlCallback* a_posxmlcallback) {
  const EOSSTS eossts = ProcessEcdoCustom(a_posxmlcallback);
  if (m_pstate->m_pdev) m_pstate->m_pdev->EcdoCustomEnd();
  return eossts;
}

// These handlers share one body; the element's own name, which ProcessEcdoCustom reads from the
// callback, tells the receiver which command it is.
#define DRV_ECDO_PASSTHROUGH(handler) \
  EOSSTS CDrvProcessCommands::handler(OsXmlCallback* a_posxmlcallback) { return ProcessEcdoCustom(a_posxmlcallback); }
DRV_ECDO_PASSTHROUGH(ExitGetecdocustom)
DRV_ECDO_PASSTHROUGH(ExitEcdocustomsettingssingle)
DRV_ECDO_PASSTHROUGH(ExitEcdocustomsettingsmultiple)
DRV_ECDO_PASSTHROUGH(ExitEcdocustomsave)
DRV_ECDO_PASSTHROUGH(ExitEcdocustomreset)
DRV_ECDO_PASSTHROUGH(ExitEcdocustomrename)
DRV_ECDO_PASSTHROUGH(ExitEcdocustomnew)
DRV_ECDO_PASSTHROUGH(ExitEcdocustomimport)
DRV_ECDO_PASSTHROUGH(ExitEcdocustomexport)
DRV_ECDO_PASSTHROUGH(ExitEcdocustomdelete)
#undef DRV_ECDO_PASSTHROUGH

// The learning scan runs through the UI bridge, which answers non-zero
// without a UI program: then the command fails.
EOSSTS CDrvProcessCommands::ExitEcdocustomlearnvariability(OsXmlCallback*) {
  // The learning starts with no dropout colour: the device sends none meanwhile.
  char* pEcdo = m_pstate->m_pdatabase ? (char*)m_pstate->m_pdatabase->GetEcdoCustomSettings() : nullptr;
  if (pEcdo) COsString::SStrCpy(pEcdo + DRV_ECDOCUSTOM_COLOROFFSET, DRV_ECDOCUSTOM_COLORSIZE, "(none)");
  CDrvGuiBase record = {};
  record.edrvguiaction = DRV_GUIACTION_ECDOCUSTOMLEARN;
  const int iResult = m_pstate->m_pdrvgui ? m_pstate->m_pdrvgui->Action(DRV_GUIACTION_ECDOCUSTOMLEARN, &record)
                                          : DRV_GUI_NOGUI;
  // The scanning dialog is cleared before the result is looked at, so it goes away after a failed
  // scan as well.
  MessageManagerClear(DRV_DLG_SCANNING);
  if (iResult != 0) {
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  return AnswerStatus("success");
}
