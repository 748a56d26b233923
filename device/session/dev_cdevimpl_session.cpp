// dev_cdevimpl_session.cpp: beginning the device session on the caller's
// thread (resource lock, sessions of the device libraries and of the image-
// processing component, a flatbed that fails being dropped), completing the
// open, and the device resource that brackets every device command.
#include <cstdlib>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevdata.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "dev_pnpregister.h"
#include "dev_cdevtapir.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosusb.h"

// Opens a device in a fixed order: resource lock, sessions of the device libraries, sessions of
// image processing, then CompleteOpen, which sets up the settings and the profile. CompleteOpen is
// called by SessionBegin itself or through CompleteOpenCallback, which the device libraries
// receive. When both scanners are loaded the flatbed is optional: HasFlatbed tests the
// configuration entry named here and DropFlatbed deletes it, so later steps pass it over.
// ResourceBegin and ResourceEnd then bracket the commands, taking the device library before image
// processing.
static const char* const s_szFlatbedEntry = "modeldirectoryflatbed";

// The database's model configuration reads the device status through this.
static int DeviceStatusOfFacade(CDev* a_pdev) { return a_pdev ? a_pdev->GetDeviceStatus() : 3; }

// A number from section dsIdentity, a_iDefault when absent or not a number.
static long ConfigNumber(const char* a_szTag, long a_lDefault) {
  const char* sz = g_poscfg ? g_poscfg->Get("dsIdentity", a_szTag) : nullptr;
  if (!sz || !sz[0]) return a_lDefault;
  char* szEnd = nullptr;
  // Base 0 lets the prefix choose the notation: "0x10" gives 16 and "010" gives 8. Trailing text
  // is ignored, so "12ab" gives 12, while "ab" moves szEnd nowhere and gives the default.
  long l = strtol(sz, &szEnd, 0);
  return szEnd == sz ? a_lDefault : l;
}

// Asked anew at each use and never kept, because DropFlatbed can change the answer in the middle
// of an open.
bool CDevImpl::HasFlatbed() { return m_p->pdatabase->ConfigExists(s_szFlatbedEntry, DB_CONFIGTARGET_COMMON); }

// The flatbed's library and component go; every later step sees a scanner alone.
void CDevImpl::DropFlatbed() {
  m_p->pdevdevice->Unload(DB_ID_FIRMWARE_ENUM_FLATBED, m_p->pdevdata);
  m_p->pdevtapir->Unload(DB_ID_FIRMWARE_ENUM_FLATBED);
  // This deletion is what makes HasFlatbed answer false from here on; unloading alone would not.
  m_p->pdatabase->ConfigDelete(s_szFlatbedEntry, DB_CONFIGTARGET_COMMON);
}

EOSSTS CDevImpl::CompleteOpenCallback(void* a_pvUser) {
  // The true marks the way through the callback, where SessionBegin passes false; CompleteOpen
  // uses the flag for its log line alone.
  if (a_pvUser) ((CDevImpl*)a_pvUser)->CompleteOpen(true);
  return OS_STS_SUCCESS;
}

// Takes the device resource lock, trying again at once while the device is
// busy and extra attempts remain.
EDEVSTS CDevImpl::SessionLock() {
  // Despite its name, the value counts extra attempts and not time: 3 allows up to four calls of
  // ResourceLock in a row without a pause, and the default 0 allows one.
  long lAttempts = ConfigNumber("ForceOpenTimeout", 0);
  for (;;) {
    EDEVSTS edevsts = m_p->pdev->ResourceLock();
    if (edevsts == DEV_STS_SUCCESS) return DEV_STS_SUCCESS;
    // Statuses other than success and busy are reduced to DEV_STS_FAIL, so SessionBegin sees just
    // three outcomes.
    if (edevsts != DEV_STS_BUSY) {
      OSLOG(OS_LOG_DEBUG, "ResourceLock failed (probably no device)...%d", (int)edevsts);
      return DEV_STS_FAIL;
    }
    if (lAttempts <= 0) {
      OSLOG(OS_LOG_DEBUG, "ResourceLock failed (busy)...");
      return DEV_STS_BUSY;
    }
    lAttempts--;
  }
}

