// os_cosusbhttp_state.h: the private state of COsUsbHttp and the helpers its
// sources share. Private to os/discovery.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "os_cossync.h"
#include "os_cosusb_types.h"
#include "os_cosusbhttp.h"
#include "os_coswebapi.h"

class COsFile;
class COsLnk;
class COsSocket;
class COsThread;
class COsXml;

// Slots of the button table; indexed by the button number (0 unused).
constexpr uint32_t kOsUsbHttpButtons = 32;
// Highest button number a caller may ask for (the table's last slot).
constexpr uint32_t kOsUsbHttpMaxButtonNumber = kOsUsbHttpButtons - 1;

// One operator-panel button.
struct OsUsbHttpButton {
  uint32_t u32Number;
  char szText[1024];
  char szPaperSource[32];
  char szGraphicLocation[32];
  char* szImage;  // owned base64 text, or null
  char szProgram[512];
};

// An item of the event queue: HTTP status (0 from the long poll) and the
// event text (owned; passes to the event thread).
struct OsUsbHttpEvent {
  int32_t i32HttpStatus;
  char* szText;
};

struct OsUsbHttpState {
  OsUsbFind osusbfind;          // the scanner served
  // The monitor thread's network client (network route while set). Made by
  // the monitor thread, deleted by MonitorStop after the threads ended;
  // other threads only test it and send through clients of their own.
  std::atomic<COsSocket*> possocket;
  // The long poll's client, made and deleted as the one above; a cancel
  // (stop, logout, changed buttons) reaches the poll through it.
  std::atomic<COsSocket*> possocketPoll;
  COsXml* posxmlButtons;        // the ocpbuttons dispatcher
  bool blPassive;
  COsFile* posfileButtons;      // watcher of the buttons file
  char szButtonsFolder[512];
  char szButtonsName[256 + 16];  // a model folder's name (up to 255) and ".buttons"
  char szButtonsPath[512];
  uint16_t u16ButtonsChecksum;  // of the last buttons file sent
  char szPairingIdPath[512];
  char szPairingStatusPath[512];
  char szPairingFilterSetPath[512];
  char szInquiryPath[512];
  char szFilterPath[512];
  char szEventsPath[512];
  COsLnk* poslnkEvents;         // OsUsbHttpEvent items for the event thread
  char szTestFolder[512];
  PFNOSUSBHTTPTRACE pfnTrace;
  char* szButtonsJson;          // the "EventButtons" member, owned
  char szDisplayImageFile[512];
  char* szDisplayImage;         // base64, or the placeholder; owned
  char szDisplayString[1024];   // guarded by lStrings
  char szSecurityPin[16];
  OsUsbHttpButton osusbhttpbuttonCurrent;
  OsUsbHttpButton aosusbhttpbutton[kOsUsbHttpButtons];
  std::atomic<bool> blNeedsRegistration;
  uint32_t u32MaxButtons;
  char szLoginState[16];
  char szLoginDetail[16];
  char szUserName[256];         // guarded by lStrings
  bool blMonitoringAnnounced;
  char szPcid[64];
  std::atomic<uint32_t> u32EventSeqNum;
  char szBaseUrl[sizeof("https://") + sizeof(OsUsbFind::szIpDns)];  // the scheme and any host the scanner names
  COsThread* posthreadMonitor;
  std::atomic<int> iMonitorStatus;
  bool blStarted;
  COsThread* posthreadEvent;
  std::atomic<int> iEventThreadState;
  char szDeviceListPath[512];
  char szInlineDeviceList[4096];
  char szInlineDeviceConfig[4096];
  volatile OsSpinLockWord lRequest;   // requests on the USB route
  volatile OsSpinLockWord lSettings;  // GetApiConfigSettings and waiting deletes
  volatile OsSpinLockWord lStrings;   // user name and display string
  WebApiData webapidataLast;          // of the last GetApiConfigSettings
  std::atomic<bool> blStop;
};

// ---- Helpers shared by the sources of COsUsbHttp ---------------------------

