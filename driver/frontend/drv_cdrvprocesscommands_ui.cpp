// drv_cdrvprocesscommands_ui.cpp: uibegin and uiend: a window of the UI
// program shown on the application's behalf (the device resource held while
// it is up, as the configuration says), and the report of the caller's debug
// and simulation options when it closes.
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "db_devicesimulation.h"
#include "dev_cdev.h"
#include "dev_cfgkeys.h"
#include "drv_cdrvgui.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

namespace {

// The windows a uibegin may ask for, by the UI-create message number.
struct DrvUimode {
  const char* szName;
  uint32_t u32Message;
};
// EnterUibeginUimode looks the command's word up here, and ExitUibegin sends the number on:
// "setup" becomes message 27. A word not in the table is refused.
constexpr DrvUimode s_auimode[] = {
    {"about", 22},          {"scan", 24},           {"scanadvanced", 25},        {"scanpreview", 26},
    {"setup", 27},          {"setupadvanced", 28},  {"setupeol", 29},            {"setupiaprinter", 30},
    {"setupnoiaprinter", 31}, {"setupnoiaprinterocp", 32}, {"setupservice", 33}, {"setupsortbarcode", 36}};

constexpr int DRV_GUIMODAL_ON = 1;
constexpr int DRV_GUIMODAL_OFF = 2;

// Whether the device resource is held while the window is up.
bool UiHoldsResource(CDatabase* a_pdatabase) {
  // A missing or empty key counts as "1", so the resource is held by default. 0 means not held, 2
  // leaves it to the uiskipresourcebeginend configuration, and other numbers hold it. Text without
  // leading decimal digits reads as 0, so "yes" means not held.
  const char* sz = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEUIRESOURCEBEGINEND) : nullptr;
  const long lForce = strtol(sz && sz[0] ? sz : "1", nullptr, 10);
  if (lForce == 0) return false;
  if (lForce == 2) return !a_pdatabase->ConfigExists("uiskipresourcebeginend", DB_CONFIGTARGET_COMMON);
  return true;
}

// Sends one action with a zeroed record, so fields not set here are 0. Without a GUI object it
// returns DRV_GUI_NOGUI, which lets callers skip their own null check.
int GuiAction(CDrvGui* a_pdrvgui, EDRVGUIACTION a_edrvguiaction, int32_t a_i32Value, uint64_t a_u64Slot = 0) {
  if (!a_pdrvgui) return DRV_GUI_NOGUI;
  CDrvGuiBase record = {};
  record.edrvguiaction = a_edrvguiaction;
  record.i32Value = a_i32Value;
  record.u64Slot = a_u64Slot;
  return a_pdrvgui->Action(a_edrvguiaction, &record);
}

// The UI program is there to show a window: started, with a bridge, running.
bool HaveGui(CDrvGui* a_pdrvgui) {
  // The two questions answer in opposite senses: here 0 means there is no GUI, while for
  // ISGUIRUNNING below 0 means that it is running.
  const int iNoGui = GuiAction(a_pdrvgui, DRV_GUIACTION_NOGUI, 0);
  if (iNoGui == 0 || iNoGui == DRV_GUI_NOGUI) {
    OSLOG(OS_LOG_INFO, "We have no GUI...");
    return false;
  }
  if (GuiAction(a_pdrvgui, DRV_GUIACTION_ISGUIRUNNING, 0) != 0) {
    OSLOG(OS_LOG_ERROR, "We have no GUI...");
    return false;
  }
  return true;
}

void AddDebugReport(COsXmlTask* a_posxmltask, const DbDebug* a_pdbdebug) {
  // Without debug options the element is still written, with empty strings and level 0, so the
  // report keeps its shape.
  static const DbDebug s_dbdebugEmpty = {};
  const DbDebug* p = a_pdbdebug ? a_pdbdebug : &s_dbdebugEmpty;
  a_posxmltask->StartCommand("debug", 2);
  a_posxmltask->AddArgumentSafe("logging", p->szLogging);
  a_posxmltask->AddArgument("logginglevel", (unsigned int)p->lLogginglevel, false);
  a_posxmltask->AddArgumentSafe("imagesfromscanner", p->szImagesfromscanner);
  a_posxmltask->AddArgumentSafe("imagestoapp", p->szImagestoapp);
  a_posxmltask->FinalizeCommand("debug");
}

void AddSimulateReport(COsXmlTask* a_posxmltask, const DbDeviceSimulation* a_pdbsimulate) {
  a_posxmltask->StartCommand("simulate", 2);
  const char* szSimulation = a_pdbsimulate ? a_pdbsimulate->szSimulation : "";
  // A simulation of "once" is reported as "false"; other words go out unchanged, and missing
  // options give an empty string.
  a_posxmltask->AddArgumentSafe("simulation", strcmp(szSimulation, "once") == 0 ? "false" : szSimulation);
  a_posxmltask->AddArgumentSafe("simmodel", a_pdbsimulate ? a_pdbsimulate->aszModel[0] : "");
  a_posxmltask->AddArgumentSafe("simflatbed", a_pdbsimulate ? a_pdbsimulate->aszFlatbed[0] : "");
  // The flags end at the first empty id or at the end of the array, so a full array needs no
  // terminating entry.
  for (int i = 0; a_pdbsimulate && i < DB_SIMULATION_FLAGS && a_pdbsimulate->adbsimulationflag[i].szId[0]; i++) {
    const DbSimulationFlag& flag = a_pdbsimulate->adbsimulationflag[i];
    a_posxmltask->StartCommand("simflag", 3);
    a_posxmltask->AddArgumentSafe("id", flag.szId);
    a_posxmltask->AddArgumentSafe("value", flag.szValue);
    a_posxmltask->AddArgumentSafe("text", flag.szText);
    a_posxmltask->FinalizeCommand("simflag");
  }
  a_posxmltask->FinalizeCommand("simulate");
}

}  // namespace