// The device libraries' sessions by the loaded set; a flatbed that fails is dropped.
EDEVSTS CDevImpl::DeviceSessionBegin(PFNDEVMESSAGEPROC a_pfnmessage, EDBID_FIRMWARE a_edbidfirmware) {
  CDevDevice* pdevdevice = m_p->pdevdevice;
  if (a_edbidfirmware != DB_ID_FIRMWARE_ENUM_BOTH) {
    EDEVSTS edevsts = pdevdevice->SessionBegin(a_pfnmessage, a_edbidfirmware, CompleteOpenCallback, this);
    if (edevsts != DEV_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Failed to begin session %d...", (int)edevsts);
    return edevsts;
  }
  if (HasFlatbed()) {
    EDEVSTS edevsts =
        pdevdevice->SessionBegin(a_pfnmessage, DB_ID_FIRMWARE_ENUM_FLATBED, CompleteOpenCallback, this);
    // DEV_STS_FAIL alone drops the flatbed. Another status keeps it, and the flatbed's answer does
    // not reach the caller in either case.
    if (edevsts == DEV_STS_FAIL) {
      OSLOG(OS_LOG_ERROR, "SessionBegin failed for the flatbed...%d", (int)edevsts);
      DropFlatbed();
    }
  }
  EDEVSTS edevsts = pdevdevice->SessionBegin(a_pfnmessage, DB_ID_FIRMWARE_ENUM_ADF, CompleteOpenCallback, this);
  if (edevsts == DEV_STS_FAIL) {
    OSLOG(OS_LOG_ERROR, "SessionBegin failed for the adf...%d", (int)edevsts);
    return DEV_STS_FAIL;
  }
  // The value 3 is the off-line state that SessionBegin also tests. It is checked after the adf
  // has begun, because the flatbed may have gone in the meantime.
  if (HasFlatbed() && pdevdevice->GetDeviceStatus() == 3) {
    OSLOG(OS_LOG_ERROR, "Flatbed was removed while we were opening the adf...");
    DropFlatbed();
  }
  // This is the adf's status and need not be success; SessionBegin returns such a status after it
  // has begun image processing.
  return edevsts;
}

EDEVSTS CDevImpl::TapirSessionBegin() {
  CDevTapir* pdevtapir = m_p->pdevtapir;
  // Asked again and not taken over from SessionBegin, since DropFlatbed may have unloaded a
  // library in between.
  EDBID_FIRMWARE edbidfirmware = m_p->pdevdevice->GetFirmware();
  long lStatus = 0;
  switch (edbidfirmware) {
    case DB_ID_FIRMWARE_ENUM_ADF:
    case DB_ID_FIRMWARE_ENUM_FLATBED:
      lStatus = pdevtapir->SessionBegin(edbidfirmware);
      break;
    case DB_ID_FIRMWARE_ENUM_BOTH:
      lStatus = pdevtapir->SessionBegin(DB_ID_FIRMWARE_ENUM_ADF);
      // The flatbed's turn comes only after the adf has begun. Its failure stays in lFlatbed and
      // costs just the flatbed, so the adf alone decides the result.
      if (lStatus == 0 && HasFlatbed()) {
        long lFlatbed = pdevtapir->SessionBegin(DB_ID_FIRMWARE_ENUM_FLATBED);
        if (lFlatbed != 0) {
          OSLOG(OS_LOG_DEBUG, "Failed to begin session %d...", (int)lFlatbed);
          DropFlatbed();
        }
      }
      break;
    default:
      OSLOG(OS_LOG_DEBUG, "Skip sessionbegin for tapir");
      return DEV_STS_SUCCESS;
  }
  if (lStatus != 0) OSLOG(OS_LOG_ERROR, "Failed to begin session %d...", (int)lStatus);
  return (EDEVSTS)lStatus;
}

// Without a device library nothing is begun: the scanner is only entered in
// the PnP list, by a transport object of the model's device library's
// configuration (kept until the device layer goes).
EDEVSTS CDevImpl::SessionBeginWithoutLibrary() {
  CDatabase* pdatabase = m_p->pdatabase;
  // Gives null for an entry that is not configured, and DevPnpRegister receives it in that form.
  auto text = [pdatabase](const char* a_szName) -> const char* {
    return pdatabase && pdatabase->ConfigExists(a_szName, DB_CONFIGTARGET_COMMON)
               ? pdatabase->ConfigGetString(a_szName, DB_CONFIGTARGET_COMMON)
               : nullptr;
  };
  // An object from an earlier begin is deleted first, because DevPnpRegister is given the same
  // pointer to store its new one.
  OSMEMDELETE(m_p->posusbPnp);
  const char* szHome = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY) : nullptr;
  return DevPnpRegister(szHome, text("devicefriendlyname"), text("devicefilename"), text("serialnumber"),
                        &m_p->posusbPnp);
}

