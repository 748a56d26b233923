// os_cosusb_socket.cpp: the I/O requests of a network scanner: one framed
// message read or written per request on the pipe's socket, pipe time-outs,
// retries and chunk sizes, with the reconnects and lost connections of the
// pipes.
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cossocket.h"
#include "os_cosusb_impl.h"
#include "os_cosusb_tables.h"

// Carries the requests of a network scanner over one socket per pipe. IoctlSocket is the entry: it
// refuses calls made before initialisation, brings an offline device back, then sorts the request
// by code into cancel, read, write or a pipe setting. ReadOnPipe takes one framed message through
// a per-pipe read-ahead buffer, and WriteOnPipe sends header and data as one block; both open
// missing sockets themselves and repeat as the pipe's retry setting allows. They share the lock
// id, which a lock reply supplies and later headers carry, and two flags by which a lock read
// knows what the last write asked for.
EOSSTS OsUsbNetSocketRead(void* a_pvContext, void* a_pvBuffer, size_t a_sizet, size_t* a_psizetRead,
                          unsigned int a_uTimeout) {
  // One call asks for at most a slice, so a larger request comes back short and the caller has to
  // ask again for the rest.
  const size_t sizet = a_sizet < kOsUsbNetReadSlice ? a_sizet : kOsUsbNetReadSlice;
  const EOSSTS eossts =
      ((COsSocket*)a_pvContext)->Read(a_pvBuffer, sizet, a_psizetRead, a_uTimeout, 0, nullptr, nullptr, true);
  // An ended peer or a closed socket is a lost connection.
  if (eossts == OS_STS_GONE || eossts == OS_STS_BADARG) return OS_STS_DISCONNECTED;
  // Other results, a time-out among them, pass through unchanged so that ReadOnPipe can tell them
  // apart.
  return eossts;
}

namespace {

// The fixed reads (1, 4, 5), their variable-length forms (41 to 43), and the lock and manager
// reads (44, 46). The interrupt code 6 is left out because IoctlSocket hands it to ArmNetInterrupt
// instead.
bool IsReadCode(uint32_t a_u32) {
  return a_u32 == 1 || a_u32 == 4 || a_u32 == 5 || a_u32 == 41 || a_u32 == 42 || a_u32 == 43 || a_u32 == 44 ||
         a_u32 == 46;
}
bool IsWriteCode(uint32_t a_u32) { return a_u32 == 2 || a_u32 == 45 || a_u32 == 47 || a_u32 == 52; }
// Two separate ranges, since the lock and manager cancels were numbered after the others. Codes 50
// and 51 act on the lock pipes, because the code table maps them there.
bool IsCancelCode(uint32_t a_u32) { return (a_u32 >= 7 && a_u32 <= 12) || (a_u32 >= 48 && a_u32 <= 51); }

// The configured time-out a timeout or retry request without a value restores.
int DefaultTimeout(uint32_t a_u32Pipe) {
  switch (a_u32Pipe) {
    case OS_USBPIPE_BULKIN:
    case OS_USBPIPE_IMAGEFRONT:
    case OS_USBPIPE_IMAGEREAR: return (int)OsUsbCfgLong(OS_CFGTAG_FORCE_NETTIMEOUTBULKINREAD, 10000);
    case OS_USBPIPE_BULKOUT: return (int)OsUsbCfgLong(OS_CFGTAG_FORCE_NETTIMEOUTBULKOUTWRITE, 0);
    // Lock, manager, control and interrupt pipes all share the lock-in setting.
    default: return (int)OsUsbCfgLong(OS_CFGTAG_FORCE_NETTIMEOUTLOCKINREAD, 10000);
  }
}

// Attempts from a pipe's retry setting: 0 one, negative none.
int Attempts(const unsigned char* a_pu8Retry) {
  // The setting is a plain byte array, so its first four bytes are copied out rather than read
  // through a cast pointer.
  int32_t i32 = 0;
  memcpy(&i32, a_pu8Retry, 4);
  // The count is capped so that a huge setting cannot keep a caller looping: 3 gives 3, 250 gives
  // 100, and -1 gives 0, which makes reads and writes return at once.
  return i32 == 0 ? 1 : i32 < 0 ? 0 : i32 > 100 ? 100 : i32;
}

// Logs the outcome of a read by status; IoctlSocket calls it after ReadOnPipe, while WriteOnPipe
// does its own logging.
void FinalTrace(uint32_t a_u32Pipe, EOSSTS a_eossts, unsigned long a_ulDone, unsigned a_uTimeout) {
  switch (a_eossts) {
    case OS_STS_SUCCESS: OSLOG(OS_LOG_PROTOCOL, "USBXFR: %d", (int)a_ulDone); break;
    case OS_STS_BUSY: OSLOG(OS_LOG_ERROR, "usb>>> eosusbpipe %d busy...%d", (int)a_u32Pipe, (int)a_eossts); break;
    case OS_STS_TIMEOUT:
      OSLOG(OS_LOG_ERROR, "usb>>> eosusbpipe %d timeout...%d %d", (int)a_u32Pipe, (int)a_eossts, (int)a_uTimeout);
      break;
    case OS_STS_CANCEL: OSLOG(OS_LOG_ERROR, "usb>>> eosusbpipe %d cancelled...%d", (int)a_u32Pipe, (int)a_eossts); break;
    default: OSLOG(OS_LOG_ERROR, "usb>>> eosusbpipe %d failed...%d", (int)a_u32Pipe, (int)a_eossts); break;
  }
}

}  // namespace

