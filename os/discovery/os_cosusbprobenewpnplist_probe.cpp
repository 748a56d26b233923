// os_cosusbprobenewpnplist_probe.cpp: COsUsbProbeNewPnpList's Probe and
// Online: reading the service's list file (with its retries), taking the
// registered scanners it lists, and the serial lock.
#include <cstring>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosusbprobenewpnplist.h"
#include "os_cosusb_folders.h"
#include "os_cosusbprobenewpnplist_state.h"

namespace {

constexpr int kTries = 10;
constexpr int kTryPauseMs = 1000;
// The wait for a usb.list that does not show up (WIA only) is bounded.
constexpr int kUsbListWaits = 60;

// Reads the list file into the found list, which must not come out empty;
// a_iReads reads while one reports status 1 (500 ms apart). Logged unless
// a_blQuiet.
bool ReadList(ProbeNewPnpListState& a_s, int a_iLockTimeout, int a_iReads, bool a_blQuiet) {
  // Only the service's (root's) or this user's list, read again only while
  // such a file is there but busy.
  char* szText = nullptr;
  for (int iRead = 0; iRead < a_iReads; iRead++) {
    if (iRead) g_pfnOsUsbProbeSleep(500);
    szText = OsUsbServiceReadTrusted(a_s.szPath, a_iLockTimeout);
    if (szText || !OsUsbServiceHasFile(a_s.szPath)) break;
  }
  if (!szText) {
    if (!a_blQuiet) OSLOG(OS_LOG_ERROR, "usbpnp>>> OsFileReadFile failed...");
    return false;
  }
  const EOSSTS eosstsLoad = a_s.posfound->Load(false, szText);
  OSMEMFREE(szText);
  if (eosstsLoad != OS_STS_SUCCESS) {
    if (!a_blQuiet) OSLOG(OS_LOG_ERROR, "usbpnp>>> Load failed...");
    return false;
  }
  if (a_s.posfound->LinkIsEmpty()) {
    if (!a_blQuiet) OSLOG(OS_LOG_ERROR, "usbpnp>>> LinkIsEmpty is true...");
    return false;
  }
  return true;
}

// Whether a listed device may stand for the locked one: the serial lock
// holds (unless skipped) and its serial lies in the locked range.
bool UnderSerialLock(const ProbeNewPnpListState& a_s, const OsUsbFind& a_f) {
  const bool blSkip = OsUsbProbeCfgNumber(OS_CFGTAG_FORCE_USBSKIPSERIALNUMBERLOCK) != 0;
  if (!blSkip && a_s.szSerialNumber[0] && a_f.szSerialNumber[0] && strcmp(a_s.szSerialNumber, a_f.szSerialNumber))
    return false;
  return OsUsbProbeSerialInRange(a_s.szMinimumSerialNumber, a_s.szMaximumSerialNumber, a_f.szSerialNumber, a_f.lVid,
                                 a_f.lPid, nullptr);
}

}  // namespace

bool COsUsbProbeNewPnpList::TakeFound() {
  ProbeNewPnpListState& s = *m_pstate;
  memset(s.aonline, 0, sizeof(OsUsbInfo) * kOsUsbProbeRecords);
  s.iOnline = 0;
  OsUsbFind* p = s.posfound->LinkGetFirstAndLock("COsUsbProbeNewPnpList::Probe", __FILE__, __LINE__, true);
  for (; p && s.iOnline < kOsUsbProbeRecords; p = s.posfound->LinkGetNext(p)) {
    if (strcmp(p->szGroup, "models")) continue;
    const bool blRegistered =
        s.posregistered->FindAndLock("COsUsbProbeNewPnpList::Probe", __FILE__, __LINE__, p, false, false) != nullptr;
    s.posregistered->LinkUnlock();
    if (!blRegistered) continue;
    OsUsbInfo& slot = s.aonline[s.iOnline++];
    slot.osusbfind = *p;
    slot.osusbfind.posusbinfo = nullptr;
    slot.u32State = 2;
    if (s.iOnline == 1) {
      memcpy(s.szSerialNumber, p->szSerialNumber, sizeof(s.szSerialNumber));
      memcpy(s.szMinimumSerialNumber, p->szMinimumSerialNumber, sizeof(s.szMinimumSerialNumber));
      memcpy(s.szMaximumSerialNumber, p->szMaximumSerialNumber, sizeof(s.szMaximumSerialNumber));
    }
  }
  s.posfound->LinkUnlock();
  return s.iOnline > 0;
}

