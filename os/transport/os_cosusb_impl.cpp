// os_cosusb_impl.cpp: the transport object's lifecycle: construction, Init,
// the open by wire, Close and destruction.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_copenusb.h"
#include "os_cosusbhttp.h"
#include "os_cosusb_impl.h"
#include "os_cosusbpnplist.h"
#include "os_cosusbprobe.h"
#include "os_cosxmltask.h"

namespace {

void SleepMilliseconds(int a_iMilliseconds) { COsTime::Sleep(a_iMilliseconds); }

// The library's debug lines, at protocol level while this process debugs.
void OsUsbDebugCallback(uint64_t /*a_u64Handle*/, const char* a_szFormat, va_list a_valist) {
  // A null format has to stop here, since vsnprintf would read through it.
  if (!OSLOGDEBUG() || !a_szFormat) return;
  char sz[1024];
  // Text over 1023 characters is cut, the last byte being the terminator. The result is logged
  // through "%s", so percent signs in it are not read as a format again.
  vsnprintf(sz, sizeof(sz), a_szFormat, a_valist);
  OSLOG(OS_LOG_PROTOCOL, "%s", sz);
}

// Function() finds the library's entry points by name and its result is cast to these types. The
// compiler can't check that cast, so they must match the library's own signatures.
typedef void (*PfnSetDebug)(uint64_t, uint32_t, uint32_t, OpenUsbDebugCallback);
typedef int32_t (*PfnSetDefaultTimeout)(uint64_t, int32_t, uint32_t);

constexpr int kPipeTimeout = 120000;
constexpr char kSimulation[] = "<simulation>true</simulation>";

// Interrupt pipes that serve button monitoring stay only when it is wanted,
// and those that serve the rest only when it is not.
bool KeepInterruptPipe(const OsUsbOpenPipe& a_pipe, bool a_blButtons) {
  // Only interrupt traffic is filtered: a pipe that is neither of interrupt type nor flagged as
  // carrying interrupts over bulk stays whatever the mode.
  if (a_pipe.eosusbpipe != OS_USBPIPE_INTERRUPT && !(a_pipe.u32Flags & OS_USBPIPEFLAGS_BULKINTERRUPT)) return true;
  const uint32_t u32 = a_pipe.u32Flags;
  if ((u32 & OS_USBPIPEFLAGS_MONITORBUTTONEVENTS) && !a_blButtons) {
    OSLOG(OS_LOG_DEBUG, "Removing button monitor interrupt...");
    return false;
  }
  if ((u32 & OS_USBPIPEFLAGS_NOTMONITORBUTTONEVENTS) && a_blButtons) {
    OSLOG(OS_LOG_DEBUG, "Removing non-button monitor interrupt...");
    return false;
  }
  // An interrupt pipe with none of the three flags stays only for button monitoring. One flagged
  // PAUSE alone passes all three tests and stays in both modes.
  if (!(u32 & (OS_USBPIPEFLAGS_PAUSE | OS_USBPIPEFLAGS_MONITORBUTTONEVENTS | OS_USBPIPEFLAGS_NOTMONITORBUTTONEVENTS)) &&
      !a_blButtons) {
    OSLOG(OS_LOG_DEBUG, "Removing interrupt line (we don't need it)...");
    return false;
  }
  return true;
}

bool IsNetworkWire(uint32_t a_u32Wire) {
  return a_u32Wire == OS_USBWIRE_ETHER || a_u32Wire == OS_USBWIRE_WIFI || a_u32Wire == OS_USBPIPE_STATICIP;
}

// A heap copy of a text (kept by the state), or false without memory.
bool KeepCopy(char** a_pszCopy, const char* a_szText) {
  // The first text wins: once a copy is held, a later one is ignored and still counts as success.
  // Null succeeds too, so true doesn't prove that a copy exists.
  if (*a_pszCopy || !a_szText) return true;
  const size_t n = strlen(a_szText) + 1;
  char* sz = (char*)malloc(n);
  if (!sz) {
    OSLOG(OS_LOG_ERROR, "usb>>> OsMemAlloc failed...");
    return false;
  }
  memcpy(sz, a_szText, n);
  *a_pszCopy = sz;
  return true;
}

}  // namespace

// OpenAndDeviceLock pauses between lock attempts through this pointer, so another function put
// here changes how it waits.
void (*g_pfnOsUsbSleep)(int a_iMilliseconds) = SleepMilliseconds;

