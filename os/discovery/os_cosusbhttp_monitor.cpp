// os_cosusbhttp_monitor.cpp: COsUsbHttp's monitor thread
// ("COsUsbHttps::Monitor"): it finds the scanner in the device list,
// refreshes its settings, watches the buttons file, registers for events and
// long-polls them, handing each to the event thread; and the calls that
// start it, tell it of logins and mark the registration for renewal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_cosjson.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"
#include "os_cosusbhttp_state.h"

namespace {

// The pass results the monitor thread acts on.
constexpr EOSSTS kOffline = (EOSSTS)7;

// How often MonitorStart looks whether its threads have reported (ms).
constexpr int kStartLookMs = 5;

// Events waiting for the event thread at most; a scanner that sends more
// than the thread handles loses the newest.
constexpr int kEventQueueMax = 32;

// A long poll the scanner held for less than this came back at once.
constexpr double kPollHeldMs = 1000.0;

// The pause after a long poll that came back at once, failed or was
// refused: it doubles with each such poll in a row, from the first value up
// to the last, and starts over after a poll the scanner held. So a scanner
// that answers every poll at once (or with an error) is asked less and less
// often instead of as fast as it answers.
class PollBackoff {
 public:
  // The pause before the next turn (at least a_lFloor ms).
  long Next(long a_lFloor) {
    m_lPause = m_lPause ? (m_lPause * 2 > kMaxMs ? kMaxMs : m_lPause * 2) : kFirstMs;
    return m_lPause > a_lFloor ? m_lPause : a_lFloor;
  }
  void Reset() { m_lPause = 0; }

 private:
  static constexpr long kFirstMs = 500;
  static constexpr long kMaxMs = 30000;
  long m_lPause = 0;
};

// The long poll's timings (ms), read at the start of each network pass.
struct Timings {
  long lGetEvent, lSettling, lWaiting, lCoolDown;
  bool blLogout;
};

Timings ReadTimings() {
  Timings t;
  t.lGetEvent = OsUsbHttpCfgLong(OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTGETEVENT, 35000);
  t.lSettling = OsUsbHttpCfgLong(OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTSETTLING, 2000);
  t.lWaiting = OsUsbHttpCfgLong(OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTWAITING, 5000);
  t.lCoolDown = OsUsbHttpCfgLong(OS_CFGTAG_FORCE_HTTPEVENTTIMEOUTPOSTCOOLDOWN, 30000);
  t.blLogout = OsUsbHttpCfgLong(OS_CFGTAG_FORCE_HTTPEVENTLOGOUTSUPPORTED, 0) != 0;
  return t;
}

bool MonitorRunning(OsUsbHttpState* a_p, COsThread* a_posthread) {
  return !a_p->blStop && a_posthread->GetCommand() == OS_THREADCMD_NONE;
}

bool UserKnown(OsUsbHttpState* a_p) {
  COsSync::SpinLock(&a_p->lStrings);
  const bool bl = a_p->szUserName[0] != 0;
  COsSync::SpinUnlock(&a_p->lStrings);
  return bl;
}

// The handler of the buttons watch: a change renews the registration (the
// watch's own first call does nothing).
EOSSTS ButtonsChanged(void* a_pvFile) {
  COsFile* posfile = (COsFile*)a_pvFile;
  bool blStart = false;
  void* pvUser = nullptr;
  if (!posfile || posfile->MonitorGetInfo(&blStart, nullptr, 0, nullptr, nullptr, &pvUser) != OS_STS_SUCCESS ||
      blStart || !pvUser)
    return OS_STS_SUCCESS;
  ((COsUsbHttp*)pvUser)->UpdateOcp(true);
  return OS_STS_SUCCESS;
}

EOSSTS WatchButtons(COsUsbHttp* a_posusbhttp) {
  OsUsbHttpState* p = a_posusbhttp->State();
  if (!p->posfileButtons) return OS_STS_FAIL;
  return p->posfileButtons->MonitorStart("COsUsbHttp::MonitorStart(.buttons)", p->szButtonsFolder,
                                         p->szButtonsName, ButtonsChanged, a_posusbhttp);
}

// Whether the event queue holds its most.
bool QueueFull(COsLnk* a_poslnk) {
  int iCount = 0;
  for (void* pv = a_poslnk->GetFirstAndLock("COsUsbHttp::Monitor", __FILE__, __LINE__, true, false);
       pv && iCount < kEventQueueMax; pv = a_poslnk->GetNext(pv))
    iCount++;
  a_poslnk->Unlock();
  return iCount >= kEventQueueMax;
}

// Ends a long poll in progress (the next turn renews the registration); a
// registration on its way is left to finish.
void EndPoll(OsUsbHttpState* a_p) {
  if (COsSocket* possocket = a_p->possocketPoll.load()) possocket->HttpCancel(false);
}

// The abort question of the long poll: a stop ends it.
EOSSTS PollAbort(void* a_pvState) { return ((OsUsbHttpState*)a_pvState)->blStop ? OS_STS_CANCEL : OS_STS_SUCCESS; }

// One answer of the long poll (HTTP 200): the sequence number it carries,
// and the event item queued for the event thread (the reply passes on).
void TakeEvent(OsUsbHttpState* a_p, char* a_szReply) {
  COsJson osjson;
  if (!osjson.Load(a_szReply, nullptr, false)) {
    OSLOG(OS_LOG_ERROR, "Load failed...<%s>", a_szReply);
  } else {
    char szSeq[33] = "";
    osjson.Get(strstr(a_szReply, "Registered") ? "Registered.EventSeqNum" : "EventSeqNum", szSeq, sizeof(szSeq),
               nullptr, false, nullptr);
    if (strcmp(szSeq, "skip") != 0) {
      const uint32_t u32 = (uint32_t)strtoul(szSeq, nullptr, 10);
      if (!u32) OSLOG(OS_LOG_ERROR, "bad EventSeqNum...<%s> (but we'll keep going)", szSeq);
      a_p->u32EventSeqNum = u32;
    }
  }
  OsUsbHttpEvent event = {0, a_szReply};
  if (a_p->poslnkEvents && QueueFull(a_p->poslnkEvents)) {
    OSLOG(OS_LOG_ERROR, "event>>> event queue full, event dropped...<%s>", a_szReply);
    OSMEMFREE(a_szReply);
    return;
  }
  if (!a_p->poslnkEvents || !a_p->poslnkEvents->Add(&event)) {
    OSLOG(OS_LOG_ERROR, "Add...<%s>", a_szReply);
    OSMEMFREE(a_szReply);
    return;
  }
  if (a_p->posthreadEvent) a_p->posthreadEvent->SetEvent(1);
}

}  // namespace

