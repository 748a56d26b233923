// os_cosusbprobe.h: COsUsbProbe, the probe front the device transport finds
// scanners through. It holds one probe and forwards every call to it; which
// one depends on whether the scanner service is available: with the service,
// the per-model list probe (WIA, or a model that uses per-model PnP lists)
// or the pnp.list probe; without it, as always on this platform, the legacy
// probe (the OpenUSB device list matched against the model's device list). Also the
// two questions of how the scanner service treats a model: its ForceProbe
// value and whether it uses per-model PnP lists. Used by its owning
// transport object's thread.
#pragma once

#include "os_cosusb_types.h"

class COpenUsb;
class COsFile;
class COsUsb;
class COsUsbPnpList;
class COsUsbProbeBase;

class COsUsbProbe {
 public:
  // Builds the probe: the legacy probe whenever the service-availability
  // check answers "not available" (always here); a_blUseNewPnpList chooses
  // between the service's two probes. A probe that cannot be
  // made leaves the front empty: every call then logs "Not initialized..."
  // and answers nothing found.
  COsUsbProbe(COsUsb* a_posusb, COsUsbPnpList* a_posusbpnplist, bool a_blUseNewPnpList);
  ~COsUsbProbe();
  COsUsbProbe(const COsUsbProbe&) = delete;
  COsUsbProbe& operator=(const COsUsbProbe&) = delete;

  // Forwarded to the probe (see COsUsbProbeBase for their results).
  // GetFirst of a list probe under WIA waits for a device (up to 60 s).
  void SetOpenUsb(COpenUsb* a_posopenusb);
  bool IsSimulation();
  EOSSTS RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions);
  EOSSTS Probe();
  OsUsbInfo* GetFirst();
  OsUsbInfo* GetNext();
  OsUsbInfo* GetFirstOnline();
  OsUsbInfo* GetNextOnline();
  OsUsbInfo* GetFirstFilter();
  OsUsbInfo* GetNextFilter();
  // True when the probe's list shows the device on line, a_posusbfind filled
  // (never with the legacy probe); a_posfile is the monitor that saw the
  // change.
  bool Online(OsUsbFind* a_posusbfind, COsFile* a_posfile);
  // The file monitor of the list probes (pnp.list, or the model's PnP list
  // in the service's lists folder): 1 started or not needed (the legacy
  // probe needs none), 0 on failure.
  int MonitorStart();
  // The monitor's work: the pnp.list probe probes again; 0.
  int MonitorStartCallback(void* a_pv);

  // A model's ForceProbe: QVM_FORCEPROBE when set (a number, text that is
  // none gives 0), else the key of [dsidentity] in the model folder's
  // device/const.ini below RootPath (or in the .ini file named), else 3.
  // 0 means the scanner service ignores the model's scanners.
  static int GetForceProbe(const char* a_szFolder);
  // Whether a device library's configuration uses the per-model PnP lists:
  // true for none; false when its folder's ForceProbe is 0; else whether it
  // holds "<usenewpnplist>true</usenewpnplist>".
  static bool UseNewPnpList(const char* a_szConfiguration);

 private:
  enum EProbe { PROBE_NONE, PROBE_LEGACY, PROBE_PNPLIST, PROBE_NEWPNPLIST };
  COsUsbProbeBase* m_posusbprobe;  // the one probe; null when it could not be made
  EProbe m_eprobe;                 // which one it is
  COsFile* m_posfileMonitor;
};

// The file monitor's callback of a probe front (its value is the front).
EOSSTS COsUsbProbeMonitorStartCallbackLaunchpad(void* a_pv);
