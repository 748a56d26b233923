// drv_cdrvguiimpl_answers.cpp: the UI program's answers and state reports:
// the button pressed in a dialog or message box (run by the reader thread,
// which wakes the driver thread waiting for it), and the program's ready
// and visible reports.
#include <cstring>

#include "dev_cdev.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

constexpr int DRV_BUTTONSIZE = 512;

// The dialog kinds the UI names in its answers; "message" (0) has no flag.
const struct {
  const char* szName;
  int iDialog;
} s_adialogtype[] = {{"message", 0},  {"calibrate", 1}, {"diagnostic", 2},     {"firmwaredownload", 3},
                     {"powerup", 5},  {"scanning", 6},  {"deviceselection", 8}};

}  // namespace

// Records the button; an unknown one releases every waiter. Then wakes the
// waiting driver thread.
void CDrvGuiImpl::DialogAnswer(const char* a_szButton) {
  const bool blOk = DrvGuiLoad(m_p->blRequestInfoOkPressed), blCancel = DrvGuiLoad(m_p->blRequestInfoCancelPressed),
             blYes = DrvGuiLoad(m_p->blRequestInfoYesPressed), blNo = DrvGuiLoad(m_p->blRequestInfoNoPressed);
  if (blOk || blCancel || blYes || blNo)
    OSLOG(OS_LOG_ERROR, "Info button press when we aleady have one in the queue...ok:%d cancel:%d yes:%d no:%d",
          (int)blOk, (int)blCancel, (int)blYes, (int)blNo);
  const bool blNamed = a_szButton != nullptr;
  if (!blNamed) a_szButton = "";
  if (!strcmp(a_szButton, "ok")) {
    DrvGuiStore(m_p->blRequestInfoOkPressed, true);
  } else if (!strcmp(a_szButton, "cancel")) {
    DrvGuiStore(m_p->blRequestInfoCancelPressed, true);
  } else if (!strcmp(a_szButton, "yes")) {
    DrvGuiStore(m_p->blRequestInfoYesPressed, true);
  } else if (!strcmp(a_szButton, "no")) {
    DrvGuiStore(m_p->blRequestInfoNoPressed, true);
  } else {
    if (blNamed) OSLOG(OS_LOG_ERROR, "Unrecognized button...<%s>", a_szButton);
    DrvGuiStore(m_p->blRequestInfoOkPressed, true);
    DrvGuiStore(m_p->blRequestInfoCancelPressed, true);
    DrvGuiStore(m_p->blRequestInfoYesPressed, true);
    DrvGuiStore(m_p->blRequestInfoNoPressed, true);
  }
  SignalUiEvent();
}

int CDrvGuiImpl::DispatcherDialogCleared(COsXml* a_posxml, long long a_llId) {
  CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  char szButton[DRV_BUTTONSIZE] = "";
  char szDialog[DRV_BUTTONSIZE] = "";
  char szName[64] = "";
  // The command is the task's first element; a name given twice: the last counts.
  if (a_posxml && a_posxml->NodeRewind() == OS_STS_SUCCESS && a_posxml->NodeChild() == OS_STS_SUCCESS &&
      a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      a_posxml->NodeGetName(szName, sizeof(szName));
      if (!strcmp(szName, "button")) DrvGuiContentCut(a_posxml, szButton, sizeof(szButton));
      if (!strcmp(szName, "dialogtype")) DrvGuiContentCut(a_posxml, szDialog, sizeof(szDialog));
    } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  bool blKnown = false;
  for (const auto& dialogtype : s_adialogtype) {
    if (strcmp(szDialog, dialogtype.szName) != 0) continue;
    blKnown = true;
    bool* pblShown = DialogShownFlag(dialogtype.iDialog);
    if (pblShown) DrvGuiStore(*pblShown, false);
  }
  if (!blKnown) OSLOG(OS_LOG_ERROR, "Unexpected dialog...<%s>", szDialog);
  DialogAnswer(szButton);
  return 0;
}

int CDrvGuiImpl::DispatcherMessageCleared(COsXml* a_posxml, long long a_llId) {
  CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  char szButton[DRV_BUTTONSIZE] = "";
  char szName[64] = "";
  bool blButton = false;
  if (a_posxml && a_posxml->NodeRewind() == OS_STS_SUCCESS && a_posxml->NodeChild() == OS_STS_SUCCESS &&
      a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      a_posxml->NodeGetName(szName, sizeof(szName));
      if (strcmp(szName, "button") != 0) continue;
      blButton = true;
      DrvGuiContentCut(a_posxml, szButton, sizeof(szButton));
      break;
    } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  if (!blButton) OSLOG(OS_LOG_ERROR, "No button named...");
  DialogAnswer(blButton ? szButton : nullptr);
  return 0;
}

int CDrvGuiImpl::DispatcherUiReady(COsXml*, long long a_llId) {
  CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  SetUiReady();
  return 0;
}

int CDrvGuiImpl::DispatcherUiVisible(COsXml*, long long a_llId) {
  CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  DrvGuiStore(m_p->blUiVisible, true);
  if (m_p->pdev && m_p->pdev->GetDeviceStatus() != 2)
    DrvGuiAction(this, DRV_GUIACTION_MESSAGEMANAGER, DRV_GUIDLG_SCANNING, DRV_GUIMSG_OFFLINE, nullptr, 0, nullptr);
  return 0;
}