// ---- The passes ----

namespace {

EOSSTS MonitorNetwork(COsUsbHttp* a_posusbhttp, COsThread* a_posthread) {
  OsUsbHttpState* p = a_posusbhttp->State();
  const int iTls = COsCfg::TlsSecurityLevel();
  const char* szHost = p->osusbfind.szIpv4[0] ? p->osusbfind.szIpv4 : p->osusbfind.szAddress;
  if (iTls == 2 || (iTls == 1 && p->osusbfind.u32Tls == 2))
    COsString::SStrPrintf(p->szBaseUrl, sizeof(p->szBaseUrl), "https://%s",
                          p->osusbfind.szIpDns[0] ? p->osusbfind.szIpDns : szHost);
  else
    COsString::SStrPrintf(p->szBaseUrl, sizeof(p->szBaseUrl), "http://%s", szHost);
  OSLOG(OS_LOG_DEBUG, "event>>> server <%s>", p->szBaseUrl);
  const Timings t = ReadTimings();
  char szLogout[512] = "";
  if (t.blLogout) OsUsbServiceFile(OS_USBSERVICEFOLDER_FILTERS, "logout", szLogout, sizeof(szLogout), false);
  if (!p->possocket.load()) p->possocket = new (std::nothrow) COsSocket();
  if (!p->possocketPoll.load()) p->possocketPoll = new (std::nothrow) COsSocket();
  COsSocket* possocketPoll = p->possocketPoll.load();
  if (!p->possocket.load() || !possocketPoll) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    p->iMonitorStatus = 0;
    return OS_STS_FAIL;
  }
  auto Pause = [&](long a_lMs) {
    a_posthread->WaitForEvent((int)a_lMs, __FILE__, __LINE__);
    return MonitorRunning(p, a_posthread);
  };
  a_posusbhttp->UsbHttpTest();
  if (MonitorRunning(p, a_posthread)) {
    a_posusbhttp->GetApiConfigSettings(false);
    p->iMonitorStatus = 0;
    if (WatchButtons(a_posusbhttp) != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "MonitorStart failed...<%s>", p->szButtonsPath);
    PollBackoff backoff;
    bool blLogoutPosted = false;
    p->blNeedsRegistration = true;
    for (bool blRun = Pause(t.lSettling); blRun && MonitorRunning(p, a_posthread);) {
      const bool blWizard = OsUsbHttpSetupWizardRunning();
      if (blWizard) {
        OSLOG(OS_LOG_DEBUG, "event>>> installer is running...");
        p->blNeedsRegistration = true;
      }
      struct stat st;
      if (t.blLogout && szLogout[0] && OsUsbLookAt(szLogout, &st)) {
        if (!blLogoutPosted) a_posusbhttp->DeleteApiScannerEvent(false, true, true);
        blLogoutPosted = true;
        p->blNeedsRegistration = true;
        blRun = Pause(t.lCoolDown);
        continue;
      }
      blLogoutPosted = false;
      if (!UserKnown(p)) {
        p->blNeedsRegistration = true;
        blRun = Pause(t.lCoolDown);
        continue;
      }
      if (p->blNeedsRegistration.exchange(false)) {
        long lPause = blWizard ? 5000 : t.lCoolDown;
        if (a_posusbhttp->DeleteApiScannerEvent(false, true, true) == OS_STS_USBHTTP_NOTOWNER) {
          p->blNeedsRegistration = true;
          blRun = Pause(lPause);
          continue;
        }
        if (a_posusbhttp->PostApiScannerEvent(true, true) != OS_STS_SUCCESS) {
          if (OsUsbHttpSetupWizardRunning()) lPause = 5000;
          p->blNeedsRegistration = true;
          blRun = Pause(lPause);
          continue;
        }
      }
      char szUrl[512], szLogged[512];
      COsString::SStrPrintf(szUrl, sizeof(szUrl), "%s/api/scanner/event?PCID=%s&EventSeqNum=%u&Timeout=%ld&LP",
                            p->szBaseUrl, p->szPcid, p->u32EventSeqNum.load(), (t.lGetEvent - 5000) / 1000);
      OsUsbHttpMaskForLog(szUrl, szLogged, sizeof(szLogged));
      OSLOG(OS_LOG_DEBUG, "event>>> req <GET> <%s> <%ld>", szLogged, t.lGetEvent - 5000);
      // The poll has a client of its own: a withdrawal or registration from
      // another thread must not share a request in progress.
      void* pvReply = nullptr;
      uint64_t u64Reply = 0;
      int iHttp = 0;
      const int64_t i64Start = OsTimeGetPerformanceTick();
      const EOSSTS eossts = possocketPoll->HttpRequest(szUrl, "GET", nullptr, 0, &pvReply, &u64Reply,
                                                       (unsigned)t.lGetEvent, PollAbort, p, &iHttp);
      const bool blHeld = OsTimeGetPerformanceDiff(i64Start) * 1000.0 >= kPollHeldMs;
      char* szReply = (char*)pvReply;
      if (!MonitorRunning(p, a_posthread)) {
        OSLOG(OS_LOG_DEBUG, "event>>> rsp <cancel>");
        OSMEMFREE(szReply);
        break;
      }
      if (eossts == OS_STS_CANCEL) {
        // Ended on purpose (changed buttons, a login): the next turn at once.
        OSLOG(OS_LOG_DEBUG, "event>>> rsp <cancel>");
        OSMEMFREE(szReply);
        continue;
      }
      if (eossts != OS_STS_SUCCESS || !szReply || !u64Reply) {
        OSLOG(OS_LOG_DEBUG, "event>>> rsp <nodata> <%d> <%d>", (int)eossts, (int)u64Reply);
        OSMEMFREE(szReply);
        blRun = Pause(backoff.Next(t.lWaiting));
        continue;
      }
      if (iHttp == 200) {
        TakeEvent(p, szReply);
      } else {
        OSMEMFREE(szReply);
        if (iHttp == 403) break;
        if (iHttp != 408 && iHttp != 420) p->blNeedsRegistration = true;
      }
      const bool blRefused = iHttp != 200 && iHttp != 408 && iHttp != 420;
      if (blHeld && !blRefused) {
        backoff.Reset();
      } else {
        const long lPause = backoff.Next(0);
        OSLOG(OS_LOG_DEBUG, "event>>> long poll answered at once or refused (%d), next in %ld ms", iHttp, lPause);
        blRun = Pause(lPause);
      }
    }
  }
  a_posusbhttp->DeleteApiScannerEvent(false, true, true);
  return kOffline;
}

