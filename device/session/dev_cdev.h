// dev_cdev.h: the device facade (CDev), the one object through which the
// driver reaches the scanner. Every operation forwards to the private
// CDevImpl; when that could not be made each logs "m_pdevimpl is null..." at
// level 64 and answers the value named with it.
//
// InterfaceOpen and InterfaceClose run on the caller's thread under the
// driver front end's interface lock. Results are EDEVSTS values unless said
// otherwise.
#pragma once

#include "dev_cimgqueue.h"
#include "dev_types.h"

class CDatabase;
class CDevData;
class CDevImpl;
class CDriver;
class COsXmlTask;
struct DeviceLog;

struct DevSessionGuard;

class CDev {
 public:
  // a_pfnAdfToFlatbed is called with the CDriver when a scan must move to the
  // flatbed; a_pdevdataBorrowed (may be null) is used instead of a CDevData
  // of its own, and *a_ppdevdata (may be null) receives the one in use.
  CDev(CDatabase* a_pdatabase, CDriver* a_pdriver, PFNDEVCALLBACK a_pfnAdfToFlatbed, CDevData* a_pdevdataBorrowed,
       CDevData** a_ppdevdata);
  ~CDev();
  CDev(const CDev&) = delete;
  CDev& operator=(const CDev&) = delete;

  // ---- Interface ----------------------------------------------------------------------
  // Loads and opens the device libraries (the flatbed's only when the model
  // has one; its failure drops it) and names the driver event. 1 without
  // implementation.
  EDEVSTS InterfaceOpen(EDEVDRIVER a_edevdriver);
  // Unloads every library. Nothing without implementation.
  void InterfaceClose();

  // ---- Settings held by the device (1 without implementation) -----------------------------
  EDEVSTS GetConfig(EDBID_FIRMWARE a_edbidfirmware, int a_iId);
  EDEVSTS RegisterCallback(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName, PFNDEVCALLBACK a_pfn, void* a_pvUser);
  // Stores the flag and returns the previous one (false without implementation).
  bool SetUpdateMeters(bool a_blUpdate);

  // ---- Status ---------------------------------------------------------------------------
  // 2 while the device is on line, 3 otherwise (0 without implementation).
  int GetDeviceStatus();
  // Brings DEVICEONLINE to the state the device libraries last reported
  // (their reports arrive on their own threads and leave the database alone).
  // Called on the thread that runs the caller's tasks, under its task lock.
  void ApplyDeviceStatus();
  // The status of the device command last sent by a setting callback.
  EDEVSTS GetDeviceStatusCallback();
  void SetDeviceStatusCallback(EDEVSTS a_edevsts);
  // A text of 512 bytes or more keeps the previous one; null is ignored.
  void SetLastErrorText(const char* a_szText);
  // "null impl" without implementation.
  const char* GetLastErrorText();

  // ---- Driver events and scanning ----------------------------------------------------------
  // Posts an event (a_szText may be null) and sets the named event; takes the
  // event slot lock. DEV_STS_SUCCESS when stored, merged into a pending
  // image-available or filtered out; DEV_STS_FAIL when no slot is free (the
  // pending events are kept) or the event has no word in the list.
  EDEVSTS SetDriverEvent(EDEVEVENT a_edevevent, const char* a_szText);
  // Calls the registered PnP-change procedure with a DevCallBackData.
  void PnpChange(const char* a_szText);
  // The scan thread's own step: until then no scan runs and a stop answers
  // a logged failure.
  // False: no scan runs without the scan thread.
  bool ScanIsScanning();
  // How many images the next scan will deliver from the settings: -1 when
  // unknown, 0 when none are expected (0 without implementation).
  int GetOutputImageCount();
  EDEVSTS ScanRequestStop(EDEVSTOPACTION a_edevstopaction);

