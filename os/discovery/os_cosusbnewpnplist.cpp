// os_cosusbnewpnplist.cpp: a client's watch of one model's PnP list and event
// file in the scanner service's lists folder.
#include "os_cosusbnewpnplist.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitoronline.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosusb_folders.h"

namespace {

constexpr int kOnlineTries = 4;
constexpr int kOnlinePauseMs = 500;
constexpr int kReadWaitMs = 10000;
constexpr int kPollReadWaitMs = 5000;
constexpr unsigned kZpsStopMs = 70000;
constexpr size_t kMaskMax = 63;

void Sleep(int a_iMilliseconds) { COsTime::Sleep(a_iMilliseconds); }

// The text without carriage returns, line feeds, tabs and blanks.
std::string Stripped(const char* a_sz) {
  std::string str(a_sz ? a_sz : "");
  str.erase(std::remove_if(str.begin(), str.end(), [](char a_ch) { return strchr("\r\n\t ", a_ch) && a_ch; }),
            str.end());
  return str;
}

// The whole file ("" when it is missing or cannot be read).
bool ReadWholeInto(const char* a_szPath, int a_iWaitMs, std::string* a_pstr) {
  a_pstr->clear();
  size_t sizet = 0;
  // Only what the service or root wrote (or this user): a list or an
  // event record another user put in the shared lists folder is refused.
  char* sz = OsUsbServiceReadTrusted(a_szPath, a_iWaitMs, &sizet);
  if (!sz) return false;
  a_pstr->assign(sz, sizet);
  OSMEMFREE(sz);
  return true;
}

}  // namespace

void (*COsUsbNewPnpList::s_pfnSleep)(int) = Sleep;
int COsUsbNewPnpList::s_iZpsPeriodMs = 1000;

class COsUsbNewPnpListImpl {
 public:
  // Whether the service is on line: it holds the lock on the first byte of
  // "online" (another process's lock; four tries).
  bool IsOnline();
  // The folder monitor's handler and the body of "monitorzps".
  void Callback();
  void MonitorZps(COsThread* a_posthread);
  static EOSSTS CallbackLaunchpad(void* a_pvFile);
  static void* MonitorZpsLaunchpad(void* a_pvThread);

  COsMonitor* m_posmonitor = nullptr;
  char m_szPnpList[512] = "";
  char m_szEvents[512] = "";
  char m_szOnline[512] = "";
  char m_szFolder[512] = "";
  char m_szMask[kMaskMax + 1] = "";
  COsFile* m_posfileMonitor = nullptr;
  COsThread* m_posthreadZps = nullptr;
  PFNOSNEWPNPLISTCALLBACK m_pfnCallback = nullptr;
  void* m_pvUser = nullptr;
  // The folder monitor's thread and "monitorzps" share what was last seen
  // of both files and take turns calling the callback. The texts themselves
  // are compared (without white space for the PnP list): a 16-bit sum takes
  // two scanners whose texts differ by swapped words for one.
  std::mutex m_mutexSeen;
  std::string m_strPnpList;  // empty: no list, or not on line
  std::string m_strEvents;   // empty: none
  // Poll's own state; MonitorStop takes the same lock to forget the list.
  std::mutex m_mutexPoll;
  std::string m_strPoll;
  COsDeviceList* m_posdevicelistRemembered = nullptr;
};

bool COsUsbNewPnpListImpl::IsOnline() {
  // Only the service's own flag counts (os_cosmonitoronline.h): never one
  // reached through a link or another user's file at its name.
  if (!m_szOnline[0] || !COsMonitorOnline::FlagIsThere()) return false;
  for (int i = 0; i < kOnlineTries; i++) {
    if (COsMonitorOnline::FlagIsLocked()) return true;
    COsUsbNewPnpList::s_pfnSleep(kOnlinePauseMs);
  }
  return false;
}