EOSSTS MonitorUsb(COsUsbHttp* a_posusbhttp, COsThread* a_posthread) {
  OsUsbHttpState* p = a_posusbhttp->State();
  COsString::SStrCpy(p->szBaseUrl, sizeof(p->szBaseUrl), "http://usb");
  if (a_posusbhttp->UsbOpen() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::MonitorUsb: UsbOpen failed...");
    p->iMonitorStatus = 1;
    return kOffline;
  }
  p->iMonitorStatus = 0;
  a_posusbhttp->UsbHttpTest();
  if (!p->blPassive && a_posusbhttp->GetApiConfigSettings(true) == OS_STS_UPDATE) {
    OSLOG(OS_LOG_DEBUG, "event>>> COsUsbHttp::MonitorUsb: .filter file updated, wait to be killed...");
    a_posthread->WaitForEvent(5000, __FILE__, __LINE__);
    OSLOG(OS_LOG_DEBUG, "event>>> COsUsbHttp::MonitorUsb: done waiting...");
    return OS_STS_UPDATE;
  }
  const EOSSTS eosstsWatch = WatchButtons(a_posusbhttp);
  if (eosstsWatch != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "event>>> COsUsbHttp::MonitorUsb: MonitorStart failed...<%s>", p->szButtonsPath);
  p->blNeedsRegistration = false;
  if (p->blPassive) return eosstsWatch;
  p->blNeedsRegistration = true;
  int iHttp = 0;
  const EOSSTS eossts = a_posusbhttp->ReadUsb(a_posthread, nullptr, nullptr, -1, false, false, 0, false, &iHttp);
  // Nothing is read over the pipes in this system: the next pass waits a
  // while instead of following at once (no busy loop).
  if (eossts == OS_STS_SUCCESS) a_posthread->WaitForEvent(5000, __FILE__, __LINE__);
  if (p->posfileButtons) p->posfileButtons->MonitorStop();
  return eossts;
}

