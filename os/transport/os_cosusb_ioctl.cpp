// os_cosusb_ioctl.cpp: the I/O requests of a device library on the USB side:
// dispatch by wire, the per-code behaviour, bulk transfers (carried by the
// simulator when devices are simulated), callbacks and time-outs.
#include <cstring>
#include <mutex>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosusb_impl.h"
#include "os_cosusb_tables.h"

namespace {

// In milliseconds, so two minutes: the value codes 13 to 18 store when the caller passes no
// command buffer.
constexpr int kDefaultTimeout = 120000;

// Only chooses the trace style in Ioctl. Code 3 is absent because its direction lies in the
// command bytes, so its request is traced as a write even when data comes back.
bool IsRead(uint32_t a_u32Code) {
  return a_u32Code == 1 || a_u32Code == 4 || a_u32Code == 5 || a_u32Code == 6 || a_u32Code == 41 ||
         a_u32Code == 42 || a_u32Code == 43 || a_u32Code == 44 || a_u32Code == 46;
}

// Codes outside these ranges, such as the time-out, retry and chunk-size settings, are carried out
// without a trace record of the request.
bool IsTraced(uint32_t a_u32Code) {
  return (a_u32Code >= 1 && a_u32Code <= 12) || a_u32Code == 19 || (a_u32Code >= 41 && a_u32Code <= 52);
}

// The code a simulated transfer on a pipe carries.
EOSUSBIOCTL CodeOfPipe(EOSUSBPIPE a_eosusbpipe) {
  // DeviceIoSimulation hands the simulator this code but not the pipe, so the code alone tells it
  // which pipe is meant. The two interrupt pipes share one code and look the same to it.
  switch (a_eosusbpipe) {
    case OS_USBPIPE_BULKIN: return OS_USBIOCTL_BULKIN;
    case OS_USBPIPE_BULKOUT: return OS_USBIOCTL_BULKOUT;
    case OS_USBPIPE_CONTROL: return OS_USBIOCTL_CONTROL;
    case OS_USBPIPE_IMAGEFRONT: return OS_USBIOCTL_IMAGEFRONT;
    case OS_USBPIPE_IMAGEREAR: return OS_USBIOCTL_IMAGEREAR;
    case OS_USBPIPE_INTERRUPT:
    case OS_USBPIPE_BULKINTERRUPT: return OS_USBIOCTL_INTERRUPT;
    case OS_USBPIPE_LOCKIN: return OS_USBIOCTL_LOCKIN;
    case OS_USBPIPE_LOCKOUT: return OS_USBIOCTL_LOCKOUT;
    case OS_USBPIPE_MGRIN: return OS_USBIOCTL_MGRIN;
    case OS_USBPIPE_MGROUT: return OS_USBIOCTL_MGROUT;
    case OS_USBPIPE_BULKOUTINTERRUPT: return OS_USBIOCTL_BULKOUTINTERRUPT;
    default: return OS_USBIOCTL_UNDEFINED;
  }
}

}  // namespace

