// os_coslinuxudevadm.cpp: the udevadm watcher's start and stop, its child
// program and the USB worker.
#include "os_coslinuxudevadm.h"

#include <cstring>
#include <new>
#include <vector>

#include "os_cosdevicelist.h"
#include "os_coslinuxlsusb.h"
#include "os_coslinuxudevadm_impl.h"
#include "os_coslog.h"
#include "os_cosprogrampath.h"
#include "os_costhread.h"
#include "os_costime.h"

namespace {

// The child's reading buffer holds 64 KiB; a line up to that long comes
// whole, a longer one in pieces, never as a read failure.
constexpr size_t kUdevadmLine = 65536 + 1;
constexpr int kChildStopMs = 5000;
constexpr unsigned kWorkerStopMs = 70000;

// Start was given the impl as the thread's argument, and GetArg hands it back here. Any wire other
// than USB runs the network worker.
void* WorkerLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  COsLinuxUdevadmImpl* p = (COsLinuxUdevadmImpl*)posthread->GetArg();
  if (p->m_eosusbwire == OS_USBWIRE_USB)
    p->WorkerUsb();
  else
    p->WorkerNic();
  return nullptr;
}

}  // namespace

// True only when a new record was appended. A device already listed has its record updated from
// the new one and gives false, which callers take as nothing new to report.
bool OsUdevadmAddOnce(COsDeviceList* a_posdevicelist, const OsUsbFind* a_posusbfind) {
  OsUsbFind* p = a_posdevicelist->FindAndLock("COsLinuxUdevadm::AddOnce", __FILE__, __LINE__, a_posusbfind, false, false);
  if (p) {
    COsDeviceList::Update(p, a_posusbfind);
    a_posdevicelist->LinkUnlock();
    return false;
  }
  // Appended after the last record while the lock is still held, so that no
  // other thread adds the same device in between.
  OsUsbFind* posusbfindLast = a_posdevicelist->LinkGetFirstAndLock("COsLinuxUdevadm::AddOnce", __FILE__, __LINE__, false);
  // Walks to the last record, because LinkCreate is given the record to append after; for an empty
  // list that stays null and the last argument is true.
  for (OsUsbFind* q = posusbfindLast; q; q = a_posdevicelist->LinkGetNext(q)) posusbfindLast = q;
  const bool blAdded = a_posdevicelist->LinkCreate(a_posusbfind, posusbfindLast, posusbfindLast == nullptr);
  if (!blAdded) OSLOG(OS_LOG_ERROR, "usbpnp>>> LinkCreate failed...");
  return blAdded;
}

// Runs udevadm through stdbuf with line-buffered output. Writing to a pipe, a program normally
// collects its output in blocks, and an event could then sit unseen until later ones filled the
// block.
bool COsLinuxUdevadmImpl::SpawnUdevadm() {
  char szStdbuf[512];
  char szUdevadm[512];
  if (!COsProgramPath::Get(OS_PROGRAMPATH_STDBUF, szStdbuf, sizeof(szStdbuf)) ||
      !COsProgramPath::Get(OS_PROGRAMPATH_UDEVADM, szUdevadm, sizeof(szUdevadm))) {
    OSLOG(OS_LOG_ERROR, "Spawn failed...<stdbuf %s> <udevadm %s> (not found)", szStdbuf, szUdevadm);
    return false;
  }
  if (m_posthreadChild->Spawn(OS_SPAWNFLAGS_STDIO, szStdbuf, szStdbuf, "-oL", "-eL", szUdevadm, "monitor", "--udev",
                              "--property", nullptr) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Spawn failed...<%s %s>", szStdbuf, szUdevadm);
    return false;
  }
  return true;
}

// Any result but success counts as the end: ReadEvent passes the false on and the worker leaves
// its loop. MonitorStop relies on this when it cancels the read.
bool COsLinuxUdevadmImpl::ReadLine(char* a_szLine, size_t a_sizetLine) {
  size_t sizetRead = 0;
  return m_posthreadChild->SpawnReadLine(a_szLine, a_sizetLine, &sizetRead, -1) == OS_STS_SUCCESS;
}

// Called from the worker and, during StartupUsb, from the thread in MonitorStart. The spin lock
// keeps two callbacks from overlapping, so a slow callback holds up the other thread.
void COsLinuxUdevadmImpl::Report(OsUsbFind* a_posusbfind) {
  if (!m_pfnCallback) return;
  COsSync::SpinLock(&m_lCallbackLock);
  m_pfnCallback(a_posusbfind, m_pvArgument);
  COsSync::SpinUnlock(&m_lCallbackLock);
}

