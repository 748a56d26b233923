// os_cosusb_netopen.cpp: opening a network scanner (the pipe table from the
// open description, the device lock with its lock channel and pipe sockets,
// the interrupt reader), its connection changes, and the reachability test.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_costime.h"
#include "os_cosusb_impl.h"

// Opens a network scanner, carries out its connection changes and tests whether a host answers.
// OpenSocketAndDeviceLock turns the open description into the pipe table, reads the lock ports and
// takes the device lock; only after that does it mark the device open and start the interrupt
// reader and the watch. NetSetConnection calls it again with a null description, so a reopen runs
// on what the earlier open stored, and it takes a connection down through Close, DeviceUnlock and
// FreeSockets. Ping works on a socket of its own and uses no device state.
EOSSTS OsUsbEchoTest(COsSocket* a_possocket, const char* a_szEcho, unsigned a_uTimeout, const char* a_szWord);
int OsUsbNetEchoSwitch();

namespace {

// Whether an interrupt pipe entry stays, by the button-monitoring flag.
bool KeepNetPipe(const OsUsbOpenPipe& a_pipe, bool a_blButtons) {
  // Only interrupt pipes are judged by the flags below; all others stay.
  if (a_pipe.eosusbpipe != OS_USBPIPE_INTERRUPT && !(a_pipe.u32Flags & OS_USBPIPEFLAGS_BULKINTERRUPT)) return true;
  const uint32_t u32 = a_pipe.u32Flags;
  // OS_USBPIPEFLAGS_REMOVEFROMNET counts as monitoring switched off, even when the caller asked
  // for buttons.
  const bool blOff = !a_blButtons || (u32 & OS_USBPIPEFLAGS_REMOVEFROMNET);
  if ((u32 & OS_USBPIPEFLAGS_MONITORBUTTONEVENTS) && blOff) {
    OSLOG(OS_LOG_DEBUG, "Removing button monitor interrupt...");
    return false;
  }
  // With the test above this picks one of a pair: with buttons on, the monitoring pipe stays and
  // this one goes; with buttons off, it is the other way round.
  if ((u32 & OS_USBPIPEFLAGS_NOTMONITORBUTTONEVENTS) && a_blButtons) {
    OSLOG(OS_LOG_DEBUG, "Removing non-button monitor interrupt...");
    return false;
  }
  // An interrupt pipe with none of the three flags goes when monitoring is off;
  // OS_USBPIPEFLAGS_PAUSE alone is enough to keep it.
  if (!(u32 & (OS_USBPIPEFLAGS_PAUSE | OS_USBPIPEFLAGS_MONITORBUTTONEVENTS | OS_USBPIPEFLAGS_NOTMONITORBUTTONEVENTS)) &&
      blOff) {
    OSLOG(OS_LOG_DEBUG, "Removing interrupt line (we don't need it)...");
    return false;
  }
  return true;
}

// A port text as a number; 0 when it is not one in 1-65535.
int PortOf(const char* a_sz) {
  if (!a_sz || !a_sz[0]) return 0;
  char* pszEnd = nullptr;
  const long l = strtol(a_sz, &pszEnd, 10);
  // The whole text must be used up: "5000" gives 5000, while "5000a", "0" and "70000" all give 0.
  return (pszEnd && *pszEnd == 0 && l >= 1 && l <= 65535) ? (int)l : 0;
}

}  // namespace

void COsUsbImpl::SetConnected(bool a_blConnected) {
  const EOSUSBCONNECTION e = a_blConnected ? OS_USBCONNECTION_CONNECTED : OS_USBCONNECTION_NOTCONNECTED;
  // The state is held in three places, here and twice in posusbinfo. Set it through this method,
  // or they drift apart.
  m_p->eosusbconnection = e;
  if (m_p->posusbinfo) {
    m_p->posusbinfo->osusbfind.eosusbconnection = e;
    m_p->posusbinfo->u32State = e;
  }
}