// Resource locking is allowed just for SessionLock, switched off while the sessions begin, and
// allowed again on each way out after the lock was taken, the last of them inside CompleteOpen. A
// new return added after the lock must do the same, or later locks stay disallowed.
EDEVSTS CDevImpl::SessionBegin(PFNDEVMESSAGEPROC a_pfnmessage, bool /*a_blFromThread*/, COsThread* /*a_posthread*/) {
  if (!m_p->pdevdevice || !m_p->pdevtapir) {
    OSLOG(OS_LOG_ERROR, "SessionBegin: the interface is not open...");
    return DEV_STS_FAIL;
  }
  m_p->pfnmessage = a_pfnmessage;
  CDbConfig::SetDeviceStatusFunction(DeviceStatusOfFacade);
  CDevDevice* pdevdevice = m_p->pdevdevice;
  if (pdevdevice->GetFirmware() == DB_ID_FIRMWARE_ENUM_NONE) return SessionBeginWithoutLibrary();
  // The begin's tasks pass the off-line gate until it returns.
  struct Beginning {
    // The destructor runs at each return below, so the beginning flag cannot stay set after an
    // early exit.
    CDevDevice* p;
    ~Beginning() { p->SetSessionBeginning(false); }
  } beginning{pdevdevice};
  pdevdevice->SetSessionBeginning(true);
  pdevdevice->SetAllowResourceLock(true);
  EDEVSTS edevsts = SessionLock();
  pdevdevice->SetAllowResourceLock(false);
  if (edevsts != DEV_STS_SUCCESS) return edevsts;
  EDBID_FIRMWARE edbidfirmware = pdevdevice->GetFirmware();
  if (edbidfirmware < DB_ID_FIRMWARE_ENUM_ADF || edbidfirmware > DB_ID_FIRMWARE_ENUM_BOTH) {
    OSLOG(OS_LOG_ASSERT, "You've done one impossible thing today...");
    pdevdevice->SetAllowResourceLock(true);
    return DEV_STS_FAIL;
  }
  EDEVSTS edevstsSession = DeviceSessionBegin(a_pfnmessage, edbidfirmware);
  // With a single scanner a status other than success ends the begin here. With both, only
  // DEV_STS_FAIL does so, just below; another status is held back until image processing has begun
  // its sessions too.
  if (edbidfirmware != DB_ID_FIRMWARE_ENUM_BOTH && edevstsSession != DEV_STS_SUCCESS) {
    pdevdevice->SetAllowResourceLock(true);
    return edevstsSession;
  }
  if (edevstsSession == DEV_STS_FAIL) {
    pdevdevice->SetAllowResourceLock(true);
    return DEV_STS_FAIL;
  }
  edevsts = TapirSessionBegin();
  if (edevsts != DEV_STS_SUCCESS) {
    pdevdevice->SetAllowResourceLock(true);
    return edevsts;
  }
  // A device that went off-line during the begin gives success without CompleteOpen, so no profile
  // is chosen and no settings are loaded.
  if (pdevdevice->GetDeviceStatus() == 3) {
    OSLOG(OS_LOG_ERROR, "We went offline during the startup...");
    pdevdevice->SetAllowResourceLock(true);
    return DEV_STS_SUCCESS;
  }
  // Here, too, CompleteOpen is not run by this call; what remains is the callback that the device
  // libraries were given.
  if (edevstsSession != DEV_STS_SUCCESS) {
    pdevdevice->SetAllowResourceLock(true);
    return edevstsSession;
  }
  CompleteOpen(false);
  return DEV_STS_SUCCESS;
}

