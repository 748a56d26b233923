// os_cosusbprobe_steps.cpp: the steps the legacy, the pnp.list and the
// per-model list probes share.
#include "os_cosusbprobe_steps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_copycut.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_costime.h"

namespace {

// Gives COsTime::Sleep the plain void(int) signature that the function pointer below needs.
void SleepMilliseconds(int a_iMilliseconds) { COsTime::Sleep(a_iMilliseconds); }

const char kNoSerial[] = "0000000000000000";

// The content of the first <mdl> element of a text (cut), "" without one.
void Mdl(const char* a_szText, char* a_szOut, size_t a_sizetOut) {
  a_szOut[0] = '\0';
  const char* pcOpen = strstr(a_szText, "<mdl>");
  if (!pcOpen) return;
  pcOpen += 5;
  const char* pcClose = strstr(pcOpen, "</mdl>");
  if (!pcClose) return;
  // One byte is kept for the terminator, so a text of 300 characters in a buffer of 256 is cut to
  // 255. The buffer size must be at least 1, or the subtraction wraps around.
  const size_t sizet = (size_t)(pcClose - pcOpen) < a_sizetOut - 1 ? (size_t)(pcClose - pcOpen) : a_sizetOut - 1;
  memcpy(a_szOut, pcOpen, sizet);
  a_szOut[sizet] = '\0';
}

}  // namespace

// COsUsbProbe::GetFirst pauses through this pointer, so the wait can be replaced without touching
// its loop.
void (*g_pfnOsUsbProbeSleep)(int a_iMilliseconds) = SleepMilliseconds;

// Overwrites serial number, USB version, revision, connection and state whatever they held; the
// other fields, such as model and group, stay as they were.
void OsUsbProbeStamp(OsUsbInfo* a_p) {
  OsUsbFind& f = a_p->osusbfind;
  OsCopyCut(f.szSerialNumber, sizeof(f.szSerialNumber), kNoSerial);
  f.eosusbversion = OS_USBVERSION_20;
  f.u32Rev = 0;
  f.eosusbconnection = OS_USBCONNECTION_CONNECTED;
  a_p->u32State = 2;
}

// The model is cleared on every call, but the simulation flag is only ever set to true, so the
// caller has to initialise it.
void OsUsbProbeReadOptions(const char* a_szOptions, char* a_szModel, size_t a_sizetModel, bool* a_pblSimulation) {
  a_szModel[0] = '\0';
  if (!a_szOptions || !a_szOptions[0]) return;
  if (strstr(a_szOptions, "<simulation>true</simulation>")) {
    Mdl(a_szOptions, a_szModel, a_sizetModel);
    *a_pblSimulation = true;
  } else if (strstr(a_szOptions, "<simulation>once</simulation>")) {
    // The star is no model name: OsUsbProbeSimulationChoice reads it as a request for the default
    // record.
    OsCopyCut(a_szModel, a_sizetModel, "*");
    *a_pblSimulation = true;
  }
}

const OsUsbInfo* OsUsbProbeSimulationChoice(OsUsbInfo* a_aregistered, int a_iRegistered, const char* a_szModel) {
  if (a_iRegistered <= 0 || !a_szModel[0]) return nullptr;
  // The first registered record is the fallback; the first one flagged u8SimDefault replaces it.
  const OsUsbInfo* pdefault = &a_aregistered[0];
  for (int i = 0; i < a_iRegistered; i++) {
    if (a_aregistered[i].osusbfind.u8SimDefault) {
      pdefault = &a_aregistered[i];
      break;
    }
  }
  if (!strcmp(a_szModel, "*")) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: simulation is 'once': first model found is <%s>",
          pdefault->osusbfind.szModelName);
    return pdefault;
  }
  // Bounded by the list size as well as the count, and an empty record (wire 0) ends the search
  // early.
  for (int i = 0; i < a_iRegistered && i < kOsUsbProbeRecords; i++) {
    const OsUsbFind& f = a_aregistered[i].osusbfind;
    if (!f.eosusbwire) break;
    if (f.eosusbwire == OS_USBWIRE_USB && !strcmp(f.szModelName, a_szModel)) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: simulation model requested and found is <%s>", a_szModel);
      return &a_aregistered[i];
    }
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: simulation model <%s> requested and NOT found; defaulting to model <%s>",
        a_szModel, pdefault->osusbfind.szModelName);
  return pdefault;
}

