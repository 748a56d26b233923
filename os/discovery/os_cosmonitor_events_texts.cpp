// os_cosmonitor_events_texts.cpp: the monitor's callback texts, the reader of
// an event record and of a pnp.list change element, and the user state's
// locked copy.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "os_coslog.h"
#include "os_cosjson.h"
#include "os_cosmonitor.h"
#include "os_cosmonitor_events.h"
#include "os_cosmonitor_state.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosusb.h"
#include "os_cosxml.h"

namespace {

// Lets the builders below take null for a missing value. The caller's own pointer comes back,
// nothing is copied.
const char* Text(const char* a_sz) { return a_sz ? a_sz : ""; }

// A plain element value: '&', '<' and '>' as entities.
std::string Plain(const char* a_sz) {
  // Works in one pass over the input, so an entity it has just written is not escaped again: "a<b"
  // becomes "a&lt;b". Input that already holds "&lt;" comes out as "&amp;lt;". Quotes stay as they
  // are, so the result suits element content, not attribute values.
  std::string str;
  for (const char* p = Text(a_sz); *p; p++) {
    if (*p == '&')
      str += "&amp;";
    else if (*p == '<')
      str += "&lt;";
    else if (*p == '>')
      str += "&gt;";
    else
      str += *p;
  }
  return str;
}

// A CDATA section holding the value ("]]>" split across two sections).
std::string Cdata(const char* a_sz) {
  std::string str = "<![CDATA[";
  const char* p = Text(a_sz);
  for (const char* pEnd = strstr(p, "]]>"); pEnd; pEnd = strstr(p, "]]>")) {
    str.append(p, (size_t)(pEnd - p));
    // Ends the section after "]]" and opens the next one with ">". For "a]]>b" the result is
    // "<![CDATA[a]]]]><![CDATA[>b]]>": the first section holds "a]]", the second ">b", and a
    // reader joins them to the original value.
    str += "]]]]><![CDATA[>";
    p = pEnd + 3;
  }
  return str + p + "]]>";
}

std::string UserElement(const char* a_szUserName) { return "<username>" + Cdata(a_szUserName) + "</username>"; }

void Lower(char* a_sz) {
  // The cast matters because tolower is undefined for negative values, which a signed char above
  // 127 would give.
  for (char* p = a_sz; *p; p++) *p = (char)tolower((unsigned char)*p);
}

// A whole decimal number (no sign, no blanks); false for anything else.
bool ParseDecimal(const char* a_sz, uint64_t* a_pu64) {
  *a_pu64 = 0;
  // strtoull itself would skip blanks and take a sign, so the first character must be a digit: "
  // 12" and "-1" fail here, while "12a" fails at the end check below. Digits beyond 64 bits still
  // count as a number, with strtoull's maximum as the value.
  if (!a_sz || !isdigit((unsigned char)a_sz[0])) return false;
  char* pEnd = nullptr;
  const unsigned long long ull = strtoull(a_sz, &pEnd, 10);
  if (*pEnd) return false;
  *a_pu64 = ull;
  return true;
}

// A JSON value as text (empty when the key is missing or does not fit).
void JsonText(COsJson* a_posjson, const char* a_szKey, char* a_szOut, uint32_t a_u32Out, bool* a_pblFound = nullptr) {
  a_szOut[0] = 0;
  EPROPERTYTYPE eproperty = PROPERTYTYPE_NONE;
  const bool blFound = a_posjson->Get(a_szKey, a_szOut, a_u32Out, &eproperty, false, nullptr);
  // Objects and arrays are dropped, as the callers want a single value. The found flag tells a key
  // with an empty value from a missing key, which the text alone cannot do.
  if (!blFound || eproperty == PROPERTYTYPE_OBJECT || eproperty == PROPERTYTYPE_ARRAY) a_szOut[0] = 0;
  if (a_pblFound) *a_pblFound = blFound && eproperty != PROPERTYTYPE_OBJECT && eproperty != PROPERTYTYPE_ARRAY;
}

int64_t Now() { return COsTime::GetTimeStamp(); }
int64_t ProcessStart() { return COsThread::GetProcessStartTime(0); }
bool Installer(int a_iKinds, uint64_t* a_pu64Pid) { return COsUsb::IsInstallerRunning(a_iKinds, a_pu64Pid); }

}  // namespace

// Plain function pointers with external linkage, so other files can call through them or put their
// own function in place. The wrappers above supply the matching signatures and fix the process
// argument at 0.
int64_t (*g_pfnOsMonitorNow)() = Now;
int64_t (*g_pfnOsMonitorProcessStart)() = ProcessStart;
bool (*g_pfnOsMonitorInstaller)(int, uint64_t*) = Installer;

// ---- Callback texts ------------------------------------------------------------