// Applies the configured profile item, else Default, else the current
// profile, else resets the settings.
void CDevImpl::ChooseProfile() {
  // Each step is tried when the one before it failed, and an empty profile item counts as none.
  // The outcome is not reported, so the open goes on even when the final reset fails.
  CDatabase* pdatabase = m_p->pdatabase;
  if (pdatabase->ConfigExists("profileitem", DB_CONFIGTARGET_COMMON)) {
    const char* szItem = pdatabase->ConfigGetString("profileitem", DB_CONFIGTARGET_COMMON);
    OSLOG(OS_LOG_DEBUG, "SessionBegin profile: <%s>", szItem ? szItem : "");
    if (szItem && szItem[0]) {
      if (pdatabase->ProfileSetCurrent(szItem) == OS_STS_SUCCESS) return;
      OSLOG(OS_LOG_ERROR, "profile: ProfileSetCurrent(%s) failed...", szItem);
    }
  }
  if (pdatabase->ProfileSetCurrent("Default") == OS_STS_SUCCESS) return;
  OSLOG(OS_LOG_DEBUG, "profile: ProfileSetCurrent(Default) failed...");
  if (pdatabase->ProfileSetCurrent(nullptr) == OS_STS_SUCCESS) return;
  OSLOG(OS_LOG_DEBUG, "profile: ProfileSetCurrent(0) failed...");
  if (pdatabase->ProfileReset(true) != OS_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "profile: ProfileReset failed...");
}

// The scanner-held values that a session begin reads back, at debug level.
void CDevImpl::LogDeviceCounters() {
  CDatabase* pdatabase = m_p->pdatabase;
  // Leaves before the values are read and not just before they are logged, so an ordinary open
  // does not fetch them.
  if (!OSLOGDEBUG()) return;
  if (pdatabase->IsIdSupported(DB_ID_IMAGEADDRESS)) {
    const char* sz = pdatabase->GetCurrentStringFromId(DB_ID_IMAGEADDRESSSCANNER);
    OSLOG(OS_LOG_DEBUG, "DB_ID_IMAGEADDRESSSCANNER...%s", sz ? sz : "");
  }
  if (pdatabase->IsIdSupported(DB_ID_INDEXINGDOCUMENT))
    OSLOG(OS_LOG_DEBUG, "DB_ID_INDEXINGDOCUMENT...%ld", (long)pdatabase->GetCurrentLongFromId(DB_ID_INDEXINGDOCUMENT));
  if (pdatabase->IsIdSupported(DB_ID_INDEXINGSHEET))
    OSLOG(OS_LOG_DEBUG, "DB_ID_INDEXINGSHEET...%ld", (long)pdatabase->GetCurrentLongFromId(DB_ID_INDEXINGSHEET));
}

// Only the setconfig tasks, to the scanner and, with a flatbed, to the flatbed.
void CDevImpl::SendSettingsOnOpen() {
  OSLOG(OS_LOG_DEBUG, "CompleteOpen: SetAttributes enter");
  CDev* pdev = m_p->pdev;
  // Takes and releases a lock of its own. When the lock is refused the settings are not sent, and
  // the open continues.
  if (pdev->ResourceLock() == DEV_STS_SUCCESS) {
    pdev->SetAttributes(true, false);
    if (HasFlatbed()) pdev->SetAttributes(true, true);
    pdev->ResourceUnlock();
  }
  OSLOG(OS_LOG_DEBUG, "CompleteOpen: SetAttributes exit");
}

