// os_cosdevicelist_reader.cpp: the device list reader: the element handlers
// bound by name from one template, and Load, LoadHelper, ParseDeviceList and
// IsZpScannerServiceSupported.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsresolver.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusb_paths.h"

namespace {

// Matched byte for byte with strstr, so a marker with spaces or line breaks inside counts as
// absent. Both ways into the reader, a text passed in and a library's configuration, are tested
// against this one string.
const char s_szMarker[] = "<zpscannerservice>true</zpscannerservice>";

// The reader's template: the 70 elements it knows, each naming its handler.
const char s_szTemplate[] =
    "<devicelist enter='this.EnterDevicelist' exit='this.ExitDevicelist'>"
    "<device enter='this.EnterDevicelistDevice' exit='this.ExitDevicelistDevice'>"
    "<pnp enter='this.EnterDevicelistDevicePnp'></pnp>"
    "<group enter='this.EnterDevicelistDeviceGroup'></group>"
    "<devicetype enter='this.EnterDevicelistDeviceDevicetype'></devicetype>"
    "<model enter='this.EnterDevicelistDeviceModel'></model>"
    "<devicefriendlyname enter='this.EnterDevicelistDeviceDevicefriendlyname'></devicefriendlyname>"
    "<flatbedintegrated enter='this.EnterDevicelistDeviceFlatbedintegrated'></flatbedintegrated>"
    "<folder enter='this.EnterDevicelistDeviceFolder'></folder>"
    "<minimumserialnumber enter='this.EnterDevicelistDeviceMinimumserialnumber'></minimumserialnumber>"
    "<maximumserialnumber enter='this.EnterDevicelistDeviceMaximumserialnumber'></maximumserialnumber>"
    "<devicefilename enter='this.EnterDevicelistDeviceDevicefilename'></devicefilename>"
    "<mdnsname enter='this.EnterDevicelistDeviceMdnsname'></mdnsname>"
    "<simdefault enter='this.EnterDevicelistDeviceSimdefault'></simdefault>"
    "<usb enter='this.EnterDevicelistDeviceUsb' exit='this.ExitDevicelistDeviceUsb'>"
    "<vid enter='this.EnterDevicelistDeviceUsbVid'></vid>"
    "<pid enter='this.EnterDevicelistDeviceUsbPid'></pid>"
    "<mfg enter='this.EnterDevicelistDeviceUsbMfg'></mfg>"
    "<mdl enter='this.EnterDevicelistDeviceUsbMdl'></mdl>"
    "<serialnumber enter='this.EnterDevicelistDeviceUsbSerialnumber'></serialnumber>"
    "<devicefilename enter='this.EnterDevicelistDeviceUsbDevicefilename'></devicefilename>"
    "<speed enter='this.EnterDevicelistDeviceUsbSpeed'></speed>"
    "</usb>"
    "<ether enter='this.EnterDevicelistDeviceEther' exit='this.ExitDevicelistDeviceEther'>"
    "<vid enter='this.EnterDevicelistDeviceEtherVid'></vid>"
    "<pid enter='this.EnterDevicelistDeviceEtherPid'></pid>"
    "<mfg enter='this.EnterDevicelistDeviceEtherMfg'></mfg>"
    "<mdl enter='this.EnterDevicelistDeviceEtherMdl'></mdl>"
    "<serialnumber enter='this.EnterDevicelistDeviceEtherSerialnumber'></serialnumber>"
    "<nicfriendlyname enter='this.EnterDevicelistDeviceEtherNicfriendlyname'></nicfriendlyname>"
    "<nicguid enter='this.EnterDevicelistDeviceEtherNicguid'></nicguid>"
    "<ipv4 enter='this.EnterDevicelistDeviceEtherIpv4'></ipv4>"
    "<mdnsname enter='this.EnterDevicelistDeviceEtherMdnsname'></mdnsname>"
    "<adapterindex enter='this.EnterDevicelistDeviceEtherAdapterindex'></adapterindex>"
    "<lockportout enter='this.EnterDevicelistDeviceEtherLockportout'></lockportout>"
    "<lockportin enter='this.EnterDevicelistDeviceEtherLockportin'></lockportin>"
    "<eventportin enter='this.EnterDevicelistDeviceEtherEventportin'></eventportin>"
    "<tls enter='this.EnterDevicelistDeviceEtherTls'></tls>"
    "<mdnsneeded enter='this.EnterDevicelistDeviceEtherMdnsneeded'></mdnsneeded>"
    "</ether>"
    "<wifi enter='this.EnterDevicelistDeviceWifi' exit='this.ExitDevicelistDeviceWifi'>"
    "<vid enter='this.EnterDevicelistDeviceWifiVid'></vid>"
    "<pid enter='this.EnterDevicelistDeviceWifiPid'></pid>"
    "<mfg enter='this.EnterDevicelistDeviceWifiMfg'></mfg>"
    "<mdl enter='this.EnterDevicelistDeviceWifiMdl'></mdl>"
    "<serialnumber enter='this.EnterDevicelistDeviceWifiSerialnumber'></serialnumber>"
    "<nicfriendlyname enter='this.EnterDevicelistDeviceWifiNicfriendlyname'></nicfriendlyname>"
    "<nicguid enter='this.EnterDevicelistDeviceWifiNicguid'></nicguid>"
    "<ssidname enter='this.EnterDevicelistDeviceWifiSsidname'></ssidname>"
    "<ssidnamehex enter='this.EnterDevicelistDeviceWifiSsidnamehex'></ssidnamehex>"
    "<ssidadhoc enter='this.EnterDevicelistDeviceWifiSsidadhoc'></ssidadhoc>"
    "<ipv4 enter='this.EnterDevicelistDeviceWifiIpv4'></ipv4>"
    "<mdnsname enter='this.EnterDevicelistDeviceWifiMdnsname'></mdnsname>"
    "<adapterindex enter='this.EnterDevicelistDeviceWifiAdapterindex'></adapterindex>"
    "<lockportout enter='this.EnterDevicelistDeviceWifiLockportout'></lockportout>"
    "<lockportin enter='this.EnterDevicelistDeviceWifiLockportin'></lockportin>"
    "<eventportin enter='this.EnterDevicelistDeviceWifiEventportin'></eventportin>"
    "<tls enter='this.EnterDevicelistDeviceWifiTls'></tls>"
    "<mdnsneeded enter='this.EnterDevicelistDeviceWifiMdnsneeded'></mdnsneeded>"
    "</wifi>"
    "<staticip enter='this.EnterDevicelistDeviceStaticip' exit='this.ExitDevicelistDeviceStaticip'>"
    "<vid enter='this.EnterDevicelistDeviceStaticipVid'></vid>"
    "<pid enter='this.EnterDevicelistDeviceStaticipPid'></pid>"
    "<mfg enter='this.EnterDevicelistDeviceStaticipMfg'></mfg>"
    "<mdl enter='this.EnterDevicelistDeviceStaticipMdl'></mdl>"
    "<serialnumber enter='this.EnterDevicelistDeviceStaticipSerialnumber'></serialnumber>"
    "<hostname enter='this.EnterDevicelistDeviceStaticipHostname'></hostname>"
    "<ipdns enter='this.EnterDevicelistDeviceStaticipIpdns'></ipdns>"
    "<ipv4 enter='this.EnterDevicelistDeviceStaticipIpv4'></ipv4>"
    "<lockportout enter='this.EnterDevicelistDeviceStaticipLockportout'></lockportout>"
    "<lockportin enter='this.EnterDevicelistDeviceStaticipLockportin'></lockportin>"
    "<eventportin enter='this.EnterDevicelistDeviceStaticipEventportin'></eventportin>"
    "<tls enter='this.EnterDevicelistDeviceStaticipTls'></tls>"
    "</staticip>"
    "</device>"
    "</devicelist>";

// How a handler stores its element's text.
enum EDeviceListStore {
  // Stores nothing: it ends in StoreElement's default branch, for elements that need a handler but
  // carry no value of their own.
  NONE,
  // DEVICEENTER, DEVICEEXIT and IPV4STATIC are picked out in the handler macro and do not reach
  // StoreElement; the other kinds do.
  DEVICEENTER,
  DEVICEEXIT,
  WIRE,
  TEXT,
  PNP,
  GROUP,
  DEVICETYPE,
  SIMDEFAULT,
  HEX16,
  HEX32,
  DECIMAL,
  IPV4,
  IPV4STATIC,
  TLS,
  MDNSNEEDED,
  SSIDNAME,
  SSIDHEX,
};

// The index of a word in a null-ended list plus one, 0 when absent (exact).
int WordIndex(const char* a_sz, const char* const* a_aszWords) {
  // The result counts from one so that 0 stays free for "not in the list". For {"off", "on",
  // "try"}, "try" gives 3 and "Try" gives 0, because the comparison is case-sensitive.
  for (int i = 0; a_aszWords[i]; i++)
    if (!strcmp(a_sz, a_aszWords[i])) return i + 1;
  return 0;
}

// Writes four bytes whatever the field's own size, and no caller checks that size. A numeric kind
// may therefore be bound only to a 32-bit field; a narrower one would have its neighbour
// overwritten.
void StoreNumber(char* a_pField, uint32_t a_u32) { memcpy(a_pField, &a_u32, sizeof(a_u32)); }

// Frees a configuration text fetched from a library.
void FreeText(char* a_sz) { OSMEMFREE(a_sz); }

}  // namespace