// A client for the requests one thread other than the monitor thread sends
// (a withdrawal at a logout or a stop): a COsSocket keeps the state of the
// request it runs, so two threads never share one. While it lives, the
// network requests of this thread go through it instead of the monitor
// thread's client; the route is still chosen by that client's presence.
class OsUsbHttpOwnClient {
 public:
  OsUsbHttpOwnClient();
  ~OsUsbHttpOwnClient();
  OsUsbHttpOwnClient(const OsUsbHttpOwnClient&) = delete;
  OsUsbHttpOwnClient& operator=(const OsUsbHttpOwnClient&) = delete;
  // The client of the calling thread, or null outside such a scope.
  static COsSocket* OfThisThread();

 private:
  COsSocket* m_possocket;
  COsSocket* m_possocketOuter;
};

// Copies a text for the log with the values of "SecurityPin" and of the PC
// identity ("PCID":"..." and PCID=...) masked: the first four characters of
// an identity stay, the rest and every PIN character become '*'.
void OsUsbHttpMaskForLog(const char* a_szText, char* a_szOut, size_t a_sizetOut);
// The masked text in a new block (COsMem::Free); null without memory.
char* OsUsbHttpMaskedCopy(const char* a_szText);

// The framed USB request (8-byte header, then the request text) in a new
// block (COsMem::Free), its length through *a_pu32Frame; null for an unknown
// method (*a_pblUnknown set) or without memory.
uint8_t* OsUsbHttpFrame(const char* a_szMethod, const char* a_szUrl, const void* a_pvBody, uint64_t a_u64Body,
                        uint32_t* a_pu32Frame, bool* a_pblUnknown);

// Ends the requests the monitor thread's clients are running (the long poll
// included), from any thread.
void OsUsbHttpCancelRequests(OsUsbHttpState* a_p);

// A configuration value of the main section as an integer (base detection),
// a_iDefault without a configuration service.
long OsUsbHttpCfgLong(unsigned a_uTag, long a_iDefault);

// The scanner service's file SHARED/zpscannerservice/<folder>/MODEL<suffix>;
// false (empty) when it cannot be named.
bool OsUsbHttpModelFile(bool a_blFilters, const char* a_szSuffix, char* a_szPath, size_t a_sizetPath,
                        bool a_blCreate);

// True while the installer's set-up process runs.
bool OsUsbHttpSetupWizardRunning();

// The 16-bit Internet checksum of a text.
uint16_t OsUsbHttpChecksum(const char* a_szText);

// Writes a small status file (one word, no line end) as
// OsUsbServiceWriteFile does: renamed over the name in its held folder.
EOSSTS OsUsbHttpWriteWord(const char* a_szPath, const char* a_szWord);

// Copies a text as the inside of a JSON string (quote, backslash and control
// characters escaped) into a_szOut; false (a_szOut empty) when it does not fit.
bool OsUsbHttpJsonEscape(const char* a_szText, char* a_szOut, size_t a_sizetOut);

// The ocpbuttons dispatch template (each handler named "this.<handler>").
const char* OsUsbHttpButtonsTemplate();

// Whether two filter texts are the same when compared whole, normalised:
// case, white space, CDATA brackets and simdefault elements ignored, and with
// a_blShortIds "<vid>0x0"/"<pid>0x0" read as "<vid>0x"/"<pid>0x".
bool OsUsbHttpSameFilter(const char* a_szOld, const char* a_szNew, bool a_blShortIds);

// Removes every element of the name from the text whatever its form (with
// content, attributes, or written empty); a start tag cut short loses only
// its own text.
void OsUsbHttpRemoveElements(std::string* a_pstr, const char* a_szName);

// The "SetOcpButtons" registration body (COsMem::Free) from the state's
// dispatched buttons: with a_blWithButtons and a buttons JSON the form with
// buttons, else the form without; a_szPairingId (may be null) adds
// "PairingId". Null without memory.
char* OsUsbHttpRegistrationBody(OsUsbHttpState* a_p, bool a_blWithButtons, const char* a_szPairingId);
