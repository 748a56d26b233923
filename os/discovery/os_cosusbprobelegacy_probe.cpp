// os_cosusbprobelegacy_probe.cpp: COsUsbProbeLegacy::Probe: the simulated
// device, or the attached devices OpenUSB lists matched against the
// registered records (ids, serial-number range), ordered and selected.
#include <cstdlib>
#include <cstring>

#include "os_copenusb.h"
#include "os_copycut.h"
#include "os_coslog.h"
#include "os_cosusb.h"
#include "os_cosusbprobe_steps.h"
#include "os_cosusbprobelegacy.h"
#include "os_cosusbprobelegacy_state.h"

namespace {

// Function's results are cast to these types, so the compiler cannot notice a signature that
// differs from the library's. Change them only together with the OpenUSB declarations.
typedef int32_t (*PfnGetDevids)(uint64_t, uint64_t, uint64_t**, uint32_t*);
typedef void (*PfnFreeList)(uint64_t*);
typedef int32_t (*PfnParseDevice)(uint64_t, uint64_t, uint8_t*, uint16_t, usb_device_desc*);
typedef const char* (*PfnStrerror)(int32_t);

}  // namespace

// Which way is taken was settled by the options of RegisterDevicesForProbe, so registration comes
// first.
EOSSTS COsUsbProbeLegacy::Probe() {
  if (!m_pstate) return OS_STS_FAIL;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe enter...");
  return m_pstate->walk.blSimulation ? ProbeSimulation() : ProbeDevices();
}

EOSSTS COsUsbProbeLegacy::ProbeSimulation() {
  ProbeLegacyState& s = *m_pstate;
  return OsUsbProbeSimulate(s.aregistered, s.iRegistered, s.walk.szSimulationModel, s.afound, &s.iFound,
                            &s.walk.selected);
}