// Stores one element's text into the working record.
static void StoreElement(OsUsbFind* a_p, EDeviceListStore a_e, size_t a_sizetOffset, size_t a_sizetSize,
                         uint32_t a_u32Value, const char* a_sz) {
  // The field is reached by its byte offset, so one function serves every handler. Kinds whose
  // case names its member directly ignore the offset and size.
  char* const pField = (char*)a_p + a_sizetOffset;
  static const char* const s_aszGroups[] = {"models", "flatbed", nullptr};
  static const char* const s_aszTypes[] = {"adf", "flatbedaccessory", "flatbedintegrated", nullptr};
  // The position of a word is the stored value: off is 1, on is 2, try is 3, and an unknown word
  // stores 0. Reordering the list changes what the records hold.
  static const char* const s_aszTls[] = {"off", "on", "try", nullptr};
  // Stored as false 1 and true 2, which keeps an explicit "false" apart from the 0 of a record
  // whose element was missing.
  static const char* const s_aszMdns[] = {"false", "true", nullptr};
  switch (a_e) {
    case WIRE:
      // The wire comes from the handler's table entry, not from the element's text; this is the
      // only kind that uses a_u32Value.
      a_p->eosusbwire = (EOSUSBWIRE)a_u32Value;
      break;
    case TEXT:
      COsString::SStrCpy(pField, a_sizetSize, a_sz);
      break;
    case PNP:
      // Any other word leaves u32Pnp as it was, which is 0 after the clearing at the start of the
      // device.
      if (!strcmp(a_sz, "added")) a_p->u32Pnp = OS_USBMONITORACTION_ADDED;
      if (!strcmp(a_sz, "removed")) a_p->u32Pnp = OS_USBMONITORACTION_REMOVED;
      break;
    case GROUP:
      // A refused group leaves the field unchanged. If no valid group was stored before, it stays
      // empty and FinishDevice drops the whole device, so a new group name must be added to
      // s_aszGroups first.
      if (WordIndex(a_sz, s_aszGroups))
        COsString::SStrCpy(pField, a_sizetSize, a_sz);
      else
        OSLOG(OS_LOG_ERROR, "usbpnp>>> error unrecognized group...<%s>", a_sz);
      break;
    case DEVICETYPE:
      // Works as for the group: a device whose type is not in s_aszTypes keeps an empty
      // szDeviceType and does not join the list.
      if (WordIndex(a_sz, s_aszTypes))
        COsString::SStrCpy(pField, a_sizetSize, a_sz);
      else
        OSLOG(OS_LOG_ERROR, "usbpnp>>> error unrecognized devicetype...<%s>", a_sz);
      break;
    case SIMDEFAULT:
      a_p->u8SimDefault = !strcmp(a_sz, "true") ? 1 : 0;
      break;
    case HEX16:
      // Keeps the low 16 bits, so a parsed 0x12345 is stored as 0x2345. The field itself is still
      // written as a full 32-bit number.
      StoreNumber(pField, COsString::StrToFastHex(a_sz) & 0xffff);
      break;
    case HEX32:
      StoreNumber(pField, COsString::StrToFastHex(a_sz));
      break;
    case DECIMAL:
      // Text without leading digits gives 0, the same value as a missing element, and nothing is
      // logged.
      StoreNumber(pField, (uint32_t)strtoul(a_sz, nullptr, 10));
      break;
    case IPV4:
      // The address is kept twice: szAddress gets the same text, so here the two fields agree,
      // unlike a static-IP record resolved by name.
      COsString::SStrCpy(a_p->szIpv4, sizeof(a_p->szIpv4), a_sz);
      COsString::SStrCpy(a_p->szAddress, sizeof(a_p->szAddress), a_sz);
      break;
    case TLS:
      StoreNumber(pField, (uint32_t)WordIndex(a_sz, s_aszTls));
      break;
    case MDNSNEEDED:
      StoreNumber(pField, (uint32_t)WordIndex(a_sz, s_aszMdns));
      break;
    case SSIDNAME:
      // An SSID is at most 32 bytes. A longer name is ignored rather than cut, since a shortened
      // name would denote another network.
      if (strlen(a_sz) <= 32) COsString::SStrCpy(a_p->osusbssidname.szName, sizeof(a_p->osusbssidname.szName), a_sz);
      break;
    case SSIDHEX:
      // 64 hex digits spell the same 32 bytes, so the limit matches the one for the name.
      if (strlen(a_sz) <= 64) COsString::SStrCpy(a_p->osusbssidname.szHex, sizeof(a_p->osusbssidname.szHex), a_sz);
      break;
    default:
      break;
  }
}

