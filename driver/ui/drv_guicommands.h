// drv_guicommands.h: the UI program's commands, one row each: the element
// name the UI sends and the bridge's handler (CDrvGuiImpl::Dispatcher<name>).
// Rows are in strcmp order of their names, the order the dispatcher's binary
// search expects. The handlers' declarations, their delegates and the
// dispatcher's table are all made from this one list.
#pragma once

// Expands X once per command, passing the name as a string literal and the handler suffix as a
// bare token that X can paste into an identifier. Nothing is put between the expansions, so X must
// bring its own commas or semicolons. A new row must go to its strcmp place, or the binary search
// can miss it and its neighbours. A name that begins another comes first: "get" stands before
// "getallversions", and "setvalue" before "setvaluelist". Names are all lower case; a capital
// letter would sort ahead of every lower case one. Each row but the last needs its closing
// backslash, or the list ends there.
#define DRV_GUI_COMMANDS(X) \
  X("autocolorlearn", AutoColorLearn) \
  X("calibratebegin", CalibrateBegin) \
  X("calibrateend", CalibrateEnd) \
  X("calibratereset", CalibrateReset) \
  X("calibraterun", CalibrateRun) \
  X("clearlog", ClearLog) \
  X("create", Create) \
  X("destroy", Destroy) \
  X("diagnosticbegin", DiagnosticBegin) \
  X("diagnosticend", DiagnosticEnd) \
  X("diagnosticrun", DiagnosticRun) \
  X("dialogcleared", DialogCleared) \
  X("downloadbegin", DownloadBegin) \
  X("downloadend", DownloadEnd) \
  X("downloadrun", DownloadRun) \
  X("ecdocustombegin", EcdoCustomBegin) \
  X("ecdocustomdelete", EcdoCustomDelete) \
  X("ecdocustomend", EcdoCustomEnd) \
  X("ecdocustomexport", EcdoCustomExport) \
  X("ecdocustomimport", EcdoCustomImport) \
  X("ecdocustomlearnvariability", EcdoCustomLearnVariability) \
  X("ecdocustomnew", EcdoCustomNew) \
  X("ecdocustomrename", EcdoCustomRename) \
  X("ecdocustomreset", EcdoCustomReset) \
  X("ecdocustomsave", EcdoCustomSave) \
  X("ecdocustomsettingsmultiple", EcdoCustomSettingsMultiple) \
  X("ecdocustomsettingssingle", EcdoCustomSettingsSingle) \
  X("export", Export) \
  X("get", Get) \
  X("getallcamerawindowvalues", GetAllCameraWindowValues) \
  X("getallversions", GetAllVersions) \
  X("getecdo", GetEcdo) \
  X("getecdocustom", GetEcdoCustom) \
  X("getlabels", GetLabels) \
  X("getlogdirectory", GetLogDirectory) \
  X("getregistered", GetRegistered) \
  X("getvalues", GetValues) \
  X("getvaluesregistered", GetValuesRegistered) \
  X("imageend", ImageEnd) \
  X("import", Import) \
  X("messagecleared", MessageCleared) \
  X("passthroughtapir", PassThroughTapir) \
  X("querysimulation", QuerySimulation) \
  X("querysupport", QuerySupport) \
  X("register", Register) \
  X("rename", Rename) \
  X("reportversionuser", ReportVersionUser) \
  X("requestcancel", RequestCancel) \
  X("requestok", RequestOk) \
  X("requestpreview", RequestPreview) \
  X("requestpreviewcancel", RequestPreviewCancel) \
  X("requestscan", RequestScan) \
  X("requestscancancel", RequestScanCancel) \
  X("reset", Reset) \
  X("resetscanner", ResetScanner) \
  X("set", Set) \
  X("setdebug", SetDebug) \
  X("setsimulation", SetSimulation) \
  X("setvalue", SetValue) \
  X("setvaluelist", SetValueList) \
  X("sortmgrsend", SortmgrSend) \
  X("stampgraphicadd", StampGraphicAdd) \
  X("stampgraphicdelete", StampGraphicDelete) \
  X("stamptextremember", StampTextRemember) \
  X("stamptextrestore", StampTextRestore) \
  X("uiready", UiReady) \
  X("uivisible", UiVisible) \
  X("updateresume", UpdateResume) \
  X("updatesuspend", UpdateSuspend) \
  X("windowadd", WindowAdd) \
  X("windowdelete", WindowDelete)