namespace {

// The largest message written from the stack (header and data).
constexpr size_t kSmallMessage = 4096;

// One read request on a pipe (the caller checked the code).
struct NetRead {
  COsUsbImpl* posusbimpl;
  // The code is kept beside the pipe because two codes can share one: 1 and 41 both read bulk-in,
  // and they differ in whether the length may vary.
  uint32_t u32Code, u32Pipe;
  unsigned char* pu8Data;
  unsigned long ulData;
  // Zero selects the time-out stored for the pipe.
  unsigned int uTimeout;
};

}  // namespace

static EOSSTS ReadOnPipe(const NetRead& a_r, unsigned long* a_pulDone) {
  COsUsbImpl* pimpl = a_r.posusbimpl;
  OsUsbState* p = pimpl->m_p;
  const uint32_t u32Pipe = a_r.u32Pipe;
  const bool blLockIn = u32Pipe == OS_USBPIPE_LOCKIN;
  // After an unlock with the socket already gone there is no reply to wait for, so the read
  // succeeds with zero bytes. Clearing the flag makes this happen once; the next lock read opens a
  // connection as usual.
  if (blLockIn && !p->posusbinfo->apossocket[u32Pipe] && p->blUnlockRequestSent) {
    p->blUnlockRequestSent = false;
    OSLOG(OS_LOG_PROTOCOL, "USBXFR: 0 (already disconnected)");
    return OS_STS_SUCCESS;
  }
  const int iAttempts = Attempts(p->aau8Retry[u32Pipe]);
  // A negative retry setting ends here: success, zero bytes, and the socket is not touched.
  if (!iAttempts) return OS_STS_SUCCESS;
  const bool blVariable = a_r.u32Code == 41 || a_r.u32Code == 42 || a_r.u32Code == 43;
  const unsigned uTimeout = a_r.uTimeout ? a_r.uTimeout : (unsigned)p->aiTimeout[u32Pipe];
  EOSSTS eossts = OS_STS_DISCONNECTED;
  for (int iTry = 0; iTry < iAttempts; iTry++) {
    // Tested on each pass because the connection calls further down run between passes.
    if (!p->posusbinfo) return OS_STS_DISCONNECTED;
    if (!p->posusbinfo->apossocket[u32Pipe]) {
      eossts = pimpl->OpenSocketAndDeviceLock(nullptr, true, false);
      // An open that succeeds without giving this pipe a socket ends the request at once, as
      // trying again is not expected to help.
      if (eossts == OS_STS_SUCCESS && (!p->posusbinfo || !p->posusbinfo->apossocket[u32Pipe])) {
        OSLOG(OS_LOG_ERROR, "apossocket[%d] is null...", (int)u32Pipe);
        return OS_STS_FAIL;
      }
    }
    // When the open failed this block is skipped, and its status goes through the same checks
    // below as a failed read.
    if (p->posusbinfo && p->posusbinfo->apossocket[u32Pipe]) {
      // Two sources are stacked: the message reader pulls from the read-ahead layer, which pulls
      // from the socket. The wrappers live for this call only, but the buffer belongs to the pipe,
      // so it carries over to the next request.
      OsUsbNetReadAheadSource readahead = {{OsUsbNetSocketRead, p->posusbinfo->apossocket[u32Pipe]},
                                           &p->aosnetreadahead[u32Pipe]};
      const OsUsbNetSource source = {OsUsbNetReadAheadRead, &readahead};
      size_t sizetRead = 0;
      uint32_t u32LockId = 0;
      // Noted before the call below, which updates the pending record. A message continued from an
      // earlier request has had its header read already, so it must not replace the lock id.
      const bool blNew = !p->aosnetpending[u32Pipe].blPending;
      // With no chunk limit set, 0x100000 (1048576) bytes is used.
      eossts = OsUsbNetReadMessage(source, &p->aosnetpending[u32Pipe], p->u64MaxChunk ? p->u64MaxChunk : 0x100000,
                                   a_r.pu8Data, a_r.ulData, blVariable, uTimeout, &sizetRead, &u32LockId);
      *a_pulDone = sizetRead;
      if (eossts == OS_STS_SUCCESS) {
        if (blLockIn && blNew) p->iLockId = (int)u32LockId;
        return OS_STS_SUCCESS;
      }
      // The stream has lost its place: what was read ahead belongs to no
      // message any more.
      OsUsbNetReadAheadDrop(&p->aosnetreadahead[u32Pipe]);
    }
    // This test and the next must come before the general failure handling. A scanner that drops
    // the line after an unlock has done what was asked, so the failure counts as success.
    if (blLockIn && p->blUnlockRequestSent) {
      pimpl->FreeSockets();
      return OS_STS_SUCCESS;
    }
    // A failed reply to a lock request is reported as busy, not as a lost device, and the
    // connection state is left alone.
    if (blLockIn && p->blLockRequestSent) {
      pimpl->FreeSockets();
      return OS_STS_BUSY;
    }
    if (eossts == OS_STS_FAIL || eossts == OS_STS_TIMEOUT || eossts == OS_STS_DISCONNECTED) {
      // The pending records of all pipes are cleared, not just this one's, because half-read
      // messages cannot continue on new sockets.
      memset(p->aosnetpending, 0, sizeof(p->aosnetpending));
      if (blLockIn) {
        pimpl->OsUsbSetConnection(OS_USBCONNECTION_NOTCONNECTED, true, eossts == OS_STS_DISCONNECTED, false);
      } else {
        OSLOG(OS_LOG_ERROR, "usbpnp>>> looks like we've lost the connection...");
        pimpl->OsUsbSetConnection(OS_USBCONNECTION_NOTCONNECTED);
      }
      eossts = OS_STS_DISCONNECTED;
      // The next pass opens new sockets. With the default setting of 0 there is just one pass, so
      // the caller gets the disconnect.
      continue;
    }
    // Results such as a cancel go straight back without a retry and leave the connection as it is.
    return eossts;
  }
  return eossts == OS_STS_SUCCESS ? eossts : OS_STS_DISCONNECTED;
}

