// os_cosusbhttp.h: COsUsbHttp, the client of one scanner's HTTP event and
// status interface ("api/scanner/event", "api/config/settings",
// "api/scanner/status"), reached over the network (plain or TLS HTTP) or
// framed for the scanner's USB event pipes.
//
// Two uses: the transport makes one with a_blFull false only to read this
// PC's identity (the GUID of pcid.txt); the scanner service makes one with
// a_blFull true for the scanner it watches and drives it through the monitor
// threads (MonitorStart / MonitorUserChanged / MonitorStop).
//
// An object whose private state could not be made behaves as empty: every
// operation answers OS_STS_FAIL (false, nothing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_def.h"
#include "os_cosxml.h"

class COsFile;
class COsThread;
struct OsUsbHttpState;

// Sink of request and reply texts (called on the requesting thread).
typedef EOSSTS (*PFNOSUSBHTTPTRACE)(const char* a_szText);

// Results of this class beyond the common ones.
constexpr EOSSTS OS_STS_USBHTTP_NOTOWNER = (EOSSTS)16;  // the scanner answered HTTP 403
// Monitor status / event thread state while the thread has not reported.
constexpr int kOsUsbHttpStarting = 11;

class OS_EXPORT COsUsbHttp {
 public:
  // Reads this PC's identity from pcid.txt, making or replacing the file when
  // it is missing or holds no GUID, and copies it into a_szPcid (bounded by
  // a_sizetPcid; both may be 0). a_u32MaxButtons: highest accepted button
  // number (all bits set: 9; capped at 31). a_szFolder (may be null): a test
  // folder that replaces the service's folders. a_blFull false stops after
  // the identity; true also derives the file names and loads the button
  // dispatcher.
  COsUsbHttp(uint32_t a_u32MaxButtons, const char* a_szFolder, PFNOSUSBHTTPTRACE a_pfnTrace, bool a_blFull,
             char* a_szPcid, size_t a_sizetPcid, bool a_blPassive);
  // Stops the monitor threads (withdrawing the registration) and frees all.
  ~COsUsbHttp();
  COsUsbHttp(const COsUsbHttp&) = delete;
  COsUsbHttp& operator=(const COsUsbHttp&) = delete;

  // ---- Requests (os_cosusbhttp_request.cpp) ---------------------------------
  // One request: a_szMethod "GET", "POST", "DELETE" (on the USB route also
  // "RAW": a_szPath is then the whole request text); a_szPath relative to the
  // base URL. The reply (may be null) becomes the caller's (free with
  // COsMem::Free). Network route while a network client exists: the
  // COsSocket result, the HTTP status in *a_piHttpStatus. USB route: 1
  // without a monitor thread, the monitor status while it is not 0; framed
  // requests are serialised by the request lock; 0 with HTTP status 0.
  EOSSTS WriteRead(const char* a_szMethod, const char* a_szPath, const void* a_pvBody, uint64_t a_u64Body,
                   char** a_pszReply, uint64_t* a_pu64Reply, unsigned int a_u32Milliseconds, bool a_blUsb1,
                   int* a_piHttpStatus, bool a_blUsb2);
  // 0 when the device can carry HTTP over its USB interrupt pipes (both
  // endpoints of the device configuration set, or a test folder), else 1.
  EOSSTS UsbOpen();
  // The USB pipe primitives: no transfer in this system. ReadUsb sets the
  // HTTP status to 0 and answers 0 without a reply; the others do nothing.
  EOSSTS ReadUsb(COsThread* a_posthread, char** a_pszReply, uint64_t* a_pu64Reply, int a_iMilliseconds,
                 bool a_blFlag1, bool a_blFlag2, uint8_t a_u8Kind, bool a_blFlag4, int* a_piHttpStatus);
  void DrainUsb(int a_iValue);
  void UsbClose();
  // Writes one raw USB exchange below LogDirectory/usb when ForceUsbEventDump
  // is non-zero; nothing otherwise.
  static void UsbEventDump(bool a_blSend, const char* a_szName, const void* a_pvData, uint32_t a_u32Data);
  // Sends the one request that the JSON file named by QVM_USBHTTPTEST
  // describes ("method", "uri", "timeout", "body"); the file is honoured only
  // when it is a regular file owned by this process's user and writable by
  // nobody else. 1 without a usable file, else the WriteRead result.
  EOSSTS UsbHttpTest();

  // ---- Registration (os_cosusbhttp_register.cpp) ----------------------------
  // POSTs the "SetOcpButtons" registration made from the buttons file. 0
  // registered (or the file is unchanged and a_blForce is false); 257 no
  // usable buttons; 16 HTTP 403; 8 stopped; 1 empty or HTML reply, no memory;
  // else the WriteRead failure.
  EOSSTS PostApiScannerEvent(bool a_blWithButtons, bool a_blForce);
  // DELETEs the registration. a_blWait repeats while the scanner answers 429
  // (a_blLock then holds the settings lock). 0 withdrawn or already gone; 16
  // HTTP 403; 1 another status when not waiting; else the WriteRead result.
  EOSSTS DeleteApiScannerEvent(bool a_blDrain, bool a_blWait, bool a_blLock);

  // ---- Settings (os_cosusbhttp_settings.cpp, os_cosusbhttp_prime.cpp) ------
  // Reads the scanner's settings (and status), writes the .inquiry file and,
  // when the scanner is new or changed, rebuilds the .filter file. 17 the
  // filter file was rewritten; 0 done without; 1 or a file status on failure.
  EOSSTS GetApiConfigSettings(bool a_blRefresh);
  // Makes the filter file list every USB device of the device configuration,
  // keeping the network devices it holds. True when up to date afterwards.
  static bool PrimeFilterFile(bool a_blStandAlone, const char* a_szFilterPath, const char* a_szDeviceConfig);

  // ---- Monitor threads ("COsUsbHttps::Monitor" / "COsUsbHttps::Event") ------
  // Starts both threads; true when they run (or already ran).
  bool MonitorStart(const char* a_szDeviceList, bool a_blInline, const char* a_szDeviceConfig);
  // Stops both threads once (a_blWithdraw: a not-waiting delete first) and
  // frees what MonitorStart made (os_cosusbhttp_stop.cpp).
  void MonitorStop(bool a_blWithdraw);
  // A login ("true") or logout; re-registers.
  void MonitorUserChanged(const char* a_szLoggedIn, const char* a_szDetail, const char* a_szUser);
  // Marks the registration for renewal; true.
  bool UpdateOcp(bool a_blCancel);

  // ---- Operator-panel handlers, bound by name (os_cosusbhttp_buttons.cpp) ---
#define OS_USBHTTP_BUTTON_HANDLER(name) static EOSSTS COsUsbHttp_##name(OsXmlCallback* a_p);
#include "os_cosusbhttp_handlers.inc"
#undef OS_USBHTTP_BUTTON_HANDLER

  // The private state, for the sources of this folder only.
  OsUsbHttpState* State() { return m_p; }

 private:
  OsUsbHttpState* m_p;
};