void Monitor(COsUsbHttp* a_posusbhttp, COsThread* a_posthread) {
  OsUsbHttpState* p = a_posusbhttp->State();
  COsDeviceList* posdevicelist = new (std::nothrow) COsDeviceList();
  if (!posdevicelist) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    p->iMonitorStatus = 1;
    return;
  }
  while (!p->blStop) {
    if (a_posthread->GetCommand() != OS_THREADCMD_NONE) {
      p->iMonitorStatus = 8;
      break;
    }
    char* szText = nullptr;
    if (p->szInlineDeviceList[0]) {
      szText = (char*)OSMEMALLOC(strlen(p->szInlineDeviceList) + 1, "COsUsbHttp");
      if (szText) strcpy(szText, p->szInlineDeviceList);
      p->szInlineDeviceList[0] = 0;
    } else if (p->szDeviceListPath[0]) {
      // The service's list of the model: only a file of root or this user.
      szText = OsUsbServiceReadTrusted(p->szDeviceListPath, 5000);
    }
    if (!szText || strlen(szText) < 32) {
      if (!szText) p->iMonitorStatus = 0;
      OSMEMFREE(szText);
      a_posthread->WaitForEvent(5000, __FILE__, __LINE__);
      continue;
    }
    const EOSSTS eosstsLoad = posdevicelist->Load(true, szText);
    OSMEMFREE(szText);
    if (eosstsLoad != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
      p->iMonitorStatus = 1;
      break;
    }
    OsUsbFind* posusbfind = posdevicelist->LinkGetFirstAndLock("COsUsbHttp::Monitor", __FILE__, __LINE__, true);
    if (posusbfind) memcpy(&p->osusbfind, posusbfind, sizeof(p->osusbfind));
    posdevicelist->LinkUnlock();
    if (!posusbfind) {
      a_posthread->WaitForEvent(5000, __FILE__, __LINE__);
      continue;
    }
    if (p->osusbfind.eosusbwire != 1) {
      const EOSSTS eossts = MonitorNetwork(a_posusbhttp, a_posthread);
      if (eossts == OS_STS_SUCCESS) continue;
      if (eossts == kOffline) p->iMonitorStatus = 7;
      break;
    }
    const EOSSTS eossts = MonitorUsb(a_posusbhttp, a_posthread);
    if (p->blStop) {
      OSLOG(OS_LOG_DEBUG, "event>>> exit...");
      p->iMonitorStatus = 7;
      break;
    }
    if (eossts == OS_STS_SUCCESS) continue;
    if (eossts == OS_STS_UPDATE) {
      OSLOG(OS_LOG_DEBUG, "event>>> .filter has been updated...");
      p->iMonitorStatus = 8;
    } else if (eossts == kOffline) {
      OSLOG(OS_LOG_DEBUG, "event>>> offline...");
      p->iMonitorStatus = 7;
    }
    break;
  }
  if (p->blStop && p->iMonitorStatus == kOsUsbHttpStarting) p->iMonitorStatus = 8;
  delete posdevicelist;
  p->iMonitorStatus = 0;
}

void* MonitorLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  COsUsbHttp* posusbhttp = posthread ? (COsUsbHttp*)posthread->GetArg() : nullptr;
  if (posusbhttp) Monitor(posusbhttp, posthread);
  if (posthread) posthread->Exit();
  return nullptr;
}

}  // namespace

// Runs the event thread of the object (os_cosusbhttp_event.cpp).
void OsUsbHttpEventThread(COsUsbHttp* a_posusbhttp, COsThread* a_posthread);

namespace {

void* EventLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  COsUsbHttp* posusbhttp = posthread ? (COsUsbHttp*)posthread->GetArg() : nullptr;
  if (posusbhttp) OsUsbHttpEventThread(posusbhttp, posthread);
  if (posthread) posthread->Exit();
  return nullptr;
}

}  // namespace

bool COsUsbHttp::MonitorStart(const char* a_szDeviceList, bool a_blInline, const char* a_szDeviceConfig) {
  if (!m_p) return false;
  if (m_p->blStarted) return true;
  m_p->blStarted = true;
  m_p->blStop = false;
  m_p->szInlineDeviceList[0] = m_p->szInlineDeviceConfig[0] = 0;
  if (a_blInline && a_szDeviceList && a_szDeviceList[0]) {
    COsString::SStrCpy(m_p->szInlineDeviceList, sizeof(m_p->szInlineDeviceList), a_szDeviceList);
    if (a_szDeviceConfig && a_szDeviceConfig[0])
      COsString::SStrCpy(m_p->szInlineDeviceConfig, sizeof(m_p->szInlineDeviceConfig), a_szDeviceConfig);
  }
  {
    COsDeviceList osdevicelist;
    if (osdevicelist.Load(true, a_szDeviceList) == OS_STS_SUCCESS) {
      OsUsbFind* posusbfind = osdevicelist.LinkGetFirstAndLock("COsUsbHttp::MonitorStart", __FILE__, __LINE__, true);
      if (posusbfind) COsDeviceList::Update(&m_p->osusbfind, posusbfind);
      osdevicelist.LinkUnlock();
    }
  }
  m_p->posfileButtons = new (std::nothrow) COsFile();
  m_p->poslnkEvents = new (std::nothrow) COsLnk(sizeof(OsUsbHttpEvent), 8, nullptr);
  m_p->posthreadEvent = new (std::nothrow) COsThread();
  if (!m_p->posfileButtons || !m_p->poslnkEvents || !m_p->posthreadEvent) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    MonitorStop(true);
    return false;
  }
  m_p->iEventThreadState = kOsUsbHttpStarting;
  if (m_p->posthreadEvent->Start("COsUsbHttps::Event", EventLaunchpad, this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Start failed...");
    MonitorStop(true);
    return false;
  }
  m_p->posthreadMonitor = new (std::nothrow) COsThread();
  m_p->iMonitorStatus = kOsUsbHttpStarting;
  if (!m_p->posthreadMonitor ||
      m_p->posthreadMonitor->Start("COsUsbHttps::Monitor", MonitorLaunchpad, this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Start failed...");
    MonitorStop(true);
    return false;
  }
  // The monitor may take a while (a scanner slow to answer its settings):
  // the wait sleeps between looks instead of spinning.
  while (m_p->iEventThreadState == kOsUsbHttpStarting) COsTime::Sleep(kStartLookMs);
  while (m_p->iMonitorStatus == kOsUsbHttpStarting) COsTime::Sleep(kStartLookMs);
  const int iStatus = m_p->iMonitorStatus;
  if (iStatus == 0) return true;
  OSLOG(OS_LOG_ERROR, "COsUsbHttps::Monitor ran into a problem...%d", iStatus);
  if (m_p->iMonitorStatus != 0) {
    MonitorStop(true);
    return false;
  }
  return true;
}

void COsUsbHttp::MonitorUserChanged(const char* a_szLoggedIn, const char* a_szDetail, const char* a_szUser) {
  if (!m_p) return;
  OSLOG(OS_LOG_DEBUG, "event>>> MonitorUserChanged(%s,%s,%s)", a_szLoggedIn ? a_szLoggedIn : "",
        a_szDetail ? a_szDetail : "", a_szUser ? a_szUser : "");
  COsString::SStrNcpy(m_p->szLoginState, sizeof(m_p->szLoginState), a_szLoggedIn ? a_szLoggedIn : "",
                      sizeof(m_p->szLoginState) - 1);
  COsString::SStrNcpy(m_p->szLoginDetail, sizeof(m_p->szLoginDetail), a_szDetail ? a_szDetail : "",
                      sizeof(m_p->szLoginDetail) - 1);
  if (a_szLoggedIn && strcmp(a_szLoggedIn, "true") == 0) {
    char szDisplay[sizeof(m_p->szDisplayString)];
    COsString::SStrCpy(szDisplay, sizeof(szDisplay), a_szUser ? a_szUser : "");
    if (OsUsbHttpCfgLong(OS_CFGTAG_FORCE_HTTPEVENTADDHOSTNAME, 0))
      COsString::SStrCatf(szDisplay, sizeof(szDisplay), " - %s",
                          COsCfg::InfoGetString(OS_CFGINFO_NETWORK_HOSTNAME, 0, true));
    COsSync::SpinLock(&m_p->lStrings);
    COsString::SStrNcpy(m_p->szUserName, sizeof(m_p->szUserName), a_szUser ? a_szUser : "",
                        sizeof(m_p->szUserName) - 1);
    COsString::SStrCpy(m_p->szDisplayString, sizeof(m_p->szDisplayString), szDisplay);
    COsSync::SpinUnlock(&m_p->lStrings);
  } else {
    COsSync::SpinLock(&m_p->lStrings);
    m_p->szUserName[0] = m_p->szDisplayString[0] = 0;
    COsSync::SpinUnlock(&m_p->lStrings);
    if (m_p->possocket.load()) {
      EndPoll(m_p);
      COsTime::Sleep(100);
      // Sent from this thread while the monitor thread may be registering:
      // the withdrawal has a client of its own.
      OsUsbHttpOwnClient ownclient;
      DeleteApiScannerEvent(false, true, true);
    }
  }
  m_p->blNeedsRegistration = true;
  if (m_p->posthreadMonitor) m_p->posthreadMonitor->SetEvent(1);
}

bool COsUsbHttp::UpdateOcp(bool a_blCancel) {
  if (!m_p) return true;
  OSLOG(OS_LOG_DEBUG, "event>>> COsUsbHttp::UpdateOcp()");
  m_p->blNeedsRegistration = true;
  if (a_blCancel) EndPoll(m_p);
  return true;
}