// The static-IP address: looked up by ipdns when that came first, else the
// text itself; the text stays the fallback in address.
static void StoreStaticIpv4(OsUsbFind* a_p, const char* a_sz) {
  // Element order matters here: ipdns is seen only when it stands before ipv4 in the text. After
  // it, the literal address has already been stored and no lookup is made.
  if (!a_p->szIpDns[0]) {
    COsString::SStrCpy(a_p->szIpv4, sizeof(a_p->szIpv4), a_sz);
    COsString::SStrCpy(a_p->szAddress, sizeof(a_p->szAddress), a_sz);
    return;
  }
  // The resolver is created for this one query and deleted below. Without memory for it the
  // function returns early, leaving both szIpv4 and szAddress unset by this element.
  COsDnsResolver* posdnsresolver = new (std::nothrow) COsDnsResolver();
  if (!posdnsresolver) {
    OSLOG(OS_LOG_ERROR, "COsDsnResolver failed...<%s>", a_p->szIpDns);
    return;
  }
  // A failed lookup is only logged. The record stays usable because szAddress receives the literal
  // text below whatever the result.
  if (posdnsresolver->QueryA(a_p->szIpDns, a_p->szIpv4, sizeof(a_p->szIpv4)) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_DEBUG, "QueryA failed...<%s>", a_p->szIpDns);
  delete posdnsresolver;
  COsString::SStrCpy(a_p->szAddress, sizeof(a_p->szAddress), a_sz);
}

