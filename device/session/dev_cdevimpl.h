// dev_cdevimpl.h: the implementation behind CDev; private to device/.
// All its state lies in one zeroed block (DevImplState), allocated with it.
#pragma once

#include "dev_types.h"

class CDatabase;
class CDev;
class CDevData;
class CDevDevice;
class CDriver;
class COsThread;
class COsXmlTask;
struct DevImplState;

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
  EDEVSTS GetDeviceStatusCallback();
  void SetDeviceStatusCallback(EDEVSTS a_edevsts);
  void SetLastErrorText(const char* a_szText);
  const char* GetLastErrorText();
  EDEVSTS SetDriverEvent(EDEVEVENT a_edevevent, const char* a_szText);
  void PnpChange(const char* a_szText);
  bool ScanIsScanning();
  EDEVSTS ScanRequestStop(EDEVSTOPACTION a_edevstopaction);
  // The device library front (null before InterfaceOpen).
  CDevDevice* GetDevDevice();

  // ---- Session begin and resources (dev_cdevimpl_session.cpp) ----
  EDEVSTS SessionBegin(PFNDEVMESSAGEPROC a_pfnmessage, bool a_blFromThread, COsThread* a_posthread);
  void CompleteOpen(bool a_blFlag);
  static EOSSTS CompleteOpenCallback(void* a_pvUser);
  EDEVSTS ResourceBegin(bool a_blFlag);
  void ResourceEnd();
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
  EDEVSTS SetSortingFeature(int a_iFeature, const char* a_szXml);
  EDEVSTS Sortappconfig(const char* a_szText);
  EDEVSTS Appinput(const char* a_szText);

 private:
  EDEVSTS LoadLibraries(EDBID_FIRMWARE a_edbidfirmware);
  EDEVSTS TapirInterfaceOpen();
  void TapirInterfaceClose();
  EDBID_FIRMWARE ChooseLibrarySet(EDEVDRIVER a_edevdriver);
  EDEVSTS OpenDriverEvent();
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

  DevImplState* m_p;
};
