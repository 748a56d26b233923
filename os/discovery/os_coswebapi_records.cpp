// os_coswebapi_records.cpp: COsWebApi::BuildOsUsbFindArray and
// CreateDeviceList: a scanner's status record as device records (one per
// way of reaching it) and as a device list text.
#include <cstring>
#include <strings.h>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_coswebapi.h"
#include "os_cosxml.h"

namespace {

// The models that always speak TLS: with a TLS security level of at most 1
// their records get TLS off.
constexpr uint32_t kTlsVid = 0x7A50;
// DnsName tests this id and the next one, so the two products covered are 0x5E01 and 0x5E02.
constexpr uint32_t kTlsPidFirst = 0x5E01;

constexpr size_t kListText = 262144;
// The helpers get the work buffer as a bare pointer and pass this constant as its size, so a
// buffer handed to WriteWebApiRecord or RewriteNet must have at least this many bytes.
constexpr size_t kRecordWork = 4096;

// Wi-Fi addresses of a scanner that is its own access point.
const char* const s_aszAccessPointAddresses[] = {"10.0.0.1", "172.16.0.1", "192.168.0.1"};

// Lines of empty elements that a written record loses (all records).
const char* const s_aszRemoveUsb[] = {
    "\t\t\t<serialnumber><![CDATA[]]></serialnumber>\n", "\t\t\t<devicefilename><![CDATA[]]></devicefilename>\n",
    "\t\t\t<speed><![CDATA[0x0]]></speed>\n",           "\t\t\t<serialnumber></serialnumber>\n",
    "\t\t\t<devicefilename></devicefilename>\n",         "\t\t\t<speed>0x0</speed>\n",
};
// Each entry is a whole line, with its tabs and newline, and has to match the writer's output
// character for character. That is why ipv4 and nicfriendlyname are listed both plain and as
// CDATA.
const char* const s_aszRemoveNet[] = {
    "\t\t\t<serialnumber><![CDATA[]]></serialnumber>\n",   "\t\t\t<devicefilename></devicefilename>\n",
    "\t\t\t<speed><![CDATA[0x0]]></speed>\n",               "\t\t\t<nicfriendlyname></nicfriendlyname>\n",
    "\t\t\t<nicfriendlyname><![CDATA[]]></nicfriendlyname>\n", "\t\t\t<nicguid></nicguid>\n",
    "\t\t\t<ipdns><![CDATA[]]></ipdns>\n",                  "\t\t\t<ipv4></ipv4>\n",
    "\t\t\t<ipv4><![CDATA[]]></ipv4>\n",                    "\t\t\t<adapterindex></adapterindex>\n",
    "\t\t\t<lockportin></lockportin>\n",                    "\t\t\t<lockportout></lockportout>\n",
    "\t\t\t<eventportin></eventportin>\n",                  "\t\t\t<ssidname><![CDATA[]]></ssidname>\n",
    "\t\t\t<ssidnamehex><![CDATA[]]></ssidnamehex>\n",      "\t\t\t<ssidadhoc><![CDATA[]]></ssidadhoc>\n",
    "\t\t\t<mdnsname></mdnsname>\n",                        "\t\t\t<simdefault></simdefault>\n",
};
// Elements emptied: in a Wi-Fi access point's record, in any other.
const char* const s_aszEmptyAccessPoint[] = {"adapterindex", "mdnsname", "lockportin", "lockportout", "eventportin"};
// Used for Ethernet and for Wi-Fi outside access point mode. The static IP record takes neither
// list, because RewriteNet fills its ipv4 rather than emptying it.
const char* const s_aszEmptyOther[] = {"ssidadhoc", "devicefilename", "adapterindex", "nicfriendlyname",
                                       "nicguid",   "ssidname",       "ssidnamehex",  "ipv4",
                                       "lockportin", "lockportout",   "eventportin",  "simdefault"};

template <size_t N>
void RemoveAll(char* a_szText, size_t a_sizetText, const char* const (&a_asz)[N]) {
  for (const char* sz : a_asz) COsString::SStrReplace(a_szText, a_sizetText, sz, "", true);
}

// Replaces the content of the first a_szName element (plain or CDATA).
void SetElement(char* a_szText, size_t a_sizetText, const char* a_szName, const char* a_szContent) {
  // With the closing tag's three extra characters and the terminator, a name may have up to 60
  // characters.
  char szStart[64], szEnd[64];
  COsString::SStrPrintf(szStart, sizeof(szStart), "<%s>", a_szName);
  COsString::SStrPrintf(szEnd, sizeof(szEnd), "</%s>", a_szName);
  COsXml::ReplaceContent(a_szText, a_sizetText, szStart, szEnd, a_szContent);
}

// An address from the scanner is used only when it holds address characters.
bool IsAddressText(const char* a_sz) {
  for (const char* p = a_sz; *p; p++)
    if (!strchr("0123456789abcdefABCDEF.:", *p)) return false;
  // An empty text also passes, so callers must handle a missing address themselves.
  return true;
}

// Merges the record with the list's matching record.
void MergeRecord(OsUsbFind* a_posusbfind, COsDeviceList* a_posdevicelist) {
  if (!a_posdevicelist) return;
  // The result points into the list, so it is used only before LinkUnlock. The unlock runs whether
  // or not a record was found.
  OsUsbFind* pfound = a_posdevicelist->FindAndLock("COsWebApi::BuildOsUsbFindArray", __FILE__, __LINE__,
                                                   a_posusbfind, false, false);
  if (pfound) COsDeviceList::Update(a_posusbfind, pfound);
  a_posdevicelist->LinkUnlock();
}

// Returns only a yes or no, so no list pointer outlives the lock. The lock is gone on return, so a
// caller that needs the record has to search again, as MergeRecord does.
bool HasMatch(const OsUsbFind* a_posusbfind, COsDeviceList* a_posdevicelist) {
  if (!a_posdevicelist) return false;
  const bool bl = a_posdevicelist->FindAndLock("COsWebApi::BuildOsUsbFindArray", __FILE__, __LINE__, a_posusbfind,
                                               false, false) != nullptr;
  a_posdevicelist->LinkUnlock();
  return bl;
}

// Asks for the DNS name of an address (TLS off first for the TLS-only models
// at a low security level); true when found.
bool DnsName(OsUsbFind* a_posusbfind, const WebApiData* a_pdata, EOSUSBWIRE a_eosusbwire, const char* a_szAddress) {
  // Must come before the lookup, which is passed u32Tls. For product 0x5E02, level 1 switches TLS
  // off and level 2 leaves it alone. The setting stays in the record even when no name is found.
  if (COsCfg::TlsSecurityLevel() <= 1 && a_pdata->u32Vid == kTlsVid &&
      (a_pdata->u32Pid == kTlsPidFirst || a_pdata->u32Pid == kTlsPidFirst + 1))
    a_posusbfind->u32Tls = OS_SOCKETTLS_OFF;
  return COsUsb::GetDnsName(a_pdata->szHostName, a_eosusbwire, a_szAddress, a_posusbfind->szIpDns,
                            sizeof(a_posusbfind->szIpDns), (EOSSOCKETTLS)a_posusbfind->u32Tls) == OS_STS_SUCCESS;
}

// The network record of one wire, before its mDNS rule and merge.
void NetRecord(OsUsbFind* a_posusbfind, const WebApiData* a_pdata, EOSUSBWIRE a_eosusbwire) {
  a_posusbfind->eosusbwire = a_eosusbwire;
  a_posusbfind->u8Complete = 1;
  a_posusbfind->lVid = a_pdata->u32Vid;
  a_posusbfind->lPid = a_pdata->u32Pid;
  // A host name "scan1" gives "scan1._scanner._tcp.local".
  COsString::SStrPrintf(a_posusbfind->szMdnsName, sizeof(a_posusbfind->szMdnsName), "%s._scanner._tcp.local",
                        a_pdata->szHostName);
  COsString::SStrCpy(a_posusbfind->szHostName, sizeof(a_posusbfind->szHostName), a_pdata->szHostName);
  COsString::SStrCpy(a_posusbfind->szSerialNumber, sizeof(a_posusbfind->szSerialNumber), a_pdata->szSerialNum);
  COsString::SStrCpy(a_posusbfind->szNetSerialNumber, sizeof(a_posusbfind->szNetSerialNumber), a_pdata->szSerialNum);
}

// Compares whole words without regard to case: "static" matches "STATIC". An empty text matches
// none of the words used here, so an Ethernet record with no IP mode is marked as needing mDNS.
bool IsOneOf(const char* a_sz, std::initializer_list<const char*> a_words) {
  for (const char* sz : a_words)
    if (!strcasecmp(a_sz, sz)) return true;
  return false;
}

uint32_t WifiMdnsNeeded(const WebApiData* a_pdata) {
  if (a_pdata->szWifiMode[0])
    return IsOneOf(a_pdata->szWifiMode, {"OFF", "AP", "STATIC"}) ? OS_MDNSNEEDED_FALSE : OS_MDNSNEEDED_TRUE;
  if (!a_pdata->szWifiEssid[0]) return OS_MDNSNEEDED_FALSE;
  for (const char* sz : s_aszAccessPointAddresses)
    if (!strcmp(a_pdata->szWifiIpAddress, sz)) return OS_MDNSNEEDED_FALSE;
  return OS_MDNSNEEDED_TRUE;
}

// Appends one written record (after a tab when the text ends a line).
void AppendRecord(char* a_szText, size_t a_sizetText, const char* a_szRecord) {
  // The list's opening already ends in a tab, so the first record gets no second one. The length
  // test keeps an empty text from being read before its start.
  const size_t n = strlen(a_szText);
  if (n && a_szText[n - 1] == '\n') COsString::SStrCat(a_szText, a_sizetText, "\t");
  COsString::SStrCat(a_szText, a_sizetText, a_szRecord);
}

// Writes one record as a device element into the work buffer.
void WriteWebApiRecord(const OsUsbFind* a_posusbfind, char* a_szWork) {
  COsDeviceList::CreateDeviceList(nullptr, false, a_posusbfind, a_szWork, kRecordWork, nullptr, false, true, nullptr,
                                  true, false, false);
}

// The rewrites of one network record of the array.
void RewriteNet(char* a_szWork, const WebApiData* a_pdata, int a_iWire) {
  // Without a reported value the tls element stays as written. Otherwise "ON" in any case gives
  // on, and any other word gives off.
  if (a_pdata->szHccEnableSsl[0])
    SetElement(a_szWork, kRecordWork, "tls", !strcasecmp(a_pdata->szHccEnableSsl, "on") ? "on" : "off");
  if (a_iWire == OS_USBPIPE_STATICIP) {
    // Ethernet wins over Wi-Fi. An Ethernet address that fails the character test becomes empty;
    // the Wi-Fi address is not tried in its place.
    const char* szAddress = a_pdata->szEth0IpAddress[0] ? a_pdata->szEth0IpAddress : a_pdata->szWifiIpAddress;
    if (!IsAddressText(szAddress)) szAddress = "";
    // Large enough: at most 63 address characters, 12 for the CDATA wrapper and the terminator
    // make 76.
    char szContent[128];
    COsString::SStrPrintf(szContent, sizeof(szContent), "<![CDATA[%s]]>", szAddress);
    // Replaces any DNS name found while building the record, so the static IP element carries the
    // bare address in both places.
    SetElement(a_szWork, kRecordWork, "ipdns", szContent);
    SetElement(a_szWork, kRecordWork, "ipv4", szContent);
  } else if (a_iWire == OS_USBWIRE_WIFI && strstr(a_pdata->szWifiMode, "AP")) {
    // The branch test is case-sensitive and looks for "AP" anywhere in the mode, unlike the
    // whole-word test in WifiMdnsNeeded.
    SetElement(a_szWork, kRecordWork, "ssidadhoc", "true");
    for (const char* sz : s_aszEmptyAccessPoint) SetElement(a_szWork, kRecordWork, sz, "");
  } else {
    for (const char* sz : s_aszEmptyOther) SetElement(a_szWork, kRecordWork, sz, "");
  }
  // Has to run last, because it also drops the lines of elements that the steps above have just
  // emptied.
  RemoveAll(a_szWork, kRecordWork, s_aszRemoveNet);
}

}  // namespace