// Ends one device element: a complete record joins the list.
static void FinishDevice(COsDeviceList* a_posdevicelist, OsUsbFind* a_p) {
  // An incomplete device is dropped without a log line here. Wire, group and device type must all
  // have been stored, so an unrecognized group or type word earlier in the element ends in this
  // return.
  if (a_p->eosusbwire == OS_USBWIRE_UNDEFINED || !a_p->szGroup[0] || !a_p->szDeviceType[0]) return;
  // Set before LinkCreate, because the list takes a copy: a mark made afterwards would reach only
  // the working record.
  a_p->u8Complete = 1;
  OsUsbSsidName& ssid = a_p->osusbssidname;
  // The hex form wins when both are present, and the name is then not used as a source. With
  // neither, the SSID fields stay empty.
  if (ssid.szHex[0]) {
    // A local copy is passed because the call fills the very structure the text lives in; the
    // source could otherwise be overwritten while it is being read.
    char szHex[sizeof(ssid.szHex)];
    COsString::SStrCpy(szHex, sizeof(szHex), ssid.szHex);
    COsUsb::SsidNameSetFromHex(&ssid, szHex);
  } else if (ssid.szName[0]) {
    char szName[sizeof(ssid.szName)];
    COsString::SStrCpy(szName, sizeof(szName), ssid.szName);
    COsUsb::SsidNameSetFromName(&ssid, szName);
  }
  // A record that cannot be added is logged and lost, but the reading goes on and LoadHelper can
  // still return true.
  if (!a_posdevicelist->LinkCreate(a_p)) OSLOG(OS_LOG_ERROR, "LinkCreate failed...");
}

