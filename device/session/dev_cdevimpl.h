// dev_cdevimpl.h: the implementation behind CDev; private to device/.
// All its state lies in one zeroed block (DevImplState), allocated with it.
#pragma once

#include "dev_cimgqueue.h"
#include "dev_types.h"

class CDatabase;
class CDev;
class CDevData;
class CDbDatum;
class CDevDevice;
class CDevScan;
class CDriver;
class COsThread;
class COsXmlTask;
struct DeviceLog;
struct DevDzlogArgs;
struct DevEcdoEntry;
struct DevSettingCallback;
struct DevImplState;

struct DevSessionGuard;

class CDevImpl {
 public:
  CDevImpl(CDatabase* a_pdatabase, CDev* a_pdev, CDriver* a_pdriver, PFNDEVCALLBACK a_pfnAdfToFlatbed,
           CDevData* a_pdevdataBorrowed, CDevData** a_ppdevdata);
  ~CDevImpl();
  CDevImpl(const CDevImpl&) = delete;
  CDevImpl& operator=(const CDevImpl&) = delete;

  // False when the state block could not be had: every operation refuses.
  bool IsValid() const;

  EDEVSTS InterfaceOpen(EDEVDRIVER a_edevdriver, CDev* a_pdev);
  void InterfaceClose();
  EDEVSTS GetConfig(EDBID_FIRMWARE a_edbidfirmware, int a_iId);
  EDEVSTS RegisterCallback(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName, PFNDEVCALLBACK a_pfn, void* a_pvUser);
  bool SetUpdateMeters(bool a_blUpdate);
  int GetDeviceStatus();
  void ApplyDeviceStatus();
  EDEVSTS GetDeviceStatusCallback();
  void SetDeviceStatusCallback(EDEVSTS a_edevsts);
  void SetLastErrorText(const char* a_szText);
  const char* GetLastErrorText();
  EDEVSTS SetDriverEvent(EDEVEVENT a_edevevent, const char* a_szText);
  void PnpChange(const char* a_szText);
  bool ScanIsScanning();
  int ScanGetOutputImageCount();
  EDEVSTS ScanRequestStop(EDEVSTOPACTION a_edevstopaction);
  // The device library front (null before InterfaceOpen).
  CDevDevice* GetDevDevice();

  // ---- Session begin and resources (dev_cdevimpl_session.cpp) ----
  EDEVSTS SessionBegin(PFNDEVMESSAGEPROC a_pfnmessage, bool a_blFromThread, COsThread* a_posthread);
  void CompleteOpen(bool a_blFlag);
  static EOSSTS CompleteOpenCallback(void* a_pvUser);
  EDEVSTS ResourceBegin(bool a_blFlag);
  EDEVSTS ResourceEnd();
  EDEVSTS ResourceLock();
  void ResourceUnlock();
  void ResourceRemainLocked(bool a_blFlag);
  void SessionBounce();
  void NotifyDeviceStatusDeviceOnline(bool a_blOnline);
  void NotifyDeviceStatusDeviceOnline(EDBID_FIRMWARE a_edbidfirmware, bool a_blOnline);
  // ---- Inquiry report (dev_cdevimpl_inquiry.cpp) ----
  void CreateReportInquiry();
  int AddReportInquiryEnum(EDBCONFIGTARGET a_edbconfigtarget, const char* a_szConfigName, const char* a_szId);
  const char* GetReportInquiry();