EOSSTS COsUsbImpl::OpenSocketAndDeviceLock(OsUsbOpen* a_posusbopen, bool a_blLock, bool /*a_blLocked*/) {
  OsUsbState* p = m_p;
  // A null description means a reopen: the stored description and the pipe table are used as they
  // are.
  if (a_posusbopen) {
    p->osusbopen = *a_posusbopen;
    // Clears the pipes of an earlier open, as an entry with number 0 is what marks a pipe as not
    // in use.
    memset(p->aosusbpipe, 0, sizeof(p->aosusbpipe));
    OsUsbFind* posusbfind = (OsUsbFind*)a_posusbopen->pvHandle;
    if (!posusbfind) {
      OSLOG(OS_LOG_ERROR, "usb>>> OsUsbOpen.pvHandle is null...");
      p->blDisableSetConnection = false;
      return OS_STS_FAIL;
    }
    // The handle may already be the stored record, and then there is nothing to copy.
    if (posusbfind != &p->posusbinfo->osusbfind) p->posusbinfo->osusbfind = *posusbfind;
    const bool blButtons = a_posusbopen->u8ButtonMonitoring != 0;
    for (int i = 0; i < kOsUsbPipes; i++) {
      const OsUsbOpenPipe& pipe = a_posusbopen->aosusbopenpipe[i];
      // The first number outside this range ends the list, so entries behind it are not looked at.
      // The check also bounds the index used below.
      if (pipe.eosusbpipe < OS_USBPIPE_BULKIN || pipe.eosusbpipe > OS_USBPIPE_BULKOUTINTERRUPT) break;
      if (i == 13) {
        OSLOG(OS_LOG_ERROR, "usb>>> too many pipes...");
        break;
      }
      if (!KeepNetPipe(pipe, blButtons)) continue;
      p->aosusbpipe[pipe.eosusbpipe] = pipe;
      // The port is later compared and printed as a string, so a terminator is forced whatever the
      // caller's record held.
      p->aosusbpipe[pipe.eosusbpipe].szSocketPort[sizeof(pipe.szSocketPort) - 1] = 0;
    }
    // The bulk-interrupt pipe takes the place of the interrupt pipe.
    if (p->aosusbpipe[OS_USBPIPE_BULKINTERRUPT].eosusbpipe) {
      // An interrupt entry already in the table is overwritten. The number must be rewritten with
      // the move, because ConnectReportedPipes accepts an entry only when its number equals its
      // index.
      p->aosusbpipe[OS_USBPIPE_INTERRUPT] = p->aosusbpipe[OS_USBPIPE_BULKINTERRUPT];
      p->aosusbpipe[OS_USBPIPE_INTERRUPT].eosusbpipe = OS_USBPIPE_INTERRUPT;
      p->aosusbpipe[OS_USBPIPE_INTERRUPT].u32Flags &= ~(uint32_t)OS_USBPIPEFLAGS_BULKINTERRUPT;
      memset(&p->aosusbpipe[OS_USBPIPE_BULKINTERRUPT], 0, sizeof(OsUsbOpenPipe));
    }
  }
  if (!p->posusbinfo) return OS_STS_FAIL;
  if (a_blLock) {
    // The description's own find record is used if it names a wire; otherwise the ports come from
    // the record in posusbinfo.
    const OsUsbFind& f = p->osusbopen.osusbfind.eosusbwire ? p->osusbopen.osusbfind : p->posusbinfo->osusbfind;
    p->iLockPortIn = PortOf(f.szLockPortIn);
    p->iLockPortOut = PortOf(f.szLockPortOut);
    p->iEventPortIn = PortOf(f.szEventPortIn);
    // Both lock ports are required, while the event port may be 0.
    if (!p->iLockPortIn || !p->iLockPortOut) {
      OSLOG(OS_LOG_ERROR, "Missing lock port...%d/%d", p->iLockPortIn, p->iLockPortOut);
      return OS_STS_FAIL;
    }
    if (!p->osusbopen.u8NoDeviceLock) {
      const EOSSTS eossts =
          DeviceLock(p->osusbopen.i32LockTimeout, "OpenSocketAndDeviceLock", false, true, false, nullptr, nullptr, false);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "DeviceLock failed...%d", (int)eossts);
        return eossts;
      }
    }
    SetConnected(true);
  }
  COsSocket* possocketBulkIn = p->posusbinfo->apossocket[OS_USBPIPE_BULKIN];
  // A refused buffer size is only logged and the open goes on.
  if (possocketBulkIn && possocketBulkIn->SetBufferSizes(8192, 32768) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_DEBUG, "usb>>> SetBufferSizes failed for %d", OS_USBPIPE_BULKIN);
  p->lIsOpen = 1;
  CalculateMaxChunkSize(p->posusbinfo->osusbfind.eosusbwire, false);
  StartNetInterrupt();
  SetConnected(true);
  // The watch starts on a device open in full: its callback reads and sets
  // the connection from its own thread.
  PnpListMonitorStart();
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbImpl::NetSetConnection(EOSUSBCONNECTION a_eosusbconnection, bool a_blForce, bool a_blKeepLock) {
  OsUsbState* p = m_p;
  const bool blConnected = p->eosusbconnection == OS_USBCONNECTION_CONNECTED;
  if (a_eosusbconnection == OS_USBCONNECTION_CONNECTED) {
    if (blConnected) {
      InvokeConnectionChanged(OS_USBCONNECTION_STILLCONNECTED);
      return OS_STS_SUCCESS;
    }
    if (!p->lIsOpen) OSLOG(OS_LOG_ERROR, "!!! Device has been added...");
    SetConnected(true);
    // A forced connect passes false for a_blLock, so the ports are not parsed again and no lock is
    // taken.
    const EOSSTS eossts = OpenSocketAndDeviceLock(nullptr, !a_blForce, true);
    if (eossts != OS_STS_SUCCESS) {
      // The state was set to connected before the reopen, so a failure has to take it back after
      // releasing the lock.
      DeviceUnlock(true, false);
      SetConnected(false);
      return eossts;
    }
    // The lock the reopen took is kept: releasing it would let another
    // process take the scanner in the middle of the session.
    InvokeConnectionChanged(OS_USBCONNECTION_CONNECTED);
    return OS_STS_SUCCESS;
  }
  if (a_eosusbconnection != OS_USBCONNECTION_NOTCONNECTED) {
    OSLOG(OS_LOG_ERROR, "OsUsbSetConnection: unrecognized a_eosusbconnection...%d", (int)a_eosusbconnection);
    return OS_STS_FAIL;
  }
  // When already disconnected, only a forced call goes on to the teardown.
  if (!blConnected && !a_blForce) return OS_STS_SUCCESS;
  // The forced way tells no callback, and it is the only one that heeds a_blKeepLock.
  if (a_blForce) {
    Close(true, "OsUsbSetConnection", __LINE__);
    if (!a_blKeepLock) DeviceUnlock(true, false);
    FreeSockets();
    SetConnected(false);
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "!!! Device has been removed...");
  Close(true, "OsUsbSetConnection", __LINE__);
  // Comes before FreeSockets, which also deletes the sockets of the lock pipes.
  DeviceUnlock(true, false);
  FreeSockets();
  SetConnected(false);
  // Called last, so the callback finds the state already set to not connected.
  InvokeConnectionChanged(OS_USBCONNECTION_NOTCONNECTED);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsb::SetDeviceConnection(EOSUSBCONNECTION a_eosusbconnection) {
  OSLOG(OS_LOG_DEBUG, "usb>>> set device connection...%d", (int)a_eosusbconnection);
  if (a_eosusbconnection != OS_USBCONNECTION_CONNECTED && a_eosusbconnection != OS_USBCONNECTION_NOTCONNECTED) {
    OSLOG(OS_LOG_ERROR, "usb>>> unrecognized a_eosusbconnection...%d", (int)a_eosusbconnection);
    return OS_STS_FAIL;
  }
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "usb>>> m_posusbimpl is null...")) return OS_STS_FAIL;
  // The change is carried out by the monitor thread, which is turned off on
  // this platform: the request is only kept.
  __atomic_store_n(&m_posusbimpl->m_p->u32RequestedConnection, (uint32_t)a_eosusbconnection, __ATOMIC_SEQ_CST);
  return OS_STS_SUCCESS;
}

