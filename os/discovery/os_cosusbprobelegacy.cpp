// os_cosusbprobelegacy.cpp: COsUsbProbeLegacy's registration of the device
// list (its template and element handlers).
#include "os_cosusbprobelegacy.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "os_copycut.h"
#include "os_coslog.h"
#include "os_cosusbprobe_steps.h"
#include "os_cosusbprobelegacy_state.h"

namespace {

// The part of the device list the probe reads; every handler is a method of
// COsUsbProbeLegacy bound by name.
const char s_szLegacyTemplate[] =
    "<devicelist enter='this.EnterDevicelist' exit='this.ExitDevicelist'>\n"
    "\t<device enter='this.EnterDevicelistDevice' exit='this.ExitDevicelistDevice'>\n"
    "\t\t<group enter='this.EnterDevicelistDeviceGroup'></group>\n"
    "\t\t<devicetype enter='this.EnterDevicelistDeviceDevicetype'></devicetype>\n"
    "\t\t<model enter='this.EnterDevicelistDeviceModel'></model>\n"
    "\t\t<devicefilename enter='this.EnterDevicelistDeviceDevicefilename'></devicefilename>\n"
    "\t\t<mdnsname enter='this.EnterDevicelistDeviceMdnsname'></mdnsname>\n"
    "\t\t<simdefault enter='this.EnterDevicelistDeviceSimdefault'></simdefault>\n"
    "\t\t<devicefriendlyname enter='this.EnterDevicelistDeviceDevicefriendlyname'></devicefriendlyname>\n"
    "\t\t<flatbedintegrated enter='this.EnterDevicelistDeviceFlatbedintegrated'></flatbedintegrated>\n"
    "\t\t<folder enter='this.EnterDevicelistDeviceFolder'></folder>\n"
    "\t\t<minimumserialnumber enter='this.EnterDevicelistDeviceMinimumserialnumber'></minimumserialnumber>\n"
    "\t\t<maximumserialnumber enter='this.EnterDevicelistDeviceMaximumserialnumber'></maximumserialnumber>\n"
    "\t\t<usb enter='this.EnterDevicelistDeviceUsb' exit='this.ExitDevicelistDeviceUsb'>\n"
    "\t\t\t<vid enter='this.EnterDevicelistDeviceUsbVid'></vid>\n"
    "\t\t\t<pid enter='this.EnterDevicelistDeviceUsbPid'></pid>\n"
    "\t\t\t<mfg enter='this.EnterDevicelistDeviceUsbMfg'></mfg>\n"
    "\t\t\t<mdl enter='this.EnterDevicelistDeviceUsbMdl'></mdl>\n"
    "\t\t</usb>\n"
    "\t</device>\n"
    "</devicelist>\n";

// What a handler does to the current record.
enum EHANDLER {
  // Rows for elements that only hold others (the list itself, the start of usb) use this, so their
  // forwarders exist but leave the record alone.
  H_NOTHING,
  H_CLEAR,       // a new device: the record cleared
  H_COUNT,       // the device ends: registered (state 1, connection 2) and counted
  H_GROUP,       // "models" or "flatbed", else the parse stops
  H_DEVICETYPE,  // "adf", "flatbedaccessory" or "flatbedintegrated", else the parse stops
  H_TEXT,        // copied (cut), a later one replaces it
  H_TEXTONCE,    // copied only while the field is empty
  H_BOOL,        // "true" exactly
  H_WIREUSB,     // the usb element ends: wire USB
  H_HEXONCE,     // hexadecimal ("0x" optional), 16 bits, only while 0
};

// One row of the table that drives Handle. The offset counts from OsUsbFind, not from the
// OsUsbInfo around it, which is why Handle adds it to &record.osusbfind. Rows with 0, 0 belong to
// handlers that never touch pcField.
struct Handler {
  EHANDLER ehandler;
  size_t sizetOffset;  // of the field in OsUsbFind
  size_t sizetSize;
};

// Expands to two initialisers, offset and size, so one use fills the last two members of a row.
// The null pointer is only an operand of sizeof and is never followed.
#define PROBE_FIELD(f) offsetof(OsUsbFind, f), sizeof(((OsUsbFind*)nullptr)->f)

// Each value is the position of its row in s_ahandler, and nothing checks the match. A new element
// needs its template line, a declared forwarder, an enumerator here and a row at the same
// position.
enum EINDEX {
  I_LIST, I_LISTEXIT, I_DEVICE, I_DEVICEEXIT, I_GROUP, I_DEVICETYPE, I_MODEL, I_DEVICEFILENAME, I_MDNSNAME,
  I_SIMDEFAULT, I_FRIENDLYNAME, I_FLATBEDINTEGRATED, I_FOLDER, I_MINIMUM, I_MAXIMUM, I_USB, I_USBEXIT, I_VID,
  I_PID, I_MFG, I_MDL,
};

// Read by position: I_VID is 17, so the row for lVid must stay the 18th. A row put in without its
// enumerator shifts every later element to the wrong field.
const Handler s_ahandler[] = {
    {H_NOTHING, 0, 0},
    {H_NOTHING, 0, 0},
    {H_CLEAR, 0, 0},
    {H_COUNT, 0, 0},
    {H_GROUP, PROBE_FIELD(szGroup)},
    {H_DEVICETYPE, PROBE_FIELD(szDeviceType)},
    {H_TEXT, PROBE_FIELD(szModelName)},
    {H_TEXTONCE, PROBE_FIELD(szDeviceFileName)},
    {H_TEXTONCE, PROBE_FIELD(szMdnsName)},
    {H_BOOL, PROBE_FIELD(u8SimDefault)},
    {H_TEXT, PROBE_FIELD(szDeviceFriendlyName)},
    {H_TEXT, PROBE_FIELD(szFlatbedIntegrated)},
    {H_TEXT, PROBE_FIELD(szFolder)},
    {H_TEXT, PROBE_FIELD(szMinimumSerialNumber)},
    {H_TEXT, PROBE_FIELD(szMaximumSerialNumber)},
    {H_NOTHING, 0, 0},
    {H_WIREUSB, 0, 0},
    {H_HEXONCE, PROBE_FIELD(lVid)},
    {H_HEXONCE, PROBE_FIELD(lPid)},
    {H_TEXTONCE, PROBE_FIELD(szMfg)},
    {H_TEXTONCE, PROBE_FIELD(szMdl)},
};

// Exact and case-sensitive; an empty text matches neither list below, so an empty group or
// devicetype element also stops the parse.
bool OneOf(const char* a_sz, std::initializer_list<const char*> a_list) {
  for (const char* sz : a_list)
    if (!strcmp(a_sz, sz)) return true;
  return false;
}

// Shared body of all the forwarders. pvObject is the state that RegisterDevicesForProbe gave to
// DispatchAddObject, so the cast here and the pointer passed there must change together.
EOSSTS Handle(OsXmlCallback* a_p, EINDEX a_eindex) {
  ProbeLegacyState* pstate = (ProbeLegacyState*)a_p->pvObject;
  OsUsbInfo& record = pstate->Current();
  const Handler& handler = s_ahandler[a_eindex];
  char* pcField = (char*)&record.osusbfind + handler.sizetOffset;
  // An element without text counts as empty, so the comparisons and copies below always have a
  // string.
  const char* szContent = a_p->szContent ? a_p->szContent : "";
  switch (handler.ehandler) {
    case H_NOTHING:
      break;
    case H_CLEAR:
      // Has to happen before the child elements arrive: the "once" handlers take an empty field as
      // "not yet given", and leftovers of another device would block them.
      memset(&record, 0, sizeof(record));
      break;
    case H_COUNT:
      // The record in work lies just behind the counted ones; raising iRegistered is what accepts
      // it. A device whose end is never reached is therefore not counted.
      record.u32State = 1;
      record.osusbfind.eosusbconnection = OS_USBCONNECTION_NOTCONNECTED;
      // A device past the 128th is dropped.
      if (pstate->iRegistered < kOsUsbProbeLegacyMax) pstate->iRegistered++;
      break;
    case H_GROUP:
      // Checked before the copy, so szGroup never receives another word. Devices counted before
      // the bad one stay registered although the parse fails.
      if (!OneOf(szContent, {"models", "flatbed"})) {
        OSLOG(OS_LOG_ERROR, "unrecognized group...<%s>", szContent);
        return OS_STS_FAIL;
      }
      OsCopyCut(pcField, handler.sizetSize, szContent);
      break;
    case H_DEVICETYPE:
      if (!OneOf(szContent, {"adf", "flatbedaccessory", "flatbedintegrated"})) {
        OSLOG(OS_LOG_ERROR, "unrecognized devicetype...<%s>", szContent);
        return OS_STS_FAIL;
      }
      OsCopyCut(pcField, handler.sizetSize, szContent);
      break;
    case H_TEXT:
      OsCopyCut(pcField, handler.sizetSize, szContent);
      break;
    case H_TEXTONCE:
      // The first text that is not empty wins: "a" then "b" keeps "a", while an empty element
      // followed by "b" gives "b".
      if (!pcField[0]) OsCopyCut(pcField, handler.sizetSize, szContent);
      break;
    // Unlike the "once" fields, a later element overrides: "true" followed by "TRUE" ends as 0.
    // The field is written as a single byte.
    case H_BOOL:
      *(unsigned char*)pcField = !strcmp(szContent, "true") ? 1 : 0;
      break;
    case H_WIREUSB:
      record.osusbfind.eosusbwire = OS_USBWIRE_USB;
      break;
    case H_HEXONCE: {
      // Writes 32 bits whatever sizetSize says, so this handler fits only fields of that width.
      uint32_t* pu32 = (uint32_t*)pcField;
      const char* sz = szContent;
      if (sz[0] == '0' && (sz[1] == 'x' || sz[1] == 'X')) sz += 2;
      // "0x1234" gives 0x1234 and "12345" is masked to 0x2345. Text that is not hexadecimal gives
      // 0, which leaves the field open for a later element.
      if (!*pu32) *pu32 = (uint32_t)(strtoul(sz, nullptr, 16) & 0xffff);
      break;
    }
  }
  return OS_STS_SUCCESS;
}

}  // namespace