  // ---- Session begin and resources (on the caller's thread) ---------------------------
  // Locks the device (BUSY tried again ForceOpenTimeout times), begins the
  // sessions of the device libraries and image processing (a failing flatbed
  // is dropped) and completes the open. DEV_STS_SUCCESS also when the device
  // went off line meanwhile (the open is then not completed); DEV_STS_BUSY when
  // the lock stays busy; DEV_STS_FAIL otherwise, or without implementation.
  EDEVSTS SessionBegin(PFNDEVMESSAGEPROC a_pfnmessage);
  // The <reportinquiry> built by the last session begin ("" before one).
  const char* GetReportInquiry();
  // Begins the device and image-processing resources and keeps the device
  // locked; the failing status after undoing what began.
  EDEVSTS ResourceBegin(bool a_blFlag);
  // Ends both resources (every step is taken): the device library's first
  // failing status, else image processing's, else DEV_STS_SUCCESS.
  EDEVSTS ResourceEnd();
  // The device library's own lock: DEV_STS_SUCCESS without a device front.
  EDEVSTS ResourceLock();
  void ResourceUnlock();
  void ResourceRemainLocked(bool a_blFlag);
  void SessionBounce();
  // To the loaded libraries (a_edbidfirmware: 1, 2 or 3 for both).
  void NotifyDeviceStatusDeviceOnline(bool a_blOnline);
  void NotifyDeviceStatusDeviceOnline(EDBID_FIRMWARE a_edbidfirmware, bool a_blOnline);

  // ---- Driver events, status words (called by the driver front end) ------------------
  // Fills a_posxmltask with a reply holding the <reporteventlist> of the
  // pending driver events and removes them; takes the event slot lock.
  // DEV_STS_SUCCESS, or DEV_STS_FAIL (reply status "fail") when nothing is
  // pending, an event cannot be named or without implementation.
  EDEVSTS GetDriverEvent(COsXmlTask* a_posxmltask);
  // The name of the named event set on every posted driver event ("" before
  // the interface is open or without implementation).
  const char* GetDriverEventName();
  // Stores the procedure called with a_pvUser at the first image of a scan.
  // DEV_STS_SUCCESS; DEV_STS_FAIL without implementation.
  EDEVSTS RegisterFirstImageCallback(PFNDEVCALLBACK a_pfn, void* a_pvUser);
  // Stores the procedure called with a DevCallBackData for every device
  // change the device library reports. DEV_STS_SUCCESS; DEV_STS_FAIL without
  // implementation.
  EDEVSTS RegisterPnpchangeProc(PFNDEVCALLBACK a_pfn, void* a_pvUser);
  // The reply status word of a device status: a static text, "fail" for
  // values without a word of their own. Needs no implementation.
  const char* GetLexiconStatus(EDEVSTS a_edevsts);
  // While set, only device buttons, off line, on line and UI buttons are
  // posted (the driver scans internally). Takes the event slot lock.
  void SkipSendingEvent(bool a_blSkip);
  // Image-available events are posted only while allowed (off at first).
  void AllowNotifyImageAvailable(bool a_blAllow);

  // ---- Device messages and small device operations (caller's thread;
  //      each blocks for the device library's answer) -------------------------------
  // Calls the message procedure given to SessionBegin, when there is one.
  void MessageProc(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char* a_szText, int a_iValue, EDEVBUTTONS a_edevbuttons);
  // Firmware download for the current side; DownloadRun reports its start
  // and its end (completed or failed) through the message procedure.
  EDEVSTS DownloadBegin(const char* a_szFile, unsigned int a_u32Size);
  EDEVSTS DownloadRun();
  EDEVSTS DownloadEnd();
  // Sets or reads one meter; the device's status.
  EDEVSTS SendMeterCommand(EDBID_FIRMWARE a_edbidfirmware, EDEVCMDTYPE a_edevcmdtype, int a_iId,
                           const char* a_szDeviceType);
  // Consumable meters: DEV_STS_FAIL without asking while the device is off
  // line. *a_pszOut receives a tracked block (OSMEMFREE) or null.
  EDEVSTS SetConsumableMeter(const char* a_szText);
  EDEVSTS ResetConsumableMeter(const char* a_szText);
  EDEVSTS GetConsumableMeters(char** a_pszOut);
  EDEVSTS SetOcpButtons(const char* a_szText);
  EDEVSTS GetCartridgeDetected();
  EDEVSTS Appinput(const char* a_szText);

