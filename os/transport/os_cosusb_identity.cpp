// os_cosusb_identity.cpp: the connection name of a device and the Wi-Fi
// network name record.
#include <cctype>
#include <cstring>

#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"

namespace {

// Formatted names (per thread: two threads asking at once must not see each
// other's text).
thread_local char s_szWire[32];

// The text stays valid only until the next formatted name on the same thread; a caller that needs
// it longer has to copy it.
const char* Formatted(const char* a_szFormat, int a_iValue) {
  s_szWire[0] = 0;
  COsString::SStrPrintf(s_szWire, sizeof(s_szWire), a_szFormat, a_iValue);
  return s_szWire;
}

// "NAME", "NAME/TLS1.2", "NAME/TLS1.3" or "NAME/TLS(n)" by TLS mode.
const char* NetworkName(const char* a_szName, int a_iTls) {
  // Without TLS the constant itself is returned and the thread's buffer is not touched.
  if (a_iTls == 0) return a_szName;
  s_szWire[0] = 0;
  if (a_iTls == 303)
    COsString::SStrPrintf(s_szWire, sizeof(s_szWire), "%s/TLS1.2", a_szName);
  else if (a_iTls == 304)
    COsString::SStrPrintf(s_szWire, sizeof(s_szWire), "%s/TLS1.3", a_szName);
  else
    COsString::SStrPrintf(s_szWire, sizeof(s_szWire), "%s/TLS(%d)", a_szName, a_iTls);
  return s_szWire;
}

// The result is either a constant or the thread's buffer, so callers must not free it. Values
// outside the known ones appear as numbers in the text, which makes them visible in a log.
const char* WireName(const OsUsbFind* a_posusbfind, int a_iTls) {
  switch (a_posusbfind->eosusbwire) {
    case OS_USBWIRE_USB:
      switch (a_posusbfind->eosusbversion) {
        case OS_USBVERSION_10: return "USBSCAN/1.0";
        case OS_USBVERSION_11: return "USBSCAN/1.1";
        case OS_USBVERSION_20: return "USBSCAN/2.0";
        case OS_USBVERSION_3X: return "USBSCAN/3.0";
        default: return Formatted("USBSCAN/UNKNOWN(%d)", (int)a_posusbfind->eosusbversion);
      }
    case OS_USBWIRE_ETHER: return NetworkName("ETHER", a_iTls);
    case OS_USBWIRE_WIFI: return NetworkName("WIFI", a_iTls);
    case OS_USBPIPE_STATICIP: return NetworkName("STATICIP", a_iTls);
    default: return Formatted("UNKNOWN(%d)", (int)a_posusbfind->eosusbwire);
  }
}

// Writes two lower-case digits per octet: 0x4a gives index 4 for '4' and index 10 for 'a'. With
// the full 32 octets szHex needs 65 characters, terminator included.
void SetHex(OsUsbSsidName* a_p) {
  static const char kHex[] = "0123456789abcdef";
  for (unsigned i = 0; i < a_p->u8Count; i++) {
    a_p->szHex[2 * i] = kHex[a_p->au8Octet[i] >> 4];
    a_p->szHex[2 * i + 1] = kHex[a_p->au8Octet[i] & 15];
  }
  a_p->szHex[2 * a_p->u8Count] = 0;
}

int HexDigit(char a_c) {
  if (a_c >= '0' && a_c <= '9') return a_c - '0';
  if (a_c >= 'a' && a_c <= 'f') return a_c - 'a' + 10;
  if (a_c >= 'A' && a_c <= 'F') return a_c - 'A' + 10;
  // A negative result cannot be confused with a digit, whose value is 0 to 15.
  return -1;
}

}  // namespace

const char* COsUsbImpl::GetWire(OsUsbFind* a_posusbfind) {
  if (a_posusbfind) return WireName(a_posusbfind, 0);
  if (!m_p->lIsOpen || !m_p->posusbinfo) return "WIRE-???";
  // The socket TLS mode of network pipes is not on this build: plain.
  return WireName(&m_p->posusbinfo->osusbfind, 0);
}