  // ---- Driver events (dev_cdevimpl_events.cpp) ----
  EDEVSTS GetDriverEvent(COsXmlTask* a_posxmltask);
  const char* GetDriverEventName();
  void SkipSendingEvent(bool a_blSkip);
  void AllowNotifyImageAvailable(bool a_blAllow);
  EDEVSTS RegisterPnpchangeProc(PFNDEVCALLBACK a_pfn, void* a_pvUser);
  EDEVSTS ScanRegisterFirstImageCallback(PFNDEVCALLBACK a_pfn, void* a_pvUser);
  int GetOcpButton();
  static EOSSTS CallBackImageAvailable(void* a_pvArg);
  static EOSSTS CallBackButtonEventAdf(void* a_pvArg);
  static EOSSTS CallBackButtonEventFlatbed(void* a_pvArg);
  // Registers the image and button procedures with the libraries the model
  // has (dev_cdevimpl_callbacks.cpp); Unregister waits for a running one.
  EDEVSTS RegisterDeviceCallbacks();
  void UnregisterDeviceCallbacks();
  // ---- Status words (dev_cdevimpl_status.cpp) ----
  static const char* GetLexiconStatus(EDEVSTS a_edevsts);
  // ---- Device messages (dev_cdevimpl_messages.cpp) ----
  void MessageProc(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char* a_szText, int a_iValue, EDEVBUTTONS a_edevbuttons);
  PFNDEVMESSAGEPROC GetDeviceMessageProc();
  void MessageRelay(EDBID_FIRMWARE a_edbidfirmware);
  // ---- Small device operations (dev_cdevimpl_features.cpp) ----
  EDEVSTS DownloadBegin(const char* a_szFile, unsigned int a_u32Size);
  EDEVSTS DownloadRun();
  EDEVSTS DownloadEnd();
  EDEVSTS ClearMeters();
  EDEVSTS SendMeterCommand(EDBID_FIRMWARE a_edbidfirmware, EDEVCMDTYPE a_edevcmdtype, int a_iId,
                           const char* a_szDeviceType);
  EDEVSTS SetConsumableMeter(const char* a_szText);
  EDEVSTS ResetConsumableMeter(const char* a_szText);
  EDEVSTS GetConsumableMeters(char** a_pszOut);
  EDEVSTS SetOcpButtons(const char* a_szText);
  EDEVSTS GetCartridgeDetected();
  EDEVSTS Appinput(const char* a_szText);

  // ==== Scanning (dev_cdevimpl_scan.cpp): forwarded to the CDevScan made at
  //      the interface open; without one each answers as when no scan runs. ====
  EDEVSTS ScanBegin();
  void ScanEnd();
  EDEVSTS GetOutput(char* a_szDest, int a_iDestSize, int* a_piImageCount, int* a_piPageCount,
                    int* a_piPageImageCount);
  EDEVSTS ImageEnd(const char* a_szImage);
  int ScanImageCountRemaining();
  bool ScanIsDiscardBlankImage();
  int ScanIsFeederLoaded(bool a_blFlag);
  const char* ScanStatisticsGetSheetCount();
  const char* ScanStatisticsGetPageCount();
  void ScanThreadSetEvent();
  // A user's input for the device manager, sent by the scan thread.
  EDEVSTS UserInput(const char* a_szText);
  // An entry put on the output queue from outside the scan thread; with
  // a_blAnnounce the image-available driver event is posted.
  EDEVSTS ImageQueuePush(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText);
  // ---- The driver-assistant link's hand-off ----
  void SetOutputHandOff(PFNIMGQUEUEHANDOFF a_pfn, void* a_pvUser);
  // The next image-available event asks for the flatbed (set when the
  // feeder gave nothing, cleared at scan begin). Takes the event slot lock.
  void SetSwitchToFlatbed(bool a_blSwitch);
  // The image-available event was posted in this scan (dev_cdevimpl_events.cpp).
  void ClearImageAvailableRaised();
  bool IsImageAvailableRaised();
  CDevData* GetDevData();
  CDevScan* GetDevScan();
  // The procedure stored by ScanRegisterFirstImageCallback, read under the
  // event slot lock.
  void GetFirstImageCallback(PFNDEVCALLBACK* a_ppfn, void** a_ppvUser);