// Reads a numeric setting, falling back to the default when there is no configuration object or
// the value is missing or empty.
long OsUsbCfgLong(unsigned a_uTag, long a_lDefault) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : "";
  if (!sz || !sz[0]) return a_lDefault;
  // Base 0 takes the radix from the prefix: "0x10" gives 16, "010" gives 8 and "10" gives 10. Text
  // without a leading number gives 0, not the default.
  return strtol(sz, nullptr, 0);
}

bool COsUsbImpl::Constructor(COsUsb* a_posusb, bool a_blSkipClose, EOSUSBMONITORMODE a_eosusbmonitormode) {
  // Zeroed memory is part of the contract: KeepCopy, Init and StartInterruptReader take a null
  // pointer to mean "not made yet", and a zero lIsOpen means closed.
  m_p = (OsUsbState*)calloc(1, sizeof(OsUsbState));
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return false;
  }
  m_p->posusbOwner = a_posusb;
  m_p->iNetVersion = 1;
  m_p->iDeviceLockInterval = (int)OsUsbCfgLong(OS_CFGTAG_FORCE_DEVICELOCKINTERVAL, 250);
  const char* szDebug = getenv("QVM_DEBUGUSB");
  m_p->blDebugUsb = szDebug && strcmp(szDebug, "1") == 0;
  m_p->blSkipClose = a_blSkipClose;
  // This PC's identity, sent with every lock task.
  COsUsbHttp osusbhttp(0xFFFFFFFFu, nullptr, nullptr, false, m_p->szPcid, sizeof(m_p->szPcid), false);
  // The nothrow form returns null instead of throwing, which lets the test below release the state
  // and report failure.
  m_p->pmutexConnection = new (std::nothrow) std::recursive_mutex();
  // Plain device use orders its network handshakes with other processes'.
  m_p->blPing = a_eosusbmonitormode == OS_USBMONITORMODE_NONE;
  if (!m_p->pmutexConnection) {
    OSLOG(OS_LOG_ERROR, "ResourceLock: device lock OsMemNew failed...");
    free(m_p);
    // With m_p null again, the destructor finds nothing to do after a failed construction.
    m_p = nullptr;
    return false;
  }
  return true;
}

void COsUsbImpl::Destructor(bool a_blDeleteMonitorFile) {
  // The pointer is cleared at the end, so a second call, such as the one from ~COsUsbImpl, returns
  // here.
  if (!m_p) return;
  // The watch calls into this object: it ends before anything goes.
  if (a_blDeleteMonitorFile) PnpListMonitorDelete();
  Close(false, "COsUsbImpl::~COsUsbImpl", __LINE__);
  OsUsbLockFileClose(&m_p->oslockfile);
  OsUsbLockFileClose(&m_p->oslockfilePing);
  for (COsXmlTask*& posxmltask : m_p->aposxmltask) {
    delete posxmltask;
    posxmltask = nullptr;
  }
  // Close leaves the reader and the device alone when a skip was requested or nothing is open, so
  // both are ended here as well. After a full Close there is no reader left and this returns at
  // once.
  StopInterruptReader();
  StopNetInterrupt();
  CloseUsbDevice();
  // The reader looks up its wait function through this object, so it may go only after the reader
  // has been stopped.
  delete m_p->posopenusb;
  MonitorDelete();
  delete m_p->pmutexConnection;
  delete m_p->posusbpnplist;
  DeleteProbe();
  free(m_p->szDeviceList);
  free(m_p->szOptions);
  free(m_p->szOsUsbOpen);
  // An info block that is not owned is left to its holder. Close clears both the pointer and the
  // flag, so a block it freed is not freed twice.
  if (m_p->blInfoOwned) free(m_p->posusbinfo);
  free(m_p);
  m_p = nullptr;
}

COsUsbImpl::~COsUsbImpl() { Destructor(); }

bool COsUsbImpl::RegisterSimulator(COsFile* a_posfileLibrary) {
  if (!a_posfileLibrary->SharedLibraryInUse()) {
    OSLOG(OS_LOG_ERROR, "usb>>> osfile provided, but no library loaded...");
    return false;
  }
  // The address belongs to the loaded library, which must stay loaded for as long as the
  // registered callback can be called.
  void* pv = a_posfileLibrary->SharedLibraryGetProc("SimulationCallback", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE);
  if (!pv) {
    OSLOG(OS_LOG_ERROR, "usb>>> SimulationCallback not found...");
    return false;
  }
  if (RegisterCallback(OS_USBPIPE_PIPELAST, OS_USBCALLBACK_SIMULATION, pv, nullptr) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usb>>> RegisterCallback failed...");
    return false;
  }
  return true;
}