std::string OsMonitorTextService(bool a_blConnected, const char* a_szEntry) {
  // The entry goes in unescaped because it is already XML. This text carries no username element,
  // and the event element must keep the spelling that MonitorCallback searches for.
  return std::string("<callback>\n\t<event>") + (a_blConnected ? "connected" : "disconnected") + "</event>\n\t" +
         Text(a_szEntry) + "\n</callback>";
}

std::string OsMonitorTextSlot(bool a_blConnected, const char* a_szUserName, const char* a_szContent) {
  return std::string("<callback>\n\t<event>") + (a_blConnected ? "connected" : "disconnected") + "</event>\n\t" +
         UserElement(a_szUserName) + "\n\t<device>\n\t\t" + Text(a_szContent) + "</device>\n</callback>";
}

std::string OsMonitorTextSlotButton(const char* a_szUserName, const char* a_szButton) {
  return "<callback>\n\t<event>button</event>\n\t" + UserElement(a_szUserName) + "\t<button>" + Plain(a_szButton) +
         "</button>\n</callback>";
}

std::string OsMonitorTextConnected(const char* a_szUserName, const char* a_szFormat, const char* a_szWidth,
                                   const char* a_szHeight, const char* a_szContent) {
  // The format and user name go into CDATA and the sizes are escaped, but the content is inserted
  // as it stands, so it must already be well-formed XML.
  return "<callback><event>connected</event>" + UserElement(a_szUserName) + "<ocpgraphicformat>" +
         Cdata(a_szFormat) + "</ocpgraphicformat><ocpgraphicwidth>" + Plain(a_szWidth) +
         "</ocpgraphicwidth><ocpgraphicheight>" + Plain(a_szHeight) + "</ocpgraphicheight><device>" +
         Text(a_szContent) + "</device></callback>";
}

std::string OsMonitorTextDisconnected(const char* a_szUserName, const char* a_szContent) {
  return "<callback><event>disconnected</event>" + UserElement(a_szUserName) + "<device>" + Text(a_szContent) +
         "</device></callback>";
}

std::string OsMonitorTextMonitoring(const char* a_szUserName) {
  return "<callback><event>monitoring</event>" + UserElement(a_szUserName) + "</callback>";
}

std::string OsMonitorTextUnregister(const char* a_szUserName, bool a_blUninstall, uint64_t a_u64Pid) {
  return "<callback><event>unregister</event>" + UserElement(a_szUserName) + "<reason>" +
         (a_blUninstall ? "uninstall" : "install") + "</reason><pid>" + std::to_string(a_u64Pid) +
         "</pid></callback>";
}

// ---- Event records ---------------------------------------------------------------

bool OsMonitorEventRecordRead(const char* a_szJson, OsMonitorEventRecord* a_prec, uint32_t* a_pu32Position) {
  // Cleared before anything can fail, so a false return leaves an empty record and not the values
  // of an earlier read.
  memset(a_prec, 0, sizeof(*a_prec));
  if (a_pu32Position) *a_pu32Position = 0;
  COsJson osjson;
  if (!a_szJson || !osjson.Load(a_szJson, a_pu32Position, false)) return false;
  char szTimestamp[64];
  JsonText(&osjson, "timestamp", szTimestamp, sizeof(szTimestamp));
  // A missing or malformed timestamp does not reject the record; it only reads as 0.
  if (!ParseDecimal(szTimestamp, &a_prec->u64Timestamp)) a_prec->u64Timestamp = 0;
  JsonText(&osjson, "username", a_prec->szUserName, sizeof(a_prec->szUserName), &a_prec->blUserName);
  JsonText(&osjson, "Source", a_prec->szSource, sizeof(a_prec->szSource));
  JsonText(&osjson, "Event", a_prec->szEvent, sizeof(a_prec->szEvent));
  JsonText(&osjson, "owner", a_prec->szOwner, sizeof(a_prec->szOwner));
  // Source and event are lowered so that later comparisons need not care about case. The user name
  // and owner keep theirs.
  Lower(a_prec->szSource);
  Lower(a_prec->szEvent);
  uint64_t u64Button = 0;
  // The event field doubles as the button number: "12" gives button 12, while "scan", "0" and
  // "4294967296" (one above the 32-bit maximum) give 0, meaning a named event.
  a_prec->u32Button = ParseDecimal(a_prec->szEvent, &u64Button) && u64Button <= UINT32_MAX ? (uint32_t)u64Button : 0;
  return true;
}

std::string OsMonitorEventRecordText(const OsMonitorEventRecord* a_prec, const char* a_szUserName) {
  // A nonzero button decides the form of the text. Otherwise the event name is sent, and the
  // source only if there is one. The user name comes from the argument, not from the record.
  if (a_prec->u32Button)
    return "<callback><event>button</event>" + UserElement(a_szUserName) + "<owner>" + Cdata(a_prec->szOwner) +
           "</owner><source>" + Plain(a_prec->szSource) + "</source><button>" + std::to_string(a_prec->u32Button) +
           "</button></callback>";
  std::string str = "<callback><event>" + Plain(a_prec->szEvent) + "</event>" + UserElement(a_szUserName);
  if (a_prec->szSource[0]) str += "<source>" + Plain(a_prec->szSource) + "</source>";
  return str + "</callback>";
}

