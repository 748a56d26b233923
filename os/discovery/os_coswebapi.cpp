// os_coswebapi.cpp: COsWebApi::GetWebApiData, the status JSON read into a
// WebApiData record.
#include "os_coswebapi.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "os_cosjson.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

// Reads a scanner's status JSON into a WebApiData record and gives single fields back as text. One
// table ties each key to its kind and its place in the record, and both public methods walk it.
// GetWebApiData looks up each key, undoes the JSON escapes and passes the value to Store, which
// converts it by kind; FieldText goes the other way, from record to text.
enum class Kind { kInt, kHex, kText };

// One status key: where its value goes and how it is read.
struct StatusKey {
  const char* szKey;
  Kind kind;
  // Byte offset into WebApiData; Store and FieldText reach the field through it without knowing
  // its type.
  size_t sizetOffset;
  size_t sizetSize;
  bool blIdentity;  // also read as "Status.<key>" from a status without "SystemStatus"
};
#define KEY(key, kind, field, identity) {key, Kind::kind, offsetof(WebApiData, field), sizeof(WebApiData::field), identity}
// A kInt or kHex row must name a four-byte field, because Store copies four bytes whatever
// sizetSize says.
const StatusKey s_astatuskey[] = {
    KEY("USB_HOST_CONNECTED", kInt, iUsbHostConnected, false),
    KEY("ETH0_CARRIER_DETECTED", kInt, iEth0CarrierDetected, false),
    KEY("ETH0_IP_ADDRESS", kText, szEth0IpAddress, false),
    KEY("WIFI_IP_ADDRESS", kText, szWifiIpAddress, false),
    KEY("ETH0_NETMASK", kText, szEth0Netmask, false),
    KEY("WIFI_NETMASK", kText, szWifiNetmask, false),
    KEY("ETH0_MAC_ADDRESS", kText, szEth0MacAddress, false),
    KEY("WIFI_MAC_ADDRESS", kText, szWifiMacAddress, false),
    KEY("WIFI_SIGNAL_STRENGTH", kInt, iWifiSignalStrength, false),
    KEY("WIFI_LINK_QUALITY", kInt, iWifiLinkQuality, false),
    KEY("WIFI_BITRATE", kText, szWifiBitrate, false),
    KEY("WIFI_ESSID", kText, szWifiEssid, false),
    KEY("LOW_POWER_MODE", kInt, iLowPowerMode, false),
    KEY("FLATBED_CONNECTED", kInt, iFlatbedConnected, false),
    KEY("SW_UPDATE_STATUS", kText, szSwUpdateStatus, false),
    KEY("WIFI_MODE", kText, szWifiMode, false),
    KEY("ETH0_IP_MODE", kText, szEth0IpMode, false),
    KEY("WIFI_STA_IP_MODE", kText, szWifiStaIpMode, false),
    KEY("UserMode", kText, szUserMode, false),
    KEY("HCC_ENABLE_SSL", kText, szHccEnableSsl, false),
    KEY("Vid", kHex, u32Vid, true),
    KEY("Pid", kHex, u32Pid, true),
    KEY("Mfg", kText, szMfg, true),
    KEY("Mdl", kText, szMdl, true),
    KEY("DisplayName", kText, szDisplayName, true),
    KEY("HostName", kText, szHostName, true),
    KEY("SerialNum", kText, szSerialNum, true),
    KEY("PlatformVersion", kText, szPlatformVersion, true),
    KEY("OCPGraphicFormat", kText, szOcpGraphicFormat, false),
    KEY("OCPGraphicWidth", kText, szOcpGraphicWidth, false),
    KEY("OCPGraphicHeight", kText, szOcpGraphicHeight, false),
};
#undef KEY

// Decodes the JSON escapes of a string value in place (the reader hands
// values out as written): \" \\ \/ \b \f \n \r \t and \uXXXX (as UTF-8;
// a surrogate half becomes '?').
void JsonUnescape(char* a_sz) {
  char* pOut = a_sz;
  for (const char* p = a_sz; *p;) {
    // A lone backslash at the very end is kept as it is.
    if (*p != '\\' || !p[1]) {
      *pOut++ = *p++;
      continue;
    }
    const char ch = p[1];
    p += 2;
    const char* szPlain = strchr("\"\\/", ch);
    if (szPlain && ch) {
      *pOut++ = ch;
    } else if (ch == 'u' && isxdigit((unsigned char)p[0]) && isxdigit((unsigned char)p[1]) &&
               isxdigit((unsigned char)p[2]) && isxdigit((unsigned char)p[3])) {
      char szHex[5] = {p[0], p[1], p[2], p[3], 0};
      unsigned u = (unsigned)strtoul(szHex, nullptr, 16);
      p += 4;
      if (u >= 0xD800 && u <= 0xDFFF) u = '?';
      if (u < 0x80) {
        *pOut++ = (char)u;
      } else if (u < 0x800) {
        *pOut++ = (char)(0xC0 | (u >> 6));
        *pOut++ = (char)(0x80 | (u & 0x3F));
      } else {
        *pOut++ = (char)(0xE0 | (u >> 12));
        *pOut++ = (char)(0x80 | ((u >> 6) & 0x3F));
        *pOut++ = (char)(0x80 | (u & 0x3F));
      }
    } else {
      // The two strings run in parallel, so a letter's position in the first picks its control
      // character in the second. An unknown escape keeps its letter: \q becomes "q".
      const char* const szFrom = "bfnrt";
      const char* const szTo = "\b\f\n\r\t";
      const char* pAt = ch ? strchr(szFrom, ch) : nullptr;
      *pOut++ = pAt ? szTo[pAt - szFrom] : ch;
    }
  }
  *pOut = 0;
}