static EOSSTS WriteOnPipe(COsUsbImpl* a_pimpl, uint32_t a_u32Pipe, const unsigned char* a_pu8Data,
                          unsigned long a_ulData, unsigned long* a_pulDone) {
  OsUsbState* p = a_pimpl->m_p;
  // Both flags describe the latest write on whichever pipe, so they are cleared first and set
  // again only once a lock or unlock message has gone out.
  p->blLockRequestSent = false;
  p->blUnlockRequestSent = false;
  const bool blLockOut = a_u32Pipe == OS_USBPIPE_LOCKOUT;
  const char* szData = (const char*)a_pu8Data;
  // Searches by length, since the data need not end in a null byte; null data holds nothing.
  auto holds = [szData, a_ulData](const char* a_sz) {
    return szData && memmem(szData, a_ulData, a_sz, strlen(a_sz)) != nullptr;
  };
  // Opening a connection merely to release a lock would be pointless, so an unlock without a
  // socket succeeds with zero bytes.
  if (blLockOut && !p->posusbinfo->apossocket[a_u32Pipe] && holds("<resourceunlock>")) {
    OSLOG(OS_LOG_PROTOCOL, "USBXFR: 0 (already disconnected)");
    return OS_STS_SUCCESS;
  }
  // Keeps data plus header within 32 bits, so the length cast for the header below loses nothing
  // and the size sum cannot wrap.
  if (a_ulData > 0xFFFFFFFFul - kOsUsbNetHeader) return OS_STS_FAIL;
  // The usual command fits on the stack: no allocation per write.
  unsigned char au8Small[kSmallMessage];
  const size_t sizetMessage = a_ulData + kOsUsbNetHeader;
  // A message of exactly 4096 bytes, header included, still uses the stack; one byte more goes to
  // the heap and is released after the loop.
  unsigned char* pu8Message = sizetMessage <= sizeof(au8Small) ? au8Small : (unsigned char*)malloc(sizetMessage);
  if (!pu8Message) {
    OSLOG(OS_LOG_ERROR, "usb>>> OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  if (a_ulData) memcpy(pu8Message + kOsUsbNetHeader, a_pu8Data, a_ulData);
  const int iAttempts = Attempts(p->aau8Retry[a_u32Pipe]);
  // With no attempts allowed the loop is skipped and the status stays at success.
  EOSSTS eossts = iAttempts ? OS_STS_DISCONNECTED : OS_STS_SUCCESS;
  for (int iTry = 0; iTry < iAttempts; iTry++) {
    if (!p->posusbinfo) break;
    if (!p->posusbinfo->apossocket[a_u32Pipe]) {
      eossts = a_pimpl->OpenSocketAndDeviceLock(nullptr, true, false);
      if (eossts != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "usb>>> OpenSocketAndDeviceLock failed...%d", (int)eossts);
        // Leaves the loop rather than the function, so that a heap buffer is still freed. Unlike a
        // read, a write does not retry a failed open.
        break;
      }
      if (!p->posusbinfo || !p->posusbinfo->apossocket[a_u32Pipe]) {
        eossts = OS_STS_FAIL;
        break;
      }
    }
    // The header is written now: a reconnect above took a new lock id.
    OsUsbNetHeaderBuild(pu8Message, (uint32_t)a_ulData, (uint32_t)p->iLockId);
    COsSocket* possocket = p->posusbinfo->apossocket[a_u32Pipe];
    size_t sizetDone = 0;
    eossts = possocket->Write(pu8Message, sizetMessage, &sizetDone, (unsigned)p->aiTimeout[a_u32Pipe], 0, false);
    // A disconnect gets one more write on the same socket within the same attempt, before the
    // sockets are given up.
    if (eossts == OS_STS_DISCONNECTED) {
      eossts = possocket->Write(pu8Message, sizetMessage, &sizetDone, (unsigned)p->aiTimeout[a_u32Pipe], 0, false);
      if (eossts == OS_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "usbpnp>>> retry (we may be recovering from a lock timeout)...");
    }
    if (eossts == OS_STS_SUCCESS) break;
    // A refused lock message becomes busy without marking the device as disconnected. A time-out
    // is excluded and takes the general path below.
    if (eossts != OS_STS_TIMEOUT && blLockOut && holds("<resourcelock>")) {
      a_pimpl->FreeSockets();
      eossts = OS_STS_BUSY;
      continue;
    }
    a_pimpl->FreeSockets();
    a_pimpl->OsUsbSetConnection(OS_USBCONNECTION_NOTCONNECTED, true, blLockOut, false);
    // Time-outs and other failures all reach the caller as a disconnect once the attempts are used
    // up.
    eossts = OS_STS_DISCONNECTED;
  }
  if (pu8Message != au8Small) free(pu8Message);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usb>>> Socket write failed...%d", (int)eossts);
    return eossts;
  }
  // The tags cannot be confused: the unlock tag does not contain the lock tag, because "un" stands
  // between "resource" and "lock".
  if (blLockOut && holds("<resourcelock>")) p->blLockRequestSent = true;
  if (blLockOut && holds("<resourceunlock>")) p->blUnlockRequestSent = true;
  *a_pulDone = a_ulData;
  OSLOG(OS_LOG_PROTOCOL, "USBXFR: %d", (int)a_ulData);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbImpl::IoctlSocket(EOSUSBIOCTL a_eosusbioctl, unsigned char* a_pu8Command, unsigned long a_ulCommand,
                               unsigned char* a_pu8Data, unsigned long a_ulData, unsigned long* a_pulTransferred,
                               bool a_blFromLock, unsigned int a_uTimeout) {
  OsUsbState* p = m_p;
  const uint32_t u32Code = a_eosusbioctl;
  if (!p->blInitialised) {
    OSLOG(OS_LOG_ERROR, "usb>>> must call init first...");
    return OS_STS_FAIL;
  }
  if (!p->lIsOpen) {
    if (u32Code != OS_USBIOCTL_LOCKIN && u32Code != OS_USBIOCTL_LOCKOUT) {
      OSLOG(OS_LOG_ERROR, "m_lIsOpen isn't open...");
      return OS_STS_FAIL;
    }
    OSLOG(OS_LOG_DEBUG, "usb>>> allowing locking IO, even though we don't think we're open...");
  }
  // Codes 1 to 53 map to pipes 1 to 12, so the pipe is a valid index from here on, and the probe
  // record is known to exist.
  if (u32Code < 1 || u32Code > 53 || !p->posusbinfo) {
    OSLOG(OS_LOG_ERROR, "usb>>> unrecognized a_eosusbioctl...%d", (int)u32Code);
    return OS_STS_FAIL;
  }
  const uint32_t u32Pipe = OsUsbIoctlLookup(u32Code).eosusbpipe;
  // Cancelling the interrupt reader must not bring a connection up; every other code does so first
  // when the device is offline.
  if (u32Code != OS_USBIOCTL_CANCELIOINTERRUPT && p->eosusbconnection != OS_USBCONNECTION_CONNECTED) {
    OSLOG(OS_LOG_DEBUG, "IoctlSocket:: reconnecting...%d %d %d", (int)u32Code, (int)u32Pipe, (int)a_blFromLock);
    if (a_blFromLock)
      SetConnected(true);
    else
      OsUsbSetConnection(OS_USBCONNECTION_CONNECTED);
    // Success is judged by the resulting state, not by what the calls return.
    if (p->eosusbconnection != OS_USBCONNECTION_CONNECTED) {
      OSLOG(OS_LOG_ERROR, "usb>>> device is offline...");
      return OS_STS_DISCONNECTED;
    }
  }
  unsigned long ulDummy = 0;
  // Gives the branches below a target to write to even when the caller wants no count.
  unsigned long* pulDone = a_pulTransferred ? a_pulTransferred : &ulDummy;
  *pulDone = 0;
  EOSSTS eossts = OS_STS_SUCCESS;
  if (IsCancelCode(u32Code)) {
    COsSocket* possocket = u32Pipe < (uint32_t)kOsUsbPipes ? p->posusbinfo->apossocket[u32Pipe] : nullptr;
    if (!possocket)
      OSLOG(OS_LOG_DEBUG, "we have no socket...");
    else if (u32Code != OS_USBIOCTL_CANCELIOINTERRUPT)
      possocket->CancelSelect();
    // The interrupt reader is stopped by its own call, whether or not the pipe has a socket. A
    // cancel that finds no socket still succeeds.
    if (u32Code == OS_USBIOCTL_CANCELIOINTERRUPT) CancelNetInterrupt();
  } else if (IsReadCode(u32Code)) {
    if (p->blSimulation)
      return DeviceIoSimulation(a_eosusbioctl, (EOSUSBPIPE)u32Pipe, 0, a_pu8Command, a_ulCommand, a_pu8Data, a_ulData,
                                pulDone);
    eossts = ReadOnPipe(NetRead{this, u32Code, u32Pipe, a_pu8Data, a_ulData, a_uTimeout}, pulDone);
    FinalTrace(u32Pipe, eossts, *pulDone, a_uTimeout);
  } else if (IsWriteCode(u32Code)) {
    if (p->blSimulation) {
      // Simulated writes bypass WriteOnPipe, so its clearing of the flags is repeated here.
      p->blLockRequestSent = p->blUnlockRequestSent = false;
      return DeviceIoSimulation(a_eosusbioctl, (EOSUSBPIPE)u32Pipe, 0, a_pu8Command, a_ulCommand, a_pu8Data, a_ulData,
                                pulDone);
    }
    eossts = WriteOnPipe(this, u32Pipe, a_pu8Data, a_ulData, pulDone);
  } else if (u32Code == OS_USBIOCTL_CONTROL) {
    OSLOG(OS_LOG_ERROR, "usb>>> control not supported for sockets...");
    eossts = OS_STS_FAIL;
  } else if (u32Code == OS_USBIOCTL_INTERRUPT) {
    eossts = ArmNetInterrupt(a_pu8Data, a_ulData);
  } else if (u32Code >= 13 && u32Code <= 18) {
    if (a_pu8Command && a_ulCommand != 4)
      OSLOG(OS_LOG_ERROR, "usb>>> timeout command value must be exactly four bytes in size...%d", (int)a_ulCommand);
    if (a_pu8Data && a_ulData != 4)
      OSLOG(OS_LOG_ERROR, "usb>>> timeout data return must be exactly four bytes in size...%d", (int)a_ulData);
    // Saved before the change, as the caller gets the previous value: setting 5000 over 10000
    // returns 10000.
    const int32_t i32Old = p->aiTimeout[u32Pipe];
    // The default is loaded first, so a missing value or one of the wrong size restores it.
    int32_t i32New = DefaultTimeout(u32Pipe);
    if (a_pu8Command && a_ulCommand == 4) memcpy(&i32New, a_pu8Command, 4);
    p->aiTimeout[u32Pipe] = i32New;
    if (a_pu8Data && a_ulData == 4) {
      memcpy(a_pu8Data, &i32Old, 4);
      *pulDone = 4;
    }
  } else if (u32Code == OS_USBIOCTL_RESETALL) {
  } else if (u32Code >= 22 && u32Code <= 27) {
    if (a_pu8Command && a_ulCommand != 8)
      OSLOG(OS_LOG_ERROR, "usb>>> retry command value must be exactly eight bytes in size...%d", (int)a_ulCommand);
    if (a_pu8Data && a_ulData != 8)
      OSLOG(OS_LOG_ERROR, "usb>>> retry data return must be exactly eight bytes in size...%d", (int)a_ulData);
    if (a_pu8Command && a_ulCommand == 8) {
      memcpy(p->aau8Retry[u32Pipe], a_pu8Command, 8);
      memcpy(&p->aiTimeout[OS_USBPIPE_CONTROL], a_pu8Command + 4, 4);
    } else {
      p->aiTimeout[u32Pipe] = DefaultTimeout(u32Pipe);
      // Zero means one attempt, so a request without a value puts the pipe back to no repeats.
      memset(p->aau8Retry[u32Pipe], 0, 8);
    }
    // Returns the setting now in force, unlike the time-out requests, which return the old one.
    if (a_pu8Data && a_ulData == 8) memcpy(a_pu8Data, p->aau8Retry[u32Pipe], 8);
  } else if (u32Code >= 28 && u32Code <= 33) {
    if (!a_pu8Data || (a_ulData != 4 && a_ulData != 8)) {
      // A 63-byte buffer asks bulk-out for its packet size: none over sockets.
      if (u32Code == OS_USBIOCTL_GETCHUNKSIZEBULKOUT && a_pu8Data && a_ulData >= 4) {
        memset(a_pu8Data, 0, 4);
        return OS_STS_SUCCESS;
      }
      OSLOG(OS_LOG_ERROR, "usb>>> getchunksize data return must be 4 or 8 bytes in size...%d", (int)a_ulData);
      return OS_STS_FAIL;
    }
    // Control answers 4096 and interrupt 8; the other pipes get a size worked out from the kind of
    // connection.
    const uint64_t u64 = u32Code == 30 ? 4096 : u32Code == 33 ? 8
                                                              : CalculateMaxChunkSize(p->posusbinfo->osusbfind.eosusbwire, true);
    OsUsbPutSized(a_pu8Data, a_ulData, u64);
    *pulDone = a_ulData;
  } else if (u32Code == OS_USBIOCTL_SCANPROBE) {
    eossts = GetScanprobe(a_pu8Data, a_ulData, pulDone);
  } else if (u32Code == OS_USBIOCTL_SCANBEGIN) {
    CalculateMaxChunkSize(p->posusbinfo->osusbfind.eosusbwire, false);
    *pulDone = 8;
  } else if (u32Code == OS_USBIOCTL_SETMINIMUMDATAXFER) {
    // A wrong size is refused here, whereas the time-out and retry requests log it and fall back
    // to the default.
    if (!a_pu8Data || a_ulData != 4) {
      OSLOG(OS_LOG_ERROR, "usb>>> minimumdataxfer must be 4 bytes in size...%d", (int)a_ulData);
      return OS_STS_FAIL;
    }
    memcpy(&p->u32MinimumDataXfer, a_pu8Data, 4);
    *pulDone = a_ulData;
  } else {
    // Codes within the accepted range but without a branch, such as 20, 21 and 35 to 38, end here.
    OSLOG(OS_LOG_ERROR, "usb>>> unrecognized a_eosusbioctl...%d", (int)u32Code);
    return OS_STS_FAIL;
  }
  OSLOG(OS_LOG_PROTOCOL, "USBSTS: %d", (int)eossts);
  return eossts;
}
