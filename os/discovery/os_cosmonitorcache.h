// os_cosmonitorcache.h: COsMonitorCache, the button monitoring of one scanner
// inside the scanner service: it connects to the model's device library (or
// device-event library), pushes the panel buttons of the model's .buttons
// file, turns each button press into the model's .events record and starts
// the button's program, and keeps a "reconnectionthread" that sets the
// connection up again when the scanner drops off or the buttons file comes
// or goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os_def.h"

struct OsUsbFind;
struct COsMonitorCacheState;

class COsMonitorCache {
 public:
  // Keeps the scanner's pnp-list "device" entry (up to 65535 characters)
  // and the user texts (15, 15, 255 characters), derives wire, ids and
  // serial number and opens pnp.list. Starts no thread. Without memory the
  // cache has no state (IsValid false) and every operation fails.
  COsMonitorCache(bool a_blStartPrograms, const char* a_szEntry, const char* a_szLoggedIn,
                  const char* a_szSessionId, const char* a_szUserName, EOSSTS (*a_pfnCallback)(void*),
                  void* a_pvCallbackArgument);
  // Stops the thread, undoes the library connection, closes pnp.list.
  ~COsMonitorCache();
  COsMonitorCache(const COsMonitorCache&) = delete;
  COsMonitorCache& operator=(const COsMonitorCache&) = delete;
  bool IsValid() const { return m_pstate != nullptr; }

  // Starts the reconnection thread (nothing when it runs, or when
  // ForceReconenctionStart reads 0) and waits until it has begun.
  void ReconnectionStart();
  // Stops and deletes the thread; true when one was running.
  bool ReconnectionStop();
  // True while a reconnection thread exists.
  bool ReconnectionRunning();

  // Connects to the library and begins monitoring. True: done, no retry;
  // false: retry. *a_piWait: -1 untouched, 0 count a retry, 1000 wait that
  // long and retry without counting.
  bool InitializeButtonMonitoring(int* a_piWait);
  // Undoes the connection (a_posusbfind null, or one with this cache's ids:
  // else false and nothing done); waits for a clean-up in progress.
  bool CleanupButtonMonitoring(const OsUsbFind* a_posusbfind);
  // Sends one task (patched in its buffer: length and this cache's task id)
  // to the library, retrying a busy reply a_iAttempts times a_iPauseMs
  // apart; the reply (the library's, or the canned failure).
  const char* DeviceEntry(char* a_szTask, size_t a_sizetTask, int a_iAttempts, int a_iPauseMs);
  // Pushes the buttons file to the library; true when done or nothing to do.
  bool UpdateOcp(bool a_blLock);
  // Stores the three texts (when all are given), writes user.list and tells
  // a monitoring device-event library.
  void MonitorUserChanged(const char* a_szLoggedIn, const char* a_szSessionId, const char* a_szUserName);
  // True when the entry names this cache's scanner (wire, ids, serial number;
  // an empty serial number matches any).
  bool CheckPnpList(const char* a_szEntry);
  // The content of the button element of the buttons file that the callback
  // text's button number names; false for none (0 names none).
  bool ButtonFind(const char* a_szText, char* a_szOut, size_t a_sizetOut);
  // One button press: the .events record of the device's folder and, in the
  // scanner service, the button's program.
  void ButtonEvent(const char* a_szText, const OsUsbFind* a_posusbfind);
  // Starts the program of a button element's content with its arguments
  // (argument vector, no shell); 1 started, 0 not (already running for the
  // configured user, malformed, or the start failed). Flags 0 mean 521.
  static int Spawn(const char* a_szButton, int a_iFlags);
  // Wakes the reconnection thread when the text reports the scanner off line.
  void ConnectionChange(const char* a_szText);

  // Procedures registered with the library (the cache is found among the
  // live caches by the text's userargumentptr); 0.
  static EOSSTS ButtonEventLaunchpad(void* a_pvText, void* a_pvDevice);
  static EOSSTS ConnectionChangeLaunchpad(void* a_pvText, void* a_pvDevice);
  // The reconnection thread's function (argument: its COsThread).
  static void* ReconnectionThreadLaunchpad(void* a_pvThread);
  // Handler of the buttons-file watch (argument: the watching COsFile).
  static EOSSTS UpdateOcpLaunchpad(void* a_pvFile);
  // Handler of the watch on the lists folder's .events files: starts, once
  // per fresh record, the program that the local buttons file gives the
  // record's button; 0.
  static EOSSTS EventStartProgramLaunchpad(void* a_pvFile);
  // Starts the press of one event record of the events file at a_szEventsPath
  // (a_szName: its name, FOLDER.events): the program, with its arguments,
  // that FILTERS/FOLDER.buttons gives the record's button, once per record
  // (Spawn flags as there). False when the buttons file has no such button.
  static bool StartRecordedPress(const char* a_szEventsPath, const char* a_szName, const char* a_szRecord,
                                 int a_iFlags);

  uint32_t GetWire();
  uint32_t GetVid();
  uint32_t GetPid();
  const char* GetSerialnumber();

 private:
  friend struct COsMonitorCacheState;
  void ReconnectionThread(class COsThread* a_posthread);
  // Initialisation steps (connection lock held): load the library of the
  // state's path; the device-event way; the USB way.
  bool LoadLibrary(const char* a_szFailure, bool* a_pblCleanup);
  bool InitDeviceEvent(int* a_piWait, bool* a_pblCleanup);
  bool InitUsb(int* a_piWait, bool* a_pblCleanup);
  // UpdateOcp's check of the buttons text (emptying buttons whose program or
  // owner is missing); false when no button is worth keeping.
  bool CheckButtons(std::string* a_pstrText);
  // UpdateOcp's push of a read buttons text (checksum, check, send).
  bool PushButtons(const char* a_szPath, const char* a_szRead);
  COsMonitorCacheState* m_pstate;
};

// The pause between busy retries of DeviceEntry (ms); tests replace it to
// count the pauses instead of sleeping them.
extern void (*g_pfnOsMonitorCacheSleep)(int a_iMilliseconds);
// Whether an installer runs (COsUsb::IsInstallerRunning by default); tests
// replace it so that no other process decides their outcome.
extern bool (*g_pfnOsMonitorCacheInstaller)();