// Finishes an open whose sessions have begun. The steps depend on each other: defaults come before
// the profile, so that the profile's values win, and messages are relayed on both sides before the
// profile is chosen. Locking is allowed again just before the settings are sent.
void CDevImpl::CompleteOpen(bool a_blFlag) {
  OSLOG(OS_LOG_INFO, ">>> CDevImpl::CompleteOpen(%d)", (int)a_blFlag);
  CDatabase* pdatabase = m_p->pdatabase;
  CDevDevice* pdevdevice = m_p->pdevdevice;
  RegisterDeviceCallbacks();
  GetEcdo();
  if (m_p->pdevtapir) m_p->pdevtapir->GetVersion();
  // For the DEV_DRIVER_STI driver the defaults and the setting callbacks are left out; the steps
  // after this block run for it as well.
  if (m_p->edevdriver != DEV_DRIVER_STI) {
    pdatabase->FixDefaultAll();
    // The defaults pass knows nothing of the connection: the device's own
    // state goes back into the setting that the driver's off-line gate reads.
    pdatabase->ForceCurrentLongFromId(DB_ID_DEVICEONLINE, pdevdevice->GetDeviceStatus() == 2
                                                              ? DB_ID_DEVICEONLINE_ENUM_TRUE
                                                              : DB_ID_DEVICEONLINE_ENUM_FALSE);
    RegisterSettingCallbacks();
    LogDeviceCounters();
  }
  MessageRelay(DB_ID_FIRMWARE_ENUM_ADF);
  MessageRelay(DB_ID_FIRMWARE_ENUM_FLATBED);
  // Values the profile stores are not sent back to the scanner one by one.
  pdatabase->SetDbState(DB_STATE_DEVICE);
  ChooseProfile();
  // Cleared as soon as the profile is loaded, or later changes of settings would still be handled
  // under the device state.
  pdatabase->ClearDbState(DB_STATE_DEVICE);
  // ---- device data: the online file of each scanner opened ----
  if (m_p->pdevdata) {
    const EDBID_FIRMWARE edbidfirmware = pdevdevice->GetFirmware();
    if (edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF || edbidfirmware == DB_ID_FIRMWARE_ENUM_BOTH)
      m_p->pdevdata->CreateOnlineFile(DB_ID_FIRMWARE_ENUM_ADF, pdatabase);
    // The adf has no such second test: a flatbed may have been dropped during the begin, and
    // HasFlatbed shows that.
    if ((edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED || edbidfirmware == DB_ID_FIRMWARE_ENUM_BOTH) && HasFlatbed())
      m_p->pdevdata->CreateOnlineFile(DB_ID_FIRMWARE_ENUM_FLATBED, pdatabase);
    // device.xml: the last known information of the scanner opened.
    m_p->pdevdata->UpdateDeviceXml(DB_ID_FIRMWARE_ENUM_ADF, pdatabase, m_p->pdev);
  }
  CreateReportInquiry();
  // SessionBegin switched this off, so it has to come before SendSettingsOnOpen, which takes the
  // lock again.
  pdevdevice->SetAllowResourceLock(true);
  // Just the lowest bit counts: 1 and 3 send the settings, 0 and 2 do not.
  if (ConfigNumber("ForceUpdateScannerOnOpen", 0) & 1) SendSettingsOnOpen();
  // With this entry configured, no unlock is made here at the end of the open.
  if (!pdatabase->ConfigExists("skipresourceunlock", DB_CONFIGTARGET_COMMON)) {
    m_p->pdev->ResourceUnlock();
    m_p->pdev->ResourceUnlock();
  }
}

// Takes the device library first, then image processing for the flatbed, then for the adf. A
// failure gives back what was already taken in the reverse order, so the caller must not call
// ResourceEnd after one.
EDEVSTS CDevImpl::ResourceBegin(bool a_blFlag) {
  if (!m_p->pdevdevice || !m_p->pdevtapir) return DEV_STS_FAIL;
  EDEVSTS edevsts = m_p->pdevdevice->ResourceBegin(a_blFlag);
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "ResourceBegin(devman) failed...%d", (int)edevsts);
    return edevsts;
  }
  CDevTapir* pdevtapir = m_p->pdevtapir;
  EDBID_FIRMWARE edbidfirmware = m_p->pdevdevice->GetFirmware();
  // A flatbed loaded alone counts without a look at the configuration; beside an adf it counts
  // while it has not been dropped.
  bool blFlatbed = edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED ||
                   (edbidfirmware == DB_ID_FIRMWARE_ENUM_BOTH && HasFlatbed());
  bool blAdf = edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF || edbidfirmware == DB_ID_FIRMWARE_ENUM_BOTH;
  if (!blFlatbed && !blAdf) {
    OSLOG(OS_LOG_ASSERT, "unrecognized value...%d", (int)edbidfirmware);
    m_p->pdevdevice->ResourceEnd();
    return DEV_STS_FAIL;
  }
  long lStatus = blFlatbed ? pdevtapir->ResourceBegin(DB_ID_FIRMWARE_ENUM_FLATBED) : 0;
  if (lStatus != 0) {
    OSLOG(OS_LOG_ERROR, "ResourceBegin(tapir,flatbed) failed...%d", (int)lStatus);
    m_p->pdevdevice->ResourceEnd();
    return (EDEVSTS)lStatus;
  }
  lStatus = blAdf ? pdevtapir->ResourceBegin(DB_ID_FIRMWARE_ENUM_ADF) : 0;
  if (lStatus != 0) {
    OSLOG(OS_LOG_ERROR, "ResourceBegin(tapir,adf) failed...%d", (int)lStatus);
    if (blFlatbed) pdevtapir->ResourceEnd(DB_ID_FIRMWARE_ENUM_FLATBED);
    m_p->pdevdevice->ResourceEnd();
    return (EDEVSTS)lStatus;
  }
  // Done last, once all sides are held: further resource locks are disallowed until ResourceEnd
  // lifts this.
  ResourceRemainLocked(true);
  return DEV_STS_SUCCESS;
}

