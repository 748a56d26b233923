// os_cosusbprobe.cpp: the probe front (the choice of probe, forwarding, the
// file monitor of the list probes) and the ForceProbe questions.
#include "os_cosusbprobe.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"
#include "os_cosusbprobe_steps.h"
#include "os_cosusbprobelegacy.h"
#include "os_cosusbprobenewpnplist.h"
#include "os_cosusbprobepnplist.h"
#include "os_cosxml.h"

namespace {

// Reached only when neither QVM_FORCEPROBE nor the ini file gives a value; being nonzero, it
// leaves the decision in UseNewPnpList to the configuration's own text.
constexpr int kForceProbeDefault = 3;
// GetFirst's questions under WIA, 100 ms apart.
constexpr int kGetFirstTries = 600;

// The length must exceed four, so a bare ".ini" does not count as a file name; letter case is
// ignored.
bool EndsWithIni(const char* a_sz) {
  const size_t sizet = strlen(a_sz);
  return sizet > 4 && !strcasecmp(a_sz + sizet - 4, ".ini");
}

// The model's own PnP list in the service's lists folder ("" when the model
// folder is no plain name or the path does not fit).
void ModelPnpListName(char* a_szName, size_t a_sizetName) {
  char szModel[256];
  OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szModel, sizeof(szModel));
  a_szName[0] = '\0';
  if (OsUsbIsPlainName(szModel) && COsString::SStrPrintf(a_szName, a_sizetName, "%s.pnp.list", szModel) < 0)
    a_szName[0] = '\0';
}

// Logs the outcome of a nothrow new and returns the pointer unchanged, so a failed allocation
// reaches the constructor as null. T is still the concrete probe here, which makes the logged size
// that of the real object and not of the base.
template <typename T>
T* Made(T* a_p, const char* a_szClass) {
  if (!a_p)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
  else
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)a_p, (int)sizeof(T), a_szClass);
  return a_p;
}

// Takes the address of the pointer so that it can be nulled after the delete; a second call on the
// same member then does nothing.
template <typename T>
void Delete(T** a_pp) {
  if (!*a_pp) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)*a_pp);
  delete *a_pp;
  *a_pp = nullptr;
}

}  // namespace

COsUsbProbe::COsUsbProbe(COsUsb* a_posusb, COsUsbPnpList* a_posusbpnplist, bool a_blUseNewPnpList)
    : m_posusbprobe(nullptr), m_eprobe(PROBE_NONE), m_posfileMonitor(nullptr) {
  const EOSSTS eossts = COsUsb::IsZpScannerServiceAvailable(false, nullptr);
  // Only the answers 1 and 2 lead to a list probe; every other value falls to the legacy probe.
  if (eossts != 1 && eossts != 2) {
    m_posusbprobe = Made(new (std::nothrow) COsUsbProbeLegacy(a_posusb, a_posusbpnplist), "COsUsbProbeLegacy");
    m_eprobe = PROBE_LEGACY;
  } else if (COsCfg::IsWia()) {
    // WIA is tested before a_blUseNewPnpList, so that argument has no effect here, and the probe
    // gets an empty path instead of a model's list.
    m_posusbprobe = Made(new (std::nothrow) COsUsbProbeNewPnpList(""), "COsUsbProbeNewPnpList");
    m_eprobe = PROBE_NEWPNPLIST;
  } else if (a_blUseNewPnpList) {
    char szName[512], szPath[512];
    ModelPnpListName(szName, sizeof(szName));
    // When the name or its path cannot be formed, the probe is still built, with the same empty
    // path as under WIA.
    if (!szName[0] || !OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, szName, szPath, sizeof(szPath), false))
      szPath[0] = '\0';
    m_posusbprobe = Made(new (std::nothrow) COsUsbProbeNewPnpList(szPath), "COsUsbProbeNewPnpList");
    m_eprobe = PROBE_NEWPNPLIST;
  } else {
    m_posusbprobe = Made(new (std::nothrow) COsUsbProbePnpList(a_posusb, a_posusbpnplist), "COsUsbProbePnpList");
    m_eprobe = PROBE_PNPLIST;
  }
  // The branches set m_eprobe without looking at the allocation. Resetting it here keeps the rule
  // that a value other than PROBE_NONE means a probe exists, which MonitorStartCallback relies on
  // when it uses the pointer unchecked.
  if (!m_posusbprobe) m_eprobe = PROBE_NONE;
}

