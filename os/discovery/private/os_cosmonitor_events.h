// os_cosmonitor_events.h: what the monitor's event sources share: the
// callback texts, the readers of the two outside inputs the client monitors
// turn into texts (an event record of a model's .events file, one element of
// a pnp.list change text), and the clock and installer look-ups they use.
// Private to os/discovery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os_cosusb_types.h"

class COsMonitor;

// ---- Callback texts ----------------------------------------------------------
// Every value that is not itself device markup goes in escaped: a CDATA value
// has each "]]>" split across two sections, a plain value has '&', '<' and
// '>' as entities, so no user, owner, source or event name can add an element.

// "<callback>\n\t<event>connected</event>\n\t" + entry + "\n</callback>" (or
// disconnected): the service monitor's text of a pnp.list entry.
std::string OsMonitorTextService(bool a_blConnected, const char* a_szEntry);
// The pnp.list watcher's texts: connected or disconnected with the device
// element's content, and the button text.
std::string OsMonitorTextSlot(bool a_blConnected, const char* a_szUserName, const char* a_szContent);
std::string OsMonitorTextSlotButton(const char* a_szUserName, const char* a_szButton);
// The per-model watcher's compact texts.
std::string OsMonitorTextConnected(const char* a_szUserName, const char* a_szFormat, const char* a_szWidth,
                                   const char* a_szHeight, const char* a_szContent);
std::string OsMonitorTextDisconnected(const char* a_szUserName, const char* a_szContent);
std::string OsMonitorTextMonitoring(const char* a_szUserName);
std::string OsMonitorTextUnregister(const char* a_szUserName, bool a_blUninstall, uint64_t a_u64Pid);

// ---- Event records -------------------------------------------------------------
// What the monitor takes of one event record.
struct OsMonitorEventRecord {
  uint64_t u64Timestamp;   // seconds since 1970 (0 when missing or no number)
  bool blUserName;         // the record names a user
  char szUserName[256];
  char szSource[64];       // lower case
  char szEvent[64];        // lower case
  char szOwner[512];
  uint32_t u32Button;      // the event name as a decimal number, else 0
};
// Parses the record's JSON; false (with the parser's stop position) when it
// is no JSON text.
bool OsMonitorEventRecordRead(const char* a_szJson, OsMonitorEventRecord* a_prec, uint32_t* a_pu32Position);
// The record's callback text: button (with owner, source and number), event
// with source, or event.
std::string OsMonitorEventRecordText(const OsMonitorEventRecord* a_prec, const char* a_szUserName);

// ---- pnp.list change texts -----------------------------------------------------
// One device element of a "<pnpchange>" text.
struct OsMonitorPnpChange {
  std::string strContent;   // the element's content (at most 2047 characters)
  OsUsbFind osusbfindKey;   // wire, vid, pid and serial number
  char szPnp[16];           // "added", "removed", "events", ...
  uint64_t u64Timestamp;    // events: seconds since 1970
  char szButton[64];        // events: the button number text
};
// The next device element from *a_pszCursor on (the cursor moves past it);
// false when there is none. An element too long for the content is skipped.
bool OsMonitorPnpChangeNext(const char** a_pszCursor, OsMonitorPnpChange* a_pchange);

// ---- Shared steps --------------------------------------------------------------
// Hands one text to the monitor's callback (logged "event>>> %s" first); no
// callback: nothing.
void OsMonitorSendText(COsMonitor* a_posmonitor, const std::string& a_strText);
// The user name of the monitor's user state, copied under its lock.
std::string OsMonitorUserName(COsMonitor* a_posmonitor);
void OsMonitorSetUserName(COsMonitor* a_posmonitor, const char* a_szUserName);

// ---- Clocks and the installer look-up ------------------------------------------
// Seconds since 1970 now, and this process's start; tests move them.
extern int64_t (*g_pfnOsMonitorNow)();
extern int64_t (*g_pfnOsMonitorProcessStart)();
// Whether an installer of the kinds runs (COsUsb::IsInstallerRunning by
// default); tests replace it so that no other process decides their outcome.
extern bool (*g_pfnOsMonitorInstaller)(int a_iKinds, uint64_t* a_pu64Pid);

// ---- The per-model watcher's two changes (callback lock held) -------------------
// A new event record of the model's .events file.
void OsMonitorEventFileRecord(COsMonitor* a_posmonitor, const char* a_szText);
// The model's PnP list changed: unregister text, then a text (and the
// connection-change callback) per scanner come or gone.
void OsMonitorEventFileListChanged(COsMonitor* a_posmonitor);
// Whether this process is the scanner service (its Application value, or the
// test stand-in's name).
bool OsMonitorIsScannerService();
