// os_cosmonitor_start.cpp: MonitorStart and MonitorStop by mode, and the
// static IP thread's entry.
#include <cctype>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsmonitor.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_state.h"
#include "os_cosmonitorcache.h"
#include "os_cosmonitoronline.h"
#include "os_cosstaticip.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusbmonitor.h"
#include "os_cosusbnewpnplist.h"
#include "os_cosusbpnplist.h"

namespace {

// The list files the service owns; deleted when it starts and when it stops.
const char* const s_aszStartFiles[] = {"usb.list", "net.list", "nic.list", "*.events"};
// The stop set also names *.pnp.list, which the start set leaves in place. StartService opens the
// slot file right after its own deletions.
const char* const s_aszStopFiles[] = {"usb.list", "net.list", "nic.list", "*.pnp.list", "*.events"};

// Taking the array by reference lets the compiler deduce N, so the range-for below knows where the
// list ends; a plain pointer parameter would lose the length.
template <size_t N>
void DeleteListFiles(const char* const (&a_aszFiles)[N]) {
  for (const char* szFile : a_aszFiles)
    COsDeviceList::UpdateFile(szFile, nullptr, nullptr, nullptr, nullptr, false, false, __FILE__, __LINE__);
}

// Whether this process is the scanner service (or its test stand-in).
bool IsServiceProcess() {
  // The text is lowered in place before the search, so "ZPScannerService" matches as well. The
  // name may stand anywhere in the text, for instance inside a path. The unsigned char cast is
  // needed because tolower is undefined for negative char values.
  char szApplication[512];
  OsUsbCfgCopy(OS_CFGTAG_APPLICATION, szApplication, sizeof(szApplication));
  for (char* p = szApplication; *p; p++) *p = (char)tolower((unsigned char)*p);
  return strstr(szApplication, "zpscannerservice") || COsUsb::IsRimTstAsZpScannerService();
}

}  // namespace

// The print flag is stored before the state is checked, so it changes even when the start fails.
// Filter mode has nothing to start and reports success; an unknown mode is logged and refused.
bool COsMonitor::MonitorStart(bool a_blPrint) {
  g_blPrintf = a_blPrint;
  if (!m_p) return false;
  switch (m_p->eosusbmonitormode) {
    case OS_USBMONITORMODE_SERVICE:
      return StartService();
    case OS_USBMONITORMODE_EVENTS:
    case OS_USBMONITORMODE_PROBE:
      return StartClient();
    case OS_USBMONITORMODE_FILTER:
      return true;
    default:
      OSLOG(OS_LOG_ERROR, "usbpnp>>> unrecognized mode...%d", (int)m_p->eosusbmonitormode);
      return false;
  }
}

// False comes from a failed allocation or a failed static IP start, and whatever was started
// before it keeps running until MonitorStop. A USB or mDNS watcher that does not start does not
// fail the call: its watching flag stays false, and the next start tries it again.
bool COsMonitor::StartService() {
  OsMonitorState* p = m_p;
  // Old list files go before updates are armed and before a watcher runs; deleting later could
  // remove files written during this run.
  DeleteListFiles(s_aszStartFiles);
  COsDeviceList::SetUpdateFileArmed(true);
  // Opening the slot file puts it in order (abandoned slots cleared).
  delete COsUsbPnpList::Create(nullptr, nullptr, nullptr);
  if (p->u32MonitorMask & kOsMonitorMaskUsb) {
    if (!p->posusbmonitor && !(p->posusbmonitor = new (std::nothrow) COsUsbMonitor(p->posdevicelistModels))) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
      return false;
    }
    // A watcher stopped by MonitorStop starts again; a running one is kept.
    if (!p->blUsbWatching)
      p->blUsbWatching = p->posusbmonitor->MonitorStart(COsMonitor::CallbackUsbLaunchpad, this) == OS_STS_SUCCESS;
  }
  if (p->u32MonitorMask & kOsMonitorMaskMdns) {
    // The mDNS watcher starts only once: a stopped one is made anew.
    if (p->posdnsmonitor && !p->blDnsWatching) {
      // A false flag beside a non-null pointer means the watcher was stopped or its start failed.
      // Clearing the pointer sends control into the creation branch below, while a running watcher
      // skips both.
      delete p->posdnsmonitor;
      p->posdnsmonitor = nullptr;
    }
    if (!p->posdnsmonitor) {
      p->posdnsmonitor = new (std::nothrow) COsDnsMonitor(p->posdevicelistModels, p->posdevicelistFilter);
      if (!p->posdnsmonitor) {
        OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
        return false;
      }
      p->blDnsWatching = p->posdnsmonitor->MonitorStart("_scanner._tcp.local", COsMonitor::CallbackDnsLaunchpad, this);
    }
  }
  // This comes after the mDNS block because StartStaticip passes on whether the mDNS watcher is
  // running. Without a thread object the step is skipped and counts as success.
  if ((p->u32MonitorMask & kOsMonitorMaskStaticIp) && p->posthreadStaticip && !StartStaticip()) return false;
  // Reached after the steps above have passed; the early false returns leave the online mark
  // unset.
  if (p->posmonitoronline) p->posmonitoronline->SetOnline();
  return true;
}

