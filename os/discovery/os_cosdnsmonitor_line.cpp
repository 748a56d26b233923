// os_cosdnsmonitor_line.cpp: the DNS-SD browser's line format: cutting a
// line into its fields, the resolved service's record fields and TXT keys,
// and the interface the line names.
#include <arpa/inet.h>
#include <net/if.h>

#include <cstring>

#include "os_cosdnsmonitor.h"
#include "os_cosnetclass.h"
#include "os_cosstring.h"
#include "os_cosdnsmonitor_state.h"

namespace {

// Copies at most a_sizetLength characters, cut to the field (never refused).
void Cut(char* a_szDst, size_t a_sizetDst, const char* a_szSrc, size_t a_sizetLength) {
  const size_t sizetCopy = a_sizetLength < a_sizetDst - 1 ? a_sizetLength : a_sizetDst - 1;
  memcpy(a_szDst, a_szSrc, sizetCopy);
  a_szDst[sizetCopy] = 0;
}


// The value of "\"key=" in the TXT text up to the next double quote, cut to
// the field; false when the key is absent.
bool TxtValue(const char* a_szTxt, const char* a_szKey, char* a_szValue, size_t a_sizetValue) {
  const char* psz = strstr(a_szTxt, a_szKey);
  if (!psz) return false;
  psz += strlen(a_szKey);
  const char* pszEnd = strchr(psz, '"');
  Cut(a_szValue, a_sizetValue, psz, pszEnd ? (size_t)(pszEnd - psz) : strlen(psz));
  return true;
}

// The TXT keys and the text fields they fill, written once.
struct TxtKey {
  const char* szKey;
  size_t sizetOffset;
  size_t sizetSize;
};
#define OS_TXTKEY(key, field) {key, offsetof(OsUsbFind, field), sizeof(((OsUsbFind*)nullptr)->field)}
const TxtKey s_atxtkey[] = {
    OS_TXTKEY("\"displayname=", szDeviceFriendlyName),
    OS_TXTKEY("\"lockportin=", szLockPortIn),
    OS_TXTKEY("\"eventportin=", szEventPortIn),
    OS_TXTKEY("\"mdl=", szMdl),
    OS_TXTKEY("\"mfg=", szMfg),
    OS_TXTKEY("\"sn=", szSerialNumber),
};
#undef OS_TXTKEY

}  // namespace

void OsDnsSdCut(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  Cut(a_szDst, a_sizetDst, a_szSrc, strlen(a_szSrc));
}

bool OsDnsSdSplitLine(char* a_szLine, OsDnsSdLine* a_posdnssdline) {
  memset(a_posdnssdline, 0, sizeof(*a_posdnssdline));
  size_t sizetLength = strlen(a_szLine);
  if (sizetLength < 2) return false;
  if (a_szLine[sizetLength - 1] == '\n') a_szLine[--sizetLength] = 0;
  if (sizetLength && a_szLine[sizetLength - 1] == '\r') a_szLine[--sizetLength] = 0;
  char* psz = a_szLine;
  for (int iField = 0; iField < 9; iField++) {
    // A field is never empty: the search starts at its second character.
    if (!*psz) return false;
    a_posdnssdline->apszField[iField] = psz;
    char* pszSemicolon = strchr(psz + 1, ';');
    if (!pszSemicolon) return false;
    *pszSemicolon = 0;
    psz = pszSemicolon + 1;
  }
  a_posdnssdline->apszField[9] = psz;
  return true;
}

bool OsDnsSdParseResolved(const OsDnsSdLine* a_posdnssdline, OsUsbFind* a_posusbfind) {
  char* const* apsz = a_posdnssdline->apszField;
  OsDnsSdCut(a_posusbfind->szHostName, sizeof(a_posusbfind->szHostName), apsz[6]);
  OsDnsSdCut(a_posusbfind->szLockPortOut, sizeof(a_posusbfind->szLockPortOut), apsz[8]);
  if (!strcmp(apsz[2], "IPv4"))
    OsDnsSdCut(a_posusbfind->szIpv4, sizeof(a_posusbfind->szIpv4), apsz[7]);
  else if (!strcmp(apsz[2], "IPv6"))
    OsDnsSdCut(a_posusbfind->szIpv6, sizeof(a_posusbfind->szIpv6), apsz[7]);
  else
    return false;
  const char* szTxt = apsz[9];
  Cut((char*)a_posusbfind->au8Txt, sizeof(a_posusbfind->au8Txt), szTxt, strlen(szTxt));
  for (const TxtKey& txtkey : s_atxtkey)
    TxtValue(szTxt, txtkey.szKey, (char*)a_posusbfind + txtkey.sizetOffset, txtkey.sizetSize);
  OsDnsSdCut(a_posusbfind->szNetSerialNumber, sizeof(a_posusbfind->szNetSerialNumber), a_posusbfind->szSerialNumber);
  char szHex[16];
  a_posusbfind->lPid = TxtValue(szTxt, "\"pid=", szHex, sizeof(szHex)) ? COsString::StrToFastHex(szHex) : 0;
  a_posusbfind->lVid = TxtValue(szTxt, "\"vid=", szHex, sizeof(szHex)) ? COsString::StrToFastHex(szHex) : 0;
  return true;
}

bool OsDnsSdInterface(const char* a_szInterface, uint32_t* a_pu32Index, EOSUSBWIRE* a_peosusbwire) {
  // The name reaches the system only when it is one an interface can have.
  if (!COsNetClass::IsPlainInterfaceName(a_szInterface)) return false;
  const EOSUSBWIRE eosusbwire = COsNetClass::Classify(a_szInterface, nullptr);
  if (eosusbwire != OS_USBWIRE_ETHER && eosusbwire != OS_USBWIRE_WIFI) return false;
  const unsigned int uIndex = if_nametoindex(a_szInterface);
  if (!uIndex) return false;
  *a_pu32Index = uIndex;
  *a_peosusbwire = eosusbwire;
  return true;
}