OsUsbFind* COsWebApi::BuildOsUsbFindArray(const WebApiData* a_pdata, COsDeviceList* a_posdevicelist,
                                          const char* a_szName) {
  // The block must start zeroed: slots that are not filled are returned as they are, and
  // CreateDeviceList recognises an unused slot by its wire being 0.
  OsUsbFind* aosusbfind = (OsUsbFind*)OSMEMALLOC(sizeof(OsUsbFind) * kOsWebApiRecords, "webapirecords");
  if (!aosusbfind) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemAlloc failed...");
    return nullptr;
  }
  if (!a_pdata) return aosusbfind;
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> iUsbHostConnected is <%d>", a_pdata->iUsbHostConnected);
  OsUsbFind* pusb = &aosusbfind[OS_USBWIRE_USB];
  pusb->eosusbwire = OS_USBWIRE_USB;
  pusb->u8Complete = 1;
  pusb->lVid = a_pdata->u32Vid;
  pusb->lPid = a_pdata->u32Pid;
  MergeRecord(pusb, a_posdevicelist);
  OsUsbFind* pether = &aosusbfind[OS_USBWIRE_ETHER];
  OsUsbFind* pwifi = &aosusbfind[OS_USBWIRE_WIFI];
  // Without a host name both network records stay zero. Their ids are then 0 too, so no static IP
  // record is made either.
  if (a_pdata->szHostName[0]) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> iEth0CarrierDetected is <%d>", a_pdata->iEth0CarrierDetected);
    NetRecord(pether, a_pdata, OS_USBWIRE_ETHER);
    pether->u32MdnsNeeded = IsOneOf(a_pdata->szEth0IpMode, {"OFF", "STATIC"}) ? OS_MDNSNEEDED_FALSE : OS_MDNSNEEDED_TRUE;
    // A DNS name for the address makes mDNS unnecessary, whatever the IP mode said.
    if (a_pdata->szEth0IpAddress[0] && DnsName(pether, a_pdata, OS_USBWIRE_ETHER, a_pdata->szEth0IpAddress))
      pether->u32MdnsNeeded = OS_MDNSNEEDED_FALSE;
    MergeRecord(pether, a_posdevicelist);
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> szWifiMode is <%s>", a_pdata->szWifiMode);
    NetRecord(pwifi, a_pdata, OS_USBWIRE_WIFI);
    pwifi->u32MdnsNeeded = WifiMdnsNeeded(a_pdata);
    if (a_pdata->szWifiIpAddress[0] && DnsName(pwifi, a_pdata, OS_USBWIRE_WIFI, a_pdata->szWifiIpAddress))
      pwifi->u32MdnsNeeded = OS_MDNSNEEDED_FALSE;
    MergeRecord(pwifi, a_posdevicelist);
  }
  OsUsbFind* pstatic = &aosusbfind[OS_USBPIPE_STATICIP];
  // Nonzero ids show that the source record was filled. Both network records must therefore be
  // complete and merged before this point, as the static one starts as a copy.
  const bool blEther = a_pdata->szEth0IpAddress[0] && pether->lVid && pether->lPid;
  const bool blWifi = !blEther && a_pdata->szWifiIpAddress[0] && pwifi->lVid && pwifi->lPid;
  if (!blEther && !blWifi) return aosusbfind;
  *pstatic = blEther ? *pether : *pwifi;
  // Keeps the real wire for the DNS lookup below, since the copy's own wire is overwritten with
  // the static IP value.
  const EOSUSBWIRE eosusbwireFrom = blEther ? OS_USBWIRE_ETHER : OS_USBWIRE_WIFI;
  pstatic->eosusbwire = OS_USBPIPE_STATICIP;
  pstatic->u8Complete = 1;
  const char* szName = a_szName ? a_szName : "";
  if (szName[0]) COsString::SStrCpy(pstatic->szIpDns, sizeof(pstatic->szIpDns), szName);
  // NetRecord leaves szIpv4 empty, so it holds text only after a merge. When the DNS field merely
  // repeats that address, a real name is looked up; if that fails, the offered name goes back in,
  // which may be empty.
  if (pstatic->szIpv4[0] && !strcmp(pstatic->szIpDns, pstatic->szIpv4) &&
      !DnsName(pstatic, a_pdata, eosusbwireFrom, pstatic->szIpv4))
    COsString::SStrCpy(pstatic->szIpDns, sizeof(pstatic->szIpDns), szName);
  COsString::SStrCpy(pstatic->szHostName, sizeof(pstatic->szHostName), a_pdata->szHostName);
  // The check only decides whether to log, as MergeRecord does its own search.
  if (HasMatch(pstatic, a_posdevicelist)) {
    OSLOG(OS_LOG_DEBUG, blEther ? "usbpnp>>> going with static ether..." : "usbpnp>>> going with static wifi...");
    MergeRecord(pstatic, a_posdevicelist);
  }
  return aosusbfind;
}