bool COsMonitor::StartStaticip() {
  OsMonitorState* p = m_p;
  // A thread still running from an earlier start is kept.
  if (p->posthreadStaticip->GetState() == OS_THREADSTATE_RUNNING) return true;
  // The old object may be deleted here because the check above has shown that no thread is running
  // in it. Moving the delete above that check would pull the object from under a live thread.
  delete p->posstaticip;
  const OsStaticipContext context = {p->posdevicelistFilter,
                                     p->posdevicelistConnected,
                                     COsMonitor::CallbackDnsLaunchpad,
                                     this,
                                     p->posdnsmonitor && p->blDnsWatching,
                                     g_szOsMonitorNetworkModelFolder};
  p->posstaticip = new (std::nothrow) COsStaticip(context);
  if (!p->posstaticip) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return false;
  }
  // The flag must be cleared before Start, since the new thread sets it to 1. Clearing it
  // afterwards could wipe out that mark and keep the loop below waiting. The loop also ends when
  // the thread is no longer running, so a thread that ends early does not block the caller.
  p->i32StaticipStarted = 0;
  if (p->posthreadStaticip->Start("staticipmonitor", COsMonitor::StaticipLaunchpad, this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Start failed...");
    return false;
  }
  while (!p->i32StaticipStarted && p->posthreadStaticip->GetState() == OS_THREADSTATE_RUNNING) COsTime::Sleep(0);
  return true;
}

// The thread function receives its COsThread, and the monitor given to Start as the argument comes
// back through GetArg. Exit follows once Staticip has returned.
void* COsMonitor::StaticipLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  ((COsMonitor*)posthread->GetArg())->Staticip(posthread);
  posthread->Exit();
  return nullptr;
}

void COsMonitor::Staticip(COsThread* a_posthread) {
  if (!m_p) return;
  // Set before the work begins, because StartStaticip waits for this flag and would otherwise wait
  // for as long as the work lasts.
  m_p->i32StaticipStarted = 1;
  if (m_p->posstaticip) m_p->posstaticip->Staticip(a_posthread);
}

// The caller must have checked m_p. The thread object and posstaticip both stay, so a later
// StartStaticip can use the thread again and replace the other.
void COsMonitor::StopStaticip() {
  if (m_p->posthreadStaticip) m_p->posthreadStaticip->Stop(true, 30000);
}