EOSSTS COsUsbProbeNewPnpList::Probe() {
  if (!OsUsbProbeNewPnpListReady(m_pstate)) return OS_STS_FAIL;
  ProbeNewPnpListState& s = *m_pstate;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe COsUsbProbeNewPnpList::Probe() enter");
  s.posfound->LinkRemoveAll();
  if (s.walk.blSimulation) return ProbeSimulation();
  if (COsCfg::IsWia() && s.blUsbList) {
    for (int i = 0; i < kUsbListWaits && !OsUsbServiceHasFile(s.szPath); i++) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> COsUsbProbeNewPnpList::Probe: waiting for the usb.list file to show up...");
      g_pfnOsUsbProbeSleep(kTryPauseMs);
    }
  }
  for (int iTry = 0; iTry < kTries; iTry++) {
    if (iTry) g_pfnOsUsbProbeSleep(kTryPauseMs);
    if (!ReadList(s, 10000, 1, false)) continue;
    if (!TakeFound()) return OS_STS_NOTFOUND;
    s.walk.selected = s.aonline[0];
    const OsUsbFind& f = s.walk.selected.osusbfind;
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: <%d:%x> <%s> <%04x:%04x> <%s> <%s> <%s> <%s>", (int)f.eosusbwire,
          (unsigned)f.eosusbversion, f.szModelName, f.lVid, f.lPid, f.szDeviceFileName, f.szSerialNumber,
          f.szLockPortIn, f.szLockPortOut);
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "usbpnp>>> failed to find a device in the 'models' group...");
  return OS_STS_NOTFOUND;
}

bool COsUsbProbeNewPnpList::Online(OsUsbFind* a_posusbfind, COsFile* /*a_posfileMonitor*/) {
  if (!OsUsbProbeNewPnpListReady(m_pstate)) return false;
  ProbeNewPnpListState& s = *m_pstate;
  if (s.walk.blSimulation) return true;
  const int iTries = s.blUsbList ? kTries : 1;
  bool blRead = false;
  for (int iTry = 0; iTry < iTries && !blRead; iTry++) {
    if (iTry) g_pfnOsUsbProbeSleep(kTryPauseMs);
    blRead = ReadList(s, 1000, 3, true);
  }
  bool blOnline = false;
  if (blRead && s.blUsbList) {
    blOnline = s.posfound->FindAndLock("COsUsbProbeNewPnpList::Online", __FILE__, __LINE__, &s.aonline[0].osusbfind,
                                       false, false) != nullptr;
    s.posfound->LinkUnlock();
    if (a_posusbfind) *a_posusbfind = s.aonline[0].osusbfind;
  } else if (blRead) {
    // The online records again, each keeping what it had on its wire.
    memcpy(s.abackup, s.aonline, sizeof(OsUsbInfo) * kOsUsbProbeRecords);
    memset(s.aonline, 0, sizeof(OsUsbInfo) * kOsUsbProbeRecords);
    s.iOnline = 0;
    OsUsbFind* p = s.posfound->LinkGetFirstAndLock("COsUsbProbeNewPnpList::Online", __FILE__, __LINE__, true);
    for (; p && s.iOnline < kOsUsbProbeRecords; p = s.posfound->LinkGetNext(p)) {
      if (!UnderSerialLock(s, *p)) continue;
      if (!s.iOnline && a_posusbfind) *a_posusbfind = *p;
      OsUsbInfo& slot = s.aonline[s.iOnline++];
      for (int i = 0; i < kOsUsbProbeRecords && s.abackup[i].osusbfind.eosusbwire; i++) {
        if (s.abackup[i].osusbfind.eosusbwire == p->eosusbwire) {
          slot = s.abackup[i];
          break;
        }
      }
      COsDeviceList::Update(&slot.osusbfind, p);
      slot.osusbfind.posusbinfo = nullptr;
      slot.u32State = 2;
    }
    s.posfound->LinkUnlock();
    blOnline = s.iOnline > 0;
  }
  if (!blOnline) s.posfound->LinkRemoveAll();
  return blOnline;
}