// May be called again while the device is closed: the library object, device list, options and
// info block are made only if absent. A failure part way leaves the finished pieces in place for
// the next call.
EOSSTS COsUsbImpl::Init(int a_iWires, const char* a_szDeviceList, const char* a_szOptions,
                        COsFile* a_posfileLibrary) {
  OsUsbState* p = m_p;
  OSLOG(OS_LOG_DEBUG, "usb>>> Init(%d,%p,%p,%p)", a_iWires, (const void*)a_szDeviceList, (const void*)a_szOptions,
        (void*)a_posfileLibrary);
  if (p->lIsOpen) {
    OSLOG(OS_LOG_ERROR, "usb>>> device is already open...");
    return OS_STS_FAIL;
  }
  // Both ends are accepted: 1 and 17 pass, 0 and 18 are refused.
  if (a_iWires < 1 || a_iWires > 17) {
    OSLOG(OS_LOG_ERROR, "usb>>> please specify one or more valid wires...%d", a_iWires);
    return OS_STS_FAIL;
  }
  // This call's options decide about simulation, and the kept ones count only when none are given.
  // The match is literal, so a space inside the element or another letter case leaves simulation
  // off.
  const char* szOptions = a_szOptions ? a_szOptions : p->szOptions;
  p->blSimulation = szOptions && strstr(szOptions, kSimulation) != nullptr;
  if (!p->blSimulation && !p->posopenusb) {
    COpenUsb* posopenusb = new (std::nothrow) COpenUsb();
    if (!posopenusb || !posopenusb->IsInitialised()) {
      OSLOG(OS_LOG_ERROR, "openusb_init failed...");
      // Covers both failures, as deleting a null pointer does nothing.
      delete posopenusb;
      DeleteProbe();
      return OS_STS_FAIL;
    }
    p->posopenusb = posopenusb;
    if (p->posusbprobe) p->posusbprobe->SetOpenUsb(posopenusb);
    PfnSetDebug pfnSetDebug = (PfnSetDebug)posopenusb->Function("openusb_set_debug");
    if (pfnSetDebug) pfnSetDebug(posopenusb->Handle(), OSLOGDEBUG() ? 2 : 0, 0, OsUsbDebugCallback);
  }
  // Either condition is enough. The setting defaults to 1, so the limit normally applies. With the
  // setting at 0, a kernel value of 2063199 still turns it on, while 2063200 leaves it off.
  p->bl16K = OsUsbCfgLong(OS_CFGTAG_FORCE_OPENUSB16K, 1) != 0 ||
             COsCfg::InfoGetLong(OS_CFGINFO_OS_KERNELVERSIONSTRING, 0, false) < 2063200;
  OSLOG(OS_LOG_DEBUG, "Is16KLimit = %d", (int)p->bl16K);
  // The first device list is the one the probe looks for.
  const bool blFirstList = !p->szDeviceList && a_szDeviceList;
  if (!KeepCopy(&p->szDeviceList, a_szDeviceList)) return OS_STS_FAIL;
  if (blFirstList && p->posusbprobe &&
      p->posusbprobe->RegisterDevicesForProbe(p->szDeviceList, a_szOptions) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usb>>> RegisterDevicesForProbe failed...");
    // A list the probe refused is not kept: a later Init may give one it reads.
    free(p->szDeviceList);
    p->szDeviceList = nullptr;
    return OS_STS_FAIL;
  }
  if (!KeepCopy(&p->szOptions, a_szOptions)) return OS_STS_FAIL;
  if (!p->posfileLibrary) p->posfileLibrary = a_posfileLibrary;
  // Close drops the info block, so an Init after a full close comes through here again and puts
  // the pipe timeouts back to their starting value.
  if (!p->posusbinfo) {
    p->lIsOpen = 0;
    for (int i = 0; i < kOsUsbPipes; i++) p->aiTimeout[i] = kPipeTimeout;
    p->posusbinfo = (OsUsbInfo*)calloc(1, sizeof(OsUsbInfo));
    if (!p->posusbinfo) {
      OSLOG(OS_LOG_ERROR, "usb>>> OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
    // Gives Close and Destructor the right to free the block.
    p->blInfoOwned = true;
  }
  p->iWires = a_iWires;
  if (p->blSimulation && a_posfileLibrary && !RegisterSimulator(a_posfileLibrary)) return OS_STS_FAIL;
  p->blInitialised = true;
  return OS_STS_SUCCESS;
}

// With a null a_posusbopen this reopens a device from the settings kept by the last open, and the
// wire comes from the info block. a_blLock reaches only the network path.
EOSSTS COsUsbImpl::OpenAndLock(OsUsbOpen* a_posusbopen, bool a_blLock) {
  OsUsbState* p = m_p;
  if (!p->posusbinfo) {
    OSLOG(OS_LOG_ERROR, "usb>>> must call GetFirst first...");
    return OS_STS_FAIL;
  }
  uint32_t u32Wire = p->posusbinfo->osusbfind.eosusbwire;
  // Only a new open is refused here. A disconnect leaves lIsOpen set, so the reopen that follows
  // it, with a null argument, has to get through.
  if (p->lIsOpen && a_posusbopen) {
    OSLOG(OS_LOG_ERROR, "usb>>> device is already open...");
    return OS_STS_FAIL;
  }
  if (!p->lIsOpen && a_posusbopen) {
    OsUsbFind* posusbfind = (OsUsbFind*)a_posusbopen->pvHandle;
    if (!posusbfind) {
      OSLOG(OS_LOG_ERROR, "usb>>> must set OsUsbOpen.pvHandle to the appropriate OsUsbFind structure...");
      return OS_STS_FAIL;
    }
    u32Wire = posusbfind->eosusbwire;
    // Group "models" gives kind 1 and "flatbed" gives 0. Other groups leave the caller's value.
    if (strcmp(posusbfind->szGroup, "models") == 0) a_posusbopen->u8DeviceKind = 1;
    if (strcmp(posusbfind->szGroup, "flatbed") == 0) a_posusbopen->u8DeviceKind = 0;
    // A wire of 0 marks the caller's find data as not filled in, so the info block's data take
    // their place.
    if (a_posusbopen->osusbfind.eosusbwire == 0) a_posusbopen->osusbfind = p->posusbinfo->osusbfind;
  }
  if (IsNetworkWire(u32Wire)) return OpenSocketAndDeviceLock(a_posusbopen, a_blLock, false);
  if (u32Wire == OS_USBWIRE_USB || u32Wire == OS_USBPIPE_1394) return OpenAndDeviceLock(a_posusbopen);
  OSLOG(OS_LOG_ERROR, "unrecognized eosusbwire...%d %p", (int)u32Wire, (void*)a_posusbopen);
  return OS_STS_FAIL;
}

// Without lock pipes the order is lock, open, reset; with them it is open, lock, reset. A failed
// step undoes the earlier ones. A null argument reuses the stored settings and pipe table.
EOSSTS COsUsbImpl::OpenAndDeviceLock(OsUsbOpen* a_posusbopen) {
  OsUsbState* p = m_p;
  if (!p->posusbinfo) {
    OSLOG(OS_LOG_ERROR, "usb>>> must call GetFirst first...");
    return OS_STS_FAIL;
  }
  if (p->lIsOpen && a_posusbopen) {
    OSLOG(OS_LOG_ERROR, "usb>>> device is already open...");
    return OS_STS_FAIL;
  }
  // Marks an open in progress, so each return below this point has to clear it again.
  p->u8Opening = 1;
  if (a_posusbopen) {
    p->osusbopen = *a_posusbopen;
    memset(p->aosusbpipe, 0, sizeof(p->aosusbpipe));
    OsUsbFind* posusbfind = (OsUsbFind*)a_posusbopen->pvHandle;
    if (!posusbfind) {
      OSLOG(OS_LOG_ERROR, "usb>>> OsUsbOpen.pvHandle is null...");
      p->u8Opening = 0;
      return OS_STS_FAIL;
    }
    if (posusbfind != &p->posusbinfo->osusbfind) p->posusbinfo->osusbfind = *posusbfind;
    p->blLockEndpoint = false;
    for (int i = 0; i < kOsUsbPipes; i++) {
      const OsUsbOpenPipe& pipe = a_posusbopen->aosusbopenpipe[i];
      // The first entry outside the range ends the list, so used entries must be contiguous from
      // index 0.
      if (pipe.eosusbpipe < OS_USBPIPE_BULKIN || pipe.eosusbpipe > OS_USBPIPE_BULKOUTINTERRUPT) break;
      // A dropped pipe leaves its slot zeroed, and StartInterruptReader then finds no interrupt
      // pipe and launches no thread.
      if (!KeepInterruptPipe(pipe, a_posusbopen->u8ButtonMonitoring != 0)) continue;
      // The table is indexed by pipe type, not by list position, so of two kept entries of one
      // type the later one stays.
      p->aosusbpipe[pipe.eosusbpipe] = pipe;
      if (i < 13 && (pipe.eosusbpipe == OS_USBPIPE_LOCKIN || pipe.eosusbpipe == OS_USBPIPE_LOCKOUT))
        p->blLockEndpoint = true;
    }
  }
  OSLOG(OS_LOG_PROTOCOL, "DMP : blLockEndpoint:         ....%d", (int)p->blLockEndpoint);
  if (!p->blLockEndpoint && !p->osusbopen.u8NoDeviceLock) {
    EOSSTS eossts = OS_STS_BUSY;
    // Only a busy lock is retried. Six attempts have five pauses of 1000 ms between them, about 5
    // seconds on top of the time spent in DeviceLock; then the busy status goes to the caller.
    for (int iTry = 1; iTry <= 6; iTry++) {
      eossts = DeviceLock(p->osusbopen.i32LockTimeout, "OpenAndDeviceLock", false, false, false, nullptr, nullptr,
                          false);
      if (eossts != OS_STS_BUSY || iTry == 6) break;
      OSLOG(OS_LOG_DEBUG, "usb>>> unable to acquire device lock...<busy>");
      g_pfnOsUsbSleep(1000);
    }
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_DEBUG, "usb>>> unable to acquire device lock...<%d>", (int)eossts);
      p->u8Opening = 0;
      return eossts;
    }
  }
  // The reader starts only once the device is open, because its thread reads the device handle.
  // The cleanup runs the other way round for the same reason.
  if (!p->blSimulation && (OpenUsbDevice() != OS_STS_SUCCESS || StartInterruptReader() != OS_STS_SUCCESS)) {
    StopInterruptReader();
    CloseUsbDevice();
    if (!p->osusbopen.u8NoDeviceLock) DeviceUnlock(true, false);
    p->u8Opening = 0;
    return OS_STS_FAIL;
  }
  // With lock pipes the lock is taken over them, once the device is open.
  if (p->blLockEndpoint && !p->osusbopen.u8NoDeviceLock) {
    // There is a single attempt here: a busy lock closes the device again and is reported at once.
    const EOSSTS eossts = DeviceLock(p->osusbopen.i32LockTimeout, "OpenAndDeviceLock", false, false, false, nullptr,
                                     nullptr, false);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_DEBUG, "usb>>> unable to acquire device lock...<%d>", (int)eossts);
      StopInterruptReader();
      CloseUsbDevice();
      p->u8Opening = 0;
      return eossts;
    }
  }
  // Pipes a crashed session left halted are usable again.
  if (!p->blSimulation && ResetPipesAtOpen() != OS_STS_SUCCESS) {
    StopInterruptReader();
    CloseUsbDevice();
    if (!p->osusbopen.u8NoDeviceLock) DeviceUnlock(true, false);
    p->u8Opening = 0;
    return OS_STS_FAIL;
  }
  // Set only after every step has succeeded, so a failed first open still counts as closed.
  p->lIsOpen = 1;
  if (!p->blSimulation) RegisterPnpEvents(true);
  CalculateMaxChunkSize(p->posusbinfo->osusbfind.eosusbwire, false);
  p->posusbinfo->osusbfind.eosusbconnection = OS_USBCONNECTION_CONNECTED;
  p->posusbinfo->u32State = OS_USBCONNECTION_CONNECTED;
  p->eosusbconnection = OS_USBCONNECTION_CONNECTED;
  p->u8Opening = 0;
  return OS_STS_SUCCESS;
}

