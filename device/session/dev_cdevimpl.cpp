// dev_cdevimpl.cpp: the device state block, construction and teardown, and
// opening and closing the interface to the device libraries.
#include "dev_cdevimpl.h"

#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_calibrate.h"
#include "dev_cdevdata.h"
#include "dev_cdevdevice.h"
#include "dev_cdevdzlog.h"
#include "dev_cdevimpl_state.h"
#include "dev_installedfile.h"
#include "dev_cdevscan.h"
#include "os_cosusb.h"
#include "dev_cdevtapir.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosxmltask.h"

// The state block comes zeroed from calloc, so its pointers start null and its flags false; the
// open check in InterfaceOpen and the teardown depend on that. No constructors run for its
// members. If the allocation fails, m_p stays null and IsValid reports it.
CDevImpl::CDevImpl(CDatabase* a_pdatabase, CDev* a_pdev, CDriver* a_pdriver, PFNDEVCALLBACK a_pfnAdfToFlatbed,
                   CDevData* a_pdevdataBorrowed, CDevData** a_ppdevdata)
    : m_p((DevImplState*)calloc(1, sizeof(DevImplState))) {
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  m_p->pdatabase = a_pdatabase;
  m_p->pdev = a_pdev;
  m_p->pdriver = a_pdriver;
  m_p->pfnAdfToFlatbed = a_pfnAdfToFlatbed;
  m_p->ppdevdataOut = a_ppdevdata;
  m_p->pdevcalibrate = OSMEMNEW(CDevCalibrate, a_pdatabase, this);
  // A calibration object that did not come up properly is discarded here rather than kept half
  // working.
  if (m_p->pdevcalibrate && !m_p->pdevcalibrate->IsValid()) OSMEMDELETE(m_p->pdevcalibrate);
  m_p->iImageCacheSize = 1;
  m_p->iFeederLoaded = 1;
  static const int s_aiCountersStart[4] = {1, 1, 1, 0};
  memcpy(m_p->aiCountersDevice, s_aiCountersStart, sizeof(s_aiCountersStart));
  memcpy(m_p->aiCountersTapir, s_aiCountersStart, sizeof(s_aiCountersStart));
  if (a_pdevdataBorrowed) {
    // Borrowed device data stays the caller's property: the flag keeps the destructor from
    // deleting it. The caller's out pointer, if given, is filled at once.
    m_p->pdevdata = a_pdevdataBorrowed;
    m_p->blDevDataBorrowed = true;
    if (a_ppdevdata) *a_ppdevdata = a_pdevdataBorrowed;
  }
}

CDevImpl::~CDevImpl() {
  if (!m_p) return;
  // A package being built ends first: its thread uses the device.
  OSMEMDELETE(m_p->pdevdzlog);
  // The interface is closed while the scan, device and calibration objects still exist, because
  // the close calls into them. The scan object goes next, ahead of the device and tapir objects it
  // was given at construction.
  InterfaceClose();
  OSMEMDELETE(m_p->pdevscan);
  OSMEMDELETE(m_p->pdevdevice);
  OSMEMDELETE(m_p->pdevtapir);
  // Must come before possyncEvent is deleted, as that object created the event.
  CloseDriverEvent();
  OSMEMDELETE(m_p->pdevcalibrate);
  OSMEMDELETE(m_p->posusbPnp);
  OSMEMDELETE(m_p->possyncEvent);
  OSMEMDELETE(m_p->posxmltaskInquiry);
  if (!m_p->blDevDataBorrowed) OSMEMDELETE(m_p->pdevdata);
  free(m_p->pdevecdowork);
  free(m_p);
}

bool CDevImpl::IsValid() const { return m_p != nullptr; }

CDevDevice* CDevImpl::GetDevDevice() { return m_p ? m_p->pdevdevice : nullptr; }