char* COsWebApi::CreateDeviceList(const WebApiData* a_pdata, const OsUsbFind* a_aosusbfind,
                                  COsDeviceList* a_posdevicelist) {
  char* szText = (char*)OSMEMALLOC(kListText, "webapidevicelist");
  char* szWork = (char*)OSMEMALLOC(kRecordWork, "webapiwork");
  // Null arguments share this exit with failed allocations, so a null result does not always mean
  // short memory.
  if (!szText || !szWork || !a_pdata || !a_aosusbfind) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    OSMEMFREE(szText);
    OSMEMFREE(szWork);
    return nullptr;
  }
  COsString::SStrCpy(szText, kListText, "<devicelist>\r\n\t");
  const OsUsbFind* pusb = nullptr;
  // Searches by wire, so an all-zero array yields no USB record and the list's USB devices are
  // then skipped.
  for (int i = 0; i < kOsWebApiRecords && !pusb; i++)
    if (a_aosusbfind[i].eosusbwire == OS_USBWIRE_USB) pusb = &a_aosusbfind[i];
  if (a_posdevicelist && pusb) {
    for (OsUsbFind* p = a_posdevicelist->LinkGetFirstAndLock("COsWebApi::CreateDeviceList", __FILE__, __LINE__, true);
         p; p = a_posdevicelist->LinkGetNext(p)) {
      // The folder comes from the array's USB record and is compared exactly, so USB devices of
      // other models stay out of the text.
      if (p->eosusbwire != OS_USBWIRE_USB || strcmp(p->szFolder, pusb->szFolder) != 0) continue;
      WriteWebApiRecord(p, szWork);
      RemoveAll(szWork, kRecordWork, s_aszRemoveUsb);
      AppendRecord(szText, kListText, szWork);
    }
    a_posdevicelist->LinkUnlock();
  }
  // USB elements come only from the device list above, so the array's own USB record is skipped
  // here. Without a device list the text has no USB element.
  for (int i = 1; i <= (int)OS_USBPIPE_STATICIP && i < kOsWebApiRecords; i++) {
    const OsUsbFind* p = &a_aosusbfind[i];
    if (p->eosusbwire == 0 || p->eosusbwire == OS_USBWIRE_USB) continue;
    WriteWebApiRecord(p, szWork);
    RewriteNet(szWork, a_pdata, i);
    AppendRecord(szText, kListText, szWork);
  }
  COsString::SStrCat(szText, kListText, "</devicelist>");
  // Matters when no record was appended: the opening's trailing tab would otherwise stand before
  // the closing tag.
  COsString::SStrReplace(szText, kListText, "\t</devicelist>", "</devicelist>", false);
  OSMEMFREE(szWork);
  return szText;
}
