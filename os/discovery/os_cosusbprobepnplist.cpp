// os_cosusbprobepnplist.cpp: COsUsbProbePnpList's construction, the
// registration of the device list and Probe over pnp.list's change text.
#include "os_cosusbprobepnplist.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os_copycut.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsresolver.h"
#include "os_coslog.h"
#include "os_cosusb.h"
#include "os_cosusbpnplist.h"
#include "os_cosusbprobepnplist_state.h"
#include "os_cosxml.h"

namespace {

// Turns the change text of pnp.list into found-scanner records and has one of them selected.
// RegisterDevicesForProbe fills the registered records from a device list. Probe then polls
// pnp.list, has OsUsbProbePnpReadChange parse each device element, merges every record with a
// registered one and leaves the choice to OsUsbProbeOrderAndSelect. Everything is shared through
// one ProbePnpListState, whose pointer is null when its allocation failed. Registration comes
// before Probe, because it sets both the simulation switch and the records that Probe merges.
constexpr uint32_t kNetwork = OS_USBWIRE_ETHER | OS_USBWIRE_WIFI | OS_USBPIPE_STATICIP;
constexpr uint32_t kAll = OS_USBWIRE_USB | kNetwork;
constexpr size_t kElementMax = 4096;  // content of one device element, with its terminator

// A field an entry must carry on the wires of the mask (in this order).
struct Required {
  const char* szTag;
  size_t sizetOffset;
  size_t sizetSize;
  uint32_t u32Wires;
  // A printf format with a single %s, which receives the whole change text and not just the
  // element.
  const char* szMissing;
};

// Expands to two initializers, offset then size, so Required and Optional must keep those two
// members adjacent and in this order. The sizeof operand is not evaluated, so the null pointer is
// never read through.
#define PNP_FIELD(f) offsetof(OsUsbFind, f), sizeof(((OsUsbFind*)nullptr)->f)

// Checked from top to bottom, and the first missing field ends the reading, so the order decides
// which message is logged.
const Required s_arequiredHead[] = {
    {"model", PNP_FIELD(szModelName), kAll, "usbpnp>>> Missing model...<%s>"},
    {"devicefriendlyname", PNP_FIELD(szDeviceFriendlyName), kAll, "usbpnp>>> Missing devicefriendlyname...<%s>"},
    {"devicetype", PNP_FIELD(szDeviceType), kAll, "usbpnp>>> Missing devicetype...<%s>"},
    {"devicefilename", PNP_FIELD(szDeviceFileName), OS_USBWIRE_USB, "usbpnp>>> Missing devicefilename...<%s>"},
    {"mdnsname", PNP_FIELD(szMdnsName), OS_USBWIRE_ETHER | OS_USBWIRE_WIFI, "usbpnp>>> Missing mdnsname...<%s>"},
    {"ipdns", PNP_FIELD(szIpDns), OS_USBPIPE_STATICIP, "usbpnp>>> Missing ipdns...<%s>"},
};
// After the Wi-Fi network name.
const Required s_arequiredTail[] = {
    {"serialnumber", PNP_FIELD(szSerialNumber), OS_USBWIRE_USB | OS_USBWIRE_ETHER | OS_USBWIRE_WIFI,
     "usbpnp>>> Missing serialnumber...<%s>"},
    {"directory", PNP_FIELD(szDirectory), kAll, "usbpnp>>> Missing directory...<%s>"},
};

// Copied when present, on the wires of the mask.
struct Optional {
  const char* szTag;
  size_t sizetOffset;
  size_t sizetSize;
  uint32_t u32Wires;
};

const Optional s_aoptional[] = {
    {"lockportin", PNP_FIELD(szLockPortIn), kNetwork},
    {"lockportout", PNP_FIELD(szLockPortOut), kNetwork},
    {"eventportin", PNP_FIELD(szEventPortIn), kNetwork},
    {"resourcemodelname", PNP_FIELD(szResourceModelName), kAll},
    {"resourcedevicetype", PNP_FIELD(szResourceDeviceType), kAll},
    {"resourcedevicefilename", PNP_FIELD(szResourceDeviceFileName), kAll},
};

// The content of <a_szTag> in a device element (CDATA unwrapped): false when
// it is missing or longer than the field.
bool Field(const char* a_szElement, const char* a_szTag, char* a_szOut, size_t a_sizetOut) {
  // The longest tag in the tables, resourcedevicefilename, gives a closing tag of 25 characters,
  // well within 48. A tag of more than 44 characters would be cut and no longer match.
  char szOpen[48], szClose[48];
  snprintf(szOpen, sizeof(szOpen), "<%s>", a_szTag);
  snprintf(szClose, sizeof(szClose), "</%s>", a_szTag);
  a_szOut[0] = '\0';
  // The search string includes the closing bracket, so "<model>" does not match a longer tag that
  // merely starts with "model".
  return strstr(a_szElement, szOpen) &&
         COsXml::GetContent(a_szElement, szOpen, szClose, a_szOut, (unsigned long)a_sizetOut, true, false);
}

bool Require(const char* a_szElement, const Required& a_r, OsUsbFind* a_pf, const char* a_szText) {
  // A field that the entry's wire does not need counts as satisfied, so eosusbwire must be set
  // before this is called.
  if (!(a_r.u32Wires & a_pf->eosusbwire)) return true;
  char* pcField = (char*)a_pf + a_r.sizetOffset;
  // An element that is present but empty is treated as missing.
  if (Field(a_szElement, a_r.szTag, pcField, a_r.sizetSize) && pcField[0]) return true;
  OSLOG(OS_LOG_ERROR, a_r.szMissing, a_szText);
  return false;
}

uint32_t Hex(const char* a_szElement, const char* a_szTag) {
  char sz[32];
  if (!Field(a_szElement, a_szTag, sz, sizeof(sz))) return 0;
  // Reads "1a2b" as 0x1A2B (6699). Text that is not hexadecimal gives 0, the same answer as a
  // missing tag, and ReadElement rejects both.
  return (uint32_t)strtoul(sz, nullptr, 16);
}

// The first tag found in this order wins, so an element with both <usb> and <wifi> counts as USB.
// One without a wire tag is USB too, and must then carry a devicefilename.
uint32_t Wire(const char* a_szElement) {
  if (strstr(a_szElement, "<usb>")) return OS_USBWIRE_USB;
  if (strstr(a_szElement, "<ether>")) return OS_USBWIRE_ETHER;
  if (strstr(a_szElement, "<wifi>")) return OS_USBWIRE_WIFI;
  if (strstr(a_szElement, "<staticip>")) return OS_USBPIPE_STATICIP;
  return OS_USBWIRE_USB;
}

// The Wi-Fi network name: the hexadecimal form when there is one, else the
// name; it must not come out empty.
bool Ssid(const char* a_szElement, OsUsbFind* a_pf) {
  // Room for 64 hexadecimal digits, which is 32 bytes, the longest network name Wi-Fi allows.
  char szHex[65], szName[64];
  COsUsb::SsidNameClear(&a_pf->osusbssidname);
  if (Field(a_szElement, "ssidnamehex", szHex, sizeof(szHex)) && szHex[0])
    COsUsb::SsidNameSetFromHex(&a_pf->osusbssidname, szHex);
  else if (Field(a_szElement, "ssidname", szName, sizeof(szName)) && szName[0])
    COsUsb::SsidNameSetFromName(&a_pf->osusbssidname, szName);
  return a_pf->osusbssidname.u8Count != 0;
}

// The network address; a static-IP scanner without one is resolved by name
// (when a_blResolve).
void Address(const char* a_szElement, OsUsbFind* a_pf, bool a_blResolve) {
  if (Field(a_szElement, "ipv4", a_pf->szAddress, sizeof(a_pf->szAddress)))
    OsCopyCut(a_pf->szIpv4, sizeof(a_pf->szIpv4), a_pf->szAddress);
  // Only static IP falls back to a name lookup; an Ethernet or Wi-Fi entry without ipv4 keeps an
  // empty address and is still accepted.
  if (a_pf->eosusbwire != OS_USBPIPE_STATICIP || a_pf->szAddress[0] || !a_blResolve) return;
  COsDnsResolver* posdnsresolver = new (std::nothrow) COsDnsResolver();
  if (posdnsresolver) {
    posdnsresolver->QueryA(a_pf->szIpDns, a_pf->szIpv4, sizeof(a_pf->szIpv4));
    delete posdnsresolver;
  }
  // If the resolver could not be allocated, szIpv4 is still empty from ReadElement's clearing, so
  // this copies an empty string and the failure is logged below.
  OsCopyCut(a_pf->szAddress, sizeof(a_pf->szAddress), a_pf->szIpv4);
  if (!a_pf->szAddress[0]) OSLOG(OS_LOG_ERROR, "usbpnp>>> unable to resolve...<%s>", a_pf->szIpDns);
}

// One device element of the change text into a cleared record; false
// (logged with the whole text) when it lacks something it needs.
bool ReadElement(const char* a_szElement, const char* a_szText, OsUsbFind* a_pf, bool a_blResolve) {
  // Slots are reused from poll to poll and after a rejected element, so old values must go before
  // the new ones are read.
  memset(a_pf, 0, sizeof(*a_pf));
  a_pf->eosusbwire = (EOSUSBWIRE)Wire(a_szElement);
  for (const Required& r : s_arequiredHead)
    if (!Require(a_szElement, r, a_pf, a_szText)) return false;
  if (a_pf->eosusbwire == OS_USBWIRE_WIFI && !Ssid(a_szElement, a_pf)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Missing ssidname...<%s>", a_szText);
    return false;
  }
  for (const Required& r : s_arequiredTail)
    if (!Require(a_szElement, r, a_pf, a_szText)) return false;
  if (!(a_pf->lVid = Hex(a_szElement, "vid"))) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> vid is zero...<%s>", a_szText);
    return false;
  }
  if (!(a_pf->lPid = Hex(a_szElement, "pid"))) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> pid is zero...<%s>", a_szText);
    return false;
  }
  // Runs after all the required fields have passed: szIpDns is filled by then, and a rejected
  // element never costs a name lookup.
  if (a_pf->eosusbwire & kNetwork) Address(a_szElement, a_pf, a_blResolve);
  for (const Optional& o : s_aoptional)
    if (o.u32Wires & a_pf->eosusbwire) Field(a_szElement, o.szTag, (char*)a_pf + o.sizetOffset, o.sizetSize);
  return true;
}

}  // namespace

