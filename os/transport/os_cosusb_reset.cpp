// os_cosusb_reset.cpp: bringing a USB scanner's pipes back into use: the
// interface re-claim (release, unconfigure, configure, claim; a new
// configuration also clears every halted endpoint), the pass that clears the
// halt of each pipe's endpoint through the legacy interface, as the open
// runs them and as the device library asks for them (code 19, resetall).
#include <cstring>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_copenusb.h"
#include "os_cosusb_impl.h"

namespace {

// Function() results are cast to these types, so the compiler cannot check them against the
// library; a wrong parameter list would show only at run time.
typedef int32_t (*PfnDev)(uint64_t);
typedef int32_t (*PfnDevSetU8)(uint64_t, uint8_t);
typedef int32_t (*PfnClaim)(uint64_t, uint8_t, int32_t);
typedef int32_t (*PfnRelease)(uint64_t, uint8_t);
typedef int32_t (*PfnLibHandle)(uint64_t, uint64_t*);

// Pause around each step. ReclaimInterface sleeps five times, so it takes at least 500 ms, and
// ReclaimAtOpen adds one more pause for 600 ms.
constexpr int kStepMs = 100;

}  // namespace

// Needs an open device handle and returns quietly without one. The order matters: a configuration
// cannot normally be changed while an interface is claimed, and the claim must be made under the
// new configuration. Nothing is returned, so callers cannot tell whether the interface came back.
void COsUsbImpl::ReclaimInterface(EOSLOGFLAG a_eoslogflag) {
  OsUsbState* p = m_p;
  COpenUsb* po = p->posopenusb;
  if (!po || !p->u64UsbDeviceHandle) return;
  const uint64_t u64Dev = p->u64UsbDeviceHandle;
  const uint8_t u8Interface = p->osusbopen.u8Interface, u8Config = p->osusbopen.u8Configuration;
  PfnRelease pfnRelease = (PfnRelease)po->Function("openusb_release_interface");
  PfnDevSetU8 pfnSetConfig = (PfnDevSetU8)po->Function("openusb_set_configuration");
  PfnClaim pfnClaim = (PfnClaim)po->Function("openusb_claim_interface");
  // Each step's failure is only logged: the next may still bring it back.
  g_pfnOsUsbSleep(kStepMs);
  // A function the library lacks is logged as -1, just like a step that failed with that value.
  const int iRelease = pfnRelease ? pfnRelease(u64Dev, u8Interface) : -1;
  OSLOG(a_eoslogflag, "usb>>> ReleaseInterface...%d %d", (int)u8Interface, iRelease);
  g_pfnOsUsbSleep(kStepMs);
  // Configuration 0 is the unconfigured state of a USB device; passing through it makes the next
  // call a real change even when u8Config was already active.
  int iConfig = pfnSetConfig ? pfnSetConfig(u64Dev, 0) : -1;
  OSLOG(a_eoslogflag, "usb>>> SetConfiguration...%d %d", 0, iConfig);
  g_pfnOsUsbSleep(kStepMs);
  iConfig = pfnSetConfig ? pfnSetConfig(u64Dev, u8Config) : -1;
  OSLOG(a_eoslogflag, "usb>>> SetConfiguration...%d %d", (int)u8Config, iConfig);
  g_pfnOsUsbSleep(kStepMs);
  const int iClaim = pfnClaim ? pfnClaim(u64Dev, u8Interface, 0) : -1;
  OSLOG(a_eoslogflag, "usb>>> ClaimInterface...%d %d", (int)u8Interface, iClaim);
  g_pfnOsUsbSleep(kStepMs);
}

// The setting decides: below 1 never, above 1 on each open, and 1 (the default) by the processor
// and the bulk-in pipe's flag. True means that the re-claim was run, not that it worked.
bool COsUsbImpl::ReclaimAtOpen() {
  OsUsbState* p = m_p;
  const long lReset = OsUsbCfgLong(OS_CFGTAG_FORCE_OPENUSBRESET, 1);
  if (lReset < 1) return false;
  if (lReset == 1) {
    const char* szCpu = COsCfg::InfoGetString(OS_CFGINFO_CPU_VENDORSTRING, 0, false);
    const bool blClearHalt = p->posopenusb && p->posopenusb->Function("usb_clear_halt");
    const bool blAsked = (p->aosusbpipe[OS_USBPIPE_BULKIN].u32Flags & OS_USBPIPEFLAGS_OPENUSBRESET) != 0;
    // At setting 1 a ZHAOXIN processor is enough by itself. On others the pipe must ask for the
    // reset and the library must lack usb_clear_halt: with that function present the answer is
    // false even if the flag is set.
    if (!(szCpu && strstr(szCpu, "ZHAOXIN")) && (blClearHalt || !blAsked)) return false;
  }
  g_pfnOsUsbSleep(kStepMs);
  OSLOG(OS_LOG_DEBUG, "usb>>> interface reset for scanners that need their interface claimed anew...");
  ReclaimInterface(OS_LOG_DEBUG);
  return true;
}

