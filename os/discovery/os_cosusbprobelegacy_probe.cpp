// os_cosusbprobelegacy_probe.cpp: COsUsbProbeLegacy::Probe: the simulated
// device, or the attached devices OpenUSB lists matched against the
// registered records (ids, serial-number range), ordered and selected.
#include <cstdlib>
#include <cstring>

#include "os_copenusb.h"
#include "os_copycut.h"
#include "os_coslog.h"
#include "os_cosusb.h"
#include "os_cosusbprobelegacy.h"
#include "os_cosusbprobelegacy_state.h"

namespace {

typedef int32_t (*PfnGetDevids)(uint64_t, uint64_t, uint64_t**, uint32_t*);
typedef void (*PfnFreeList)(uint64_t*);
typedef int32_t (*PfnParseDevice)(uint64_t, uint64_t, uint8_t*, uint16_t, usb_device_desc*);
typedef const char* (*PfnStrerror)(int32_t);

const char kNoSerial[] = "0000000000000000";

// What every found record carries: its probe state and the fixed values of
// this probe (no serial number, high speed, revision 0, connected).
void Stamp(OsUsbInfo* a_p) {
  OsUsbFind& f = a_p->osusbfind;
  OsCopyCut(f.szSerialNumber, sizeof(f.szSerialNumber), kNoSerial);
  f.eosusbversion = OS_USBVERSION_20;
  f.u32Rev = 0;
  f.eosusbconnection = OS_USBCONNECTION_CONNECTED;
  a_p->u32State = 2;
}

// True when the serial number lies in the record's range (limits compared
// as atoi reads them); a device without a serial number passes. On a
// rejection the value is kept in a_piValue.
bool InRange(const OsUsbFind& a_record, const char* a_szSerial, int* a_piValue) {
  const bool blMin = a_record.szMinimumSerialNumber[0] != 0, blMax = a_record.szMaximumSerialNumber[0] != 0;
  if (!a_szSerial[0] || (!blMin && !blMax)) return true;
  const int iValue = atoi(a_szSerial), iMin = atoi(a_record.szMinimumSerialNumber);
  const int iMax = atoi(a_record.szMaximumSerialNumber);
  *a_piValue = iValue;
  if ((blMin && iValue < iMin) || (blMax && iValue > iMax)) {
    if (blMin && blMax)
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> scanner doesn't meet the serial number range...<%d> < <%d> < <%d> fails", iMin,
            iValue, iMax);
    else if (blMin)
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> scanner doesn't meet the minimum serial number value...<%d> < <%d> fails",
            iValue, iMin);
    else
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> scanner doesn't meet the maximum serial number value...<%d> > <%d> fails",
            iValue, iMax);
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> Vendor Id...........0x%04x", a_record.lVid);
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> Product Id..........0x%04x", a_record.lPid);
    return false;
  }
  return true;
}

}  // namespace

EOSSTS COsUsbProbeLegacy::Probe() {
  if (!m_pstate) return OS_STS_FAIL;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe enter...");
  return m_pstate->blSimulation ? ProbeSimulation() : ProbeDevices();
}