// Returns how many records were stored; a_afind needs room for a_iMax of them. Elements that fail
// ReadElement are not counted.
int OsUsbProbePnpReadChange(const char* a_szText, OsUsbFind* a_afind, int a_iMax, bool a_blResolve) {
  int iRead = 0;
  // Every element alike (added, removed or events), each up to the next.
  char szElement[kElementMax];
  // The 8 used below is the length of "<device>".
  for (const char* pc = strstr(a_szText, "<device>"); pc && iRead < a_iMax;) {
    const char* pcNext = strstr(pc + 8, "<device>");
    const char* pcEnd = strstr(pc + 8, "</device>");
    szElement[0] = '\0';
    // The end tag must come before the next opening tag, so an unclosed element cannot swallow its
    // neighbour. Content of 4095 bytes still fits, 4096 does not. An element refused here stays an
    // empty string, which ReadElement then rejects for its missing model.
    if (pcEnd && (!pcNext || pcEnd < pcNext) && (size_t)(pcEnd - pc - 8) < sizeof(szElement)) {
      memcpy(szElement, pc + 8, (size_t)(pcEnd - pc - 8));
      szElement[pcEnd - pc - 8] = '\0';
    }
    pc = pcNext;
    // The index moves on only after success, so the next element overwrites a rejected one.
    if (ReadElement(szElement, a_szText, &a_afind[iRead], a_blResolve)) iRead++;
  }
  return iRead;
}