// Compares every listed device with every registered record, collects the matches in afound, and
// leaves the order and the selection to OsUsbProbeOrderAndSelect.
EOSSTS COsUsbProbeLegacy::ProbeDevices() {
  ProbeLegacyState& s = *m_pstate;
  // Cleared before OpenUSB is asked, so a failed listing does not leave the matches of an earlier
  // probe to be walked.
  memset(s.afound, 0, sizeof(s.afound));
  s.iFound = 0;
  COpenUsb* po = s.walk.posopenusb;
  // Without a binding all four stay null, and each is tested where it is used: no listing function
  // fails the probe, no parse function skips every device, no strerror logs an empty text.
  PfnGetDevids pfnDevids = po ? (PfnGetDevids)po->Function("openusb_get_devids_by_bus") : nullptr;
  PfnFreeList pfnFree = po ? (PfnFreeList)po->Function("openusb_free_devid_list") : nullptr;
  PfnParseDevice pfnParse = po ? (PfnParseDevice)po->Function("openusb_parse_device_desc") : nullptr;
  PfnStrerror pfnStrerror = po ? (PfnStrerror)po->Function("openusb_strerror") : nullptr;
  uint64_t* pu64 = nullptr;
  uint32_t u32Devices = 0;
  // The -1 stands for a missing function. Past the check below po cannot be null, because
  // pfnDevids came from it.
  const int32_t i32 = pfnDevids ? pfnDevids(po->Handle(), 0, &pu64, &u32Devices) : -1;
  if (i32 != 0 || !pu64) {
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>> probe: Couldn't get device id list...%d", (int)i32);
    return OS_STS_FAIL;
  }
  bool blRejected = false;
  char szSerialLast[256] = "";
  for (uint32_t d = 0; d < u32Devices && s.iFound < kOsUsbProbeLegacyMax; d++) {
    usb_device_desc dd{};
    const int32_t i32Parse = pfnParse ? pfnParse(po->Handle(), pu64[d], nullptr, 0, &dd) : -1;
    if (i32Parse != 0) {
      if (OSLOGDEBUG())
        OSLOG(OS_LOG_ERROR, "usbpnp>>> probe: Unable to parse device descriptor %d: %s", (int)pu64[d],
              pfnStrerror ? pfnStrerror(i32Parse) : "");
      // A device that cannot be parsed is skipped and does not end the search.
      continue;
    }
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>>    Max Packet Size 0...%d", dd.bMaxPacketSize0);
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>>    Vendor Id...........0x%04x", dd.idVendor);
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>>    Product Id..........0x%04x", dd.idProduct);
    // With an empty registered list, once with no record.
    const int iRecords = s.iRegistered ? s.iRegistered : 1;
    // There is no break after a match: a device whose ids fit two records, say a "models" and a
    // "flatbed" one, gives two found records. The limit is tested in both loops because it guards
    // the index into afound.
    for (int r = 0; r < iRecords && s.iFound < kOsUsbProbeLegacyMax; r++) {
      OSLOG(OS_LOG_PROTOCOL, "usbpnp>>>    u32Filter...........%d", r);
      OsUsbInfo* precord = s.iRegistered ? &s.aregistered[r] : nullptr;
      if (precord && (precord->osusbfind.lVid != dd.idVendor || precord->osusbfind.lPid != dd.idProduct)) continue;
      // The device is asked for its serial number only when the record sets a limit. Only a number
      // that was read and lies outside the range rejects; if GnuGetInfo fails, the match stands.
      if (precord && (precord->osusbfind.szMinimumSerialNumber[0] || precord->osusbfind.szMaximumSerialNumber[0])) {
        OsUsbInfo info;
        memset(&info, 0, sizeof(info));
        int iValue = 0;
        if (COsUsb::GnuGetInfo(po, pu64[d], &info) == OS_STS_SUCCESS &&
            !OsUsbProbeSerialInRange(precord->osusbfind.szMinimumSerialNumber,
                                     precord->osusbfind.szMaximumSerialNumber, info.osusbfind.szSerialNumber,
                                     precord->osusbfind.lVid, precord->osusbfind.lPid, &iValue)) {
          OsCopyCut(szSerialLast, sizeof(szSerialLast), info.osusbfind.szSerialNumber);
          blRejected = true;
          // Goes on with the next record, not the next device: another record with the same ids
          // but a different range may still accept it.
          continue;
        }
      }
      OsUsbInfo& slot = s.afound[s.iFound];
      if (precord) {
        slot = *precord;
      } else {
        memset(&slot, 0, sizeof(slot));
        slot.osusbfind.eosusbwire = OS_USBWIRE_USB;
        // Only a "models" record can be selected, so a device taken without a registered list
        // needs this group to be found at all.
        OsCopyCut(slot.osusbfind.szGroup, sizeof(slot.osusbfind.szGroup), "models");
        OsCopyCut(slot.osusbfind.szDeviceType, sizeof(slot.osusbfind.szDeviceType), "adf");
        slot.osusbfind.lVid = dd.idVendor;
        slot.osusbfind.lPid = dd.idProduct;
      }
      // Set after the record is filled, since copying or clearing the slot would overwrite it.
      slot.u64DeviceId = pu64[d];
      OsUsbProbeStamp(&slot);
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe(%d): 0x%04x 0x%04x 0x%04x(hardcoded) <%s> rev_0000(hardcoded)", s.iFound,
            slot.osusbfind.lVid, slot.osusbfind.lPid, (unsigned)slot.osusbfind.eosusbversion,
            slot.osusbfind.szSerialNumber);
      s.iFound++;
    }
  }
  // The ids were copied into the slots, so the list is no longer needed for ordering.
  if (pfnFree) pfnFree(pu64);
  if (OsUsbProbeOrderAndSelect(s.afound, s.iFound, &s.walk.selected)) return OS_STS_SUCCESS;
  // Reported only when nothing was selected; after several rejections the text names the last
  // serial number.
  if (blRejected)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> probe failed because the serial number is out of range...<%s>", szSerialLast);
  return OS_STS_NOTFOUND;
}