// Defines one handler per table entry; the header expands the same table into the declarations, so
// the two cannot drift apart. Each handler reaches the list through pvObject and works on its
// single m_osusbfind, which carries the state from one element to the next. Two loads into the
// same list must therefore not overlap. Each returns success, so a bad value does not stop the
// walk. The field argument must name a real OsUsbFind member even for kinds that ignore it, as
// offsetof and sizeof are still compiled.
#define OS_DEVICELIST_HANDLER(name, kind, field, value)                                                   \
  EOSSTS COsDeviceList::COsDeviceList_##name(OsXmlCallback* a_p) {                                     \
    COsDeviceList* posdevicelist = (COsDeviceList*)a_p->pvObject;                                      \
    OsUsbFind* posusbfind = &posdevicelist->m_osusbfind;                                                 \
    const char* sz = a_p->szContent ? a_p->szContent : "";                                             \
    if (kind == DEVICEENTER)                                                                           \
      memset(posusbfind, 0, sizeof(*posusbfind));                                                      \
    else if (kind == DEVICEEXIT)                                                                       \
      FinishDevice(posdevicelist, posusbfind);                                                         \
    else if (kind == IPV4STATIC)                                                                       \
      StoreStaticIpv4(posusbfind, sz);                                                                 \
    else                                                                                               \
      StoreElement(posusbfind, kind, offsetof(OsUsbFind, field), sizeof(posusbfind->field), value, sz); \
    return OS_STS_SUCCESS;                                                                             \
  }
#include "os_cosdevicelist_handlers.inc"
#undef OS_DEVICELIST_HANDLER