// ---- pnp.list change texts -------------------------------------------------------

bool OsMonitorPnpChangeNext(const char** a_pszCursor, OsMonitorPnpChange* a_pchange) {
  constexpr size_t kContentMax = 2047;
  for (;;) {
    // The cursor is the caller's place in the text: each element found moves it past the closing
    // tag, so repeated calls yield the elements in order until false. A null cursor also gives
    // false.
    const char* pOpen = *a_pszCursor ? strstr(*a_pszCursor, "<device>") : nullptr;
    if (!pOpen) return false;
    const char* pStart = pOpen + 8;
    const char* pClose = strstr(pStart, "</device>");
    // An unclosed element ends the walk for good: with the cursor null, later calls return false
    // too.
    if (!pClose) {
      *a_pszCursor = nullptr;
      return false;
    }
    *a_pszCursor = pClose + 9;
    // The cursor has already moved on, so an oversized element is skipped and the search continues
    // with the next one. A content of 2047 characters is accepted, 2048 is not.
    if ((size_t)(pClose - pStart) > kContentMax) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> change element too long, skipped...%d", (int)(pClose - pStart));
      continue;
    }
    a_pchange->strContent.assign(pStart, (size_t)(pClose - pStart));
    const char* sz = a_pchange->strContent.c_str();
    OsUsbFind* pkey = &a_pchange->osusbfindKey;
    memset(pkey, 0, sizeof(*pkey));
    // The first tag found in this order decides the wire; an element with none of them counts as
    // USB.
    pkey->eosusbwire = strstr(sz, "<usb>")        ? OS_USBWIRE_USB
                       : strstr(sz, "<ether>")    ? OS_USBWIRE_ETHER
                       : strstr(sz, "<wifi>")     ? OS_USBWIRE_WIFI
                       : strstr(sz, "<staticip>") ? OS_USBPIPE_STATICIP
                                                  : OS_USBWIRE_USB;
    char szValue[64];
    COsXml::GetContent(sz, "<vid>", "</vid>", szValue, sizeof(szValue), true, false);
    // The ids are hexadecimal text: "1a2b" gives 6699. Text that does not start with a hex number
    // gives 0.
    pkey->lVid = (uint32_t)strtoul(szValue, nullptr, 16);
    COsXml::GetContent(sz, "<pid>", "</pid>", szValue, sizeof(szValue), true, false);
    pkey->lPid = (uint32_t)strtoul(szValue, nullptr, 16);
    COsXml::GetContent(sz, "<serialnumber>", "</serialnumber>", pkey->szSerialNumber, sizeof(pkey->szSerialNumber),
                       true, false);
    COsXml::GetContent(sz, "<pnp>", "</pnp>", a_pchange->szPnp, sizeof(a_pchange->szPnp), true, false);
    COsXml::GetContent(sz, "<timestamp>", "</timestamp>", szValue, sizeof(szValue), true, false);
    uint64_t u64 = 0;
    a_pchange->u64Timestamp = ParseDecimal(szValue, &u64) ? u64 : 0;
    COsXml::GetContent(sz, "<buttonnumber>", "</buttonnumber>", a_pchange->szButton, sizeof(a_pchange->szButton),
                       true, false);
    return true;
  }
}

// ---- Shared steps ------------------------------------------------------------------

void OsMonitorSendText(COsMonitor* a_posmonitor, const std::string& a_strText) {
  OsMonitorState* p = a_posmonitor->State();
  // Without a state or a callback the text is dropped silently. The callback runs on the calling
  // thread, and its text pointer is good only while the caller's string lives, so a receiver that
  // needs it later must copy it.
  if (!p || !p->pfnCallback) return;
  OSLOG(OS_LOG_DEBUG, "event>>> %s", a_strText.c_str());
  p->pfnCallback(a_strText.c_str(), p->pvCallbackUser);
}

std::string OsMonitorUserName(COsMonitor* a_posmonitor) {
  OsMonitorState* p = a_posmonitor->State();
  if (!p) return "";
  // Copied under the lock because the setters rewrite this buffer in place; the caller gets a
  // string of its own.
  COsSync::SpinLock(&p->lUserLock);
  std::string str = p->szUserName;
  COsSync::SpinUnlock(&p->lUserLock);
  return str;
}

// Changes the name alone: the login flag and session id stay, and the monitor caches are not told,
// unlike in MonitorUserChanged.
void OsMonitorSetUserName(COsMonitor* a_posmonitor, const char* a_szUserName) {
  OsMonitorState* p = a_posmonitor->State();
  if (!p) return;
  COsSync::SpinLock(&p->lUserLock);
  COsString::SStrCpy(p->szUserName, sizeof(p->szUserName), Text(a_szUserName));
  COsSync::SpinUnlock(&p->lUserLock);
}