// Step 5 of the open: which libraries to load. An ordinary caller loads
// both; a caller of the image-acquisition kind loads what its model offers.
EDBID_FIRMWARE CDevImpl::ChooseLibrarySet(EDEVDRIVER a_edevdriver) {
  // Ordinary callers get both libraries without a look at the disk; only the WIA and STI kinds go
  // through the choice below.
  if (a_edevdriver != DEV_DRIVER_WIA && a_edevdriver != DEV_DRIVER_STI) {
    m_p->pdevdevice->WIAMode(DEV_WIAMODE_NONE);
    return DB_ID_FIRMWARE_ENUM_BOTH;
  }
  int iSet = m_p->pdatabase->GetDefaultLongFromId(DB_ID_FIRMWARE);
  const char* szModel = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY);
  const char* szDll = m_p->pdatabase->GetCurrentStringFromId(DB_ID_DEVICEDLL);
  char szPath[512];
  // Builds the path of the model's device library. With system directory "/opt/scan", model
  // directory "m1" and no DLL name set, it becomes "/opt/scan/m1/lib/device.so".
  COsFile::PathSet(szPath, sizeof(szPath), g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY));
  COsFile::PathAppend(szPath, sizeof(szPath), szModel);
  COsFile::PathAppend(szPath, sizeof(szPath), "lib");
  COsFile::PathAppend(szPath, sizeof(szPath), szDll && szDll[0] ? szDll : "device");
  COsString::SStrCat(szPath, sizeof(szPath), ".so");
  // With the library installed, a flatbed default gives NONE, which makes InterfaceOpen succeed
  // without loading anything; any other default gives both. Without it, the default set itself is
  // used.
  if (DevInstalledFileThere(szPath)) {
    m_p->pdevdevice->WIAMode(iSet == DB_ID_FIRMWARE_ENUM_FLATBED ? DEV_WIAMODE_NONE : DEV_WIAMODE_BOTH);
    return iSet == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_ID_FIRMWARE_ENUM_NONE : DB_ID_FIRMWARE_ENUM_BOTH;
  }
  if (iSet == DB_ID_FIRMWARE_ENUM_FLATBED) {
    // The only model directory here is the flatbed's, so it is also entered under the flatbed key,
    // which other code tests to learn whether a flatbed is configured.
    m_p->pdatabase->ConfigSetString("modeldirectoryflatbed", szModel, DB_CONFIGTARGET_COMMON);
    m_p->pdevdevice->WIAMode(DEV_WIAMODE_FLATBED);
  } else {
    m_p->pdevdevice->WIAMode(DEV_WIAMODE_LIBRARY);
  }
  return (EDBID_FIRMWARE)iSet;
}

// Step 8 of the open: the libraries of the set; a flatbed that cannot be
// loaded or opened is dropped and never fails the open.
EDEVSTS CDevImpl::LoadLibraries(EDBID_FIRMWARE a_edbidfirmware) {
  CDevDevice* pdevdevice = m_p->pdevdevice;
  // With both wanted, the scanner goes first and its failure fails the open. A set of one library
  // is treated the same way, so a flatbed loaded alone is not optional.
  EDBID_FIRMWARE edbidfirmwareFirst =
      a_edbidfirmware == DB_ID_FIRMWARE_ENUM_BOTH ? DB_ID_FIRMWARE_ENUM_ADF : a_edbidfirmware;
  EDEVSTS edevsts = pdevdevice->Load(edbidfirmwareFirst, false);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to load library %d...", (int)edevsts);
    return edevsts;
  }
  edevsts = pdevdevice->InterfaceOpen(edbidfirmwareFirst);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to open interface %d...", (int)edevsts);
    // Undoes the load, so that no library stays loaded without an open interface.
    pdevdevice->Unload(edbidfirmwareFirst, m_p->pdevdata);
    return edevsts;
  }
  if (a_edbidfirmware != DB_ID_FIRMWARE_ENUM_BOTH ||
      !m_p->pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON))
    return DEV_STS_SUCCESS;
  edevsts = pdevdevice->Load(DB_ID_FIRMWARE_ENUM_FLATBED, true);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "***Running without flatbed: failed to load library %d...", (int)edevsts);
    // Removing the key makes the rest of the session behave as if there were no flatbed; otherwise
    // CompleteOpen would wait up to 10 seconds for one that can never come on line.
    m_p->pdatabase->ConfigDelete("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
    return DEV_STS_SUCCESS;
  }
  edevsts = pdevdevice->InterfaceOpen(DB_ID_FIRMWARE_ENUM_FLATBED);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "***Running without flatbed: failed to open interface %d...", (int)edevsts);
    pdevdevice->Unload(DB_ID_FIRMWARE_ENUM_FLATBED, m_p->pdevdata);
    m_p->pdatabase->ConfigDelete("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  }
  return DEV_STS_SUCCESS;
}

