// os_cosstaticip.h: COsStaticip, the body of the service monitor's thread
// "staticipmonitor": it probes every static-IP scanner of the filter at a
// fixed interval (a TCP connect to its lock port), identifies a scanner
// that answers for the first time over its HTTP API and reports it added,
// and reports a connected one that stops answering (or that another wire
// now serves) removed.
#pragma once

#include <atomic>

#include "os_cosusb_types.h"

class COsDeviceList;
class COsThread;

// What the service monitor lends the thread.
struct OsStaticipContext {
  COsDeviceList* posdevicelistFilter;     // its static-IP records are probed (copied at the start)
  COsDeviceList* posdevicelistConnected;  // the connected cache (removal scan, net.list)
  void (*pfnReport)(OsUsbFind*, void*);   // gets a copy with pnp 1 added or 2 removed
  void* pvReport;
  bool blDnsWatcher;                      // the mDNS watcher runs (it writes net.list then)
  const char* szNetworkModelFolder;       // the network-capable model family's folder
};

class COsStaticip {
 public:
  explicit COsStaticip(const OsStaticipContext& a_context);
  COsStaticip(const COsStaticip&) = delete;
  COsStaticip& operator=(const COsStaticip&) = delete;

  // Thread entry: the argument of the thread is the COsStaticip.
  static void* StaticipLaunchpad(void* a_pvThread);
  // The thread body; returns when the thread is asked to stop.
  void Staticip(COsThread* a_posthread);
  // Set once the thread has begun (its starter waits for it).
  bool IsStarted() const { return m_iStarted.load() != 0; }

  // The waits of the thread (the first 10 s, then each interval), on the
  // thread's event so a stop ends them; tests replace it to move a clock.
  static void (*s_pfnWait)(COsThread* a_posthread, int a_iMilliseconds);
  // The port of the scanners' HTTP API (0: the scheme's own); tests point it
  // at the stand-in's.
  static int s_iHttpPort;

 private:
  // Static-IP scanners now served through another wire: cleared in the
  // connected cache and queued (at most 16) as removed; the count queued.
  int RemovalScan(OsUsbFind* a_aosusbfindQueue);
  // One probe of every due static-IP record of the thread's list.
  void Probe(COsDeviceList* a_posdevicelistPrivate, class COsSocket* a_possocket, class COsJson* a_posjson,
             int a_iRetries, int a_iRetryTimeout);
  void Report(OsUsbFind* a_posusbfind);

  OsStaticipContext m_context;
  std::atomic<int> m_iStarted{0};
};
