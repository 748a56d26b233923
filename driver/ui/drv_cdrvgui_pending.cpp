// drv_cdrvgui_pending.cpp: the UI commands this build does not carry yet.
// Each answers the request with "fail" so the UI program is never left
// waiting for a reply. A command leaves this list when its handler is built.
#include "private/drv_cdrvguiimpl_state.h"

#define DRV_GUI_PENDING(name)                                            \
  int CDrvGuiImpl::Dispatcher##name(COsXml*, long long a_llId) {         \
    OSLOG(OS_LOG_ERROR, "gui>>> command not available: %s", #name);      \
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);               \
  }

// setting changes and windows
DRV_GUI_PENDING(Set)
DRV_GUI_PENDING(SetValue)
DRV_GUI_PENDING(SetValueList)
DRV_GUI_PENDING(UpdateResume)
DRV_GUI_PENDING(UpdateSuspend)
DRV_GUI_PENDING(WindowAdd)
DRV_GUI_PENDING(WindowDelete)

// preview, scan, OK and cancel
DRV_GUI_PENDING(ImageEnd)
DRV_GUI_PENDING(RequestCancel)
DRV_GUI_PENDING(RequestOk)
DRV_GUI_PENDING(RequestPreview)
DRV_GUI_PENDING(RequestPreviewCancel)
DRV_GUI_PENDING(RequestScan)
DRV_GUI_PENDING(RequestScanCancel)

// profiles, sorter, stamps, logs, versions and dialog answers
DRV_GUI_PENDING(ClearLog)
DRV_GUI_PENDING(Create)
DRV_GUI_PENDING(Destroy)
DRV_GUI_PENDING(DialogCleared)
DRV_GUI_PENDING(Export)
DRV_GUI_PENDING(GetAllVersions)
DRV_GUI_PENDING(GetLogDirectory)
DRV_GUI_PENDING(Import)
DRV_GUI_PENDING(MessageCleared)
DRV_GUI_PENDING(Rename)
DRV_GUI_PENDING(ReportVersionUser)
DRV_GUI_PENDING(Reset)
DRV_GUI_PENDING(SortmgrSend)
DRV_GUI_PENDING(StampGraphicAdd)
DRV_GUI_PENDING(StampGraphicDelete)
DRV_GUI_PENDING(StampTextRemember)
DRV_GUI_PENDING(StampTextRestore)
DRV_GUI_PENDING(UiReady)
DRV_GUI_PENDING(UiVisible)

// The profile and debug reports of the full state and change reports write
// nothing until the profile and debug commands are built.
int CDrvGuiImpl::CmdReportProfiles() { return 0; }
int CDrvGuiImpl::CmdReportProfileItem() { return 0; }
int CDrvGuiImpl::CmdReportDebug() { return 0; }

// calibration, diagnostics, download, learning and pass-through
DRV_GUI_PENDING(AutoColorLearn)
DRV_GUI_PENDING(CalibrateBegin)
DRV_GUI_PENDING(CalibrateEnd)
DRV_GUI_PENDING(CalibrateReset)
DRV_GUI_PENDING(CalibrateRun)
DRV_GUI_PENDING(DiagnosticBegin)
DRV_GUI_PENDING(DiagnosticEnd)
DRV_GUI_PENDING(DiagnosticRun)
DRV_GUI_PENDING(DownloadBegin)
DRV_GUI_PENDING(DownloadEnd)
DRV_GUI_PENDING(DownloadRun)
DRV_GUI_PENDING(EcdoCustomBegin)
DRV_GUI_PENDING(EcdoCustomDelete)
DRV_GUI_PENDING(EcdoCustomEnd)
DRV_GUI_PENDING(EcdoCustomExport)
DRV_GUI_PENDING(EcdoCustomImport)
DRV_GUI_PENDING(EcdoCustomLearnVariability)
DRV_GUI_PENDING(EcdoCustomNew)
DRV_GUI_PENDING(EcdoCustomRename)
DRV_GUI_PENDING(EcdoCustomReset)
DRV_GUI_PENDING(EcdoCustomSave)
DRV_GUI_PENDING(EcdoCustomSettingsMultiple)
DRV_GUI_PENDING(EcdoCustomSettingsSingle)
DRV_GUI_PENDING(GetEcdo)
DRV_GUI_PENDING(GetEcdoCustom)
DRV_GUI_PENDING(PassThroughTapir)
DRV_GUI_PENDING(QuerySimulation)
DRV_GUI_PENDING(QuerySupport)
DRV_GUI_PENDING(ResetScanner)
DRV_GUI_PENDING(SetDebug)
DRV_GUI_PENDING(SetSimulation)