// Works out the largest transfer for a wire and keeps it in the shared state. A nonzero configured
// value wins over the built-in default. An unknown wire yields 0, and COsUsb::Ioctl then refuses
// every request with a nonzero data size.
uint64_t COsUsbImpl::CalculateMaxChunkSize(uint32_t a_u32Wire, bool a_blCached) {
  // Zero stands for "not worked out yet", so a stored 0 is computed again on the next call.
  if (a_blCached && m_p->u64MaxChunk) return m_p->u64MaxChunk;
  uint64_t u64 = 0;
  if (a_u32Wire == OS_USBWIRE_USB) {
    u64 = (uint64_t)OsUsbCfgLong(OS_CFGTAG_FORCE_MAXCHUNKUSB, 0);
    if (!u64) {
      const bool blImages = m_p->aosusbpipe[OS_USBPIPE_IMAGEFRONT].eosusbpipe && m_p->aosusbpipe[OS_USBPIPE_IMAGEREAR].eosusbpipe;
      // Without device information the version counts as 0, which falls into the lowest class
      // below and gives the smallest chunk.
      const uint32_t u32Version = m_p->posusbinfo ? (uint32_t)m_p->posusbinfo->osusbfind.eosusbversion : 0u;
      // 256 KiB up to version 1.1; above that 2 MiB when both image pipes exist, else 4 MiB. The
      // image pipes make no difference for the slow versions, because the version is tested first.
      u64 = u32Version <= OS_USBVERSION_11 ? 0x40000 : blImages ? 0x200000 : 0x400000;
    }
    OSLOG(OS_LOG_DEBUG, "usb>>> chunk size...%u", (unsigned)u64);
  } else if (a_u32Wire == OS_USBWIRE_ETHER || a_u32Wire == OS_USBWIRE_WIFI || a_u32Wire == OS_USBPIPE_STATICIP) {
    u64 = (uint64_t)OsUsbCfgLong(OS_CFGTAG_FORCE_MAXCHUNKSOCKET, 0);
    if (!u64) u64 = 0x100000;
  } else if (a_u32Wire == OS_USBPIPE_1394) {
    u64 = (uint64_t)OsUsbCfgLong(OS_CFGTAG_FORCE_MAXCHUNK1394, 0);
    if (!u64) u64 = 0x200000;
  } else {
    OSLOG(OS_LOG_ERROR, "unrecognized eosusbwire...%d", (int)a_u32Wire);
  }
  // Stored even when a_blCached is false, so a forced recalculation also changes what later cached
  // calls return.
  m_p->u64MaxChunk = u64;
  return u64;
}

// The simulator is a C entry of another library, declared there with the C
// types of this signature (an int status, a 32-bit code, untyped records):
// the same call, which clang's function-type check cannot see across the
// library boundary.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
EOSSTS COsUsbImpl::DeviceIoSimulation(EOSUSBIOCTL a_eosusbioctl, EOSUSBPIPE a_eosusbpipe,
                                      unsigned long a_ulUnexpected, void* a_pvCommand, unsigned long a_ulCommand,
                                      void* a_pvData, unsigned long a_ulData, unsigned long* a_pulTransferred) {
  if (a_ulUnexpected) {
    OSLOG(OS_LOG_ERROR, "usb>>> unexpected IOCTL...%d on pipe %d", (int)a_eosusbioctl, (int)a_eosusbpipe);
    return OS_STS_FAIL;
  }
  // A pipe number beyond the table falls back to row 0 rather than reading past the end.
  // RegisterCallback fills rows from 1 upwards, so it never places a simulator in row 0.
  const OsUsbCallbackEntry& entry =
      m_p->aaoscallbackPipe[a_eosusbpipe < (uint32_t)kOsUsbPipes ? (uint32_t)a_eosusbpipe : 0u][OS_USBCALLBACK_SIMULATION];
  // Without a simulator there is no device to answer.
  if (!entry.pvFunction) {
    OSLOG(OS_LOG_ERROR, "usb>>> no simulation callback...%d on pipe %d", (int)a_eosusbioctl, (int)a_eosusbpipe);
    return OS_STS_DISCONNECTED;
  }
  unsigned long ulTransferred = 0;
  EOSSTS eossts = ((OsUsbSimulationFunction)entry.pvFunction)(a_eosusbioctl, 0, a_pvCommand, a_ulCommand, a_pvData,
                                                              a_ulData, &ulTransferred, 0, nullptr, nullptr);
  // A simulator never reports more than it was given room for.
  if (ulTransferred > a_ulData) ulTransferred = a_ulData;
  // The count is passed on whatever the status is, so a failed transfer can still report the bytes
  // it moved.
  if (a_pulTransferred) *a_pulTransferred = ulTransferred;
  return eossts;
}