COsUsbProbeLegacy::COsUsbProbeLegacy(COsUsb* a_posusb, COsUsbPnpList* a_posusbpnplist)
    : m_pstate(new (std::nothrow) ProbeLegacyState()) {
  // The object stays usable with a null state: registration and Probe answer OS_STS_FAIL, Walk
  // answers null.
  if (!m_pstate) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  m_pstate->posusb = a_posusb;
  m_pstate->posusbpnplist = a_posusbpnplist;
  // The walks of the base class go through these pointers, so they see the very arrays that
  // registration and Probe write. They point into the state itself; a copied state would still
  // refer to the first one's records.
  m_pstate->walk.afound = m_pstate->afound;
  m_pstate->walk.aregistered = m_pstate->aregistered;
}

COsUsbProbeLegacy::~COsUsbProbeLegacy() { delete m_pstate; }

EOSSTS COsUsbProbeLegacy::RegisterDevicesForProbe(const char* a_szDeviceList, const char* a_szOptions) {
  if (!m_pstate) return OS_STS_FAIL;
  ProbeLegacyState& s = *m_pstate;
  // Done before the steps that can fail, so the simulation choice is taken over even when the list
  // is then refused.
  OsUsbProbeReadOptions(a_szOptions, s.walk.szSimulationModel, sizeof(s.walk.szSimulationModel), &s.walk.blSimulation);
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!posxml) {
    OSLOG(OS_LOG_ERROR, "new failed...");
    return OS_STS_FAIL;
  }
  EOSSTS eossts = OS_STS_SUCCESS;
  // The template's "this.EnterDevicelist" is bound through both strings: "this" names the object,
  // and the class name is the prefix of the exported COsUsbProbeLegacy_EnterDevicelist. Renaming
  // the class or a forwarder means changing these texts too.
  if (posxml->DispatchAddObject("this", "COsUsbProbeLegacy", m_pstate) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...");
    eossts = OS_STS_FAIL;
  } else if (posxml->DispatchLoad(s_szLegacyTemplate) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchLoad failed...<%s>", "COsUsbProbeLegacy");
    eossts = OS_STS_FAIL;
  } else {
    // Emptied only once the template is loaded, so a failure in the two steps above leaves the
    // earlier registration as it was.
    memset(s.aregistered, 0, sizeof(s.aregistered));
    s.iRegistered = 0;
    // A null or empty list is no error: it leaves nothing registered and answers 0. ProbeDevices
    // then takes every attached device it can parse, up to the limit.
    if (a_szDeviceList && a_szDeviceList[0] &&
        posxml->DocumentLoadAndDispatch(a_szDeviceList, nullptr) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "DispatchLoadAndDispatch failed...<%.512s>", a_szDeviceList);
      eossts = OS_STS_FAIL;
    }
    // A record the parse left half filled is no registered record.
    if (s.iRegistered < kOsUsbProbeLegacyMax) memset(&s.aregistered[s.iRegistered], 0, sizeof(OsUsbInfo));
  }
  // Every path after the allocation comes through here, which is why the failures above set eossts
  // instead of returning.
  delete posxml;
  return eossts;
}

