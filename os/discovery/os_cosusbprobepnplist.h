// os_cosusbprobepnplist.h: COsUsbProbePnpList, the probe that finds scanners
// through the machine-wide pnp.list slot file instead of the USB library:
// the scanner service enters every scanner it serves there, and the probe
// turns the entries the file reports as changed into found records. It
// answers like the legacy probe (registered and found records, the selected
// device, simulation) and adds Online, which follows the selected scanner
// across its connections when pnp.list (or a model's own PnP list) changes.
// The probe front builds it only when the scanner service is available,
// which on this platform it never is. Probe runs on the owning transport's
// thread, Online on the file monitor's; the probe takes no lock of its own.
#pragma once

#include "os_cosusbprobebase.h"

class COsUsb;
class COsUsbPnpList;
struct ProbePnpListState;

class COsUsbProbePnpList : public COsUsbProbeBase {
 public:
  // Zeroed lists and a pnp.list handle of its own (a_posusbpnplist is not
  // used). Without memory ("We're in our unhappy place...") every operation
  // answers as with nothing found; without the handle Probe fails.
  COsUsbProbePnpList(COsUsb* a_posusb, COsUsbPnpList* a_posusbpnplist);
  ~COsUsbProbePnpList() override;
  COsUsbProbePnpList(const COsUsbProbePnpList&) = delete;
  COsUsbProbePnpList& operator=(const COsUsbProbePnpList&) = delete;

  // Reads the simulation options as the legacy probe does and registers the
  // devices of the list text (its reader's rules). 0; 1 when the list
  // cannot be made or read.
  EOSSTS RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions) override;
  // Builds the found records from the entries pnp.list reports as changed
  // since the last call (the first call: every entry), merged with their
  // registered record, and selects the first "models" one. 0 selected;
  // 6 (OS_STS_NOTFOUND) none; 1 or pnp.list's error when it cannot be read.
  // An entry that lacks a field its wire needs is logged and skipped.
  EOSSTS Probe() override;
  // The list a_posfileMonitor watches changed: true when the selected
  // scanner is on line (on the best connection the change shows: USB, then
  // Ethernet, Wi-Fi, static IP), with *a_posusbfind (may be null) filled;
  // false when it is gone or cannot be told. A change about other scanners
  // keeps the answer of the last one. pnp.list is polled after a pause of
  // one second (blocks).
  bool Online(OsUsbFind* a_posusbfind, COsFile* a_posfileMonitor) override;

 protected:
  OsUsbProbeWalk* Walk() override;

 private:
  ProbePnpListState* m_pstate;
};