// The events watch is an extra for the service process: when it fails, that is logged and the
// start goes on. The result depends on the pnp list part alone.
bool COsMonitor::StartClient() {
  OsMonitorState* p = m_p;
  // A second start keeps what the first one started running.
  if (IsServiceProcess() && !p->posfileEvents) {
    char szLists[512];
    COsFile* posfile = new (std::nothrow) COsFile();
    if (!posfile) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    } else if (!OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szLists, sizeof(szLists), true) ||
               posfile->MonitorStart("events", szLists, "*.events", COsMonitorCache::EventStartProgramLaunchpad,
                                     this) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> MonitorStart failed...");
      delete posfile;
    } else {
      // Stored after the watch has started, so a non-null posfileEvents means a running watch,
      // which is what the test at the top relies on.
      p->posfileEvents = posfile;
    }
  }
  if (p->blUseNewPnpList) {
    if (p->posusbnewpnplist) return true;
    p->posusbnewpnplist = new (std::nothrow) COsUsbNewPnpList(this);
    if (!p->posusbnewpnplist) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
      return false;
    }
    // Reset before the list's callback is registered, so a callback cannot find the value left by
    // an earlier run.
    p->blMonitoringSent = false;
    if (p->posusbnewpnplist->MonitorStart(COsMonitor::MonitorNewPnpListRegistercallbackLaunchpad, this) ==
        OS_STS_SUCCESS)
      return true;
    OSLOG(OS_LOG_ERROR, "usbpnp>>> MonitorStart failed...");
    // A non-null pointer is read as "already running" by the next start, so a list that failed to
    // start has to be deleted and cleared.
    delete p->posusbnewpnplist;
    p->posusbnewpnplist = nullptr;
    return false;
  }
  // With the older list, probe mode starts no watcher here and still succeeds; events mode goes on
  // to create one unless it already exists.
  if (p->eosusbmonitormode != OS_USBMONITORMODE_EVENTS || p->posusbpnplist) return true;
  p->posusbpnplist = COsUsbPnpList::Create(nullptr, nullptr, nullptr);
  if (!p->posusbpnplist) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return false;
  }
  if (p->posusbpnplist->MonitorStart(COsMonitor::MonitorPnpListRegistercallbackLaunchpad, this) == OS_STS_SUCCESS)
    return true;
  OSLOG(OS_LOG_ERROR, "usbpnp>>> MonitorStart failed...");
  delete p->posusbpnplist;
  p->posusbpnplist = nullptr;
  return false;
}

// In service mode StopServiceLists has already stopped the watchers, so the USB watcher is told to
// stop a second time, while the cleared flag keeps the mDNS one from being stopped twice. Both
// objects are kept for the next start to reuse or replace.
void COsMonitor::MonitorStop() {
  OSLOG(OS_LOG_DEBUG, "COsMonitor::MonitorStop...");
  if (!m_p) return;
  if (m_p->eosusbmonitormode == OS_USBMONITORMODE_SERVICE) StopServiceLists();
  StopClientWatchers();
  if (m_p->posusbmonitor) m_p->posusbmonitor->MonitorStop();
  m_p->blUsbWatching = false;
  if (m_p->posdnsmonitor && m_p->blDnsWatching) m_p->posdnsmonitor->MonitorStop();
  m_p->blDnsWatching = false;
}

void COsMonitor::StopServiceLists() {
  OsMonitorState* p = m_p;
  COsDeviceList::SetUpdateFileArmed(false);
  // Every writer of list files ends before the files go, so none is left
  // behind by a report that was under way.
  if (p->posusbmonitor) p->posusbmonitor->MonitorStop();
  p->blUsbWatching = false;
  if (p->posdnsmonitor && p->blDnsWatching) p->posdnsmonitor->MonitorStop();
  p->blDnsWatching = false;
  StopStaticip();
  COsTime::Sleep(100);
  if (p->posmonitoronline) p->posmonitoronline->SetOffline();
  DeleteListFiles(s_aszStopFiles);
}

// Deleting a null pointer does nothing, so the tests guard the MonitorStop calls alone. Setting
// the pointers to null lets StartClient create the watchers again.
void COsMonitor::StopClientWatchers() {
  OsMonitorState* p = m_p;
  if (p->posusbpnplist) p->posusbpnplist->MonitorStop();
  delete p->posusbpnplist;
  p->posusbpnplist = nullptr;
  if (p->posusbnewpnplist) p->posusbnewpnplist->MonitorStop();
  delete p->posusbnewpnplist;
  p->posusbnewpnplist = nullptr;
  if (p->posfileEvents) p->posfileEvents->MonitorStop();
  delete p->posfileEvents;
  p->posfileEvents = nullptr;
}