EOSSTS OsUsbProbeSimulate(OsUsbInfo* a_aregistered, int a_iRegistered, const char* a_szModel, OsUsbInfo* a_afound,
                          int* a_piFound, OsUsbInfo* a_pselected) {
  if (a_iRegistered <= 0) return OS_STS_NOTFOUND;
  const OsUsbInfo* pchoice = OsUsbProbeSimulationChoice(a_aregistered, a_iRegistered, a_szModel);
  // Clearing the whole list leaves an empty record after the single result, which is where the
  // walks of COsUsbProbeBase stop. The choice points into a_aregistered, so the two lists must not
  // be the same array.
  memset(a_afound, 0, sizeof(OsUsbInfo) * kOsUsbProbeRecords);
  OsUsbInfo& first = a_afound[0];
  if (pchoice) first = *pchoice;
  OsUsbFind& f = first.osusbfind;
  f.szDeviceFileName[0] = '\0';
  OsUsbProbeStamp(&first);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: <%s> <%s> 0x%04x <%s> (simulation)", f.szModelName, f.szDeviceFileName,
        (unsigned)f.eosusbversion, f.szSerialNumber);
  *a_pselected = first;
  *a_piFound = 1;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe exit...");
  return OS_STS_SUCCESS;
}

// Moves "models" records ahead of directly preceding "flatbed" ones by repeated neighbour swaps:
// flatbed, models, models becomes models, flatbed, models and then models, models, flatbed. A
// record of another group is never moved and so separates the runs. Without a "models" record the
// answer is false and a_pselected stays untouched.
bool OsUsbProbeOrderAndSelect(OsUsbInfo* a_afound, int a_iFound, OsUsbInfo* a_pselected) {
  for (bool blSwapped = true; blSwapped;) {
    blSwapped = false;
    for (int i = 0; i + 1 < a_iFound; i++) {
      if (!strcmp(a_afound[i].osusbfind.szGroup, "flatbed") && !strcmp(a_afound[i + 1].osusbfind.szGroup, "models")) {
        const OsUsbInfo swap = a_afound[i];
        a_afound[i] = a_afound[i + 1];
        a_afound[i + 1] = swap;
        blSwapped = true;
      }
    }
  }
  for (int i = 0; i < a_iFound; i++) {
    if (!strcmp(a_afound[i].osusbfind.szGroup, "models")) {
      *a_pselected = a_afound[i];
      return true;
    }
  }
  return false;
}

bool OsUsbProbeSerialInRange(const char* a_szMinimum, const char* a_szMaximum, const char* a_szSerial,
                             uint32_t a_u32Vid, uint32_t a_u32Pid, int* a_piValue) {
  const bool blMin = a_szMinimum[0] != 0, blMax = a_szMaximum[0] != 0;
  // A device without a serial number, or a model without limits, passes; a_piValue is then not
  // written.
  if (!a_szSerial[0] || (!blMin && !blMax)) return true;
  const int iValue = atoi(a_szSerial), iMin = atoi(a_szMinimum), iMax = atoi(a_szMaximum);
  if (a_piValue) *a_piValue = iValue;
  // Both limits are inclusive and an empty one is ignored: with minimum "100" and no maximum,
  // serial "100" passes and "99" fails.
  if ((!blMin || iValue >= iMin) && (!blMax || iValue <= iMax)) return true;
  if (blMin && blMax)
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> scanner doesn't meet the serial number range...<%d> < <%d> < <%d> fails", iMin,
          iValue, iMax);
  else if (blMin)
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> scanner doesn't meet the minimum serial number value...<%d> < <%d> fails", iValue,
          iMin);
  else
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> scanner doesn't meet the maximum serial number value...<%d> > <%d> fails", iValue,
          iMax);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> Vendor Id...........0x%04x", a_u32Vid);
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> Product Id..........0x%04x", a_u32Pid);
  return false;
}

// A missing configuration, a missing value and text that is no number all give 0.
long OsUsbProbeCfgNumber(unsigned a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? atol(sz) : 0;
}