EDEVSTS CDevImpl::ResourceEnd() {
  if (!m_p->pdevdevice || !m_p->pdevtapir) return DEV_STS_FAIL;
  // Lifts what ResourceBegin set at its end, before the device library gives up its resource.
  ResourceRemainLocked(false);
  EDEVSTS edevsts = m_p->pdevdevice->ResourceEnd();
  CDevTapir* pdevtapir = m_p->pdevtapir;
  EDBID_FIRMWARE edbidfirmware = m_p->pdevdevice->GetFirmware();
  if (edbidfirmware < DB_ID_FIRMWARE_ENUM_ADF || edbidfirmware > DB_ID_FIRMWARE_ENUM_BOTH) {
    OSLOG(OS_LOG_ASSERT, "unrecognized value...%d", (int)edbidfirmware);
    return DEV_STS_FAIL;
  }
  // Every side is ended whatever an earlier step answered; the first failure is the result.
  auto EndTapir = [&](EDBID_FIRMWARE a_edbidfirmware) {
    // The scan of this side is ended before its resource is given back, even if no scan was begun
    // through this file.
    pdevtapir->ScanEnd(a_edbidfirmware, false);
    long lStatus = pdevtapir->ResourceEnd(a_edbidfirmware);
    if (lStatus != 0 && edevsts == DEV_STS_SUCCESS) edevsts = (EDEVSTS)lStatus;
  };
  if (edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED ||
      (edbidfirmware == DB_ID_FIRMWARE_ENUM_BOTH && HasFlatbed()))
    EndTapir(DB_ID_FIRMWARE_ENUM_FLATBED);
  // The range test above leaves the adf and both, so this covers every value but the flatbed
  // alone.
  if (edbidfirmware != DB_ID_FIRMWARE_ENUM_FLATBED) EndTapir(DB_ID_FIRMWARE_ENUM_ADF);
  return edevsts;
}

void CDevImpl::ResourceRemainLocked(bool a_blFlag) {
  // The sense is turned round: remaining locked means that new locks are not allowed.
  if (m_p->pdevdevice) m_p->pdevdevice->SetAllowResourceLock(!a_blFlag);
}

EDEVSTS CDevImpl::ResourceLock() {
  OSLOG(OS_LOG_DEBUG, "ResourceLock...");
  if (!m_p->pdevdevice) {
    OSLOG(OS_LOG_ERROR, "ResourceLock: m_pdevdevice is null, we're allowing the lock, but check this out!!!");
    // ResourceUnlock does nothing in the same case, so callers can pair the two without asking
    // whether a device object exists.
    return DEV_STS_SUCCESS;
  }
  return m_p->pdevdevice->ResourceLock();
}

void CDevImpl::ResourceUnlock() {
  OSLOG(OS_LOG_DEBUG, "ResourceUnlock...");
  if (m_p->pdevdevice) m_p->pdevdevice->ResourceUnlock();
}

void CDevImpl::SessionBounce() {
  if (m_p->pdevdevice) m_p->pdevdevice->SessionBounce();
}

// The value for both is split into one call for each scanner, the flatbed first and only while it
// is configured; a single scanner is passed on directly.
void CDevImpl::NotifyDeviceStatusDeviceOnline(EDBID_FIRMWARE a_edbidfirmware, bool a_blOnline) {
  if (!m_p->pdevdevice || a_edbidfirmware == DB_ID_FIRMWARE_ENUM_NONE) {
    OSLOG(OS_LOG_DEBUG, "Skip powersuspend");
    return;
  }
  if (a_edbidfirmware != DB_ID_FIRMWARE_ENUM_BOTH) {
    m_p->pdevdevice->NotifyDeviceStatusDeviceOnline(a_edbidfirmware, a_blOnline);
    return;
  }
  if (HasFlatbed()) m_p->pdevdevice->NotifyDeviceStatusDeviceOnline(DB_ID_FIRMWARE_ENUM_FLATBED, a_blOnline);
  m_p->pdevdevice->NotifyDeviceStatusDeviceOnline(DB_ID_FIRMWARE_ENUM_ADF, a_blOnline);
}

void CDevImpl::NotifyDeviceStatusDeviceOnline(bool a_blOnline) {
  // Without a device object the firmware value for none is passed, which the other overload skips.
  NotifyDeviceStatusDeviceOnline(m_p->pdevdevice ? m_p->pdevdevice->GetFirmware() : DB_ID_FIRMWARE_ENUM_NONE,
                                 a_blOnline);
}