// A given text takes precedence and a_szLibrary is then unused; otherwise the library's cut-down
// configuration is fetched and owned here. The list is not emptied first, which lets Load call
// this once per model and gather all devices in one list.
bool COsDeviceList::LoadHelper(const char* a_szLibrary, const char* a_szText) {
  // Stays null when the caller passed the text, which remains the caller's; only a fetched
  // configuration is freed here.
  char* szFetched = nullptr;
  if (a_szText) {
    // Lack of the marker counts as success with nothing added. A caller that needs to know whether
    // devices were read must look at the list, not at the return value.
    if (!strstr(a_szText, s_szMarker)) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> skipping DEVICECONFIG for...<%s>", "(passed in)");
      return true;
    }
  } else if (!IsZpScannerServiceSupported(a_szLibrary, &szFetched, nullptr, nullptr)) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> skipping DEVICECONFIG for...<%s>", a_szLibrary ? a_szLibrary : "");
    // The configuration may have been handed over even though the answer was false, so it has to
    // be freed on this path too.
    FreeText(szFetched);
    return true;
  }
  // The dispatch walks one top-level element: start at the devicelist element
  // (a configuration holds it below devdevicelist, beside the marker).
  const char* szText = a_szText ? a_szText : szFetched;
  // The cap keeps the length within int, so the cast cannot turn negative for a huge text.
  int lText = (int)strnlen(szText, 0x7fffffff);
  // The leading "<" keeps this from matching inside "<devdevicelist>". Only the bare tag is found;
  // with no such tag, or no closing one, the whole text is dispatched.
  if (const char* szList = strstr(szText, "<devicelist>")) {
    const char* szEnd = nullptr;
    // Steps on from each match to find the last closing tag, so the span runs from the first
    // opening tag to the last closing one.
    for (const char* p = szList; (p = strstr(p, "</devicelist>")) != nullptr; p++) szEnd = p;
    if (szEnd) {
      szText = szList;
      // The closing tag is included. For "<devicelist></devicelist>" the end tag starts at 12 and
      // is 13 long, giving 25. The text is not terminated there, so this length is what ends the
      // parse.
      lText = (int)(szEnd + strlen("</devicelist>") - szList);
    }
  }
  // Each step of the chain runs only when the one before succeeded, and the first failure is the
  // one logged. "this" is the object name that the template's handler names refer to. Records
  // appended before a failure are not taken back.
  bool blOk = false;
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!posxml)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
  else if (posxml->DispatchAddObject("this", "COsDeviceList", this) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> DispatchAddObject failed...");
  else if (posxml->DispatchLoad(s_szTemplate) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> DispatchLoad failed...<%s>", a_szText ? a_szText : "(null)");
  else if (posxml->DocumentLoadAndDispatch(szText, lText, nullptr) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "usbpnp>>> DocumentLoadAndDispatch failed...<%s>", a_szText ? a_szText : "(null)");
  else
    blOk = true;
  delete posxml;
  // Freed only after the dispatch, because szText may point into this buffer.
  FreeText(szFetched);
  return blOk;
}

// The old records go first, so after a failure the list does not hold its former content. A given
// text overrides a_blAll.
EOSSTS COsDeviceList::Load(bool a_blAll, const char* a_szText) {
  LinkRemoveAll();
  if (a_szText) {
    if (LoadHelper(nullptr, a_szText)) return OS_STS_SUCCESS;
    OSLOG(OS_LOG_ERROR, "Load failed...");
    return OS_STS_FAIL;
  }
  char szPath[1024];
  if (!a_blAll) {
    char szModel[256];
    // Builds the path as system directory, model, "lib", "device" plus the platform's library
    // suffix; the loop over all models below uses the same layout and must stay in step.
    OsUsbCfgCopy(OS_CFGTAG_SYSTEMDIRECTORY, szPath, sizeof(szPath));
    OsUsbCfgCopy(OS_CFGTAG_MODELDIRECTORYREAL, szModel, sizeof(szModel));
    COsFile::PathAppend(szPath, sizeof(szPath), szModel);
    COsFile::PathAppend(szPath, sizeof(szPath), "lib");
    COsFile::PathAppend(szPath, sizeof(szPath), "device");
    COsFile::PathAppendDll(szPath, sizeof(szPath));
    // A library that does not carry the service marker also lands here as success, with the list
    // left empty.
    if (LoadHelper(szPath, nullptr)) return OS_STS_SUCCESS;
    OSLOG(OS_LOG_ERROR, "Load failed...");
    return OS_STS_FAIL;
  }
  char szSystem[1024];
  OsUsbCfgCopy(OS_CFGTAG_SYSTEMDIRECTORY, szSystem, sizeof(szSystem));
  // Without a system directory there is nothing to search, which counts as an empty result and not
  // as a failure.
  if (!szSystem[0]) return OS_STS_SUCCESS;
  std::vector<std::string> vstrModels;
  OsUsbListFolders(szSystem, &vstrModels);
  for (const std::string& strModel : vstrModels) {
    // Skips hidden folders as well as "." and "..".
    if (strModel[0] == '.') continue;
    COsString::SStrCpy(szPath, sizeof(szPath), szSystem);
    COsFile::PathAppend(szPath, sizeof(szPath), strModel.c_str());
    COsFile::PathAppend(szPath, sizeof(szPath), "lib");
    COsFile::PathAppend(szPath, sizeof(szPath), "device");
    COsFile::PathAppendDll(szPath, sizeof(szPath));
    struct stat st;
    // A folder without a device library is not a model to read and is passed over without an
    // error.
    if (!OsUsbLookAt(szPath, &st)) continue;
    // One model's failure is logged and the others are still read, so this mode returns success
    // even if some or all of them failed.
    if (!LoadHelper(szPath, nullptr)) OSLOG(OS_LOG_ERROR, "Load failed...<%s>", szPath);
  }
  return OS_STS_SUCCESS;
}

// Reads into a temporary list and copies its records out, so the returned array does not depend on
// that list, which is deleted before the return.
OsUsbFind* COsDeviceList::ParseDeviceList(const char* a_szLibrary, const char* a_szText) {
  COsDeviceList* posdevicelist = new (std::nothrow) COsDeviceList();
  if (!posdevicelist) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return nullptr;
  }
  // Zero-filled, its pages untouched until a record is copied in: clearing
  // the whole array faulted in 400 KB for the few records a list holds.
  OsUsbFind* aosusbfind = (OsUsbFind*)OSMEMALLOC(sizeof(OsUsbFind) * kOsDeviceListArray, "ParseDeviceList");
  if (!aosusbfind) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    delete posdevicelist;
    return nullptr;
  }
  // When the read fails the zeroed array is still returned, so the caller sees no devices rather
  // than null. Each copied record has u8Complete set by FinishDevice, which tells it from the
  // zeroed ones behind it.
  if (posdevicelist->LoadHelper(a_szLibrary, a_szText)) {
    int i = 0;
    // The lock is taken even for an empty list, hence the single LinkUnlock after the loop. The
    // records are copied while it is held; a 65th and later record is left out.
    for (OsUsbFind* p =
             posdevicelist->LinkGetFirstAndLock("COsDeviceList::ParseDeviceList", __FILE__, __LINE__, true);
         p && i < kOsDeviceListArray; p = posdevicelist->LinkGetNext(p))
      aosusbfind[i++] = *p;
    posdevicelist->LinkUnlock();
  }
  delete posdevicelist;
  return aosusbfind;
}