bool COsUsb::SsidNameClear(OsUsbSsidName* a_posusbssidname) {
  if (!a_posusbssidname) return false;
  memset(a_posusbssidname, 0, sizeof(*a_posusbssidname));
  return true;
}

bool COsUsb::SsidNameCopy(OsUsbSsidName* a_posto, OsUsbSsidName* a_posfrom) {
  if (!a_posto || !a_posfrom) return false;
  // memmove also allows both pointers to name the same record.
  memmove(a_posto, a_posfrom, sizeof(*a_posto));
  return true;
}

// Both other setters end here, so the length rules hold for each of them: 1 to 32 octets, the
// limit for a Wi-Fi network name. Refused input leaves the record unchanged. An octet may be zero,
// in which case szName reads shorter than the name is; u8Count gives the true length.
bool COsUsb::SsidNameSetFromOctet(OsUsbSsidName* a_posusbssidname, const unsigned char* a_pu8Octets,
                                  unsigned a_uCount) {
  if (!a_posusbssidname || !a_pu8Octets || a_uCount == 0) return false;
  if (a_uCount > 32) {
    OSLOG(OS_LOG_ERROR, "usb>>> ssid is too big...<%.*s>", 32, (const char*)a_pu8Octets);
    return false;
  }
  // Clearing comes before the copies, so a_pu8Octets must not point into the record itself.
  SsidNameClear(a_posusbssidname);
  memcpy(a_posusbssidname->au8Octet, a_pu8Octets, a_uCount);
  memcpy(a_posusbssidname->szName, a_pu8Octets, a_uCount);
  a_posusbssidname->u8Count = (unsigned char)a_uCount;
  SetHex(a_posusbssidname);
  return true;
}

bool COsUsb::SsidNameSetFromName(OsUsbSsidName* a_posusbssidname, const char* a_szName) {
  if (!a_posusbssidname || !a_szName) return false;
  // The scan stops at 63 characters; a longer text counts as 63, which is already over the limit
  // and is refused. An empty name passes here and is refused by SsidNameSetFromOctet.
  const size_t n = strnlen(a_szName, 63);
  if (n > 32) {
    OSLOG(OS_LOG_ERROR, "usb>>> ssid is too big...<%.63s>", a_szName);
    return false;
  }
  return SsidNameSetFromOctet(a_posusbssidname, (const unsigned char*)a_szName, (unsigned)n);
}

bool COsUsb::SsidNameSetFromHex(OsUsbSsidName* a_posusbssidname, const char* a_szHex) {
  if (!a_posusbssidname || !a_szHex) return false;
  // Looks one character past the permitted 64, enough to tell a text that is too long without
  // reading it to its end.
  const size_t n = strnlen(a_szHex, 65);
  if (n > 64) {
    OSLOG(OS_LOG_ERROR, "usb>>> ssid is too big...<%.64s>", a_szHex);
    return false;
  }
  if (n % 2) {
    OSLOG(OS_LOG_ERROR, "usb>>> odd number of hexits, that can't be right...<%s> %d", a_szHex, (int)n);
    return false;
  }
  if (n == 0) return false;
  // Decoded into a local buffer first, so that a wrong digit in the middle leaves the record as it
  // was.
  unsigned char au8[32];
  for (size_t i = 0; i < n / 2; i++) {
    const int iHigh = HexDigit(a_szHex[2 * i]), iLow = HexDigit(a_szHex[2 * i + 1]);
    if (iHigh < 0 || iLow < 0) return false;
    // For "4a" this is 4 * 16 + 10 = 74.
    au8[i] = (unsigned char)(iHigh * 16 + iLow);
  }
  if (!SsidNameSetFromOctet(a_posusbssidname, au8, (unsigned)(n / 2))) return false;
  // The hexadecimal form is kept as given.
  memcpy(a_posusbssidname->szHex, a_szHex, n);
  // SsidNameSetFromOctet has written lower-case digits; the given text replaces them at the same
  // length, so "4A" stays "4A".
  a_posusbssidname->szHex[n] = 0;
  return true;
}