  // ==== Device setup, settings transfer, setting callbacks and colour
  //      dropout (dev_cdevimpl_setup.cpp, dev_cdevimpl_callbacks.cpp,
  //      dev_cdevimpl_ecdo.cpp) ====
  // Setup brackets of the scanner's library and, with a flatbed, the flatbed's.
  EDEVSTS SetupBegin(bool a_blFlag);
  void SetupEnd(bool a_blFlag);
  // Sends the whole configuration that the database builds (only its
  // setconfig tasks with a_blConfigOnly) inside a setup bracket:
  // DEV_STS_SUCCESS, DEV_STS_DISCONNECTED when the device is off line or goes
  // away, or the failing status.
  EDEVSTS SetAttributes(bool a_blConfigOnly, bool a_blFlatbed);
  // The device and image-processing callbacks of CDatabase::MakeXmlAll
  // (user pointer: the CDevImpl): OS_STS_SUCCESS go on, OS_STS_DISCONNECTED
  // off line (device only), OS_STS_FAIL failure.
  static int ScannerEntryCallbackFriend(void* a_pvUser);
  static int TapEntryCallbackFriend(void* a_pvUser);
  // The database's make-XML task to the library or image processing of the
  // next scan's firmware; the reply text (null without one).
  const char* ScannerEntry();
  const char* TapEntry();
  const char* ScannerEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask);
  const char* TapEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask);
  const char* PassThroughTapir(const char* a_szText);
  EDEVSTS Sortappconfig(const char* a_szText);
  // DEV_STS_FAIL while the device is off line.
  EDEVSTS SetSortingFeature(int a_iFeature, const char* a_szText);
  // Registers the setting callbacks with the database (session begin).
  void RegisterSettingCallbacks();
  // Fills the database's two colour-dropout lists from the device: 0, or 1
  // when memory could not be had.
  EDEVSTS GetEcdo();
  // One getecdo reply into a standard and a custom parse list
  // (DEV_ECDO_PARSEENTRIES and DEV_ECDOCUSTOM_PARSEENTRIES entries): 0, or 1
  // for a reply that does not load, reports a failure or holds a field
  // longer than its entry (logged).
  static int ParseEcdo(const char* a_szReply, DevEcdoEntry* a_pList, DevEcdoEntry* a_pCustomList);
  // Whether an entry of exactly that name stands before the end of a
  // standard (custom) parse list.
  static bool ItemExistsInEcdoList(const char* a_szName, const DevEcdoEntry* a_pList);
  static bool ItemExistsInEcdoCustomList(const char* a_szName, const DevEcdoEntry* a_pCustomList);
  EDEVSTS EcdoCustomBegin();
  EDEVSTS EcdoCustomEnd();

  // Setting callbacks (EOSSTS (*)(void*), given the database's DbCallbackInfo).
  static EOSSTS CallBackPaperSource(void* a_pv);
  static EOSSTS CallBackSetMagnificationFrontX(void* a_pv);
  static EOSSTS CallBackSetMagnificationFrontY(void* a_pv);
  static EOSSTS CallBackSetMagnificationRearX(void* a_pv);
  static EOSSTS CallBackSetMagnificationRearY(void* a_pv);
  static EOSSTS CallBackSetIndexingDocument(void* a_pv);
  static EOSSTS CallBackSetIndexingSheet(void* a_pv);
  static EOSSTS CallBackEnergyStar(void* a_pv);
  static EOSSTS CallBackPowerOffTimeoutEnabled(void* a_pv);
  static EOSSTS CallBackPowerOffTimeout(void* a_pv);
  static EOSSTS CallBackSetSerialNumber(void* a_pv);
  static EOSSTS CallBackSetMeterLampFront(void* a_pv);
  static EOSSTS CallBackSetMeterLampRear(void* a_pv);
  static EOSSTS CallBackSetMeterPageCount(void* a_pv);
  static EOSSTS CallBackSetMeterPower(void* a_pv);
  static EOSSTS CallBackSetMeterRearExit(void* a_pv);
  static EOSSTS CallBackSetMeterTransport(void* a_pv);
  static EOSSTS CallBackSetMeterTray(void* a_pv);
  static EOSSTS CallBackSetMeterFirstScan(void* a_pv);
  static EOSSTS CallBackSetDeviceOnline(void* a_pv);
  static EOSSTS CallBackBackgroundFront(void* a_pv);
  static EOSSTS CallBackBackgroundRear(void* a_pv);
  static EOSSTS CallBackCoolingFan(void* a_pv);
  static EOSSTS CallBackElevator(void* a_pv);
  static EOSSTS CallBackFeederClutch(void* a_pv);
  static EOSSTS CallBackFlatbed(void* a_pv);
  static EOSSTS CallBackFrontLamps(void* a_pv);
  static EOSSTS CallBackRearExit(void* a_pv);
  static EOSSTS CallBackRearLamps(void* a_pv);
  static EOSSTS CallBackTransportMotor(void* a_pv);
  static EOSSTS CallBackTray(void* a_pv);
  static EOSSTS CallBackFeederLoaded(void* a_pv);
  static EOSSTS CallBackGetMagnificationFrontX(void* a_pv);
  static EOSSTS CallBackGetMagnificationFrontY(void* a_pv);
  static EOSSTS CallBackGetMagnificationRearX(void* a_pv);
  static EOSSTS CallBackGetMagnificationRearY(void* a_pv);
  static EOSSTS CallBackGetIndexingDocument(void* a_pv);
  static EOSSTS CallBackGetIndexingSheet(void* a_pv);
  static EOSSTS CallBackGetImageAddressScanner(void* a_pv);
  static EOSSTS CallBackTimeDate(void* a_pv);
  static EOSSTS CallBackTimeDateUtc(void* a_pv);
  static EOSSTS CallBackGetSerialNumber(void* a_pv);
  static EOSSTS CallBackGetMeterLampFront(void* a_pv);
  static EOSSTS CallBackGetMeterLampRear(void* a_pv);
  static EOSSTS CallBackGetMeterPageCount(void* a_pv);
  static EOSSTS CallBackGetMeterPower(void* a_pv);
  static EOSSTS CallBackGetMeterRearExit(void* a_pv);
  static EOSSTS CallBackGetMeterTransport(void* a_pv);
  static EOSSTS CallBackGetMeterTray(void* a_pv);
  static EOSSTS CallBackGetMeterFirstScan(void* a_pv);
  static EOSSTS CallBackEcdo(void* a_pv);

  // ==== Calibration and diagnostics (dev_cdevimpl_calibrate.cpp, forwarding
  //      to CDevCalibrate; DEV_STS_FAIL without it) ====
  EDEVSTS CalibrateBegin();
  EDEVSTS CalibrateRun();
  EDEVSTS CalibrateEnd();
  EDEVSTS CalibrateReset();
  EDEVSTS GetCalibrateStatus();
  void SetCalibrateStatus(EDEVSTS a_edevsts);
  EDEVSTS DiagnosticBegin(bool a_blService);
  EDEVSTS DiagnosticEnd();
  EDEVSTS DiagnosticRun(const char* a_szType, const char* a_szValue);
  EDEVSTS DiagnosticGetInputResult(DeviceLog* a_pdevicelog);

  // ==== Diagnostic-log package (dev_cdevimpl_dzlog.cpp): forwarded to the
  //      package object, made at the first call ====
  EDEVSTS SaveLog(const DevDzlogArgs& a_args);
  EDEVSTS SaveLogProgress(const char* a_szAction, COsXmlTask* a_posxmltask, const DevDzlogArgs& a_args);
  // ==== Device logs and the end-of-life reset (dev_cdevimpl_logs.cpp) ====
  EDEVSTS GetVersionInfo(DeviceLog* a_pdevicelog, bool a_blWriteFile);
  EDEVSTS GetLog(DeviceLog* a_pdevicelog, bool a_blWriteFile);
  EDEVSTS ClearLog(const char* a_szName);
  EDEVSTS ResetScanner();
  // ==== The scan statistics for the UI (dev_cdev_statistics.cpp) ====
  void ScanStatisticsReset();
  int ScanStatisticsGetImageCountFromZero();
  // ==== The session's guard (dev_cdev_sessionguard.cpp) ====
  void SetSessionGuard(const DevSessionGuard* a_pdevsessionguard);
  // Takes the lent guard (true at once when none was lent); false when it
  // is busy now. SessionGuardUnlock gives back what SessionGuardTryLock took.
  bool SessionGuardTryLock();
  void SessionGuardUnlock();

 private:
  EDEVSTS LoadLibraries(EDBID_FIRMWARE a_edbidfirmware);
  EDEVSTS TapirInterfaceOpen();
  void TapirInterfaceClose();
  EDBID_FIRMWARE ChooseLibrarySet(EDEVDRIVER a_edevdriver);
  EDEVSTS OpenDriverEvent();
  // The driver event's signal (dev_cdevimpl_events.cpp): a failed signal is
  // logged once and the later ones of the scan left out; the next scan's
  // begin re-arms it; the close ends it.
  void SignalDriverEvent();
  void RearmDriverEvent();
  void CloseDriverEvent();
  // Session begin (dev_cdevimpl_session.cpp).
  bool HasFlatbed();
  void DropFlatbed();
  EDEVSTS SessionLock();
  EDEVSTS DeviceSessionBegin(PFNDEVMESSAGEPROC a_pfnmessage, EDBID_FIRMWARE a_edbidfirmware);
  EDEVSTS TapirSessionBegin();
  EDEVSTS SessionBeginWithoutLibrary();
  void ChooseProfile();
  // Device messages (dev_cdevimpl_messages.cpp).
  bool MessageRelayHasSide(EDBID_FIRMWARE a_edbidfirmware);
  // Inquiry report (dev_cdevimpl_inquiry.cpp).
  bool InquiryEntry(const char* a_szEntry);
  void AddReportInquiryFirst(EDBCONFIGTARGET a_edbconfigtarget, const char* a_szName, bool a_blFallback,
                             bool a_blAlways);
  void AddReportInquiryRange(const char* a_szId, long a_lMin, long a_lMax);
  void AddReportInquirySettingRange(const char* a_szId, int a_iId);
  void AddReportInquiryConfigRange(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  void AddReportInquiryDefaultList(int a_iId);
  void AddReportInquiryDefaultLists();
  void AddReportInquirySupported();
  void AddReportInquiryModel(EDBCONFIGTARGET a_edbconfigtargetModel);
  void AddReportInquiryRanges(EDBCONFIGTARGET a_edbconfigtargetModel);
  void AddReportInquiryTail(EDBCONFIGTARGET a_edbconfigtargetModel);

  // ==== Device setup, setting callbacks and colour dropout ====
  EDEVSTS DecideFlatbedScan();
  EDEVSTS TransferSettings(bool a_blConfigOnly, bool a_blFlatbed);
  EDBID_FIRMWARE NextScanFirmware();
  // Session begin: the debug lines of the read-back counters, and the
  // settings sent when the configuration asks for it.
  void LogDeviceCounters();
  void SendSettingsOnOpen();
  // Whether paper is in the feeder: 1 empty, 2 loaded.
  int FeederLoaded();
  // Runs one setting callback by its row (dev_cdevimpl_callbacks.cpp).
  static EOSSTS RunSettingCallback(void* a_pv, const DevSettingCallback& a_row);
  EDEVSTS SendSettingRequest(const DevSettingCallback& a_row, CDbDatum* a_pdbdatum);
  // One side's getecdo into its parse lists (dev_cdevimpl_ecdo.cpp).
  bool FetchEcdo(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask, DevEcdoEntry* a_pList,
                 DevEcdoEntry* a_pCustomList);

  DevImplState* m_p;
};