// Stores one value (null: the key is missing).
void Store(WebApiData* a_pdata, const StatusKey& a_key, const char* a_szValue) {
  char* pch = (char*)a_pdata + a_key.sizetOffset;
  switch (a_key.kind) {
    case Kind::kInt: {
      const int32_t i = a_szValue ? atoi(a_szValue) : 0;
      memcpy(pch, &i, sizeof(i));
      return;
    }
    case Kind::kHex: {
      const uint32_t u = a_szValue ? COsString::StrToFastHex(a_szValue) : 0;
      memcpy(pch, &u, sizeof(u));
      return;
    }
    case Kind::kText:
      break;
  }
  // A missing key empties the field, so an older value does not survive even when the caller did
  // not ask for clearing.
  if (!a_szValue) {
    pch[0] = 0;
    return;
  }
  const size_t n = strlen(a_szValue);
  // Measured before percent-decoding: "a%20b" counts as 5 although it decodes to 3 characters. A
  // value that is too long leaves the field unchanged.
  if (n >= a_key.sizetSize) {
    OSLOG(OS_LOG_ERROR, "destination is too small...%d %d", (int)a_key.sizetSize, (int)n);
    return;
  }
  // Percent-decoded: "%" and two hexadecimal digits become that byte.
  char szDecoded[512];
  memset(szDecoded, 0, sizeof(szDecoded));
  int iDecoded = 0;
  COsMem::ConvertFromUri(szDecoded, (int)sizeof(szDecoded), &iDecoded, a_szValue, (int)n);
  szDecoded[sizeof(szDecoded) - 1] = 0;
  memset(pch, 0, a_key.sizetSize);
  // Copies at most size - 1 bytes; the memset before it supplies the terminator.
  memcpy(pch, szDecoded, strnlen(szDecoded, a_key.sizetSize - 1));
}

}  // namespace

bool COsWebApi::GetWebApiData(const char* a_szJson, WebApiData* a_pdata, bool a_blClear) {
  // Having nothing to read counts as success, and the record is then left alone even with
  // a_blClear.
  if (!a_szJson || !a_szJson[0] || !a_pdata) return true;
  // Done before parsing, so a failed load leaves a zeroed record.
  if (a_blClear) memset(a_pdata, 0, sizeof(*a_pdata));
  COsJson osjson;
  if (!osjson.Load(a_szJson, nullptr, false)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Load failed...<%s>", a_szJson);
    return false;
  }
  const bool blSystem = strstr(a_szJson, "SystemStatus") != nullptr;
  for (const StatusKey& key : s_astatuskey) {
    // Without "SystemStatus" only the identity keys are read; the other fields keep what they
    // held.
    if (!blSystem && !key.blIdentity) continue;
    char szPath[64], szValue[512];
    COsString::SStrPrintf(szPath, sizeof(szPath), "%s.%s", blSystem ? "SystemStatus" : "Status", key.szKey);
    szValue[0] = 0;
    const bool blFound = osjson.Get(szPath, szValue, sizeof(szValue), nullptr, false, nullptr);
    if (blFound) JsonUnescape(szValue);
    Store(a_pdata, key, blFound ? szValue : nullptr);
  }
  return true;
}

// False for a key that is not in the table, with a_szOut untouched. Key names are compared
// case-sensitively.
bool COsWebApi::FieldText(const WebApiData* a_pdata, const char* a_szKey, char* a_szOut, size_t a_sizetOut) {
  for (const StatusKey& key : s_astatuskey) {
    if (strcmp(key.szKey, a_szKey) != 0) continue;
    const char* pch = (const char*)a_pdata + key.sizetOffset;
    int32_t i = 0;
    uint32_t u = 0;
    switch (key.kind) {
      case Kind::kInt:
        memcpy(&i, pch, sizeof(i));
        COsString::SStrPrintf(a_szOut, a_sizetOut, "%d", (int)i);
        break;
      case Kind::kHex:
        memcpy(&u, pch, sizeof(u));
        // Pads to at least four digits: 0x4B8 becomes "0x04B8", while 0x12345 keeps all five.
        COsString::SStrPrintf(a_szOut, a_sizetOut, "0x%04X", u);
        break;
      case Kind::kText:
        // Bounded by the field's size, so the read stays inside the field even without a
        // terminator.
        COsString::SStrPrintf(a_szOut, a_sizetOut, "%.*s", (int)strnlen(pch, key.sizetSize), pch);
        break;
    }
    return true;
  }
  return false;
}
