// os_cosusbprobenewpnplist.h: COsUsbProbeNewPnpList, the probe that finds a
// scanner in a list file the scanner service keeps: a model's own PnP list
// (the scanner the service serves now) or a "usb.list" (any path naming
// "usb.list" switches to that file's rules: USB records only, and the file
// is waited for). It answers like the legacy probe; the first device Probe
// finds locks its serial number, and Online later takes only a scanner with
// that serial (within the locked range) unless the configuration says to
// skip the lock. The probe front builds it only when the scanner service is
// available, which on this platform it never is. Used by one thread at a
// time; Probe and Online block (up to ten tries a second apart). Its found
// records are the online ones the walks of COsUsbProbeBase go over.
#pragma once

#include "os_cosusbprobebase.h"

struct ProbeNewPnpListState;

class COsUsbProbeNewPnpList : public COsUsbProbeBase {
 public:
  // Keeps the list file's path (at most 511 characters; an empty one is
  // allowed). Without memory every operation answers as with nothing found
  // (logged "Nope nope nope...", "We're in our unhappy place..." or
  // "OsMemNew failed...").
  explicit COsUsbProbeNewPnpList(const char* a_szPath);
  ~COsUsbProbeNewPnpList() override;
  COsUsbProbeNewPnpList(const COsUsbProbeNewPnpList&) = delete;
  COsUsbProbeNewPnpList& operator=(const COsUsbProbeNewPnpList&) = delete;

  // Reads the simulation options as the legacy probe does and registers the
  // devices of the list text, or with none those of every installed model
  // (only the USB ones for "usb.list"). 0; 1 when the list cannot be read.
  EOSSTS RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions) override;
  // Reads the list file (up to 10 tries, a second apart, while it cannot be
  // read or is empty) and takes its "models" records that a registered
  // record matches; the first selects the device and locks the serial
  // number. 0 selected; 6 (OS_STS_NOTFOUND) none. Blocks.
  EOSSTS Probe() override;
  // Whether the device Probe found is still listed (always in simulation),
  // *a_posusbfind (may be null) filled with its record. For a PnP list the
  // online records are rebuilt from the file under the serial lock. Blocks
  // (a "usb.list" is tried up to 10 times, a second apart).
  bool Online(OsUsbFind* a_posusbfind, COsFile* a_posfileMonitor) override;

 protected:
  OsUsbProbeWalk* Walk() override;

 private:
  EOSSTS ProbeSimulation();
  // Takes the found list's records that are registered into the online
  // records; the first sets the serial lock. False when none is.
  bool TakeFound();
  ProbeNewPnpListState* m_pstate;
};
