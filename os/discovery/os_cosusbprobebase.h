// os_cosusbprobebase.h: COsUsbProbeBase, what the three probes the probe
// front (COsUsbProbe) chooses from have in common: the registration of a
// device list, the search, the on-line question, and the walks over the
// records the probe holds (registered, found, and the found ones with the
// selected device in place of the first "models" record). Each probe is
// used by one thread at a time and takes no lock of its own.
#pragma once

#include "os_cosusb_types.h"

class COpenUsb;
class COsFile;
struct OsUsbProbeWalk;

class COsUsbProbeBase {
 public:
  virtual ~COsUsbProbeBase() = default;
  COsUsbProbeBase(const COsUsbProbeBase&) = delete;
  COsUsbProbeBase& operator=(const COsUsbProbeBase&) = delete;

  // Reads the options ("<simulation>true</simulation>" with its "<mdl>", or
  // "<simulation>once</simulation>": simulation on for good) and registers
  // the devices of the list text. 0; 1 when the list cannot be read.
  virtual EOSSTS RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions) = 0;
  // Builds the found records and selects the first "models" one: 0
  // selected, 6 (OS_STS_NOTFOUND) none, 1 when the devices cannot be listed.
  virtual EOSSTS Probe() = 0;
  // Whether the probe's list shows the selected device on line, a_posusbfind
  // (may be null) filled; a_posfile is the monitor that saw the change.
  virtual bool Online(OsUsbFind* a_posusbfind, COsFile* a_posfile) = 0;

  // The found records, the first "models" one handed out as the selected
  // device. Null at the end (an empty record or the 128th), and without
  // memory.
  OsUsbInfo* GetFirst();
  OsUsbInfo* GetNext();
  // The registered records.
  OsUsbInfo* GetFirstFilter();
  OsUsbInfo* GetNextFilter();
  // The found records as they are.
  OsUsbInfo* GetFirstOnline();
  OsUsbInfo* GetNextOnline();
  // Whether the options asked for a simulated device.
  bool IsSimulation();
  // The OpenUSB binding a probe of the attached devices uses (the
  // transport's); the list probes keep it without use.
  void SetOpenUsb(COpenUsb* a_posopenusb);

 protected:
  COsUsbProbeBase() = default;
  // The probe's lists, selected device, simulation choice and cursors; null
  // when the probe could not get its memory.
  virtual OsUsbProbeWalk* Walk() = 0;
};