// Step 10 of the open: "DriverEvent_" and the UTC time as 17 digits. Two
// sessions opened in one millisecond (two front ends, two users) would get
// one name, and the later one would take the earlier one's event or fail on
// another user's: a name that is held gives way to the next millisecond's.
EDEVSTS CDevImpl::OpenDriverEvent() {
  OsTimeRecord ostimerecord;
  COsTime::GetSystemTime(&ostimerecord, nullptr);
  // The name finally used is left in szEventName, as it may differ from the time read above when
  // that name was already held.
  if (!m_p->possyncEvent || m_p->possyncEvent->EventCreateStamped("DriverEvent_", &ostimerecord, m_p->szEventName,
                                                                  sizeof(m_p->szEventName)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "EventCreate failed...");
    return DEV_STS_FAIL;
  }
  m_p->blEventOpen = true;
  return DEV_STS_SUCCESS;
}

// Creates the working objects, chooses and loads the libraries, then opens the tapir interface and
// the driver event. A failure returns at once and leaves what was created in the state block, for
// the destructor to delete.
EDEVSTS CDevImpl::InterfaceOpen(EDEVDRIVER a_edevdriver, CDev* a_pdev) {
  if (!m_p || !m_p->pdatabase || !a_pdev) return DEV_STS_FAIL;
  // An object is opened only once: InterfaceClose unloads the libraries but keeps pdevdevice, so a
  // second open on the same object is refused.
  if (m_p->pdevdevice) {
    OSLOG(OS_LOG_ASSERT, "The interface is already open...");
    return DEV_STS_FAIL;
  }
  m_p->edevdriver = a_edevdriver;
  m_p->edbidfirmwareSet = DB_ID_FIRMWARE_ENUM_ADF;
  m_p->edbidfirmwareSetup = DB_ID_FIRMWARE_ENUM_NONE;
  m_p->pdevdevice = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDevDevice, m_p->pdatabase, a_pdev);
  if (!m_p->pdevdevice) return DEV_STS_FAIL;
  m_p->pdevtapir = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDevTapir, m_p->pdatabase);
  if (!m_p->pdevtapir) return DEV_STS_FAIL;
  m_p->pdevscan = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDevScan, this, m_p->pdatabase, m_p->pdevdevice, m_p->pdevtapir);
  if (!m_p->pdevscan || !m_p->pdevscan->IsValid()) return DEV_STS_FAIL;
  // The hand-off kept in the state block is applied again now that the scan object exists.
  SetOutputHandOff(m_p->pfnOutputHandOff, m_p->pvOutputHandOffUser);
  // ---- device data: the session's own CDevData (DataEntry may borrow it)
  //      replaces a borrowed one ----
  if (CDevData* pdevdata = OSMEMNEW(CDevData, m_p->pdatabase, a_pdev)) {
    // A borrowed object is merely let go, not deleted, since the caller owns it. If the allocation
    // fails, the borrowed one stays in use.
    m_p->pdevdata = pdevdata;
    m_p->blDevDataBorrowed = false;
    if (m_p->ppdevdataOut) *m_p->ppdevdataOut = pdevdata;
  }
  // Has to follow the creation of pdevdevice, because the choice also sets its WIA mode.
  m_p->edbidfirmwareSet = ChooseLibrarySet(a_edevdriver);
  // Nothing to load counts as success. The event, the inquiry task and the tapir interface are not
  // set up on this path.
  if (m_p->edbidfirmwareSet == DB_ID_FIRMWARE_ENUM_NONE) {
    OSLOG(OS_LOG_DEBUG, "Skip loading firmware");
    return DEV_STS_SUCCESS;
  }
  // Without these the later steps of the session cannot work: the open fails.
  m_p->possyncEvent = OSMEMNEW(COsSync);
  m_p->posxmltaskInquiry = OSMEMNEW(COsXmlTask, nullptr, DEV_TASKSIZE);
  if (!m_p->pdevcalibrate || !m_p->possyncEvent || !m_p->posxmltaskInquiry)
    return DEV_STS_FAIL;
  EDEVSTS edevsts = LoadLibraries(m_p->edbidfirmwareSet);
  if (edevsts != DEV_STS_SUCCESS) return edevsts;
  edevsts = TapirInterfaceOpen();
  if (edevsts != DEV_STS_SUCCESS) return edevsts;
  return OpenDriverEvent();
}

