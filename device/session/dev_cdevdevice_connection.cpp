// dev_cdevdevice_connection.cpp: the connection state of the device as the
// libraries report it, and the procedures the libraries call with their
// connection reports. A callback reaches its object only through the
// registry of live objects; a number that names no live object is ignored.
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevdevice_state.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_cosxml.h"

// Turns the connection reports that the libraries send as text into one online or offline state
// for the device. A static callback checks the text, holds the object through the registry, hands
// the report on and releases the object. SetDeviceStatus merges the scanner's and the flatbed's
// latest reports under a spin lock, asks a running scan to stop when the result is off line, and
// raises an event on a change. ApplyDeviceStatus later copies the result to the database and must
// run on the thread of the tasks.
void CDevDevice::SetDeviceStatus(EDBID_FIRMWARE a_edbidfirmware, int a_iOnline) {
  OSLOG(OS_LOG_INFO, ">>> CDevDevice::SetDeviceStatus(%d)", a_iOnline);
  if (!m_p || !m_p->blValid) return;
  int iOnline = a_iOnline ? 1 : 0;
  // Held until the function returns, so that reports from two libraries are merged and announced
  // one after the other. The mutex is not recursive: nothing called from here may come back into
  // SetDeviceStatus on the same thread.
  std::lock_guard<std::mutex> lockReport(DevDeviceAccess::s_mutexConnectionReport);
  bool blAdf = m_p->apfnscannerentry[1].load() != nullptr;
  bool blFlatbed = m_p->apfnscannerentry[2].load() != nullptr;
  COsSync::SpinLock(&DevDeviceAccess::s_lDeviceStateLock);
  // Kept per library, apart from the merged state, because ScannerEntry holds back tasks by slot.
  // A flatbed report of 0 sets only ablGone[2]; the scanner's library still gets its tasks
  // although the device may count as off line.
  m_p->ablGone[a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF ? 1 : 2] = !iOnline;
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF) {
    m_p->aiOnline[1] = iOnline;
    if (!iOnline)
      m_p->iDeviceState = DEV_DEVICESTATE_OFFLINE;
    else if (blFlatbed)
      m_p->iDeviceState = m_p->aiOnline[2] ? DEV_DEVICESTATE_ONLINE : DEV_DEVICESTATE_OFFLINE;
    else
      m_p->iDeviceState = DEV_DEVICESTATE_ONLINE;
  } else {
    m_p->aiOnline[2] = iOnline;
    // Without a bound flatbed library the report leaves the merged state alone. The value stored
    // above still counts when a later scanner report finds a flatbed bound.
    if (blFlatbed) {
      if (m_p->aiOnline[1] && iOnline)
        m_p->iDeviceState = DEV_DEVICESTATE_ONLINE;
      else
        m_p->iDeviceState = blAdf ? DEV_DEVICESTATE_OFFLINE : DEV_DEVICESTATE_ONLINE;
    }
  }
  int iState = m_p->iDeviceState;
  // The database belongs to the thread of the tasks: the change is only
  // announced here, and ApplyDeviceStatus stores it there.
  const bool blChanged = iState != m_p->iDeviceStateReported;
  m_p->iDeviceStateReported = iState;
  COsSync::SpinUnlock(&DevDeviceAccess::s_lDeviceStateLock);
  // Comes before the test for a change, so a repeated offline report during a scan asks for the
  // stop again but raises no second event.
  if (iState == DEV_DEVICESTATE_OFFLINE && m_p->pdev->ScanIsScanning())
    m_p->pdev->ScanRequestStop(DEV_STOPACTION_DISCONNECTED);
  if (!blChanged) return;
  m_p->pdev->SetDriverEvent(iState == DEV_DEVICESTATE_ONLINE ? DEV_EVENT_DEVICEONLINE : DEV_EVENT_DEVICEOFFLINE,
                            nullptr);
}

// While this is true, ScannerEntry skips its offline check, so tasks reach a library that has
// reported its scanner gone.
void CDevDevice::SetSessionBeginning(bool a_blBeginning) {
  if (m_p) m_p->blBeginning.store(a_blBeginning);
}

void CDevDevice::ApplyDeviceStatus() {
  if (!m_p || !m_p->blValid) return;
  COsSync::SpinLock(&DevDeviceAccess::s_lDeviceStateLock);
  // Copied out under the lock, so that no database call runs while other threads spin on it.
  const int iState = m_p->iDeviceStateReported;
  COsSync::SpinUnlock(&DevDeviceAccess::s_lDeviceStateLock);
  if (iState == 0) return;
  CDatabase* pdatabase = m_p->pdatabase;
  if (pdatabase->GetCurrentLongNoCallback(pdatabase->Find(DB_ID_DEVICEONLINE)) != iState)
    pdatabase->ForceCurrentLongFromId(DB_ID_DEVICEONLINE, iState);
}