EOSSTS COsUsbImpl::BulkIOControl(EOSUSBPIPE a_eosusbpipe, unsigned char* a_pu8Data, unsigned long a_ulLength,
                                 unsigned long* a_pulTransferred, unsigned int a_uTimeout) {
  // Real and simulated transfers part here, so the read and write cases of Ioctl need not know
  // which is in use. The time-out is not handed to the simulator.
  if (m_p->blSimulation)
    return DeviceIoSimulation(CodeOfPipe(a_eosusbpipe), a_eosusbpipe, 0, nullptr, 0, a_pu8Data, a_ulLength,
                              a_pulTransferred);
  return BulkIOControlUsb(a_eosusbpipe, a_pu8Data, a_ulLength, a_pulTransferred, a_uTimeout);
}

// Swaps in a new time-out and returns the one it replaces: with 30000 stored, setting 5000 returns
// 30000. Before init nothing is stored and the current value comes back, so the return value does
// not show whether the change was made. Pipe numbers beyond the table share slot 0.
int COsUsbImpl::SetTimeout(EOSUSBPIPE a_eosusbpipe, int a_iMilliseconds) {
  const uint32_t u32Pipe = a_eosusbpipe < (uint32_t)kOsUsbPipes ? (uint32_t)a_eosusbpipe : 0u;
  if (!m_p->blInitialised) {
    OSLOG(OS_LOG_DEBUG, "usb>>> COsUsbImpl::SetTimeout: must call init first...");
    return m_p->aiTimeout[u32Pipe];
  }
  OSLOG(OS_LOG_DEBUG, "usb>>> COsUsbImpl::SetTimeout(%d,%d)", (int)a_eosusbpipe, a_iMilliseconds);
  const int iOld = m_p->aiTimeout[u32Pipe];
  m_p->aiTimeout[u32Pipe] = a_iMilliseconds;
  return iOld;
}

EOSSTS COsUsbImpl::RegisterCallback(EOSUSBPIPE a_eosusbpipe, EOSUSBCALLBACK a_eosusbcallback, void* a_pvFunction,
                                    void* a_pvArgument) {
  const uint32_t u32Kind = a_eosusbcallback;
  // These kinds belong to the device as a whole, so the pipe argument is ignored for them.
  if (u32Kind == 2 || u32Kind == 3 || u32Kind == 6 || u32Kind == 7 || u32Kind == 8) {
    // The pnp-list watch reads them from its own thread under the connection lock.
    std::unique_lock<std::recursive_mutex> guard;
    // The mutex may not exist yet; the guard then stays empty and the entry is written without
    // locking.
    if (m_p->pmutexConnection) guard = std::unique_lock<std::recursive_mutex>(*m_p->pmutexConnection);
    m_p->aoscallbackDevice[u32Kind] = {a_pvFunction, a_pvArgument};
    if (u32Kind == OS_USBCALLBACK_CONNECTIONCHANGED) MonitorSetConnectionCallback(a_pvFunction, a_pvArgument);
    return OS_STS_SUCCESS;
  }
  if (u32Kind == 1 || u32Kind == 4 || u32Kind == 5) {
    // A pipe outside 1 to OS_USBPIPE_BULKOUTINTERRUPT means all pipes: 0 fills every row from 1
    // up, while 2 fills row 2 alone.
    for (uint32_t u32Pipe = 1; u32Pipe <= OS_USBPIPE_BULKOUTINTERRUPT; u32Pipe++)
      if (a_eosusbpipe == u32Pipe || a_eosusbpipe < 1 || a_eosusbpipe > OS_USBPIPE_BULKOUTINTERRUPT)
        m_p->aaoscallbackPipe[u32Pipe][u32Kind] = {a_pvFunction, a_pvArgument};
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "usb>>> unrecognized a_eosusbcallback...%d", (int)u32Kind);
  return OS_STS_FAIL;
}