OsUsbProbeWalk* COsUsbProbeLegacy::Walk() { return m_pstate ? &m_pstate->walk : nullptr; }

bool COsUsbProbeLegacy::Online(OsUsbFind*, COsFile*) { return false; }

// The forwarders the template binds.
#define PROBE_FORWARDER(name, index) \
  EOSSTS COsUsbProbeLegacy::COsUsbProbeLegacy_##name(OsXmlCallback* a_p) { return Handle(a_p, index); }
// The macro pastes each name onto the class prefix, so it must equal the header's declaration and
// the template's handler name; the second argument picks the table row.
PROBE_FORWARDER(EnterDevicelist, I_LIST)
PROBE_FORWARDER(ExitDevicelist, I_LISTEXIT)
PROBE_FORWARDER(EnterDevicelistDevice, I_DEVICE)
PROBE_FORWARDER(ExitDevicelistDevice, I_DEVICEEXIT)
PROBE_FORWARDER(EnterDevicelistDeviceGroup, I_GROUP)
PROBE_FORWARDER(EnterDevicelistDeviceDevicetype, I_DEVICETYPE)
PROBE_FORWARDER(EnterDevicelistDeviceModel, I_MODEL)
PROBE_FORWARDER(EnterDevicelistDeviceDevicefilename, I_DEVICEFILENAME)
PROBE_FORWARDER(EnterDevicelistDeviceMdnsname, I_MDNSNAME)
PROBE_FORWARDER(EnterDevicelistDeviceSimdefault, I_SIMDEFAULT)
PROBE_FORWARDER(EnterDevicelistDeviceDevicefriendlyname, I_FRIENDLYNAME)
PROBE_FORWARDER(EnterDevicelistDeviceFlatbedintegrated, I_FLATBEDINTEGRATED)
PROBE_FORWARDER(EnterDevicelistDeviceFolder, I_FOLDER)
PROBE_FORWARDER(EnterDevicelistDeviceMinimumserialnumber, I_MINIMUM)
PROBE_FORWARDER(EnterDevicelistDeviceMaximumserialnumber, I_MAXIMUM)
PROBE_FORWARDER(EnterDevicelistDeviceUsb, I_USB)
PROBE_FORWARDER(ExitDevicelistDeviceUsb, I_USBEXIT)
PROBE_FORWARDER(EnterDevicelistDeviceUsbVid, I_VID)
PROBE_FORWARDER(EnterDevicelistDeviceUsbPid, I_PID)
PROBE_FORWARDER(EnterDevicelistDeviceUsbMfg, I_MFG)
PROBE_FORWARDER(EnterDevicelistDeviceUsbMdl, I_MDL)

#undef PROBE_FIELD
#undef PROBE_FORWARDER
