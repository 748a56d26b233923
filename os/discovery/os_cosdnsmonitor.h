// os_cosdnsmonitor.h: COsDnsMonitor, the network scanner monitor: it runs
// the system's DNS-SD browser on the thread "dnsmonitor", turns its output
// lines into device records on the thread "popendata", keeps the found list,
// reports each scanner that comes or goes to a callback and rewrites net.list
// after each change. It owns the NIC layer (COsDnsNics) while it runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_cosusb_types.h"

class COsDeviceList;
class COsThread;
struct OsDnsMonitorState;

// Called on "popendata" with a copy of one found record (pnp 1 added, or 2
// removed with ttl 0), the found list locked during the call.
typedef void (*OsDnsMonitorCallback)(OsUsbFind* a_posusbfind, void* a_pvArgument);

class COsDnsMonitor {
 public:
  // Keeps the model list and the filter list (either may be null, neither
  // owned); makes the found list and the "dnsmonitor" thread object and
  // finds the browser (COsProgramPath; its path is also passed as the
  // program's name). Starts nothing.
  COsDnsMonitor(COsDeviceList* a_posdevicelistModels, COsDeviceList* a_posdevicelistFilter);
  // MonitorStop, then frees the state.
  ~COsDnsMonitor();
  COsDnsMonitor(const COsDnsMonitor&) = delete;
  COsDnsMonitor& operator=(const COsDnsMonitor&) = delete;

  // Needs a services text with at least one name (comma-separated; the
  // browser always browses "_scanner._tcp"). Makes the NIC layer, scans the
  // adapters, starts "dnsmonitor" and returns once the browser runs or the
  // engine gave up. True once discovery runs; false for a missing services
  // text or when the NIC layer or the thread cannot be had.
  bool MonitorStart(const char* a_szServices, OsDnsMonitorCallback a_pfnCallback, void* a_pvArgument);
  // Stops the browser and both threads (the reader is joined before the
  // child object goes), deletes the NIC layer and the found list. A second
  // call only logs. A monitor is started once.
  void MonitorStop();

  // A new list of copies of the found records, in order; null when none.
  // The caller deletes it.
  COsDeviceList* CacheGetSnapshot();
  // Writes the found list to the log (debug logging only).
  void Dump();

  // Network interface requests, passed to the NIC layer (false/null without one).
  // NicsGet: a COsMem text the caller frees, or null.
  char* NicsGet();
  bool NicsSet(const char* a_sz1, const char* a_sz2);
  bool NicsRevert(const char* a_sz1, const char* a_sz2);
  // Always true; "UpdateList" has the NIC layer rescan its adapters.
  bool NicsScanSsid(const char* a_szCommand, const char* a_sz2, COsThread* a_posthread);
  // Discovery always runs through the DNS-SD browser.
  bool ForceUseDnsSd() { return true; }

  // Thread functions of "dnsmonitor" and "popendata".
  static void* ProbeLaunchpad(void* a_pvThread);
  static void* PopenDataLinuxLaunchpad(void* a_pvThread);
  // Starts the browser and reads its output until stopped (restarting a
  // browser that ends about one second later).
  void ProbeDnssd(COsThread* a_posthread);
  // Parses the queued lines until its thread is told to stop.
  void PopenDataLinux(COsThread* a_posthread);
  // Applies one browser line to the found list (what "popendata" does with
  // each line); the line is changed in place.
  void HandleLine(char* a_szLine);

 private:
  OsDnsMonitorState* m_p = nullptr;
};

// The pause before a browser that ended is started again (about 1000 ms),
// waited on the reader's thread; tests replace it to move a clock of their
// own. The default waits on the thread's event, so a stop ends it early.
extern void (*g_pfnOsDnsMonitorRestartWait)(COsThread* a_posthread, int a_iMilliseconds);

// ---- The browser's line format (pure functions, also fed by the fuzzer) ----

// One browser line cut at semicolons into ten fields (pointers into the line).
struct OsDnsSdLine {
  char* apszField[10];
};
// Cuts a line in place: the line feed and carriage return at its end go;
// false (ignore the line) when it is shorter than 2 characters, has fewer
// than nine semicolons or ends right after one of its first eight.
bool OsDnsSdSplitLine(char* a_szLine, OsDnsSdLine* a_posdnssdline);
// Fills the record from a resolved line's fields 2 to 9 (host name, port,
// address by protocol, TXT text and keys, each value cut to its field);
// false when the protocol is neither "IPv4" nor "IPv6".
bool OsDnsSdParseResolved(const OsDnsSdLine* a_posdnssdline, OsUsbFind* a_posusbfind);
// The OS interface index of the interface named in field 1, and its wire
// (Ethernet or Wi-Fi as the system classifies it); false for a name that is
// not a plain interface name, not present, or of neither kind.
bool OsDnsSdInterface(const char* a_szInterface, uint32_t* a_pu32Index, EOSUSBWIRE* a_peosusbwire);