// Carries out one request on the USB side. The checks go from the object's state to the device and
// then to the code, and the switch relies on them. A request refused before the count is cleared
// leaves the caller's count as it was.
EOSSTS COsUsbImpl::Ioctl(EOSUSBIOCTL a_eosusbioctl, unsigned char* a_pu8Command, unsigned long a_ulCommand,
                         unsigned char* a_pu8Data, unsigned long a_ulData, unsigned long* a_pulTransferred,
                         bool /*a_blFlag*/, unsigned int a_uTimeout) {
  OsUsbState* p = m_p;
  const uint32_t u32Code = a_eosusbioctl;
  if (!p->blInitialised) {
    OSLOG(OS_LOG_ERROR, "usb>>> must call init first...");
    return OS_STS_FAIL;
  }
  // The lock protocol runs before the open completes.
  if (!p->lIsOpen && u32Code != OS_USBIOCTL_LOCKIN && u32Code != OS_USBIOCTL_LOCKOUT) {
    OSLOG(OS_LOG_ERROR, "m_posusbimpl is null...");
    return OS_STS_FAIL;
  }
  // Cancelling the interrupt wait is let through without a connected device, so that a wait can
  // still be ended after the device has gone. For the other codes posusbinfo is non-null from here
  // on, which the cases below depend on; code for the exempt request must not assume it.
  if (u32Code != OS_USBIOCTL_CANCELIOINTERRUPT &&
      (!p->posusbinfo ||
       __atomic_load_n(&p->posusbinfo->osusbfind.eosusbconnection, __ATOMIC_SEQ_CST) != OS_USBCONNECTION_CONNECTED)) {
    OSLOG(OS_LOG_ERROR, "usb>>> device is offline...");
    return OS_STS_DISCONNECTED;
  }
  // Stands in for a missing count pointer, so the cases can write the count without testing for
  // null.
  unsigned long ulDummy = 0;
  unsigned long* pulTransferred = a_pulTransferred ? a_pulTransferred : &ulDummy;
  *pulTransferred = 0;
  // Must come before the table lookup, which is indexed by the code.
  if (u32Code == 0 || u32Code > 53) {
    OSLOG(OS_LOG_ERROR, "usb>>> unrecognized a_eosusbioctl...%d", (int)u32Code);
    return OS_STS_FAIL;
  }
  // These codes lie inside the valid range but have no behaviour here, so they fail instead of
  // reaching the switch.
  if (u32Code == 20 || u32Code == 21 || (u32Code >= 35 && u32Code <= 38) || u32Code == 53) {
    OSLOG(OS_LOG_ERROR, "usb>>> Unrecognized a_eosusbioctl...%d", (int)u32Code);
    return OS_STS_FAIL;
  }
  const EOSUSBPIPE eosusbpipe = OsUsbIoctlLookup(u32Code).eosusbpipe;
  if (IsTraced(u32Code))
    Log(IsRead(u32Code) ? OS_USBSTYLE_READ : OS_USBSTYLE_WRITE, a_eosusbioctl, a_pu8Command, a_ulCommand, a_pu8Data,
        a_ulData, pulTransferred, a_uTimeout);
  EOSSTS eossts = OS_STS_SUCCESS;
  unsigned int uTimeout = a_uTimeout;
  switch (u32Code) {
    case 1:
    case 41:
    case 4:
    case 42:
    case 5:
    case 43:
    case 44:
    case 46: {
      if (u32Code == 1 || u32Code == 41) {
        // The configured override applies to plain bulk reads only; image, lock and mgr reads keep
        // the caller's time-out. Zero means no override. The trace records still show the time-out
        // the caller asked for.
        const long lForce = OsUsbCfgLong(OS_CFGTAG_FORCE_USBBULKINTIMEOUT, 0);
        if (lForce) uTimeout = (unsigned)lForce;
      }
      // Cleared before the transfer starts, so that a cancel aimed at an earlier read does not
      // carry over to this one.
      __atomic_store_n(&p->posusbinfo->au8Cancel[eosusbpipe], 0, __ATOMIC_SEQ_CST);
      eossts = BulkIOControl(eosusbpipe, a_pu8Data, a_ulData, pulTransferred, uTimeout);
      if (eossts != OS_STS_SUCCESS) {
        const char* szWhat = u32Code == 44 ? "lock read" : u32Code == 46 ? "mgr read"
                             : (u32Code == 4 || u32Code == 42) ? "bulk read (imagefront)"
                             : (u32Code == 5 || u32Code == 43) ? "bulk read (imagerear)" : "bulk read";
        OSLOG(OS_LOG_ERROR, "usb>>> %s failed: %d", szWhat, (int)eossts);
      } else {
        // The completion record uses the number of bytes received as its data length, not the size
        // of the buffer.
        Log(OS_USBSTYLE_COMPLETE, a_eosusbioctl, a_pu8Command, a_ulCommand, a_pu8Data, *pulTransferred,
            pulTransferred, a_uTimeout);
      }
      break;
    }
    case 2:
    case 52:
    case 45:
    case 47: {
      if (u32Code == 2 || u32Code == 52) {
        const long lForce = OsUsbCfgLong(OS_CFGTAG_FORCE_USBBULKOUTTIMEOUT, 0);
        if (lForce) uTimeout = (unsigned)lForce;
      }
      // Only a time-out is tried again; success or another error ends the loop at once. Each try
      // gets the full time-out, so with 5000 ms a stalled write can hold the caller for about 15
      // seconds before the time-out is returned. Reads are not repeated.
      for (int iTry = 0; iTry < 3; iTry++) {
        eossts = BulkIOControl(eosusbpipe, a_pu8Data, a_ulData, pulTransferred, uTimeout);
        if (eossts != OS_STS_TIMEOUT) break;
      }
      if (eossts != OS_STS_SUCCESS)
        OSLOG(OS_LOG_ERROR, "usb>>> %s failed: %d",
              u32Code == 45 ? "lock write" : u32Code == 47 ? "mgr write" : "bulk write", (int)eossts);
      break;
    }
    case 3:
      eossts = ControlTransfer(a_pu8Command, a_ulCommand, a_pu8Data, a_ulData, pulTransferred, a_uTimeout);
      // In a USB setup packet the top bit of the first byte marks a transfer from device to host:
      // 0xC0 has it, 0x40 does not. Only those bring back data worth a completion record.
      if (eossts == OS_STS_SUCCESS && a_ulCommand >= 1 && a_pu8Command && (a_pu8Command[0] & 0x80))
        Log(OS_USBSTYLE_COMPLETE, a_eosusbioctl, a_pu8Command, a_ulCommand, a_pu8Data, *pulTransferred,
            pulTransferred, a_uTimeout);
      break;
    case 6:
      return ArmInterrupt(a_pu8Data, a_ulData);
    case 7: case 8: case 9: case 10: case 11: case 48: case 49: case 50: case 51:
      // No status is taken from the cancel, so these codes report success.
      CancelPipe(eosusbpipe);
      break;
    case 12:
      eossts = CancelInterrupt();
      break;
    case 13: case 14: case 15: case 16: case 17: case 18: {
      if (a_pu8Command && a_ulCommand != 4) {
        OSLOG(OS_LOG_ERROR, "usb>>> timeout command value must be exactly four bytes in size...%d", (int)a_ulCommand);
        return OS_STS_FAIL;
      }
      if (a_pu8Data && a_ulData != 4) {
        OSLOG(OS_LOG_ERROR, "usb>>> timeout data return must be exactly four bytes in size...%d", (int)a_ulData);
        return OS_STS_FAIL;
      }
      // The time-out is a 32-bit integer in the machine's own byte order, copied bytewise because
      // the buffers need not be aligned. A command holding 5000 stores 5000 and puts the previous
      // value into the data buffer; without a command the default is stored.
      int32_t i32New = kDefaultTimeout;
      if (a_pu8Command) memcpy(&i32New, a_pu8Command, 4);
      const int32_t i32Old = SetTimeout(eosusbpipe, i32New);
      if (a_pu8Data) memcpy(a_pu8Data, &i32Old, 4);
      break;
    }
    case 19:
      eossts = ResetAll(a_pu8Command, a_ulCommand);
      break;
    case 22: case 23: case 24: case 25: case 26: case 27: {
      if (a_pu8Command && a_ulCommand != 8) {
        OSLOG(OS_LOG_ERROR, "usb>>> retry command value must be exactly eight bytes in size...%d", (int)a_ulCommand);
        return OS_STS_FAIL;
      }
      if (a_pu8Data && a_ulData != 8) {
        OSLOG(OS_LOG_ERROR, "usb>>> retry data return must be exactly eight bytes in size...%d", (int)a_ulData);
        return OS_STS_FAIL;
      }
      // A missing command resets the pipe's eight retry bytes to zero; it does not leave them
      // alone, so a pure query is not possible.
      if (a_pu8Command)
        memcpy(p->aau8Retry[eosusbpipe], a_pu8Command, 8);
      else
        memset(p->aau8Retry[eosusbpipe], 0, 8);
      // Copied after the store, so the caller gets the values now in force, whereas the time-out
      // codes return the previous one.
      if (a_pu8Data) memcpy(a_pu8Data, p->aau8Retry[eosusbpipe], 8);
      break;
    }
    case 28: case 29: case 30: case 31: case 32: case 33: {
      if (!a_pu8Data) break;
      // A data size of 63 is a marker, not a length: with code 29 it asks for the packet size
      // instead of the chunk size, and only four bytes are written. It has to be tested before the
      // size check below, which would refuse it.
      if (u32Code == 29 && a_ulData == 63) {
        const uint32_t u32Version = p->osusbopen.osusbfind.eosusbversion;
        // Gives 64 for versions 256 and 257, 512 for version 512, and 1024 for any other value,
        // including an unset one.
        const uint32_t u32Packet = u32Version == 256 || u32Version == 257 ? 64 : u32Version == 512 ? 512 : 1024;
        memcpy(a_pu8Data, &u32Packet, 4);
        break;
      }
      if (a_ulData != 4 && a_ulData != 8) {
        OSLOG(OS_LOG_ERROR, "usb>>> getchunksize data return must be 4 or 8 bytes in size...%d", (int)a_ulData);
        return OS_STS_FAIL;
      }
      // Code 30 reports the control transfer limit and code 33 a fixed 8; the remaining codes
      // share the limit of the wire.
      const uint64_t u64 = u32Code == 30   ? p->posusbinfo->u32MaxCtrlXfer
                           : u32Code == 33 ? 8
                                           : CalculateMaxChunkSize(p->posusbinfo->osusbfind.eosusbwire, true);
      OsUsbPutSized(a_pu8Data, a_ulData, u64);
      *pulTransferred = a_ulData;
      break;
    }
    case 34:
      // Run for its side effect: it replaces the cached chunk size, so that a changed
      // configuration value takes effect.
      CalculateMaxChunkSize(p->posusbinfo->osusbfind.eosusbwire, false);
      *pulTransferred = 8;
      break;
    case 39:
      eossts = GetScanprobe(a_pu8Data, a_ulData, pulTransferred);
      break;
    case 40:
      if (a_pu8Data && a_ulData != 4) {
        OSLOG(OS_LOG_ERROR, "usb>>> minimumdataxfer must be 4 bytes in size...%d", (int)a_ulData);
        return OS_STS_FAIL;
      }
      // The data buffer is the input here, unlike the time-out and retry codes, which take their
      // new value from the command buffer.
      if (a_pu8Data) memcpy(&p->u32MinimumDataXfer, a_pu8Data, 4);
      break;
    // Each code from 1 to 53 either has a case above or was refused before the switch. A new code
    // without a case would end here and report success.
    default:
      break;
  }
  return eossts;
}