EOSSTS CDrvProcessCommands::EnterUibeginUimode(OsXmlCallback* a_posxmlcallback) {
  for (const DrvUimode& uimode : s_auimode)
    if (DrvContentIs(a_posxmlcallback, uimode.szName)) {
      // Only noted here; the window is created in ExitUibegin, once the whole command has been
      // read.
      m_pstate->m_u32Uimode = uimode.u32Message;
      return OS_STS_SUCCESS;
    }
  OSLOG(OS_LOG_ASSERT, "Unrecognized uimode %s...", DrvContent(a_posxmlcallback));
  AnswerStatus("fail");
  return OS_STS_FAIL;
}

// Takes things in a fixed order: GUI and device checked, resource, modal state, then the window.
// Each failure gives back what was taken before it and answers the caller before returning
// OS_STS_FAIL.
EOSSTS CDrvProcessCommands::ExitUibegin(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDrvGui* pdrvgui = m_pstate->m_pdrvgui;
  if (!HaveGui(pdrvgui) || !m_pstate->m_pdev) {
    AnswerStatus("fail");  // the word of DEV_STS_BADARG
    return OS_STS_FAIL;
  }
  if (g_posmem) g_posmem->ThreadSafeFree(nullptr, __FILE__, __LINE__, OS_LOG_MEM);
  // Set before RememberAll below, so what that call records already has preview mode at 1.
  pdatabase->SetCurrentLongFromId(DB_ID_PREVIEWMODE, 1, false);
  const bool blResource = UiHoldsResource(pdatabase);
  if (blResource) {
    const EDEVSTS edevsts = m_pstate->m_pdev->ResourceBegin(true);
    if (edevsts != DEV_STS_SUCCESS) {
      // The caller gets the device's own word for the refusal. Nothing needs undoing yet, since
      // the modal state is set only after the resource is held.
      AnswerStatus(m_pstate->m_pdev->GetLexiconStatus(edevsts));
      return OS_STS_FAIL;
    }
  }
  if (m_pstate->m_blModal) GuiAction(pdrvgui, DRV_GUIACTION_SETMODAL, DRV_GUIMODAL_ON);
  pdatabase->RememberAll();
  // A program that never linked up (it did not connect, or went) shows no
  // window: the caller is told so instead of waiting for one.
  GuiAction(pdrvgui, DRV_GUIACTION_MESSAGEMANAGERUICREATE, (int32_t)m_pstate->m_u32Uimode);
  if (GuiAction(pdrvgui, DRV_GUIACTION_ISGUIRUNNING, 0) != 0) {
    OSLOG(OS_LOG_ERROR, "The UI program did not link up, no window shown...");
    // Undone in the reverse of the order taken, and only where it was taken: blResource keeps the
    // decision made above, so ResourceEnd matches a ResourceBegin that succeeded.
    if (m_pstate->m_blModal) GuiAction(pdrvgui, DRV_GUIACTION_SETMODAL, DRV_GUIMODAL_OFF);
    if (blResource) m_pstate->m_pdev->ResourceEnd();
    AnswerStatus("fail");
    return OS_STS_FAIL;
  }
  // Reached only once the UI program is confirmed running, so the show flag is not set for a
  // window that never came up.
  GuiAction(pdrvgui, DRV_GUIACTION_SETSHOWUI, 1);
  return AnswerStatus("success");
}

// Hides and destroys the window first, then drops the modal state and the resource, and only then
// builds the reply. Missing GUI, device, debug or simulation data does not stop it: the caller
// still gets a success report.
EOSSTS CDrvProcessCommands::ExitUiend(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  CDrvGui* pdrvgui = m_pstate->m_pdrvgui;
  GuiAction(pdrvgui, DRV_GUIACTION_SETUIVISIBLE, 0);
  GuiAction(pdrvgui, DRV_GUIACTION_SETREQUESTOKPRESSED, 0);
  // This action takes no record, so it bypasses GuiAction and needs its own null check.
  if (pdrvgui) pdrvgui->Action(DRV_GUIACTION_MESSAGEMANAGERUIDESTROY, nullptr);
  GuiAction(pdrvgui, DRV_GUIACTION_SETSHOWUI, 0);
  if (m_pstate->m_blModal) GuiAction(pdrvgui, DRV_GUIACTION_SETMODAL, DRV_GUIMODAL_OFF);
  // Whether to release is worked out again from the configuration, not remembered from uibegin, so
  // the pairing relies on both reads giving the same result.
  if (UiHoldsResource(pdatabase) && m_pstate->m_pdev) m_pstate->m_pdev->ResourceEnd();
  // The status task stays open here: reportuiend is added to it before FinalizeTask closes it.
  pdatabase->CreateTaskReportStatus("success", nullptr, false);
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  posxmltask->StartCommand("reportuiend", 1);
  AddDebugReport(posxmltask, m_pstate->m_pdbdebug);
  AddSimulateReport(posxmltask, m_pstate->m_pdbsimulate);
  posxmltask->FinalizeCommand("reportuiend");
  posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}