COsUsbProbePnpList::COsUsbProbePnpList(COsUsb* a_posusb, COsUsbPnpList* /*a_posusbpnplist*/)
    : m_pstate(new (std::nothrow) ProbePnpListState()) {
  if (!m_pstate) {
    OSLOG(OS_LOG_ASSERT, "We're in our unhappy place...");
    return;
  }
  m_pstate->posusb = a_posusb;
  // The walk points into the state's own arrays, so both have the same lifetime and the state must
  // not be moved or copied.
  m_pstate->walk.afound = m_pstate->afound;
  m_pstate->walk.aregistered = m_pstate->aregistered;
  // A handle of its own: its first poll reports every entry as added.
  m_pstate->posusbpnplist = COsUsbPnpList::Create(a_posusb, nullptr, nullptr);
  if (!m_pstate->posusbpnplist) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_pstate->posusbpnplist, (int)sizeof(COsUsbPnpList),
        "COsUsbPnpList");
}

COsUsbProbePnpList::~COsUsbProbePnpList() {
  if (!m_pstate) return;
  if (m_pstate->posusbpnplist) {
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pstate->posusbpnplist);
    // The handle belongs to this probe and its pointer lives in the state, so it goes first.
    delete m_pstate->posusbpnplist;
  }
  delete m_pstate;
}