  // ==== Scanning (dev_cdev_scan.cpp; on the caller's thread unless said
  //      otherwise) ====
  // Starts the scan thread: DEV_STS_SUCCESS; DEV_STS_BUSY while the thread of
  // an earlier scan has not ended; DEV_STS_FAIL otherwise.
  EDEVSTS ScanBegin();
  // Stops the scan thread (30 s at most), ends the scan in the device library
  // and empties the image queues; nothing when no scan ran.
  void ScanEnd();
  // The next image description (the content of the device's image report)
  // and its image, sheet and sheet-image counts (each may be null):
  // DEV_STS_SUCCESS; DEV_STS_NOIMAGEAVAILABLE while nothing waits; a status
  // the scan ended with; DEV_STS_FAIL for a description that does not fit.
  EDEVSTS GetOutput(char* a_szDest, int a_iDestSize, int* a_piImageCount, int* a_piSheetCount,
                    int* a_piSheetImageCount);
  // The text of an imageend (holding imagefilename) or a file name; always
  // DEV_STS_SUCCESS. A wrong name is logged and the expected image ended.
  EDEVSTS ImageEnd(const char* a_szImage);
  // Images still to come in this scan, -1 when unknown.
  int ScanImageCountRemaining();
  // An image of this scan was dropped as blank.
  bool IsDiscardBlankImage();
  // "sheet N : images_front" of the last image (its labels read at scan begin).
  const char* ScanStatisticsGetSheetCount();
  // A user's input for the device manager, sent by the scan thread.
  EDEVSTS UserInput(const char* a_szText);
  // a_blToOutput: an entry put on the output queue (a user input posts the
  // image-available event). Otherwise the text names an image whose image
  // end the scan thread sends (woken; the event is posted).
  EDEVSTS ImageQueuePush(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText);
  // ---- The driver-assistant link's hand-off ----
  // Every report pushed onto the output queue (but user inputs) is first
  // offered to a_pfn (null: none), from every interface open on; the
  // session clears it before the link goes.
  void SetOutputHandOff(PFNIMGQUEUEHANDOFF a_pfn, void* a_pvUser);