// Gives 2 for online and 3 for everything else, an object without state included.
int CDevDevice::GetDeviceStatus() {
  if (!m_p) return 3;
  COsSync::SpinLock(&DevDeviceAccess::s_lDeviceStateLock);
  int iState = m_p->iDeviceState;
  COsSync::SpinUnlock(&DevDeviceAccess::s_lDeviceStateLock);
  return iState == DEV_DEVICESTATE_ONLINE ? 2 : 3;
}

// For "wire" the value is what stands between <wire> and </wire>. A name of up to 60 characters
// fits both tag buffers.
void DevCallbackField(const char* a_szText, const char* a_szName, char* a_szValue, unsigned long a_ulSize) {
  char szOpen[64], szClose[64];
  COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  COsString::SStrPrintf(szClose, sizeof(szClose), "</%s>", a_szName);
  COsXml::GetContent(a_szText, szOpen, szClose, a_szValue, a_ulSize, false, false);
}

// Checks a callback text and gives the live object it names, held until
// DevRegistryRelease; null (logged) when it names none.
static CDevDevice* AcquireDeviceFromCallback(const char* a_szText, const char* a_szCallbackName) {
  char szName[64];
  DevCallbackField(a_szText, "callbackname", szName, sizeof(szName));
  if (strcmp(szName, a_szCallbackName) != 0) {
    OSLOG(OS_LOG_ASSERT, "Unknown callbackname <%s>...", szName);
    return nullptr;
  }
  char szUser[64];
  DevCallbackField(a_szText, "userargumentptr", szUser, sizeof(szUser));
  uint64_t u64User = COsString::StrToFastHex64(szUser);
  if (!u64User) {
    OSLOG(OS_LOG_ASSERT, "userargumentptr is null...");
    return nullptr;
  }
  // Raises the entry's use count, which keeps DevRegistryRemove waiting. Each non-null result
  // needs exactly one release.
  CDevDevice* pdevdevice = DevRegistryAcquire(u64User);
  if (!pdevdevice) OSLOG(OS_LOG_ASSERT, "userargumentptr names no open device...<%s>", szUser);
  return pdevdevice;
}

// One connection report of the scanner's (1) or the flatbed's (2) library.
static EOSSTS ConnectionChange(void* a_pvArg, EDBID_FIRMWARE a_edbidfirmware) {
  if (!a_pvArg) {
    OSLOG(OS_LOG_ASSERT, "a_pvArg is null...");
    return OS_STS_SUCCESS;
  }
  const char* szText = (const char*)a_pvArg;
  OSLOG(OS_LOG_INFO, "callback>>> connectionchange(%s) %s",
        a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF ? "adf" : "flatbed", szText);
  CDevDevice* pdevdevice = AcquireDeviceFromCallback(szText, "connectionchange");
  if (!pdevdevice) return OS_STS_SUCCESS;
  if (a_edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF) {
    char szWire[64];
    DevCallbackField(szText, "wire", szWire, sizeof(szWire));
    if (szWire[0]) pdevdevice->GetDatabase()->SetWire(DB_ID_FIRMWARE_ENUM_ADF, szWire);
  }
  char szOnline[16];
  DevCallbackField(szText, "deviceonline", szOnline, sizeof(szOnline));
  // Only the exact word "true" means online; "TRUE" or "1" counts as off line.
  pdevdevice->SetDeviceStatus(a_edbidfirmware, strcmp(szOnline, "true") == 0 ? 1 : 0);
  // Must follow the last use of the object; a path that skipped it would leave DevRegistryRemove
  // waiting forever.
  DevRegistryRelease(pdevdevice);
  return OS_STS_SUCCESS;
}

EOSSTS CDevDevice::CallBackSetDeviceStatusAdf(void* a_pvArg) {
  return ConnectionChange(a_pvArg, DB_ID_FIRMWARE_ENUM_ADF);
}

EOSSTS CDevDevice::CallBackSetDeviceStatusFlatbed(void* a_pvArg) {
  return ConnectionChange(a_pvArg, DB_ID_FIRMWARE_ENUM_FLATBED);
}

EOSSTS CDevDevice::CallBackPnpChange(void* a_pvArg) {
  if (!a_pvArg) {
    OSLOG(OS_LOG_ASSERT, "a_pvArg is null...");
    return OS_STS_SUCCESS;
  }
  const char* szText = (const char*)a_pvArg;
  OSLOG(OS_LOG_INFO, "callback>>> pnpchange(adf) %s", szText);
  CDevDevice* pdevdevice = AcquireDeviceFromCallback(szText, "pnpchange");
  if (!pdevdevice) return OS_STS_SUCCESS;
  pdevdevice->GetDevice()->PnpChange(szText);
  DevRegistryRelease(pdevdevice);
  return OS_STS_SUCCESS;
}