// The entry for callers of the library: it limits the data size and routes by wire. It demands an
// open device for every code, so the exceptions COsUsbImpl::Ioctl makes for the lock codes and the
// interrupt cancel do not apply to calls that come through here.
EOSSTS COsUsb::Ioctl(EOSUSBIOCTL a_eosusbioctl, unsigned char* a_pu8Command, unsigned long a_ulCommand,
                     unsigned char* a_pu8Data, unsigned long a_ulData, unsigned long* a_pulTransferred,
                     unsigned int a_uTimeout) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL;
  OsUsbState* p = m_posusbimpl->m_p;
  if (!p->blInitialised) {
    OSLOG(OS_LOG_ERROR, "usb>>> must call init first...");
    return OS_STS_FAIL;
  }
  if (!p->lIsOpen || !p->posusbinfo) {
    OSLOG(OS_LOG_ERROR, "m_posusbimpl is null...");
    return OS_STS_FAIL;
  }
  const uint64_t u64Max = m_posusbimpl->CalculateMaxChunkSize(p->posusbinfo->osusbfind.eosusbwire, true);
  // The limit holds for every code, and larger transfers are refused, not split: with a limit of
  // 0x40000, a request of 0x40001 bytes fails. Callers have to divide their data themselves.
  if (a_ulData > u64Max) {
    OSLOG(OS_LOG_ERROR, "usb>>> ioctl data size exceeds max chunk size...%ld > %ld", (long)a_ulData, (long)u64Max);
    return OS_STS_FAIL;
  }
  const uint32_t u32Wire = p->posusbinfo->osusbfind.eosusbwire;
  if (u32Wire == OS_USBWIRE_USB || u32Wire == OS_USBPIPE_1394)
    return m_posusbimpl->Ioctl(a_eosusbioctl, a_pu8Command, a_ulCommand, a_pu8Data, a_ulData, a_pulTransferred, false,
                               a_uTimeout);
  if (u32Wire == OS_USBWIRE_ETHER || u32Wire == OS_USBWIRE_WIFI || u32Wire == OS_USBPIPE_STATICIP)
    return m_posusbimpl->IoctlSocket(a_eosusbioctl, a_pu8Command, a_ulCommand, a_pu8Data, a_ulData, a_pulTransferred,
                                     false, a_uTimeout);
  OSLOG(OS_LOG_ERROR, "unrecognized eosusbwire...%d", (int)u32Wire);
  return OS_STS_FAIL;
}