void COsUsbNewPnpListImpl::Callback() {
  // The service's state is judged under the lock too: judged before it, a
  // service that ends meanwhile has its removal told by "monitorzps" and
  // then undone here with the list read from its left-over file.
  std::lock_guard<std::mutex> lock(m_mutexSeen);
  const bool blOnline = IsOnline() && COsMonitorOnline::IsZpScannerServiceRunning();
  if (!blOnline) {
    if (m_strPnpList.empty()) return;
    m_strPnpList.clear();
    if (m_pfnCallback) m_pfnCallback(m_pvUser, nullptr);
    return;
  }
  std::string str;
  ReadWholeInto(m_szPnpList, kReadWaitMs, &str);
  str = Stripped(str.c_str());
  if (str != m_strPnpList && m_pfnCallback) m_pfnCallback(m_pvUser, nullptr);
  m_strPnpList = str;
  if (str.empty()) return;
  if (!OsUsbServiceHasFile(m_szEvents)) {
    m_strEvents.clear();
    return;
  }
  if (!ReadWholeInto(m_szEvents, kReadWaitMs, &str)) {
    OSLOG(OS_LOG_DEBUG, "event>>> OsFileReadFile failed <%s> %d (curr=%d/prev=%d)", m_szEvents, (int)OS_STS_FAIL, 0,
          COsMem::ChecksumInternet(m_strEvents.data(), (int)m_strEvents.size()));
    m_strEvents.clear();
    return;
  }
  OSLOG(OS_LOG_DEBUG, "event>>> event=<%s> (curr=%d/prev=%d)", str.c_str(),
        COsMem::ChecksumInternet(str.data(), (int)str.size()),
        COsMem::ChecksumInternet(m_strEvents.data(), (int)m_strEvents.size()));
  if (!str.empty() && str != m_strEvents && m_pfnCallback) m_pfnCallback(m_pvUser, str.c_str());
  m_strEvents = str;
}

void COsUsbNewPnpListImpl::MonitorZps(COsThread* a_posthread) {
  while (a_posthread->GetCommand() == OS_THREADCMD_NONE) {
    {
      std::lock_guard<std::mutex> lock(m_mutexSeen);
      if (!m_strPnpList.empty() && !COsMonitorOnline::IsZpScannerServiceRunning()) {
        if (m_pfnCallback) m_pfnCallback(m_pvUser, nullptr);
        m_strPnpList.clear();
      }
    }
    a_posthread->WaitForEvent(COsUsbNewPnpList::s_iZpsPeriodMs, __FILE__, __LINE__);
  }
}

EOSSTS COsUsbNewPnpListImpl::CallbackLaunchpad(void* a_pvFile) {
  void* pvUser = nullptr;
  ((COsFile*)a_pvFile)->MonitorGetInfo(nullptr, nullptr, 0, nullptr, nullptr, &pvUser);
  if (pvUser) ((COsUsbNewPnpListImpl*)pvUser)->Callback();
  return OS_STS_SUCCESS;
}

void* COsUsbNewPnpListImpl::MonitorZpsLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  ((COsUsbNewPnpListImpl*)posthread->GetArg())->MonitorZps(posthread);
  return nullptr;
}

COsUsbNewPnpList::COsUsbNewPnpList(COsMonitor* a_posmonitor)
    : m_posusbnewpnplistimpl(new (std::nothrow) COsUsbNewPnpListImpl()) {
  if (!m_posusbnewpnplistimpl) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return;
  }
  COsUsbNewPnpListImpl& impl = *m_posusbnewpnplistimpl;
  impl.m_posmonitor = a_posmonitor;
  char szModel[256];
  OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szModel, sizeof(szModel));
  // The model's name becomes part of paths and of the monitor's mask.
  if (!OsUsbIsPlainName(szModel) || strpbrk(szModel, "*?;[") || strlen(szModel) + 6 > kMaskMax) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> model folder name refused...<%s>", szModel);
    return;
  }
  const std::string strModel = szModel;
  if (!OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, (strModel + ".pnp.list").c_str(), impl.m_szPnpList,
                        sizeof(impl.m_szPnpList), false) ||
      !OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, (strModel + ".events").c_str(), impl.m_szEvents,
                        sizeof(impl.m_szEvents), false) ||
      !OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, "online", impl.m_szOnline, sizeof(impl.m_szOnline), false) ||
      !OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, impl.m_szFolder, sizeof(impl.m_szFolder), false)) {
    impl.m_szPnpList[0] = impl.m_szEvents[0] = impl.m_szOnline[0] = impl.m_szFolder[0] = 0;
    return;
  }
  COsString::SStrCpy(impl.m_szMask, sizeof(impl.m_szMask), (strModel + "*;online").c_str());
}

COsUsbNewPnpList::~COsUsbNewPnpList() {
  MonitorStop();
  delete m_posusbnewpnplistimpl;
}

EOSSTS COsUsbNewPnpList::MonitorStart(PFNOSNEWPNPLISTCALLBACK a_pfnCallback, void* a_pvUser) {
  if (!m_posusbnewpnplistimpl) return OS_STS_FAIL;
  COsUsbNewPnpListImpl& impl = *m_posusbnewpnplistimpl;
  if (impl.m_posfileMonitor) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> pnp.list file monitor is already running...");
    return OS_STS_FAIL;
  }
  impl.m_pfnCallback = a_pfnCallback;
  impl.m_pvUser = a_pvUser;
  impl.m_posfileMonitor = new (std::nothrow) COsFile();
  if (!impl.m_posfileMonitor) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    MonitorStop();
    return OS_STS_FAIL;
  }
  // The service may not have made its lists folder yet.
  char szFolder[512];
  if (!impl.m_szFolder[0] || !OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szFolder, sizeof(szFolder), true) ||
      impl.m_posfileMonitor->MonitorStart("COsUsbPnpList::MonitorStart(*.pnp.list/*.events)", impl.m_szFolder,
                                          impl.m_szMask, COsUsbNewPnpListImpl::CallbackLaunchpad,
                                          &impl) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> MonitorStart failed...");
    MonitorStop();
    return OS_STS_FAIL;
  }
  impl.m_posthreadZps = new (std::nothrow) COsThread();
  if (impl.m_posthreadZps &&
      impl.m_posthreadZps->Start("monitorzps", COsUsbNewPnpListImpl::MonitorZpsLaunchpad, &impl) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Start failed...");
  return OS_STS_SUCCESS;
}