  // ==== Device setup and settings transfer (dev_cdev_setup.cpp; on the
  //      caller's thread inside the device resource; DEV_STS_FAIL, or null,
  //      without implementation) ====
  // Sends the configuration that the database builds to the device library
  // and the image processing of the next scan (a_blFlatbed: the flatbed's),
  // inside a setup bracket; with a_blConfigOnly only the setconfig tasks.
  // DEV_STS_SUCCESS; DEV_STS_DISCONNECTED when the device is off line or goes
  // away meanwhile; otherwise the failing status (DEV_STS_FAIL when a task
  // is refused). Blocks for every task's answer.
  EDEVSTS SetAttributes(bool a_blConfigOnly, bool a_blFlatbed);
  // setupbegin to the scanner's library, then, with a flatbed, to the
  // flatbed's: the last status. SetupEnd brackets it the same way.
  EDEVSTS SetupBegin(bool a_blFlag);
  void SetupEnd(bool a_blFlag);
  // A caller-built task to the device library or image processing of that
  // firmware; the reply text, valid until the next task (null without one).
  const char* ScannerEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask);
  const char* TapEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask);
  // A whole task text to the image processing of the current firmware; its reply.
  const char* PassThroughTapir(const char* a_szText);
  EDEVSTS Sortappconfig(const char* a_szText);
  // DEV_STS_FAIL while the device is off line.
  EDEVSTS SetSortingFeature(int a_iFeature, const char* a_szText);
  // Brackets of a custom colour-dropout learning scan: the first saves the
  // settings it changes and prepares the scan, the second reloads the
  // colour-dropout values and restores them. DEV_STS_SUCCESS.
  EDEVSTS EcdoCustomBegin();
  EDEVSTS EcdoCustomEnd();

  // ==== Calibration and firmware diagnostics (dev_cdev_calibrate.cpp; every
  //      operation but the status accessors and DiagnosticGetInputResult
  //      answers DEV_STS_FAIL while the device is off line) ====
  // Opens the calibration dialog, may wait up to 10 s for the target in an
  // empty feeder, sends calibratebegin; the result is also the status
  // (DEV_STS_CANCEL when CalibrateEnd came meanwhile).
  EDEVSTS CalibrateBegin();
  // Starts the thread "DriverCalibrate": the status reads DEV_STS_BUSY until
  // it ends with DEV_STS_SUCCESS, DEV_STS_FAIL, DEV_STS_DOUBLEDOCUMENT,
  // DEV_STS_PAPERJAM or DEV_STS_CANCEL.
  EDEVSTS CalibrateRun();
  // Halts the run (a bounded wait while it is busy) and sends calibrateend
  // unless it was already sent for this calibration.
  EDEVSTS CalibrateEnd();
  EDEVSTS CalibrateReset();
  // The calibration status (DEV_STS_PROCESSERROR before the first one).
  EDEVSTS GetCalibrateStatus();
  void SetCalibrateStatus(EDEVSTS a_edevsts);
  // Nested diagnostic session: the first begin starts "FwDiagnostic" (which
  // toggles the parts whose diagnostic setting reads "cycle"); a_blService
  // false also sets the database's diagnostic mode until the last end.
  EDEVSTS DiagnosticBegin(bool a_blService);
  EDEVSTS DiagnosticEnd();
  // One diagnosticrun with the texts unchanged, inside its own begin and end.
  EDEVSTS DiagnosticRun(const char* a_szType, const char* a_szValue);
  // The input states into the record during a diagnostic session (else
  // DEV_STS_SUCCESS, the record untouched).
  EDEVSTS DiagnosticGetInputResult(DeviceLog* a_pdevicelog);

  // ==== Diagnostic-log package (dev_cdev_dzlog.cpp; DEV_STS_FAIL without
  //      implementation) ====
  // Builds the package a_szFilename on the caller's thread (blocks):
  // DEV_STS_SUCCESS, DEV_STS_FAIL, DEV_STS_BUSY while one is being built,
  // DEV_STS_CANCEL. a_blWithDevice: called from an open device session (the
  // scanner's logs are fetched); a_szModeldir: a model folder name below
  // RootPath (empty: the own model); a_blSkipCreation: collect only. A
  // failed build leaves no file at a_szFilename and an older one intact.
  EDEVSTS SaveLog(const char* a_szFilename, const char* a_szText, bool a_blSaveImages, bool a_blWithDevice,
                  const char* a_szModeldir, bool a_blSkipCreation, bool a_blDesktopCopy);
  // The action "begin" (builds on the thread "SaveLogProgress", holding the
  // device lock when a_blWithDevice), "status" or "cancel": appends the
  // status and reports to a_posxmltask, which the caller started without a
  // status and finishes. The status answered.
  EDEVSTS SaveLogProgress(const char* a_szAction, COsXmlTask* a_posxmltask, const char* a_szFilename,
                          const char* a_szText, bool a_blSaveImages, bool a_blWithDevice, const char* a_szModeldir,
                          bool a_blSkipCreation, bool a_blDesktopCopy);
  // ==== Device logs and the end-of-life reset (dev_cdev_logs.cpp; on the
  //      caller's thread, blocking for the device's answers) ====
  // The information log of the record's type (6 and 7 text, 11 XML, 12 the
  // "about" text and titles) into the record; with a_blWriteFile also into
  // LogDirectory/<name>.log (its path in the record). DEV_STS_FAIL for
  // another type or when the log or the file could not be made.
  EDEVSTS GetVersionInfo(DeviceLog* a_pdevicelog, bool a_blWriteFile);
  // The log of the record's type (setting LOG's values) into the record
  // (cleared first): the device library's logs, the information logs, the
  // driver's log file (named, not read), the debug logs. DEV_STS_FAIL while
  // the device is off line or for the "about" log and unknown types.
  EDEVSTS GetLog(DeviceLog* a_pdevicelog, bool a_blWriteFile);
  // Clears the log named by its lexicon: the activity logs in the device,
  // the debug logs everywhere (the driver's file emptied), nothing for the
  // logs that cannot be cleared. DEV_STS_FAIL for "trace", "general_xml",
  // "about", an unknown name, a driver log file that cannot be written or a
  // component that refused to clear its debug log.
  EDEVSTS ClearLog(const char* a_szName);
  // Writes the end-of-life report (RootModelDirectory/<serial>.log: system,
  // "about", version and activity logs; a plain serial number only), then
  // resets the scanner: by its own command when the model has "eolreset",
  // else clearing its activity log and its meters (a failure sets the last
  // error text). DEV_STS_FAIL, and nothing reset, without the report.
  EDEVSTS ResetScanner();


  // ==== The running scan's statistics for the UI (dev_cdev_statistics.cpp) ====
  // Clears them (a new scanning dialog counts from zero).
  void ScanStatisticsReset();
  // Images delivered since the last reset.
  int ScanStatisticsGetImageCountFromZero();
  // "page N" of the last delivered image ("" after a reset until the next).
  const char* ScanStatisticsGetPageCount();
  // ==== The session's guard for the device layer's own threads
  //      (dev_cdev_sessionguard.cpp) ====
  // Lends the lock the session's requests run under (copied; null takes it
  // back). The diagnostic package's thread fetches the scanner's logs only
  // while it holds it.
  void SetSessionGuard(const DevSessionGuard* a_pdevsessionguard);
 private:
  CDevImpl* m_pdevimpl;
};