// On success the returned number is the previous time-out in milliseconds cast to the status type,
// so it must not be compared with status codes.
EOSSTS COsUsb::SetTimeout(EOSUSBPIPE a_eosusbpipe, int a_iMilliseconds) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_SUCCESS;
  return (EOSSTS)m_posusbimpl->SetTimeout(a_eosusbpipe, a_iMilliseconds);
}

EOSSTS COsUsb::RegisterCallback(EOSUSBPIPE a_eosusbpipe, EOSUSBCALLBACK a_eosusbcallback, EOSSTS (*a_pfn)(void*),
                                void* a_pvArgument) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL;
  // The pointer's type is dropped here, and whoever calls it must cast it back to the type it
  // really has; DeviceIoSimulation does so for a simulator, whose signature differs from the one
  // declared here.
  return m_posusbimpl->RegisterCallback(a_eosusbpipe, a_eosusbcallback, (void*)a_pfn, a_pvArgument);
}

EOSSTS COsUsb::RemoteControl(int, int, char*, EOSUSBPIPE, EOSUSBREMOTECONTROL, unsigned long, unsigned char*) {
  // Nothing to pause or resume on this platform.
  return OS_STS_SUCCESS;
}

EOSSTS COsUsb::FindFirstConnected(OsUsbFind* a_posusbfind, const char* a_szGroup) {
  if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL;
  return m_posusbimpl->FindFirstConnected(a_posusbfind, a_szGroup);
}
