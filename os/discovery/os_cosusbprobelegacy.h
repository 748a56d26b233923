// os_cosusbprobelegacy.h: COsUsbProbeLegacy, the probe that finds the
// attached USB scanners of a model by asking the OpenUSB library for every
// device and matching each descriptor against the device list the model's
// device library registered (vendor and product id, serial-number range);
// it also hands out a simulated device when simulation is asked for. Both
// lists hold at most 128 records; what does not fit is dropped. Used by one
// thread (its owning transport object). The walks are COsUsbProbeBase's.
#pragma once

#include "os_cosusbprobebase.h"
#include "os_cosxml.h"

class COsUsb;
class COsUsbPnpList;
struct ProbeLegacyState;

// Records each list holds at most.
constexpr int kOsUsbProbeLegacyMax = 128;

class COsUsbProbeLegacy : public COsUsbProbeBase {
 public:
  // Zeroed lists; a_posusb and a_posusbpnplist (either may be null) are kept.
  // Without memory every operation answers as with nothing found (logged).
  COsUsbProbeLegacy(COsUsb* a_posusb, COsUsbPnpList* a_posusbpnplist);
  ~COsUsbProbeLegacy() override;
  COsUsbProbeLegacy(const COsUsbProbeLegacy&) = delete;
  COsUsbProbeLegacy& operator=(const COsUsbProbeLegacy&) = delete;

  // Reads the options ("<simulation>true</simulation>" with its "<mdl>", or
  // "<simulation>once</simulation>": simulation on for good) and registers
  // the <device> records of the device list (the list emptied first). 0; 1
  // when the template cannot be loaded or the list does not parse (an
  // unknown group or device type stops it; the records before stay).
  EOSSTS RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions) override;
  // Builds the found list and selects the first "models" record: 0 selected,
  // 6 (OS_STS_NOTFOUND) none, 1 when OpenUSB cannot list the devices.
  EOSSTS Probe() override;
  // Nothing to report on this probe: always false.
  bool Online(OsUsbFind* a_posusbfind, COsFile* a_posfile) override;

  // Device-list handlers, bound by name from the probe's template.
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelist(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_ExitDevicelist(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDevice(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_ExitDevicelistDevice(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceGroup(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceDevicetype(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceModel(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceDevicefilename(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceMdnsname(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceSimdefault(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceDevicefriendlyname(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceFlatbedintegrated(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceFolder(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceMinimumserialnumber(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceMaximumserialnumber(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceUsb(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_ExitDevicelistDeviceUsb(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceUsbVid(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceUsbPid(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceUsbMfg(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbProbeLegacy_EnterDevicelistDeviceUsbMdl(OsXmlCallback* a_p);

 protected:
  OsUsbProbeWalk* Walk() override;

 private:
  // The simulated device, or the matches of the attached ones.
  EOSSTS ProbeSimulation();
  EOSSTS ProbeDevices();
  ProbeLegacyState* m_pstate;
};