bool COsDeviceList::IsZpScannerServiceSupported(const char* a_szLibrary, char** a_pszConfig, bool* a_pblNetwork,
                                                bool* a_pblFamily) {
  // The outputs are cleared before anything can fail, so they are defined on the early return as
  // well.
  if (a_pszConfig) *a_pszConfig = nullptr;
  if (a_pblNetwork) *a_pblNetwork = false;
  if (a_pblFamily) *a_pblFamily = false;
  char* szConfig = COsUsb::DeviceConfig(a_szLibrary, false);
  if (!szConfig) {
    OSLOG(OS_LOG_ERROR, "OsUsbDeviceConfig failed...<%s>", a_szLibrary ? a_szLibrary : "");
    return false;
  }
  // Cut down in place to the content of the first devdevicelist element.
  const char* szStart = strstr(szConfig, "<devdevicelist>");
  // The search begins at the opening tag, so a stray closing tag before it cannot produce a
  // negative length.
  const char* szEnd = szStart ? strstr(szStart, "</devdevicelist>") : nullptr;
  if (szStart && szEnd) {
    szStart += strlen("<devdevicelist>");
    // Source and destination lie in the same buffer and can overlap, which memcpy does not allow.
    // The 15 characters of the opening tag are dropped and the content moves to the front.
    memmove(szConfig, szStart, (size_t)(szEnd - szStart));
    szConfig[szEnd - szStart] = 0;
  } else {
    // Without a complete element the text becomes empty, so the marker test below fails and the
    // library counts as not served.
    szConfig[0] = 0;
  }
  // Tested after the cut, so a marker outside the devdevicelist element does not count.
  const bool blSupported = strstr(szConfig, s_szMarker) != nullptr;
  if (!blSupported) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> Device DLL doesn't use zpscannerservice...<%s>", a_szLibrary ? a_szLibrary : "");
  } else {
    // The network and family answers are worked out only for a supported library; otherwise they
    // keep the false set at the start.
    if (a_pblNetwork) {
      *a_pblNetwork = strstr(szConfig, "<ether>") || strstr(szConfig, "<wifi>") || strstr(szConfig, "<static>");
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> Device DLL is network capable...<%s> <%s>", *a_pblNetwork ? "true" : "false",
            a_szLibrary ? a_szLibrary : "");
    }
    // One model family keeps its own arrangement of the service's files.
    if (a_pblFamily) *a_pblFamily = !(a_szLibrary && strstr(a_szLibrary, "/legacyfamily/"));
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> Device DLL uses zpscannerservice...<%s>", a_szLibrary ? a_szLibrary : "");
  }
  // The buffer goes to the caller for an unsupported library too, possibly as an empty string, so
  // it must be freed whatever the return value. It is null only when no configuration could be
  // fetched.
  if (a_pszConfig)
    *a_pszConfig = szConfig;
  else
    FreeText(szConfig);
  return blSupported;
}