EOSSTS COsUsbProbeLegacy::ProbeSimulation() {
  ProbeLegacyState& s = *m_pstate;
  if (!s.iRegistered) return OS_STS_NOTFOUND;
  const OsUsbInfo* pdefault = &s.aregistered[0];
  for (int i = 0; i < s.iRegistered; i++) {
    if (s.aregistered[i].osusbfind.u8SimDefault) {
      pdefault = &s.aregistered[i];
      break;
    }
  }
  memset(s.afound, 0, sizeof(s.afound));
  OsUsbInfo& first = s.afound[0];
  if (!strcmp(s.szSimulationModel, "*")) {
    first = *pdefault;
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: simulation is 'once': first model found is <%s>",
          first.osusbfind.szModelName);
  } else if (s.szSimulationModel[0]) {
    const OsUsbInfo* pfound = nullptr;
    for (OsUsbInfo* p = GetFirstFilter(); p && !pfound; p = GetNextFilter())
      if (p->osusbfind.eosusbwire == OS_USBWIRE_USB && !strcmp(p->osusbfind.szModelName, s.szSimulationModel))
        pfound = p;
    if (pfound) {
      first = *pfound;
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: simulation model requested and found is <%s>", s.szSimulationModel);
    } else {
      first = *pdefault;
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: simulation model <%s> requested and NOT found; defaulting to model <%s>",
            s.szSimulationModel, pdefault->osusbfind.szModelName);
    }
  }
  first.osusbfind.szDeviceFileName[0] = '\0';
  Stamp(&first);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: <%s> <%s> 0x%04x <%s> (simulation)", first.osusbfind.szModelName,
        first.osusbfind.szDeviceFileName, (unsigned)first.osusbfind.eosusbversion, first.osusbfind.szSerialNumber);
  s.selected = first;
  s.iFound = 1;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe exit...");
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbProbeLegacy::ProbeDevices() {
  ProbeLegacyState& s = *m_pstate;
  memset(s.afound, 0, sizeof(s.afound));
  s.iFound = 0;
  COpenUsb* po = s.posopenusb;
  PfnGetDevids pfnDevids = po ? (PfnGetDevids)po->Function("openusb_get_devids_by_bus") : nullptr;
  PfnFreeList pfnFree = po ? (PfnFreeList)po->Function("openusb_free_devid_list") : nullptr;
  PfnParseDevice pfnParse = po ? (PfnParseDevice)po->Function("openusb_parse_device_desc") : nullptr;
  PfnStrerror pfnStrerror = po ? (PfnStrerror)po->Function("openusb_strerror") : nullptr;
  uint64_t* pu64 = nullptr;
  uint32_t u32Devices = 0;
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
      continue;
    }
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>>    Max Packet Size 0...%d", dd.bMaxPacketSize0);
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>>    Vendor Id...........0x%04x", dd.idVendor);
    OSLOG(OS_LOG_PROTOCOL, "usbpnp>>>    Product Id..........0x%04x", dd.idProduct);
    // With an empty registered list, once with no record.
    const int iRecords = s.iRegistered ? s.iRegistered : 1;
    for (int r = 0; r < iRecords && s.iFound < kOsUsbProbeLegacyMax; r++) {
      OSLOG(OS_LOG_PROTOCOL, "usbpnp>>>    u32Filter...........%d", r);
      OsUsbInfo* precord = s.iRegistered ? &s.aregistered[r] : nullptr;
      if (precord && (precord->osusbfind.lVid != dd.idVendor || precord->osusbfind.lPid != dd.idProduct)) continue;
      if (precord && (precord->osusbfind.szMinimumSerialNumber[0] || precord->osusbfind.szMaximumSerialNumber[0])) {
        OsUsbInfo info;
        memset(&info, 0, sizeof(info));
        int iValue = 0;
        if (COsUsb::GnuGetInfo(po, pu64[d], &info) == OS_STS_SUCCESS &&
            !InRange(precord->osusbfind, info.osusbfind.szSerialNumber, &iValue)) {
          OsCopyCut(szSerialLast, sizeof(szSerialLast), info.osusbfind.szSerialNumber);
          blRejected = true;
          continue;
        }
      }
      OsUsbInfo& slot = s.afound[s.iFound];
      if (precord) {
        slot = *precord;
      } else {
        memset(&slot, 0, sizeof(slot));
        slot.osusbfind.eosusbwire = OS_USBWIRE_USB;
        OsCopyCut(slot.osusbfind.szGroup, sizeof(slot.osusbfind.szGroup), "models");
        OsCopyCut(slot.osusbfind.szDeviceType, sizeof(slot.osusbfind.szDeviceType), "adf");
        slot.osusbfind.lVid = dd.idVendor;
        slot.osusbfind.lPid = dd.idProduct;
      }
      slot.u64DeviceId = pu64[d];
      Stamp(&slot);
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe(%d): 0x%04x 0x%04x 0x%04x(hardcoded) <%s> rev_0000(hardcoded)", s.iFound,
            slot.osusbfind.lVid, slot.osusbfind.lPid, (unsigned)slot.osusbfind.eosusbversion,
            slot.osusbfind.szSerialNumber);
      s.iFound++;
    }
  }
  if (pfnFree) pfnFree(pu64);
  // A flatbed record directly before a scanner's goes after it, until none does.
  for (bool blSwapped = true; blSwapped;) {
    blSwapped = false;
    for (int i = 0; i + 1 < s.iFound; i++) {
      if (!strcmp(s.afound[i].osusbfind.szGroup, "flatbed") && !strcmp(s.afound[i + 1].osusbfind.szGroup, "models")) {
        const OsUsbInfo swap = s.afound[i];
        s.afound[i] = s.afound[i + 1];
        s.afound[i + 1] = swap;
        blSwapped = true;
      }
    }
  }
  for (int i = 0; i < s.iFound; i++) {
    if (!strcmp(s.afound[i].osusbfind.szGroup, "models")) {
      s.selected = s.afound[i];
      return OS_STS_SUCCESS;
    }
  }
  if (blRejected)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> probe failed because the serial number is out of range...<%s>", szSerialLast);
  return OS_STS_NOTFOUND;
}