void CDevImpl::InterfaceClose() {
  if (!m_p) return;
  // A scan ends before the libraries go.
  if (m_p->pdevscan) m_p->pdevscan->ScanEnd();
  // The calibration and diagnostic threads talk to the libraries: they end first.
  if (m_p->pdevcalibrate) m_p->pdevcalibrate->Stop();
  // Callbacks are withdrawn while the libraries are still loaded to receive the request. The
  // unload comes last, since every step before it may still need a library.
  UnregisterDeviceCallbacks();
  TapirInterfaceClose();
  if (m_p->pdevdevice) m_p->pdevdevice->Unload(DB_ID_FIRMWARE_ENUM_BOTH, m_p->pdevdata);
}

EDEVSTS CDevImpl::GetConfig(EDBID_FIRMWARE a_edbidfirmware, int a_iId) {
  if (!m_p || !m_p->pdevdevice) return DEV_STS_FAIL;
  return m_p->pdevdevice->GetConfig(a_edbidfirmware, a_iId);
}

EDEVSTS CDevImpl::RegisterCallback(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName, PFNDEVCALLBACK a_pfn,
                                   void* a_pvUser) {
  if (!m_p || !m_p->pdevdevice) return DEV_STS_FAIL;
  return m_p->pdevdevice->RegisterCallback(a_edbidfirmware, a_szName, a_pfn, a_pvUser);
}

bool CDevImpl::SetUpdateMeters(bool a_blUpdate) {
  // The previous value is returned so that a caller can put it back later.
  bool blPrevious = m_p->blUpdateMeters;
  m_p->blUpdateMeters = a_blUpdate;
  return blPrevious;
}

// Before the interface has been opened there is no device object to ask, and the status is 3.
int CDevImpl::GetDeviceStatus() { return m_p->pdevdevice ? m_p->pdevdevice->GetDeviceStatus() : 3; }

void CDevImpl::ApplyDeviceStatus() {
  if (m_p->pdevdevice) m_p->pdevdevice->ApplyDeviceStatus();
}

EDEVSTS CDevImpl::GetDeviceStatusCallback() { return m_p->edevstsCallback; }

void CDevImpl::SetDeviceStatusCallback(EDEVSTS a_edevsts) { m_p->edevstsCallback = a_edevsts; }

void CDevImpl::SetLastErrorText(const char* a_szText) {
  // A null text keeps the last message, whereas an empty one replaces it.
  if (!a_szText) return;
  COsString::SStrCpy(m_p->szLastError, sizeof(m_p->szLastError), a_szText);
}

// Points into the state block: the next SetLastErrorText changes the text under the caller, and
// the pointer ends with this object.
const char* CDevImpl::GetLastErrorText() { return m_p->szLastError; }