namespace {

// When the not-found line was last written (seconds), for the whole process.
std::atomic<long long> s_llPingLogged{-1000000};

}  // namespace

int COsUsb::Ping(const char* a_szHost, int a_iLockPortOut, int a_iLockPortIn, int a_iAttempts, int a_iTimeout,
                 EOSSOCKETTLS* a_peossockettls, char* a_szAddress, unsigned long a_ulAddress, bool a_blLogNotFound,
                 EOSSOCKETTLS a_eossockettls, const char* /*a_szModelFolder*/) {
  if (a_szAddress && a_ulAddress) a_szAddress[0] = 0;
  // Zero attempts or a zero time-out skips the test and reports the host as reachable, even for a
  // null host; the address text has been emptied by then.
  if (a_iAttempts == 0 || a_iTimeout == 0) return 1;
  if (!a_szHost) return 0;
  char szOut[16], szIn[16];
  snprintf(szOut, sizeof(szOut), "%d", a_iLockPortOut ? a_iLockPortOut : 5000);
  // The lockin port is not connected here; it appears only in the not-found line.
  snprintf(szIn, sizeof(szIn), "%d", a_iLockPortIn ? a_iLockPortIn : 5001);
  char szResolved[64] = "";
  if (COsUsb::DnsLookup(a_szHost, szResolved, sizeof(szResolved)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "QueryA failed...<%s>", a_szHost);
    return 0;
  }
  COsSocket ossocket;
  bool blConnected = false;
  for (int i = 0; i < a_iAttempts && !blConnected; i++) {
    blConnected = ossocket.Connect(szResolved, szOut, "COsUsb::Ping:Lockportout", 0, true, a_iTimeout, false, false,
                                   a_eossockettls) == OS_STS_SUCCESS;
    if (!blConnected) ossocket.Close(false);
  }
  if (blConnected) {
    if (a_peossockettls) *a_peossockettls = ossocket.IsSecure() ? OS_SOCKETTLS_ON : OS_SOCKETTLS_OFF;
    const long lEcho = OsUsbCfgLong(OS_CFGTAG_FORCE_NETTIMEOUTLOCKOUTCONNECTECHO, 20000);
    // The echo result is not used: a host that accepts the connection counts as found even if the
    // echo fails.
    if (OsUsbNetEchoSwitch() && lEcho) OsUsbEchoTest(&ossocket, "ping", (unsigned)lEcho, "lockout");
    if (a_szAddress && a_ulAddress) COsString::SStrCpy(a_szAddress, a_ulAddress, szResolved);
  } else if (a_blLogNotFound) {
    const long long llNow = (long long)time(nullptr);
    const long long llThrottle = OsUsbCfgLong(OS_CFGTAG_FORCE_STATICIPLOGTHROTTLE, 300);
    long long llLast = s_llPingLogged.load();
    // Of several threads that read the same last time, only the one whose exchange succeeds writes
    // the line. With a throttle of 300 and a line at second 1000, a miss at 1200 is silent and one
    // at 1300 is logged.
    if (llNow - llLast >= llThrottle && s_llPingLogged.compare_exchange_strong(llLast, llNow))
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsUsb::Ping: Scanner not found...<%s> <%s> <%s>", a_szHost, szOut, szIn);
  }
  ossocket.Close(false);
  return blConnected ? 1 : 0;
}