void COsLinuxUdevadmImpl::WriteUsbList() {
  COsDeviceList::UpdateFile("usb.list", m_posdevicelistWatched, nullptr, nullptr, nullptr, false, false, __FILE__,
                            __LINE__);
}

// Runs while the worker is already reading events, so a device plugged in during the snapshot is
// not lost. If both threads see it, OsUdevadmAddOnce lets just one of them report it.
void COsLinuxUdevadmImpl::StartupUsb() {
  COsLinuxLsUsb* poslinuxlsusb = new (std::nothrow) COsLinuxLsUsb(m_posdevicelistConfigured);
  if (!poslinuxlsusb) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  // Copied out first: the callback must not run under the snapshot's lock.
  std::vector<OsUsbFind> vosusbfind;
  for (OsUsbOpen* p = poslinuxlsusb->GetFirstAndLock(); p; p = poslinuxlsusb->GetNext(p))
    vosusbfind.push_back(p->osusbfind);
  // Needed even when the loop saw no record, since an empty snapshot is returned locked too.
  poslinuxlsusb->Unlock();
  delete poslinuxlsusb;
  for (OsUsbFind& osusbfind : vosusbfind) {
    // The devices present at the start belong to the watched list: the next
    // event rewrites usb.list from it and must not lose them.
    if (m_posdevicelistWatched && !OsUdevadmAddOnce(m_posdevicelistWatched, &osusbfind)) continue;
    Report(&osusbfind);
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsLinuxUdevadm::MonitorStart: updating usb.list...");
  WriteUsbList();
}

// Brings the watched list in line with one event and tells whether the event is worth reporting.
// Without a list every event is; with one, only a first add or the removal of a listed device.
// Other actions leave the list alone and give false.
bool COsLinuxUdevadmImpl::ApplyUsb(const OsUsbFind* a_posusbfind) {
  if (!m_posdevicelistWatched) return true;
  if (a_posusbfind->u32Pnp == OS_USBMONITORACTION_ADDED) return OsUdevadmAddOnce(m_posdevicelistWatched, a_posusbfind);
  if (a_posusbfind->u32Pnp != OS_USBMONITORACTION_REMOVED) return false;
  OsUsbFind* p = m_posdevicelistWatched->FindAndLock("COsLinuxUdevadm::MonitorUdevadm", __FILE__, __LINE__, a_posusbfind,
                                                     false, false);
  if (p) {
    // A copy as the key: the record itself goes away.
    OsUsbFind* posusbfindKey = new (std::nothrow) OsUsbFind(*p);
    if (posusbfindKey) m_posdevicelistWatched->LinkRemove(posusbfindKey, false);
    delete posusbfindKey;
  }
  // Released whether or not a record was found, because FindAndLock keeps the lock in both cases.
  // Finding and removing thus happen under one lock.
  m_posdevicelistWatched->LinkUnlock();
  return p != nullptr;
}

// Collects one event: the record is zeroed once, then filled line by line until the parser says
// the event is complete. Clearing it per line would lose the earlier properties. False means the
// reading ended, and a partly filled record must not be used.
bool COsLinuxUdevadmImpl::ReadEvent(OsUsbFind* a_posusbfind, std::vector<char>* a_pvLine,
                                    bool (COsLinuxUdevadm::*a_pfnParse)(OsUsbFind*, const char*)) {
  memset(a_posusbfind, 0, sizeof(*a_posusbfind));
  for (;;) {
    if (!ReadLine(a_pvLine->data(), a_pvLine->size())) return false;
    if ((m_poslinuxudevadm->*a_pfnParse)(a_posusbfind, a_pvLine->data())) return true;
  }
}

void COsLinuxUdevadmImpl::WorkerUsb() {
  std::vector<char> vLine(kUdevadmLine);
  OsUsbFind* posusbfind = new (std::nothrow) OsUsbFind();
  const bool blSpawned = posusbfind && SpawnUdevadm();
  // Set whether or not udevadm could be started, because MonitorStart waits for this flag without
  // a time limit. Setting it only after the spawn attempt means that the snapshot is taken with
  // udevadm already launched.
  m_blStarted = true;
  if (!blSpawned) {
    delete posusbfind;
    return;
  }
  for (;;) {
    if (!ReadEvent(posusbfind, &vLine, &COsLinuxUdevadm::ParseLineUsb)) {
      delete posusbfind;
      return;
    }
    // The list and usb.list are brought up to date before the callback runs, so a callback that
    // reads the file finds this event in it. The file is written even for a repeated add, which
    // may have changed the listed record.
    const bool blChanged = ApplyUsb(posusbfind);
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsLinuxUdevadm::MonitorUdevadm: updating usb.list...");
    WriteUsbList();
    // A repeated add (udevadm reports the device and each of its interfaces)
    // or the removal of a device not in the list changes nothing to report.
    if (blChanged) Report(posusbfind);
  }
}

COsLinuxUdevadm::COsLinuxUdevadm(COsDeviceList* a_posdevicelistConfigured)
    : m_poslinuxudevadmimpl(new (std::nothrow) COsLinuxUdevadmImpl(a_posdevicelistConfigured)) {
  // The worker calls the line parsers, which are members of the outer object, through this back
  // pointer.
  if (m_poslinuxudevadmimpl)
    m_poslinuxudevadmimpl->m_poslinuxudevadm = this;
  else
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
}

// The worker uses the impl and its lists, so it has to be stopped before they are deleted.
COsLinuxUdevadm::~COsLinuxUdevadm() {
  MonitorStop();
  if (m_poslinuxudevadmimpl) delete m_poslinuxudevadmimpl->m_posdevicelistNic;
  delete m_poslinuxudevadmimpl;
}

// The callback can run on the worker before this returns, and for USB it also runs on the calling
// thread for devices already present. Whatever a_pvArgument points to must be ready beforehand and
// stay valid until MonitorStop has returned.
bool COsLinuxUdevadm::MonitorStart(EOSUSBWIRE a_eosusbwire, COsDeviceList* a_posdevicelistWatched,
                                   PFNOSUDEVADMCALLBACK a_pfnCallback, void* a_pvArgument) {
  if (!m_poslinuxudevadmimpl) return false;
  COsLinuxUdevadmImpl& impl = *m_poslinuxudevadmimpl;
  // The worker object stays in place after its loop has ended by itself, so a new start needs a
  // MonitorStop first.
  if (impl.m_posthreadWorker) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsLinuxUdevadm::MonitorStart: already running...");
    return false;
  }
  impl.m_eosusbwire = a_eosusbwire;
  impl.m_posdevicelistWatched = a_eosusbwire == OS_USBWIRE_USB ? a_posdevicelistWatched : nullptr;
  impl.m_pfnCallback = a_pfnCallback;
  impl.m_pvArgument = a_pvArgument;
  impl.m_posthreadWorker = new (std::nothrow) COsThread();
  impl.m_posthreadChild = new (std::nothrow) COsThread();
  if (!impl.m_posthreadWorker || !impl.m_posthreadChild) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    // Either object may be missing here; MonitorStop checks each one and deletes the one that was
    // made.
    MonitorStop();
    return false;
  }
  // Cleared before Start, since the worker may set it at once; clearing it afterwards could wipe
  // that out and leave the wait below endless.
  impl.m_blStarted = false;
  if (impl.m_posthreadWorker->Start(a_eosusbwire == OS_USBWIRE_USB ? "MonitorUdevadmUsb" : "MonitorUdevadmNic",
                                    WorkerLaunchpad, &impl) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Start failed...");
    MonitorStop();
    return false;
  }
  while (!impl.m_blStarted) COsTime::Sleep(0);
  if (a_eosusbwire == OS_USBWIRE_USB) impl.StartupUsb();
  return true;
}

// The order matters: the worker is normally blocked reading the child's output, so the read is
// cancelled and the child stopped first, and only then is the worker waited for. Both objects are
// deleted last because the worker reads through m_posthreadChild.
void COsLinuxUdevadm::MonitorStop() {
  if (!m_poslinuxudevadmimpl) return;
  COsLinuxUdevadmImpl& impl = *m_poslinuxudevadmimpl;
  if (impl.m_posthreadChild) {
    impl.m_posthreadChild->SpawnReadCancel();
    impl.m_posthreadChild->SpawnStop(kChildStopMs);
  }
  if (impl.m_posthreadWorker) impl.m_posthreadWorker->Stop(false, kWorkerStopMs);
  delete impl.m_posthreadWorker;
  delete impl.m_posthreadChild;
  // Null pointers make a second call do nothing and let MonitorStart run again.
  impl.m_posthreadWorker = nullptr;
  impl.m_posthreadChild = nullptr;
}