COsUsbProbe::~COsUsbProbe() {
  Delete(&m_posusbprobe);
  if (m_posfileMonitor) {
    m_posfileMonitor->MonitorStop();
    Delete(&m_posfileMonitor);
  }
}

// Each call goes to the probe there is.
#define PROBE_FORWARD(call, none)                          \
  do {                                                     \
    if (m_posusbprobe) return m_posusbprobe->call;         \
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Not initialized...");   \
    return none;                                           \
  } while (0)

// The void() argument gives the macro's return statement a void expression, which a void method
// may return.
void COsUsbProbe::SetOpenUsb(COpenUsb* a_posopenusb) { PROBE_FORWARD(SetOpenUsb(a_posopenusb), void()); }
bool COsUsbProbe::IsSimulation() { PROBE_FORWARD(IsSimulation(), false); }
EOSSTS COsUsbProbe::RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions) {
  PROBE_FORWARD(RegisterDevicesForProbe(a_szDeviceList, a_szOptions), OS_STS_FAIL);
}
EOSSTS COsUsbProbe::Probe() { PROBE_FORWARD(Probe(), OS_STS_FAIL); }
OsUsbInfo* COsUsbProbe::GetNext() { PROBE_FORWARD(GetNext(), nullptr); }
OsUsbInfo* COsUsbProbe::GetFirstOnline() { PROBE_FORWARD(GetFirstOnline(), nullptr); }
OsUsbInfo* COsUsbProbe::GetNextOnline() { PROBE_FORWARD(GetNextOnline(), nullptr); }
OsUsbInfo* COsUsbProbe::GetFirstFilter() { PROBE_FORWARD(GetFirstFilter(), nullptr); }
OsUsbInfo* COsUsbProbe::GetNextFilter() { PROBE_FORWARD(GetNextFilter(), nullptr); }
bool COsUsbProbe::Online(OsUsbFind* a_posusbfind, COsFile* a_posfile) {
  PROBE_FORWARD(Online(a_posusbfind, a_posfile), false);
}

OsUsbInfo* COsUsbProbe::GetFirst() {
  if (!m_posusbprobe) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Not initialized...");
    return nullptr;
  }
  // Under WIA a list probe's device may not be listed yet: ask again for a minute.
  for (int i = 0;; i++) {
    OsUsbInfo* p = m_posusbprobe->GetFirst();
    // The legacy probe and non-WIA sessions get their first answer at once, even if null.
    // Otherwise the 600th question is the last: i is 599, null is returned without a further
    // sleep, and the 599 pauses before it add up to about 59.9 seconds.
    if (p || m_eprobe == PROBE_LEGACY || !COsCfg::IsWia() || i + 1 >= kGetFirstTries) return p;
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> GetFirst didn't find a device...");
    g_pfnOsUsbProbeSleep(100);
  }
}

int COsUsbProbe::MonitorStart() {
  // A front without a list probe, or one whose monitor already runs, reports success, so repeated
  // calls do not create a second monitor.
  if ((m_eprobe != PROBE_PNPLIST && m_eprobe != PROBE_NEWPNPLIST) || m_posfileMonitor) return 1;
  m_posfileMonitor = new (std::nothrow) COsFile();
  if (!m_posfileMonitor) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return 0;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posfileMonitor, (int)sizeof(COsFile), "COsFile");
  char* szConfig = COsUsb::DeviceConfig(nullptr, false);
  // The file to watch is chosen from the current configuration, not from m_eprobe. The text has to
  // be read before it is freed on the next line, and a null text counts as using the per-model
  // list.
  const bool blNewPnpList = UseNewPnpList(szConfig);
  OSMEMFREE(szConfig);
  // Starting from failure means that a missing name, folder or path ends in the cleanup below
  // without a separate test.
  EOSSTS eossts = OS_STS_FAIL;
  char szPath[512] = "", szName[512] = "";
  if (blNewPnpList) {
    ModelPnpListName(szName, sizeof(szName));
    if (szName[0] && OsUsbServiceFolder(OS_USBSERVICEFOLDER_LISTS, szPath, sizeof(szPath), false))
      eossts = m_posfileMonitor->MonitorStart("COsUsbProbe::MonitorStart:pnp.list", szPath, szName,
                                              COsUsbProbeMonitorStartCallbackLaunchpad, this);
  } else {
    OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, szPath, sizeof(szPath));
    COsFile::PathAppend(szPath, sizeof(szPath), "pnp.list");
    if (szPath[0])
      eossts = m_posfileMonitor->MonitorStart("COsUsbProbe::MonitorStart:pnp.list", szPath,
                                              COsUsbProbeMonitorStartCallbackLaunchpad, this);
  }
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "MonitorStart failed...");
    // No monitor is kept: a later call tries again.
    Delete(&m_posfileMonitor);
    return 0;
  }
  return 1;
}