// Clearing a halt needs the older interface's handle, which is found from the library handle and
// the device handle. If a function is missing, the lookup fails or the device is simulated, each
// pipe is logged as skipped and the call can still succeed.
EOSSTS COsUsbImpl::ClearPipeHalts() {
  OsUsbState* p = m_p;
  COpenUsb* po = p->posopenusb;
  OpenUsbFindLegacyHandle pfnFind = po ? (OpenUsbFindLegacyHandle)po->Function("usbi_find_handle") : nullptr;
  OpenUsbClearHalt pfnClear = po ? (OpenUsbClearHalt)po->Function("usb_clear_halt") : nullptr;
  PfnLibHandle pfnLib = po ? (PfnLibHandle)po->Function("openusb_get_lib_handle") : nullptr;
  OSLOG(OS_LOG_DEBUG, "usb>>> IOCTL_RESET_PIPE (ClearHalt)...");
  void* pvLegacy = nullptr;
  uint64_t u64Lib = 0;
  // The simulation test stands before the call of pfnLib, so a simulated device's handle never
  // reaches the library.
  if (pfnFind && pfnClear && pfnLib && !p->blSimulation && pfnLib(p->u64UsbDeviceHandle, &u64Lib) == 0)
    pvLegacy = pfnFind(u64Lib, p->u64UsbDeviceHandle);
  for (uint32_t u32Pipe = OS_USBPIPE_BULKIN; u32Pipe <= OS_USBPIPE_BULKOUTINTERRUPT; u32Pipe++) {
    // Entries that were not set up have a zero eosusbpipe and are passed over, as is the control
    // pipe.
    if (!p->aosusbpipe[u32Pipe].eosusbpipe || u32Pipe == OS_USBPIPE_CONTROL) continue;
    // A bulk-interrupt entry the open could not place: the device has no such endpoint.
    if (u32Pipe == OS_USBPIPE_BULKINTERRUPT) {
      // This comes before the test of pvLegacy, so it fails a simulated device too. Pipes with
      // lower numbers have been handled by then, and the later ones are left alone.
      OSLOG(OS_LOG_ERROR, "usb>>> unrecognized pipe...%d", (int)u32Pipe);
      return OS_STS_FAIL;
    }
    if (!pvLegacy) {
      OSLOG(OS_LOG_DEBUG, "usb>>> Reset (skipped)...%d %p %p %d", (int)u32Pipe, (void*)pfnFind, (void*)pfnClear,
            (int)p->blSimulation);
      continue;
    }
    OSLOG(OS_LOG_DEBUG, "usb>>> Reset (ClearHalt)...%d", (int)u32Pipe);
    // The library wants the endpoint, not the pipe number. The result is not looked at, so one
    // pipe that stays halted does not stop the others.
    pfnClear(pvLegacy, OsUsbEndpointOfPipe(p->posusbinfo, u32Pipe));
  }
  return OS_STS_SUCCESS;
}

// With OS_CFGTAG_FORCE_USBRESET at 0 nothing is done and at 2 the whole device is reset. Other
// values clear the halts pipe by pipe, unless OS_CFGTAG_FORCE_USBRESET32 is 2: settings 1 and 0
// lead to ClearPipeHalts, 1 and 2 to openusb_reset.
EOSSTS COsUsbImpl::ResetPipesAtOpen() {
  OsUsbState* p = m_p;
  const long lReset = OsUsbCfgLong(OS_CFGTAG_FORCE_USBRESET, 1);
  if (lReset == 0) {
    OSLOG(OS_LOG_DEBUG, "usb>>> IOCTL_RESET_PIPE is disabled (returning success and continuing)...");
    return OS_STS_SUCCESS;
  }
  PfnDev pfnReset = p->posopenusb ? (PfnDev)p->posopenusb->Function("openusb_reset") : nullptr;
  const bool blWholeDevice = lReset == 2 || OsUsbCfgLong(OS_CFGTAG_FORCE_USBRESET32, 0) == 2;
  if (!blWholeDevice) return ClearPipeHalts();
  if (lReset == 2 && (!pfnReset || p->blSimulation)) {
    OSLOG(OS_LOG_DEBUG, "usb>>> IOCTL_RESET_PIPE (openusb_reset)...not run (%p %d)", (void*)pfnReset,
          (int)p->blSimulation);
    return OS_STS_SUCCESS;
  }
  if (lReset == 2)
    OSLOG(OS_LOG_DEBUG, "usb>>> IOCTL_RESET_PIPE (openusb_reset)...%p", (void*)(uintptr_t)p->u64UsbDeviceHandle);
  else
    OSLOG(OS_LOG_DEBUG, "usb>>> IOCTL_RESET_PIPE (ClearHalt)...");
  // The status of the reset is dropped, so a device that refuses it does not fail the open here.
  if (pfnReset && !p->blSimulation) pfnReset(p->u64UsbDeviceHandle);
  return OS_STS_SUCCESS;
}

// A command of exactly one byte with value 1 asks for the full re-claim, and is tested before the
// setting, so a setting of 0 does not switch it off. Any other command, null included, clears the
// halts. A setting of 2 does not reset the whole device here, unlike at the open.
EOSSTS COsUsbImpl::ResetAll(const unsigned char* a_pu8Command, unsigned long a_ulCommand) {
  if (a_pu8Command && a_ulCommand == 1 && a_pu8Command[0] == 1) {
    OSLOG(OS_LOG_ERROR, "usb>>> IOCTL_RESET_PIPE is running for the scanlld...");
    ReclaimInterface(OS_LOG_ERROR);
    return OS_STS_SUCCESS;
  }
  if (OsUsbCfgLong(OS_CFGTAG_FORCE_USBRESET, 1) == 0) {
    OSLOG(OS_LOG_DEBUG, "usb>>> IOCTL_RESET_PIPE is disabled (returning success and continuing)...");
    return OS_STS_SUCCESS;
  }
  return ClearPipeHalts();
}
