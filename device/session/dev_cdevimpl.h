// dev_cdevimpl.h: the implementation behind CDev; private to device/.
// All its state lies in one zeroed block (DevImplState), allocated with it.
#pragma once

#include "dev_types.h"

class CDatabase;
class CDev;
class CDevData;
class CDevDevice;
class CDriver;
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

 private:
  EDEVSTS LoadLibraries(EDBID_FIRMWARE a_edbidfirmware);
  EDEVSTS TapirInterfaceOpen();
  void TapirInterfaceClose();
  EDBID_FIRMWARE ChooseLibrarySet(EDEVDRIVER a_edevdriver);
  EDEVSTS OpenDriverEvent();

  DevImplState* m_p;
};
