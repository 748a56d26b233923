// os_cosusbprobenewpnplist.cpp: COsUsbProbeNewPnpList's construction, the
// registration of the device list and the simulated device.
#include "os_cosusbprobenewpnplist.h"

#include <cstring>
#include <new>

#include "os_copycut.h"
#include "os_cosdevicelist.h"
#include "os_coslog.h"
#include "os_cosusbprobenewpnplist_state.h"

COsUsbProbeNewPnpList::COsUsbProbeNewPnpList(const char* a_szPath)
    : m_pstate(new (std::nothrow) ProbeNewPnpListState()) {
  if (!m_pstate) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  ProbeNewPnpListState& s = *m_pstate;
  OsCopyCut(s.szPath, sizeof(s.szPath), a_szPath);
  // Tested on the stored copy, so a name lost to the cut does not count; a folder called
  // "usb.list" does.
  s.blUsbList = strstr(s.szPath, "usb.list") != nullptr;
  s.afilter = new (std::nothrow) OsUsbInfo[kOsUsbProbeRecords]();
  s.aonline = new (std::nothrow) OsUsbInfo[kOsUsbProbeRecords]();
  s.abackup = new (std::nothrow) OsUsbInfo[kOsUsbProbeRecords]();
  // Missing memory is only logged here. What was obtained stays in the state for the destructor,
  // and the ready check keeps the methods from using the rest.
  if (!s.afilter || !s.aonline || !s.abackup) OSLOG(OS_LOG_ASSERT, "We're in our unhappy place...");
  s.posregistered = new (std::nothrow) COsDeviceList();
  s.posfound = new (std::nothrow) COsDeviceList();
  if (!s.posregistered || !s.posfound) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
  if (!OsUsbProbeNewPnpListReady(m_pstate)) return;
  s.walk.afound = s.aonline;
  s.walk.aregistered = s.afilter;
}

// Deleting null does nothing, so a state that was only partly built goes the same way.
COsUsbProbeNewPnpList::~COsUsbProbeNewPnpList() {
  if (!m_pstate) return;
  delete m_pstate->posregistered;
  delete m_pstate->posfound;
  delete[] m_pstate->afilter;
  delete[] m_pstate->aonline;
  delete[] m_pstate->abackup;
  delete m_pstate;
}

#define NEWPNP_READY() OsUsbProbeNewPnpListReady(m_pstate)

EOSSTS COsUsbProbeNewPnpList::RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions) {
  if (!NEWPNP_READY()) return OS_STS_FAIL;
  ProbeNewPnpListState& s = *m_pstate;
  OsUsbProbeReadOptions(a_szOptions, s.walk.szSimulationModel, sizeof(s.walk.szSimulationModel), &s.walk.blSimulation);
  // Emptied before the load, unlike the legacy probe's list: a failed load leaves nothing
  // registered.
  s.posregistered->LinkRemoveAll();
  memset(s.afilter, 0, sizeof(OsUsbInfo) * kOsUsbProbeRecords);
  s.iFilter = 0;
  // Only a null list asks for the installed models; an empty string is passed on as list text.
  if (s.posregistered->Load(a_szDeviceList == nullptr, a_szDeviceList) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Load failed...");
    return OS_STS_FAIL;
  }
  OsUsbFind* p = s.posregistered->LinkGetFirstAndLock("COsUsbProbeNewPnpList::RegisterDevicesForProbe", __FILE__,
                                                       __LINE__, true);
  for (; p && s.iFilter < kOsUsbProbeRecords; p = s.posregistered->LinkGetNext(p)) {
    // Skipped before iFilter is raised, so afilter has no gaps and the limit counts only the
    // records kept.
    if (s.blUsbList && p->eosusbwire != OS_USBWIRE_USB) continue;
    OsUsbInfo& record = s.afilter[s.iFilter++];
    record.osusbfind = *p;
    // The copy must not carry the list entry's pointer along.
    record.osusbfind.posusbinfo = nullptr;
    record.u32State = 1;
    record.osusbfind.eosusbconnection = OS_USBCONNECTION_NOTCONNECTED;
  }
  // The loop has no return inside, so the lock taken with the first entry is always given back.
  s.posregistered->LinkUnlock();
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbProbeNewPnpList::ProbeSimulation() {
  ProbeNewPnpListState& s = *m_pstate;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe simulating...");
  const OsUsbInfo* pchoice = OsUsbProbeSimulationChoice(s.afilter, s.iFilter, s.walk.szSimulationModel);
  // Leaves before aonline is cleared, so earlier online records and the selected device stay.
  if (!pchoice) return OS_STS_NOTFOUND;
  // Stamped on a copy, which keeps the registered record free of the simulated serial number and
  // connection.
  OsUsbFind stamped = pchoice->osusbfind;
  OsCopyCut(stamped.szSerialNumber, sizeof(stamped.szSerialNumber), "0000000000000000");
  stamped.eosusbversion = OS_USBVERSION_20;
  stamped.eosusbconnection = OS_USBCONNECTION_CONNECTED;
  memset(s.aonline, 0, sizeof(OsUsbInfo) * kOsUsbProbeRecords);
  OsUsbFind& f = s.aonline[0].osusbfind;
  COsDeviceList::Update(&f, &stamped);
  s.aonline[0].u32State = 2;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe: <%s> <%s> 0x%04x <%s> (simulation)", f.szModelName, f.szDeviceFileName,
        (unsigned)f.eosusbversion, f.szSerialNumber);
  // A copy of the whole record, so it comes after the state is set.
  s.walk.selected = s.aonline[0];
  s.iOnline = 1;
  return OS_STS_SUCCESS;
}

OsUsbProbeWalk* COsUsbProbeNewPnpList::Walk() { return NEWPNP_READY() ? &m_pstate->walk : nullptr; }

#undef NEWPNP_READY
