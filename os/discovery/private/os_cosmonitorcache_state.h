// os_cosmonitorcache_state.h: the state record of COsMonitorCache and the
// helpers its files share. Private to os/discovery.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "os_cosmonitorcache.h"

class COsFile;
class COsThread;
class COsUsbPnpList;

typedef const char* (*PFNOSMONITORCACHEENTRY)(const char*);

struct COsMonitorCacheState {
  char szEntry[65536];
  COsFile* posfileLibrary;
  char szLibraryPath[512];
  COsFile* posfileButtons;
  char szEntryName[32];
  PFNOSMONITORCACHEENTRY pfnEntry;
  std::atomic<uint32_t> u32Task;
  // The library connection (library, entry point, flags, buttons watch):
  // initialisation, clean-up, panel pushes and user changes take it
  // (recursive: initialisation pushes the panel and tells the user).
  std::recursive_mutex mtxConnection;
  // Serialises clean-ups (never given up on).
  std::mutex mtxCleanup;
  // Serialises ReconnectionStart/ReconnectionStop.
  std::mutex mtxReconnection;
  COsUsbPnpList* posusbpnplist;
  bool blStartPrograms;
  uint16_t u16ButtonsChecksum;
  char szPanelTask[65536];
  std::atomic<bool> blInterfaceOpen;
  std::atomic<bool> blSession;
  std::atomic<bool> blMonitoring;
  // The user texts: written by the monitor's threads, read by the library's.
  std::mutex mtxUser;
  char szLoggedIn[16];
  char szSessionId[16];
  char szUserName[256];
  std::atomic<uint32_t> u32Event;
  COsThread* posthreadReconnection;
  std::atomic<bool> blThreadStarted;
  uint32_t u32Wire;
  uint32_t u32Vid;
  uint32_t u32Pid;
  char szSerialNumber[256];
  // The entry's model folder when it is a plain name, else empty.
  char szFolder[64];
  EOSSTS (*pfnCallback)(void*);
  void* pvCallbackArgument;
};

// The reconnection thread running on this thread (null elsewhere): the
// initialisation waits on its event.
extern thread_local COsThread* t_posthreadOsMcReconnection;

// The content of the first <a_szName> element of a text (a CDATA section
// unwrapped), cut to the size; false when there is none.
bool OsMcElement(const char* a_szText, const char* a_szName, char* a_szOut, size_t a_sizetOut);
// The wire of an entry: the first of <usb>, <ether>, <wifi>, <staticip> (1, 2,
// 4, 16), else 0.
uint32_t OsMcWireOf(const char* a_szEntry);
// A main-section configuration value read as a number (strtol base 0; 0 when
// unset).
long OsMcCfgNumber(unsigned a_uTag);
// FILTERS/<folder><suffix> or LISTS/<folder><suffix>; false without a plain
// folder or a configured shared root.
bool OsMcFilterFile(const char* a_szFolder, const char* a_szSuffix, char* a_szPath, size_t a_sizetPath);
bool OsMcListFile(const char* a_szFolder, const char* a_szSuffix, char* a_szPath, size_t a_sizetPath);
// A task named without arguments ("resourcelock", ...), in the buffer.
void OsMcPlainTask(const char* a_szCommand, char* a_szTask, size_t a_sizetTask);
// True when the reply says "<status>success</status>".
bool OsMcSuccess(const char* a_szReply);
// Whether the process is the scanner service (Application names it, or the
// test stand-in runs as it).
bool OsMcInsideService();
// Adds and removes a live cache; Find runs a_pfn on the live cache a
// callback's userargumentptr names (under the registry's lock, so the cache
// cannot go meanwhile) and answers whether it found one.
void OsMcRegister(COsMonitorCache* a_poscache);
void OsMcUnregister(COsMonitorCache* a_poscache);
bool OsMcWithLive(const char* a_szText, void (*a_pfn)(COsMonitorCache*, const char*, void*), void* a_pvArg);
// The press a launchpad is about to start is remembered per events file
// (the record's text); false when that record was already started.
bool OsMcFirstStart(const char* a_szEventsPath, const char* a_szRecord);
