// os_cosmonitoronline.h: COsMonitorOnline, the scanner service's "online"
// flag: the service keeps the file "online" of the lists folder open with a
// lock on its first byte while it runs; a client tests that lock. A lock dies
// with its process, so an unlocked file is a stale one (service off line).
#pragma once

#include "os_cosusb_types.h"

// The service monitor's mode; the others are clients.
constexpr int kOsMonitorModeService = 2;

class COsMonitorOnline {
 public:
  // Mode 2 is the service side; 1, 3 and 4 clients (any other mode is logged
  // and serves as 3 without a file object). Makes the lists folder.
  explicit COsMonitorOnline(int a_iMode);
  // Stops a waiting IsOnline, then SetOffline.
  ~COsMonitorOnline();
  COsMonitorOnline(const COsMonitorOnline&) = delete;
  COsMonitorOnline& operator=(const COsMonitorOnline&) = delete;

  // Service side: a new flag file (0644) in the lists folder held through
  // the chain of trust (made by root or closed to other users' names, see
  // OsUsbServiceFolderHold), its first byte locked before it is renamed
  // over the name: a flag a killed service left, whoever holds a lock on
  // it, or a link or another user's file at the name is replaced, never
  // opened. While another service process holds its flag, waits up to 3 s
  // for it to go, then OS_STS_BUSY. 0, or the status of the step that
  // failed.
  EOSSTS SetOnline();
  // Releases the flag; the service side removes the file it made (through
  // the held folder, and only while the name is still that file).
  void SetOffline();
  // Whether the service is on line. A client waits up to 5 s each for the
  // file, its open and its lock (checks 100 ms apart); only a regular file
  // of root or this user that group and others cannot write, in a lists
  // folder whose chain of trust passes, counts (never a link), and only the
  // write lock the service holds.
  bool IsOnline();
  // Ends the waits of a running IsOnline at their next check.
  void Stop() { m_blStop = true; }

  // One look at the flag as a client takes it (no wait): whether a regular
  // file of root or this user that group and others cannot write (never a
  // link) is at its name in the lists folder held through the chain of
  // trust, and whether another open file holds the service's write lock on
  // its first byte. Do not block.
  static bool FlagIsThere();
  static bool FlagIsLocked();
  // True while a process named zpscannerservice runs; when the environment's
  // QVM_RIMTSTASZPSCANNERSERVICE names a program (the stand-in of tests),
  // while that program runs instead.
  static bool IsZpScannerServiceRunning();
  // True when this process is that stand-in, or the variable is a non-zero
  // number (the process itself stands in).
  static bool IsRimTstAsZpScannerService();

 private:
  int m_iMode = 0;
  bool m_blServiceProcess = false;
  char m_szPath[512] = "";
  bool m_blClient = false;  // a client's flag object (the design's file object)
  int m_iDir = -1;          // service side while on line: the held lists folder
  int m_iFd = -1;           // service side while on line: the locked file
  volatile bool m_blStop = false;
};

// The pause between two checks of IsOnline (ms); tests replace it to count
// the waits instead of sleeping them.
extern void (*g_pfnOsMonitorOnlineSleep)(int a_iMilliseconds);