EOSSTS COsUsbProbePnpList::RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions) {
  if (!m_pstate) return OS_STS_FAIL;
  ProbePnpListState& s = *m_pstate;
  OsUsbProbeReadOptions(a_szOptions, s.walk.szSimulationModel, sizeof(s.walk.szSimulationModel), &s.walk.blSimulation);
  // Cleared before the load, so a failed load leaves no registered devices rather than the
  // previous ones.
  memset(s.aregistered, 0, sizeof(s.aregistered));
  s.iRegistered = 0;
  COsDeviceList* posdevicelist = new (std::nothrow) COsDeviceList();
  if (!posdevicelist) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return OS_STS_FAIL;
  }
  if (posdevicelist->Load(false, a_szDeviceList) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Load failed...");
    delete posdevicelist;
    return OS_STS_FAIL;
  }
  OsUsbFind* p =
      posdevicelist->LinkGetFirstAndLock("COsUsbProbePnpList::RegisterDevicesForProbe", __FILE__, __LINE__, true);
  // A device past the 128th is dropped.
  for (; p && s.iRegistered < kOsUsbProbeRecords; p = posdevicelist->LinkGetNext(p)) {
    OsUsbInfo& record = s.aregistered[s.iRegistered++];
    // Copied by value, because the list is deleted at the end of this method.
    record.osusbfind = *p;
    record.osusbfind.posusbinfo = nullptr;
    record.u32State = 1;
    record.osusbfind.eosusbconnection = OS_USBCONNECTION_NOTCONNECTED;
  }
  // Reached also when the list held no device, since the lock was taken with the first lookup.
  posdevicelist->LinkUnlock();
  delete posdevicelist;
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbProbePnpList::Probe() {
  if (!m_pstate) return OS_STS_FAIL;
  ProbePnpListState& s = *m_pstate;
  // Simulation answers from the registered records alone and never polls pnp.list.
  if (s.walk.blSimulation)
    return OsUsbProbeSimulate(s.aregistered, s.iRegistered, s.walk.szSimulationModel, s.afound, &s.iFound,
                              &s.walk.selected);
  if (!s.posusbpnplist) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Poll failed...");
    return OS_STS_FAIL;
  }
  memset(s.szText, 0, sizeof(s.szText));
  // The limit is one below kOsUsbProbePnpText, so the last byte stays zero from the memset and the
  // text is terminated for the parser.
  const EOSSTS eossts = s.posusbpnplist->Poll(s.szText, kOsUsbProbePnpText - 1);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Poll failed...");
    return eossts;
  }
  // Cleared only after a good poll; a failed one returns above with the earlier found records
  // intact.
  memset(s.afound, 0, sizeof(s.afound));
  s.iFound = 0;
  // Names are resolved here, so Probe can block on DNS. With no changed entry iRead is 0 and the
  // found list stays empty.
  const int iRead = OsUsbProbePnpReadChange(s.szText, s.aread, kOsUsbProbeRecords, true);
  for (int iRecord = 0; iRecord < iRead; iRecord++) {
    s.current = s.aread[iRecord];
    for (int i = 0; i < s.iRegistered; i++) {
      const OsUsbFind& r = s.aregistered[i].osusbfind;
      // The first registered record with the same wire, vid and pid is used; the serial number
      // plays no part.
      if (r.eosusbwire == s.current.eosusbwire && r.lVid == s.current.lVid && r.lPid == s.current.lPid) {
        COsDeviceList::Update(&s.current, &r);
        break;
      }
    }
    OsUsbInfo& found = s.afound[s.iFound++];
    found.osusbfind = s.current;
    found.u32State = 2;
  }
  if (!OsUsbProbeOrderAndSelect(s.afound, s.iFound, &s.walk.selected)) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> probe exit...");
    return OS_STS_NOTFOUND;
  }
  return OS_STS_SUCCESS;
}

// Null when the state could not be allocated, so callers must check it.
OsUsbProbeWalk* COsUsbProbePnpList::Walk() { return m_pstate ? &m_pstate->walk : nullptr; }

#undef PNP_FIELD