void COsUsbImpl::CloseLibraryUse() {
  COpenUsb* posopenusb = m_p->posopenusb;
  if (!posopenusb || !posopenusb->IsInitialised()) return;
  // Pending transfers end quickly, and no hot-plug event arrives any more.
  PfnSetDefaultTimeout pfnTimeout = (PfnSetDefaultTimeout)posopenusb->Function("openusb_set_default_timeout");
  if (pfnTimeout) pfnTimeout(posopenusb->Handle(), 0, 10);
  RegisterPnpEvents(false);
}

// False tears everything down, and a new Init is needed before the next open. True handles a
// device that went away: the info block, the settings and lIsOpen stay, so the device can be
// reopened.
EOSSTS COsUsbImpl::Close(bool a_blDisconnect, const char* a_szCaller, long a_lLine) {
  OsUsbState* p = m_p;
  OSLOG(OS_LOG_DEBUG, "usb>>> closing osusb...%d <%s@%ld>", (int)a_blDisconnect, a_szCaller ? a_szCaller : "",
        a_lLine);
  if (p->blSkipClose) {
    OSLOG(OS_LOG_DEBUG, "usb>>> closing osusb (skip requested)...");
    return OS_STS_SUCCESS;
  }
  // The spin lock covers just the test and set of blClosing. The teardown runs outside it, so a
  // second caller gets busy at once instead of spinning through it.
  COsSync::SpinLock(&p->lClosingSpin);
  if (__atomic_load_n(&p->blClosing, __ATOMIC_SEQ_CST)) {
    COsSync::SpinUnlock(&p->lClosingSpin);
    OSLOG(OS_LOG_DEBUG, "usb>>> closing osusb (busy)...");
    return OS_STS_BUSY;
  }
  __atomic_store_n(&p->blClosing, true, __ATOMIC_SEQ_CST);
  COsSync::SpinUnlock(&p->lClosingSpin);
  // No branch below may return early: blClosing would stay set and later calls would all report
  // busy.
  if (!p->posusbinfo) {
    OSLOG(OS_LOG_DEBUG, "usb>>> closing osusb (ppod->m_posusbinfo is null)...");
  } else if (!p->lIsOpen) {
    OSLOG(OS_LOG_DEBUG, "usb>>> closing osusb (ppod->m_lIsOpen is 0)...");
  } else if (!a_blDisconnect) {
    p->lIsOpen = 0;
    p->blClosedByCaller = true;
    OSLOG(OS_LOG_DEBUG, "usb>>> closing osusb (DeviceUnlock)...");
    // Comes before the device is closed, since a lock held over lock pipes needs the open device
    // to be released.
    DeviceUnlock(true, true);
    OSLOG(OS_LOG_DEBUG, "usb>>> close path...");
    CloseLibraryUse();
    // The reader's thread uses the device handle and the info block, so it has to end before the
    // first is closed and the second freed.
    StopInterruptReader();
    CloseUsbDevice();
    FreeSockets();
    __atomic_store_n(&p->blDeviceReady, false, __ATOMIC_SEQ_CST);
    p->eosusbconnection = OS_USBCONNECTION_NOTCONNECTED;
    p->posusbinfo->u32State = 0;
    // Keeping affects only the open settings. The info block goes in both cases.
    if (p->osusbopen.u8KeepOnClose) {
      if (p->blInfoOwned) free(p->posusbinfo);
    } else {
      memset(&p->osusbopen, 0, sizeof(p->osusbopen));
      // Dropped without being freed when it is not ours.
      if (p->blInfoOwned) free(p->posusbinfo);
    }
    p->blInfoOwned = false;
    // OpenAndLock refuses to work without this block, which is what makes a new Init necessary.
    p->posusbinfo = nullptr;
    OSLOG(OS_LOG_DEBUG, "usb>>> closing osusb: we are completely closed...");
  } else {
    if (p->eosusbconnection != OS_USBCONNECTION_CONNECTED) DeviceUnlock(true, true);
    OSLOG(OS_LOG_DEBUG, "usb>>> disconnect path...");
    // Aborting wakes a reader blocked in a transfer. As no cancel was requested, it takes the
    // abort for a disconnect, keeps its request and waits for a new handle.
    for (uint32_t u32Pipe = 1; u32Pipe <= OS_USBPIPE_BULKOUTINTERRUPT; u32Pipe++) AbortPipe((EOSUSBPIPE)u32Pipe);
    // The waiting reader resumes only when this flag is set and the handle has changed, so it
    // can't go on with the old device.
    __atomic_store_n(&p->blDeviceReady, false, __ATOMIC_SEQ_CST);
    p->eosusbconnection = OS_USBCONNECTION_NOTCONNECTED;
    p->posusbinfo->u32State = OS_USBCONNECTION_NOTCONNECTED;
    // A transfer on the scan thread reads it while a disconnect closes.
    __atomic_store_n(&p->posusbinfo->osusbfind.eosusbconnection, OS_USBCONNECTION_NOTCONNECTED, __ATOMIC_SEQ_CST);
  }
  // Reached from all the branches above, this lets the next Close in.
  COsSync::SpinLock(&p->lClosingSpin);
  __atomic_store_n(&p->blClosing, false, __ATOMIC_SEQ_CST);
  COsSync::SpinUnlock(&p->lClosingSpin);
  return OS_STS_SUCCESS;
}