int COsUsbProbe::MonitorStartCallback(void* /*a_pv*/) {
  // Only the pnp.list probe reacts to a change here; for the per-model list probe the call does
  // nothing. The result of Probe is not passed on.
  if (m_eprobe == PROBE_PNPLIST) m_posusbprobe->Probe();
  return 0;
}

EOSSTS COsUsbProbeMonitorStartCallbackLaunchpad(void* a_pv) {
  COsFile* posfile = (COsFile*)a_pv;
  bool blStartup = false;
  void* pvUser = nullptr;
  // The argument is the monitor's COsFile, and the front is the user pointer that MonitorStart
  // handed over as this. The notification marked as startup is skipped, so starting the monitor
  // does not itself cause a probe.
  if (!posfile || posfile->MonitorGetInfo(&blStartup, nullptr, 0, nullptr, nullptr, &pvUser) != OS_STS_SUCCESS ||
      blStartup || !pvUser)
    return OS_STS_SUCCESS;
  return (EOSSTS)((COsUsbProbe*)pvUser)->MonitorStartCallback(pvUser);
}

int COsUsbProbe::GetForceProbe(const char* a_szFolder) {
  char szForce[16] = "";
  COsCfg::GetEnv("QVM_FORCEPROBE", nullptr, sizeof(szForce), szForce);
  if (szForce[0]) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> force probe from QVM_FORCEPROBE...<%s>", szForce);
    return atoi(szForce);
  }
  const char* szFolder = a_szFolder ? a_szFolder : "";
  char szProfile[512];
  // A name ending in .ini is used directly as the profile. UseNewPnpList blanks such names first,
  // so this branch serves direct callers of GetForceProbe.
  if (EndsWithIni(szFolder)) {
    COsString::SStrCpy(szProfile, sizeof(szProfile), szFolder);
  } else {
    COsFile::PathSet(szProfile, sizeof(szProfile), g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH) : "");
    COsFile::PathAppend(szProfile, sizeof(szProfile), szFolder);
    COsFile::PathAppend(szProfile, sizeof(szProfile), "device");
    COsFile::PathAppend(szProfile, sizeof(szProfile), "const.ini");
  }
  char szValue[16] = "";
  // A key that is present but empty counts as missing and leads to the default, not to 0.
  if (szProfile[0] &&
      OsUsbTrustedIniGet(szProfile, "dsidentity", "ForceProbe", szValue, sizeof(szValue)) == OS_STS_SUCCESS &&
      szValue[0]) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> force probe from const.ini...<%s> <%s>", szValue, szProfile);
    return atoi(szValue);
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> force probe default...<%d>", kForceProbeDefault);
  return kForceProbeDefault;
}

bool COsUsbProbe::UseNewPnpList(const char* a_szConfiguration) {
  if (!a_szConfiguration) return true;
  // The folder names a model folder below RootPath: one plain name only (no
  // path, no "..", no .ini file of the configuration's choosing).
  char szFolder[32] = "";
  char szSafe[32] = "";
  // The name must come back from GetSafeName unchanged; one that it would alter is dropped, not
  // used in altered form. The folder is blanked instead of returning early, so that QVM_FORCEPROBE
  // is still consulted below.
  if (!COsXml::GetContent(a_szConfiguration, "<folder>", "</folder>", szFolder, sizeof(szFolder), true, false) ||
      EndsWithIni(szFolder) || !COsCfg::GetSafeName(szSafe, sizeof(szSafe), szFolder) || strcmp(szSafe, szFolder))
    szFolder[0] = '\0';
  // A ForceProbe of 0 overrules the configuration, even if that asks for the per-model list.
  if (GetForceProbe(szFolder) == 0) return false;
  // The match is literal: spaces inside the element or a capital letter in "true" make the answer
  // false.
  return strstr(a_szConfiguration, "<usenewpnplist>true</usenewpnplist>") != nullptr;
}

#undef PROBE_FORWARD