void COsUsbNewPnpList::MonitorStop() {
  if (!m_posusbnewpnplistimpl) return;
  COsUsbNewPnpListImpl& impl = *m_posusbnewpnplistimpl;
  if (impl.m_posthreadZps) impl.m_posthreadZps->Stop(false, kZpsStopMs);
  delete impl.m_posthreadZps;
  impl.m_posthreadZps = nullptr;
  if (impl.m_posfileMonitor) impl.m_posfileMonitor->MonitorStop();
  delete impl.m_posfileMonitor;
  impl.m_posfileMonitor = nullptr;
  std::lock_guard<std::mutex> lock(impl.m_mutexPoll);
  delete impl.m_posdevicelistRemembered;
  impl.m_posdevicelistRemembered = nullptr;
}

COsDeviceList* COsUsbNewPnpList::Poll() {
  if (!m_posusbnewpnplistimpl) return nullptr;
  COsUsbNewPnpListImpl& impl = *m_posusbnewpnplistimpl;
  std::lock_guard<std::mutex> lock(impl.m_mutexPoll);
  std::string strText;
  if (COsMonitorOnline::IsZpScannerServiceRunning() && !ReadWholeInto(impl.m_szPnpList, kPollReadWaitMs, &strText) &&
      !impl.m_posdevicelistRemembered)
    return nullptr;
  const std::string strStripped = Stripped(strText.c_str());
  if (!strStripped.empty() && strStripped == impl.m_strPoll) return nullptr;
  impl.m_strPoll = strStripped;
  COsDeviceList* posdevicelistNew = nullptr;
  // An empty text loads nothing (Load would take the model's own library).
  if (!strStripped.empty()) {
    posdevicelistNew = new (std::nothrow) COsDeviceList();
    if (!posdevicelistNew) {
      OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
      return nullptr;
    }
    if (posdevicelistNew->Load(true, strText.c_str()) != OS_STS_SUCCESS) {
      delete posdevicelistNew;
      return nullptr;
    }
    if (posdevicelistNew->LinkIsEmpty()) {
      delete posdevicelistNew;
      posdevicelistNew = nullptr;
    }
  }
  COsDeviceList*& posdevicelistOld = impl.m_posdevicelistRemembered;
  if (!posdevicelistNew && !posdevicelistOld) return nullptr;
  OsUsbFind osusbfindNew;
  OsUsbFind osusbfindOld;
  auto First = [](COsDeviceList* a_p, OsUsbFind* a_posusbfind) {
    OsUsbFind* p = a_p->LinkGetFirstAndLock("COsUsbNewPnpList::Poll", __FILE__, __LINE__, true);
    if (p) *a_posusbfind = *p;
    a_p->LinkUnlock();
    return p != nullptr;
  };
  const bool blNew = posdevicelistNew && First(posdevicelistNew, &osusbfindNew);
  const bool blOld = posdevicelistOld && First(posdevicelistOld, &osusbfindOld);
  if (blNew && blOld && !memcmp(&osusbfindNew, &osusbfindOld, sizeof(OsUsbFind))) {
    delete posdevicelistOld;
    posdevicelistOld = posdevicelistNew;
    return nullptr;
  }
  COsDeviceList* posdevicelistResult = new (std::nothrow) COsDeviceList();
  if (!posdevicelistResult) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    delete posdevicelistNew;
    return nullptr;
  }
  if (blOld) {
    osusbfindOld.u32Pnp = OS_USBMONITORACTION_REMOVED;
    posdevicelistResult->LinkCreate(&osusbfindOld);
  }
  if (blNew) {
    osusbfindNew.u32Pnp = OS_USBMONITORACTION_ADDED;
    posdevicelistResult->LinkCreate(&osusbfindNew);
  }
  delete posdevicelistOld;
  posdevicelistOld = posdevicelistNew;
  if (posdevicelistResult->LinkIsEmpty()) {
    delete posdevicelistResult;
    return nullptr;
  }
  return posdevicelistResult;
}
