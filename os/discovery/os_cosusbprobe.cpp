// os_cosusbprobe.cpp: the probe front (construction, forwarding, the file
// monitor of the PnP-list probes) and the ForceProbe questions.
#include "os_cosusbprobe.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosusbprobelegacy.h"
#include "os_cosxml.h"

namespace {

constexpr int kForceProbeDefault = 3;

bool EndsWithIni(const char* a_sz) {
  const size_t sizet = strlen(a_sz);
  return sizet > 4 && !strcasecmp(a_sz + sizet - 4, ".ini");
}

}  // namespace

COsUsbProbe::COsUsbProbe(COsUsb* a_posusb, COsUsbPnpList* a_posusbpnplist, bool /*a_blUseNewPnpList*/)
    : m_posusbprobelegacy(nullptr), m_posfileMonitor(nullptr) {
  const EOSSTS eossts = COsUsb::IsZpScannerServiceAvailable(false, nullptr);
  if (eossts == 1 || eossts == 2) {
    // The service's probes (its PnP list, the per-model lists) have no home
    // on this platform, where the service is never available.
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return;
  }
  m_posusbprobelegacy = new (std::nothrow) COsUsbProbeLegacy(a_posusb, a_posusbpnplist);
  if (!m_posusbprobelegacy) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posusbprobelegacy, (int)sizeof(COsUsbProbeLegacy),
        "COsUsbProbeLegacy");
}

COsUsbProbe::~COsUsbProbe() {
  if (m_posusbprobelegacy) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posusbprobelegacy);
  delete m_posusbprobelegacy;
  if (m_posfileMonitor) {
    m_posfileMonitor->MonitorStop();
    delete m_posfileMonitor;
  }
}

#define PROBE_FORWARD(call, none)                                     \
  do {                                                                \
    if (m_posusbprobelegacy) return m_posusbprobelegacy->call;        \
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Not initialized...");              \
    return none;                                                      \
  } while (0)

void COsUsbProbe::SetOpenUsb(COpenUsb* a_posopenusb) {
  if (m_posusbprobelegacy)
    m_posusbprobelegacy->SetOpenUsb(a_posopenusb);
  else
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Not initialized...");
}
bool COsUsbProbe::IsSimulation() { PROBE_FORWARD(IsSimulation(), false); }
EOSSTS COsUsbProbe::RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions) {
  PROBE_FORWARD(RegisterDevicesForProbe(a_szDeviceList, a_szOptions), OS_STS_FAIL);
}
EOSSTS COsUsbProbe::Probe() { PROBE_FORWARD(Probe(), OS_STS_FAIL); }
OsUsbInfo* COsUsbProbe::GetFirst() { PROBE_FORWARD(GetFirst(), nullptr); }
OsUsbInfo* COsUsbProbe::GetNext() { PROBE_FORWARD(GetNext(), nullptr); }
OsUsbInfo* COsUsbProbe::GetFirstOnline() { PROBE_FORWARD(GetFirstOnline(), nullptr); }
OsUsbInfo* COsUsbProbe::GetNextOnline() { PROBE_FORWARD(GetNextOnline(), nullptr); }
OsUsbInfo* COsUsbProbe::GetFirstFilter() { PROBE_FORWARD(GetFirstFilter(), nullptr); }
OsUsbInfo* COsUsbProbe::GetNextFilter() { PROBE_FORWARD(GetNextFilter(), nullptr); }
bool COsUsbProbe::Online(OsUsbFind* /*a_posusbfind*/, COsFile* /*a_posfile*/) { PROBE_FORWARD(Online(), false); }

int COsUsbProbe::MonitorStart() {
  // Only the PnP-list probes watch a file; the legacy probe needs none.
  return 1;
}

int COsUsbProbe::MonitorStartCallback(void* /*a_pv*/) { return 0; }

EOSSTS COsUsbProbeMonitorStartCallbackLaunchpad(void* a_pv) {
  COsFile* posfile = (COsFile*)a_pv;
  bool blStartup = false;
  void* pvUser = nullptr;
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
  if (EndsWithIni(szFolder)) {
    COsString::SStrCpy(szProfile, sizeof(szProfile), szFolder);
  } else {
    COsFile::PathSet(szProfile, sizeof(szProfile), g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATH) : "");
    COsFile::PathAppend(szProfile, sizeof(szProfile), szFolder);
    COsFile::PathAppend(szProfile, sizeof(szProfile), "device");
    COsFile::PathAppend(szProfile, sizeof(szProfile), "const.ini");
  }
  char szValue[16] = "";
  if (g_poscfg && szProfile[0] &&
      g_poscfg->ProfileGet(szProfile, "dsidentity", "ForceProbe", szValue, sizeof(szValue), true) == OS_STS_SUCCESS &&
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
  if (!COsXml::GetContent(a_szConfiguration, "<folder>", "</folder>", szFolder, sizeof(szFolder), true, false) ||
      EndsWithIni(szFolder) || !COsCfg::GetSafeName(szSafe, sizeof(szSafe), szFolder) || strcmp(szSafe, szFolder))
    szFolder[0] = '\0';
  if (GetForceProbe(szFolder) == 0) return false;
  return strstr(a_szConfiguration, "<usenewpnplist>true</usenewpnplist>") != nullptr;
}
