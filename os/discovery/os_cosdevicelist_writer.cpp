// os_cosdevicelist_writer.cpp: device list texts from records
// (CreateDeviceList) and the pnp.list entry of a session (BuildPnpListEntry).
// Every element is written from a table row; a value never adds markup: a
// CDATA value has each "]]>" split across two sections, a plain value has
// '&', '<' and '>' escaped.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosdevicelist.h"
#include "os_cosdnsresolver.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"

namespace {

// How one element's value is written.
enum EValue {
  V_PLAIN,        // text field, escaped
  V_CDATA,        // text field in a CDATA section
  V_HEX,          // 32-bit field as 0x%x
  V_HEXCDATA,     // 32-bit field as 0x%x in a CDATA section
  V_UDEC,         // 32-bit field as %u
  V_TLS,          // tls word
  V_MDNS,         // mdnsneeded word
  V_IPDNS,        // ipdns, or ipv4 when ipdns is empty (CDATA)
  V_SSIDNAME,     // text half of the ssid (CDATA; empty in the list form)
  V_SSIDHEX,      // hexadecimal half (CDATA; empty in the list form)
  V_ADHOC,        // ssidadhoc, "false" when empty (empty in the list form)
  V_WIRE,         // wire word
  V_ONE,          // the version 1
  V_TRUE,         // the marker value
  V_LOGDIR,       // the LogDirectory value (CDATA)
  V_COMMENT,      // the static-IP choice comment
  V_NAME,         // the chosen static-IP name (CDATA)
  V_ADDRESS,      // the chosen static-IP address (CDATA)
};

// One output line: the indent, the element name and how its value is made. sizetOffset counts only
// for kinds that read a field straight from the record. The other kinds carry 0, and WriteValue
// ignores the number it reads there. A row whose szElement is null ends a table, so each table
// needs one.
struct Row {
  const char* szIndent;
  const char* szElement;
  EValue evalue;
  size_t sizetOffset;
};

// Turns a field name into its byte offset in OsUsbFind. The offset carries no type, so evalue must
// match the field: V_PLAIN and V_CDATA need NUL-terminated text inside the record, while V_HEX,
// V_HEXCDATA, V_UDEC, V_TLS and V_MDNS need a 32-bit value.
#define F(field) offsetof(OsUsbFind, field)

// Rows shared by the wires in the list form. The order of the rows is the order of the elements in
// the text.
const Row s_arowCommonList[] = {
    {"\t\t", "group", V_PLAIN, F(szGroup)},
    {"\t\t", "devicetype", V_PLAIN, F(szDeviceType)},
    {"\t\t", "model", V_CDATA, F(szModelName)},
    {"\t\t", "devicefriendlyname", V_CDATA, F(szDeviceFriendlyName)},
    {"\t\t", "folder", V_CDATA, F(szFolder)},
    {"\t\t", "zpscannerservice", V_TRUE, 0},
    {nullptr, nullptr, V_PLAIN, 0},
};

// Counterpart of s_arowCommonList for the pnp form, picked by blPnpList in WriteRecord. It adds
// wire, version and directory and has no zpscannerservice.
const Row s_arowCommonPnp[] = {
    {"\t\t", "wire", V_WIRE, 0},
    {"\t\t", "version", V_ONE, 0},
    {"\t\t", "group", V_PLAIN, F(szGroup)},
    {"\t\t", "devicetype", V_PLAIN, F(szDeviceType)},
    {"\t\t", "model", V_CDATA, F(szModelName)},
    {"\t\t", "devicefriendlyname", V_CDATA, F(szDeviceFriendlyName)},
    {"\t\t", "directory", V_LOGDIR, 0},
    {"\t\t", "folder", V_CDATA, F(szFolder)},
    {nullptr, nullptr, V_PLAIN, 0},
};

// Leading rows shared by the wire tables, without an end row, so more rows can follow. F is
// expanded where the macro is used, which is why the tables must stand before F is undefined.
#define WIRE_HEAD                                                                                    \
  {"\t\t\t", "vid", V_HEX, F(lVid)}, {"\t\t\t", "pid", V_HEX, F(lPid)}, {"\t\t\t", "mfg", V_CDATA, F(szMfg)}, \
      {"\t\t\t", "mdl", V_CDATA, F(szMdl)}, {"\t\t\t", "serialnumber", V_CDATA, F(szSerialNumber)}
// Closing rows of the two network tables. The null end row is part of the macro, so it has to come
// last: WriteRows would not reach a row placed after it.
#define NET_TAIL                                                                                          \
  {"\t\t\t", "ipdns", V_IPDNS, 0}, {"\t\t\t", "ipv4", V_CDATA, F(szIpv4)},                               \
      {"\t\t\t", "mdnsname", V_CDATA, F(szMdnsName)}, {"\t\t\t", "adapterindex", V_UDEC, F(u32AdapterIndex)}, \
      {"\t\t\t", "lockportin", V_PLAIN, F(szLockPortIn)}, {"\t\t\t", "lockportout", V_PLAIN, F(szLockPortOut)}, \
      {"\t\t\t", "eventportin", V_PLAIN, F(szEventPortIn)}, {"\t\t\t", "tls", V_TLS, F(u32Tls)},           \
      {"\t\t\t", "mdnsneeded", V_MDNS, F(u32MdnsNeeded)}, {nullptr, nullptr, V_PLAIN, 0}

// The speed row reads the enum eosusbversion as a raw 32-bit number, so a value of 2 is written as
// 0x2 inside a CDATA section.
const Row s_arowUsb[] = {
    WIRE_HEAD,
    {"\t\t\t", "devicefilename", V_CDATA, F(szDeviceFileName)},
    {"\t\t\t", "speed", V_HEXCDATA, F(eosusbversion)},
    {nullptr, nullptr, V_PLAIN, 0},
};

const Row s_arowEther[] = {
    WIRE_HEAD,
    {"\t\t\t", "nicfriendlyname", V_CDATA, F(szNicFriendlyName)},
    {"\t\t\t", "nicguid", V_PLAIN, F(szNicGuid)},
    NET_TAIL,
};

// Same as the Ethernet table plus three ssid rows. Those elements appear in both forms, but
// WriteValue fills them only for the pnp form.
const Row s_arowWifi[] = {
    WIRE_HEAD,
    {"\t\t\t", "nicfriendlyname", V_CDATA, F(szNicFriendlyName)},
    {"\t\t\t", "nicguid", V_PLAIN, F(szNicGuid)},
    {"\t\t\t", "ssidname", V_SSIDNAME, 0},
    {"\t\t\t", "ssidnamehex", V_SSIDHEX, 0},
    {"\t\t\t", "ssidadhoc", V_ADHOC, 0},
    NET_TAIL,
};

// Here ipdns and ipv4 come from the StaticChoice made for the record and not from its own fields,
// so ChooseName or ChooseRefresh must have run before these rows are written.
const Row s_arowStaticIp[] = {
    {"\t\t\t", "comment", V_COMMENT, 0},
    WIRE_HEAD,
    {"\t\t\t", "hostname", V_CDATA, F(szHostName)},
    {"\t\t\t", "ipdns", V_NAME, 0},
    {"\t\t\t", "ipv4", V_ADDRESS, 0},
    {"\t\t\t", "lockportin", V_PLAIN, F(szLockPortIn)},
    {"\t\t\t", "lockportout", V_PLAIN, F(szLockPortOut)},
    {"\t\t\t", "eventportin", V_PLAIN, F(szEventPortIn)},
    {"\t\t\t", "tls", V_TLS, F(u32Tls)},
    {nullptr, nullptr, V_PLAIN, 0},
};

// These rows have no indent and are written after the wire part, only when the three fields they
// name are all non-empty.
const Row s_arowResource[] = {
    {"", "resourcemodelname", V_CDATA, F(szResourceModelName)},
    {"", "resourcedevicetype", V_PLAIN, F(szResourceDeviceType)},
    {"", "resourcedevicefilename", V_CDATA, F(szResourceDeviceFileName)},
    {nullptr, nullptr, V_PLAIN, 0},
};

#undef F

// One wire part: its element name and rows.
struct WirePart {
  EOSUSBWIRE eosusbwire;
  const char* szElement;
  const Row* prow;
};

// Links a wire to its element name and table. Both WireWord and WriteRecord search it, so a new
// wire needs an entry here to get its own word and part.
const WirePart s_awirepart[] = {
    {OS_USBWIRE_USB, "usb", s_arowUsb},
    {OS_USBWIRE_ETHER, "ether", s_arowEther},
    {OS_USBWIRE_WIFI, "wifi", s_arowWifi},
    {OS_USBPIPE_STATICIP, "staticip", s_arowStaticIp},
};

const char* WireWord(EOSUSBWIRE a_eosusbwire) {
  for (const WirePart& w : s_awirepart)
    if (w.eosusbwire == a_eosusbwire) return w.szElement;
  // A wire that has no entry in s_awirepart also gets this word.
  return "usb";
}

// Numbers other than 2 and 3, 0 included, read as "off".
const char* TlsWord(uint32_t a_u32) { return a_u32 == 2 ? "on" : a_u32 == 3 ? "try" : "off"; }
// Only 1 and 2 are definite answers; 0 and the remaining numbers give "undefined".
const char* MdnsWord(uint32_t a_u32) { return a_u32 == 2 ? "true" : a_u32 == 1 ? "false" : "undefined"; }

// True when the text is a dotted IPv4 address (binary and back gives it again).
bool IsDottedIpv4(const char* a_sz) {
  unsigned char au8[4];
  char sz[INET_ADDRSTRLEN];
  return inet_pton(AF_INET, a_sz, au8) == 1 && inet_ntop(AF_INET, au8, sz, sizeof(sz)) && !strcmp(sz, a_sz);
}

// The static-IP choice for one record.
struct StaticChoice {
  // Stays null until one of the Choose functions sets it. Both do so before they return true, and
  // only the static-IP table reads it, so V_COMMENT does not meet a null text.
  const char* szComment;
  // An empty name means "nothing chosen yet" to ChooseName, so the struct must be zeroed before it
  // is handed over.
  char szName[1025];
  char szAddress[256];
};

// Bounded appends into one text (kept NUL-terminated); once a piece does not
// fit, it and everything after it are dropped.
class CTextOut {
 public:
  // Starts at the end of the text already there, so the buffer must hold a NUL-terminated string.
  // Callers zero it first, which makes the starting length 0.
  CTextOut(char* a_sz, size_t a_sizet) : m_sz(a_sz), m_sizet(a_sizet), m_sizetLength(strlen(a_sz)) {}
  void Lit(const char* a_sz) { Append(a_sz, strlen(a_sz)); }
  // Copies runs of ordinary characters and replaces each special one. For "a<b" it appends "a",
  // then the entity for the less-than sign, then "b". An entity goes out as a single piece, so a
  // full buffer cannot cut it in half.
  void Plain(const char* a_sz) {
    for (const char* p = a_sz; *p;) {
      const size_t n = strcspn(p, "&<>");
      Append(p, n);
      p += n;
      if (!*p) break;
      Lit(*p == '&' ? "&amp;" : *p == '<' ? "&lt;" : "&gt;");
      p++;
    }
  }
  void Cdata(const char* a_sz) {
    Lit("<![CDATA[");
    // "]]>" would end the section: close it after "]]" and open another.
    for (const char* p = a_sz; *p;) {
      const char* pEnd = strstr(p, "]]>");
      if (!pEnd) {
        Lit(p);
        break;
      }
      Append(p, (size_t)(pEnd - p));
      // For "a]]>b" the text "a" has just gone out. This piece writes the two brackets, closes the
      // section and opens a new one that begins with the ">". The loop then goes on at "b", and a
      // reader that joins both sections gets "a]]>b" back.
      Lit("]]]]><![CDATA[>");
      p = pEnd + 3;
    }
    Lit("]]>");
  }
  // The format must hold exactly one conversion for an unsigned long long. The result must fit in
  // 48 bytes: the longest one in use, the pid line, takes 2 tabs, 5 and 6 characters of tags, up
  // to 20 digits and a newline, which is 34 plus the NUL.
  void Format(const char* a_szFormat, unsigned long long a_u64) {
    char sz[48];
    COsString::SStrPrintf(sz, sizeof(sz), a_szFormat, a_u64);
    Lit(sz);
  }

 private:
  void Append(const char* a_p, size_t a_n) {
    // The extra 1 keeps room for the NUL. With 8 bytes and a length of 5, a piece of 2 fits (5 + 2
    // + 1 = 8) and a piece of 3 does not. The flag is sticky so that a later, shorter piece cannot
    // land behind a gap; what remains is a plain prefix of the full text.
    if (m_blFull || m_sizetLength + a_n + 1 > m_sizet) {
      m_blFull = true;
      return;
    }
    memcpy(m_sz + m_sizetLength, a_p, a_n);
    m_sizetLength += a_n;
    m_sz[m_sizetLength] = 0;
  }

  char* m_sz;
  size_t m_sizet;
  size_t m_sizetLength;
  bool m_blFull = false;
};

// Everything a row's value may need.
struct RowContext {
  const OsUsbFind* posusbfind;
  bool blPnpList;
  const StaticChoice* pchoice;
};

void WriteValue(CTextOut& a_out, const Row& a_row, const RowContext& a_ctx) {
  const OsUsbFind* p = a_ctx.posusbfind;
  const char* szField = (const char*)p + a_row.sizetOffset;
  // Text rows lie at any offset: the number is copied out, never loaded in place.
  uint32_t u32Field = 0;
  // Done for each row, text rows included; only the numeric kinds use the result.
  memcpy(&u32Field, szField, sizeof(u32Field));
  switch (a_row.evalue) {
    case V_PLAIN: a_out.Plain(szField); break;
    case V_CDATA: a_out.Cdata(szField); break;
    // Format passes a 64-bit argument, so the conversion needs the ll length even though the field
    // has 32 bits.
    case V_HEX: a_out.Format("0x%llx", u32Field); break;
    case V_HEXCDATA: {
      char sz[32];
      COsString::SStrPrintf(sz, sizeof(sz), "0x%x", u32Field);
      a_out.Cdata(sz);
      break;
    }
    case V_UDEC: a_out.Format("%llu", u32Field); break;
    case V_TLS: a_out.Lit(TlsWord(u32Field)); break;
    case V_MDNS: a_out.Lit(MdnsWord(u32Field)); break;
    case V_IPDNS: a_out.Cdata(p->szIpDns[0] ? p->szIpDns : p->szIpv4); break;
    case V_SSIDNAME: a_out.Cdata(a_ctx.blPnpList ? p->osusbssidname.szName : ""); break;
    case V_SSIDHEX: a_out.Cdata(a_ctx.blPnpList ? p->osusbssidname.szHex : ""); break;
    // Three cases: an empty element in the list form, the field itself when it is set, and "false"
    // when the pnp form meets an empty field.
    case V_ADHOC: a_out.Plain(!a_ctx.blPnpList ? "" : p->szSsidAdhoc[0] ? p->szSsidAdhoc : "false"); break;
    case V_WIRE: a_out.Lit(WireWord(p->eosusbwire)); break;
    case V_ONE: a_out.Lit("1"); break;
    case V_TRUE: a_out.Lit("true"); break;
    case V_LOGDIR: {
      char sz[1024];
      OsUsbCfgCopy(OS_CFGTAG_LOGDIRECTORY, sz, sizeof(sz));
      a_out.Cdata(sz);
      break;
    }
    case V_COMMENT: a_out.Plain(a_ctx.pchoice ? a_ctx.pchoice->szComment : ""); break;
    case V_NAME: a_out.Cdata(a_ctx.pchoice ? a_ctx.pchoice->szName : ""); break;
    case V_ADDRESS: a_out.Cdata(a_ctx.pchoice ? a_ctx.pchoice->szAddress : ""); break;
  }
}

// Puts each element on a line of its own, up to the end row. An empty value still gets its opening
// and closing tags, so a reader finds the same elements for each record of a wire.
void WriteRows(CTextOut& a_out, const Row* a_prow, const RowContext& a_ctx) {
  for (; a_prow->szElement; a_prow++) {
    a_out.Lit(a_prow->szIndent);
    a_out.Lit("<");
    a_out.Lit(a_prow->szElement);
    a_out.Lit(">");
    WriteValue(a_out, *a_prow, a_ctx);
    a_out.Lit("</");
    a_out.Lit(a_prow->szElement);
    a_out.Lit(">\n");
  }
}

// The resolver of one writing: the caller's, or one made on first need.
struct ResolverHolder {
  COsDnsResolver* posGiven;
  COsDnsResolver* posMade;
  COsDnsResolver* Get(const char* a_szName) {
    // A resolver from the caller wins and is never stored in posMade, so the delete at the end of
    // CreateDeviceList touches only one made here.
    if (posGiven) return posGiven;
    // The resolver is kept for the following records. If the allocation fails, posMade stays null
    // and the next call tries again; callers must handle a null result.
    if (!posMade) posMade = new (std::nothrow) COsDnsResolver();
    if (!posMade) OSLOG(OS_LOG_ERROR, "COsDsnResolver failed...<%s>", a_szName);
    return posMade;
  }
};

// Refresh mode: the record's ipdns, its address looked up (unless asked not
// to). False when the record is left out.
bool ChooseRefresh(const OsUsbFind* a_p, bool a_blNoLookup, ResolverHolder& a_resolver, StaticChoice* a_pchoice) {
  if (!a_p->szIpDns[0]) return false;
  a_pchoice->szComment = "refreshed the ip";
  COsString::SStrCpy(a_pchoice->szName, sizeof(a_pchoice->szName), a_p->szIpDns);
  // No query is needed for a raw address, which serves as both name and address. A name with
  // lookups switched off takes the stored szIpv4 instead.
  if (IsDottedIpv4(a_p->szIpDns) || a_blNoLookup) {
    COsString::SStrCpy(a_pchoice->szAddress, sizeof(a_pchoice->szAddress),
                       IsDottedIpv4(a_p->szIpDns) ? a_p->szIpDns : a_p->szIpv4);
    return true;
  }
  COsDnsResolver* posdnsresolver = a_resolver.Get(a_p->szIpDns);
  // Without a resolver the record is still written, with its name and an empty address.
  if (!posdnsresolver) return true;
  // A failed query falls back to the address stored in the record.
  if (posdnsresolver->QueryA(a_p->szIpDns, a_pchoice->szAddress, sizeof(a_pchoice->szAddress)) != OS_STS_SUCCESS)
    COsString::SStrCpy(a_pchoice->szAddress, sizeof(a_pchoice->szAddress), a_p->szIpv4);
  return true;
}

// Choice mode: the name and address a user is offered. False when left out.
bool ChooseName(const OsUsbFind* a_p, ResolverHolder& a_resolver, StaticChoice* a_pchoice) {
  if (!a_p->szHostName[0]) return false;
  a_pchoice->szComment = "no choice made";
  // szLookup stays empty unless szIpDns proves to be a raw address; it is then the address handed
  // to GetDnsName.
  char szIpDns[256], szLookup[256] = "";
  COsString::SStrCpy(szIpDns, sizeof(szIpDns), a_p->szIpDns);
  // Only a text with a dot is queried; a bare word such as "printer" goes straight on to
  // GetDnsName.
  if (szIpDns[0] && strchr(szIpDns, '.')) {
    COsDnsResolver* posdnsresolver = a_resolver.Get(szIpDns);
    if (posdnsresolver &&
        posdnsresolver->QueryA(szIpDns, a_pchoice->szAddress, sizeof(a_pchoice->szAddress)) == OS_STS_SUCCESS) {
      if (!strcmp(a_pchoice->szAddress, szIpDns)) {
        COsString::SStrCpy(szLookup, sizeof(szLookup), szIpDns);
      } else {
        COsString::SStrCpy(a_pchoice->szName, sizeof(a_pchoice->szName), szIpDns);
        a_pchoice->szComment = "use hostname";
      }
    }
  }
  const EOSUSBWIRE eosusbwire = a_p->eosusbwire;
  if (!a_pchoice->szName[0] &&
      COsUsb::GetDnsName(a_p->szHostName, eosusbwire, szLookup, a_pchoice->szName, sizeof(a_pchoice->szName),
                         (EOSSOCKETTLS)a_p->u32Tls) == OS_STS_SUCCESS)
    a_pchoice->szComment = "use hostname (lookup worked)";
  // Last resort: use the stored address as the name as well. szIpv4 is preferred over szIpDns. A
  // non-empty text that is no dotted address drops the record, while an empty one keeps it with
  // both name and address empty.
  if (!a_pchoice->szName[0]) {
    COsString::SStrCpy(a_pchoice->szAddress, sizeof(a_pchoice->szAddress), a_p->szIpv4[0] ? a_p->szIpv4 : a_p->szIpDns);
    if (a_pchoice->szAddress[0] && !IsDottedIpv4(a_pchoice->szAddress)) return false;
    COsString::SStrCpy(a_pchoice->szName, sizeof(a_pchoice->szName), a_pchoice->szAddress);
    a_pchoice->szComment = "use raw ip";
    if (!a_pchoice->szName[0]) return true;
  }
  // Name and address are equal when the raw address was taken above. One more lookup, this time
  // with szIpv4, may still find a real name; if it fails, the raw address stays.
  if (!strcmp(a_pchoice->szName, a_pchoice->szAddress)) {
    char szReverse[512];
    if (COsUsb::GetDnsName(a_p->szHostName, eosusbwire, a_p->szIpv4, szReverse, sizeof(szReverse),
                           (EOSSOCKETTLS)a_p->u32Tls) == OS_STS_SUCCESS) {
      COsString::SStrCpy(a_pchoice->szName, sizeof(a_pchoice->szName), szReverse);
      a_pchoice->szComment = "use reverse dns lookup";
    }
  }
  return true;
}

// Options of one writing.
struct WriteOptions {
  bool blPnpList;
  bool blSingle;
  bool blChoice;
  bool blNoLookup;
  bool blWithPid;
};

// Writes one record (all its pieces); nothing for a static-IP record without
// a usable address.
void WriteRecord(CTextOut& a_out, const OsUsbFind* a_p, const WriteOptions& a_opt, ResolverHolder& a_resolver) {
  StaticChoice choice;
  // Needed because ChooseName tests szName before it has necessarily written to it, and because
  // either function may return true with szAddress untouched.
  memset(&choice, 0, sizeof(choice));
  if (a_p->eosusbwire == OS_USBPIPE_STATICIP) {
    const bool blWritten = a_opt.blChoice ? ChooseName(a_p, a_resolver, &choice)
                                          : ChooseRefresh(a_p, a_opt.blNoLookup, a_resolver, &choice);
    // The choice is made before any output, so a record that is left out leaves no open device
    // element behind.
    if (!blWritten) return;
  }
  const RowContext ctx = {a_p, a_opt.blPnpList, &choice};
  a_out.Lit(a_opt.blSingle ? "<device>\n" : "\t<device>\n");
  WriteRows(a_out, a_opt.blPnpList ? s_arowCommonPnp : s_arowCommonList, ctx);
  // The serial number limits are optional: unlike the table rows, an empty one leaves its element
  // out altogether.
  if (a_p->szMinimumSerialNumber[0]) {
    a_out.Lit("\t\t<minimumserialnumber>");
    a_out.Plain(a_p->szMinimumSerialNumber);
    a_out.Lit("</minimumserialnumber>\n");
  }
  if (a_p->szMaximumSerialNumber[0]) {
    a_out.Lit("\t\t<maximumserialnumber>");
    a_out.Plain(a_p->szMaximumSerialNumber);
    a_out.Lit("</maximumserialnumber>\n");
  }
  if (a_opt.blWithPid) {
    a_out.Format("\t\t<pid>%llu</pid>\n", (unsigned long long)getpid());
  }
  const WirePart* pwirepart = nullptr;
  for (const WirePart& w : s_awirepart)
    if (w.eosusbwire == a_p->eosusbwire) pwirepart = &w;
  if (pwirepart) {
    a_out.Lit("\t\t<");
    a_out.Lit(pwirepart->szElement);
    a_out.Lit(">\n");
    WriteRows(a_out, pwirepart->prow, ctx);
    a_out.Lit("\t\t</");
    a_out.Lit(pwirepart->szElement);
    a_out.Lit(">\n");
  } else {
    // The record is kept without a wire part; its common elements are already in the text.
    OSLOG(OS_LOG_ERROR, "Uhhhh...sure...%d", (int)a_p->eosusbwire);
  }
  if (a_p->szResourceModelName[0] && a_p->szResourceDeviceType[0] && a_p->szResourceDeviceFileName[0])
    WriteRows(a_out, s_arowResource, ctx);
  a_out.Lit("\t</device>\n");
}

// Up to 8 distinct folders of the list's USB, Ethernet and Wi-Fi records.
struct FolderSet {
  char aszFolder[8][32];
  int iCount;
  // Compares exactly, case included.
  bool Has(const char* a_sz) const {
    for (int i = 0; i < iCount; i++)
      if (!strcmp(aszFolder[i], a_sz)) return true;
    return false;
  }
};

// First pass over the list, run before any record is written because a static-IP record may stand
// ahead of the wired one that shares its folder. It does not look at the skip-USB option or the
// filter, so a USB record counts here even when it will not be written itself.
void CollectFolders(COsDeviceList* a_posdevicelist, FolderSet* a_pfolders) {
  for (OsUsbFind* p = a_posdevicelist->LinkGetFirstAndLock("COsDeviceList::CreateDeviceList", __FILE__, __LINE__, true);
       p; p = a_posdevicelist->LinkGetNext(p)) {
    if (p->eosusbwire != OS_USBWIRE_USB && p->eosusbwire != OS_USBWIRE_ETHER && p->eosusbwire != OS_USBWIRE_WIFI)
      continue;
    // Once eight folders are held, further ones are ignored, and a static-IP record with such a
    // folder is then not dropped as a duplicate.
    if (a_pfolders->iCount < 8 && !a_pfolders->Has(p->szFolder))
      COsString::SStrCpy(a_pfolders->aszFolder[a_pfolders->iCount++], 32, p->szFolder);
  }
  a_posdevicelist->LinkUnlock();
}

// Decides on stored fields alone, without lookups; WriteRecord can still drop a static-IP record
// later.
bool IsLeftOut(const OsUsbFind* a_p, bool a_blSkipUsb, const FolderSet& a_folders, const OsUsbFind* a_pfilter) {
  if (!a_p->u8Complete || !a_p->szGroup[0]) return true;
  if (a_blSkipUsb && a_p->eosusbwire == OS_USBWIRE_USB) return true;
  // A static-IP record needs a folder of its own. If "scans" was collected from an Ethernet
  // record, the static-IP record with "scans" is left out. With an empty set only the missing
  // folder matters.
  if (a_p->eosusbwire == OS_USBPIPE_STATICIP && (!a_p->szFolder[0] || a_folders.Has(a_p->szFolder))) return true;
  // A missing filter, or one with an empty folder, lets everything through.
  return a_pfilter && a_pfilter->szFolder[0] && strcmp(a_pfilter->szFolder, a_p->szFolder) != 0;
}

}  // namespace

// Works in two modes. With a list it writes the records inside a pnplist or devicelist element;
// without one it writes the single record a_posusbfind, unwrapped. The text goes into the caller's
// buffer, or into a new allocation that the caller then owns when the buffer is null or has size
// 0. A null result means that no text could be set up.
char* COsDeviceList::CreateDeviceList(COsDeviceList* a_posdevicelist, bool a_blPnpList, const OsUsbFind* a_posusbfind,
                                      char* a_szBuffer, size_t a_sizetBuffer, const OsUsbFind* a_posusbfindFilter,
                                      bool a_blCollectFolders, bool a_blChoice, COsDnsResolver* a_posdnsresolver,
                                      bool a_blNoLookup, bool a_blWithPid, bool a_blSkipUsb) {
  char* szText = a_szBuffer;
  size_t sizetText = a_sizetBuffer;
  if (!szText || !sizetText) {
    if (!a_posdevicelist) {
      OSLOG(OS_LOG_ERROR, "null argument...");
      return nullptr;
    }
    // Zero-filled already, its pages untouched until the text reaches them.
    sizetText = kOsDeviceListTextSize;
    szText = (char*)OSMEMALLOC(sizetText, "CreateDeviceList");
    if (!szText) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return nullptr;
    }
  } else {
    // CTextOut measures the existing text, so old content must go first. It also makes the result
    // an empty string when the single record is left out.
    memset(szText, 0, sizetText);
  }
  CTextOut out(szText, sizetText);
  ResolverHolder resolver = {a_posdnsresolver, nullptr};
  const WriteOptions opt = {a_blPnpList, a_posdevicelist == nullptr, a_blChoice, a_blNoLookup, a_blWithPid};
  FolderSet folders;
  memset(&folders, 0, sizeof(folders));
  if (!a_posdevicelist) {
    if (a_posusbfind && !IsLeftOut(a_posusbfind, a_blSkipUsb, folders, a_posusbfindFilter))
      WriteRecord(out, a_posusbfind, opt, resolver);
  } else {
    out.Lit(a_blPnpList ? "<pnplist>\n" : "<devicelist>\n");
    if (a_blCollectFolders) CollectFolders(a_posdevicelist, &folders);
    for (OsUsbFind* p =
             a_posdevicelist->LinkGetFirstAndLock("COsDeviceList::CreateDeviceList", __FILE__, __LINE__, true);
         p; p = a_posdevicelist->LinkGetNext(p)) {
      if (!IsLeftOut(p, a_blSkipUsb, folders, a_posusbfindFilter)) WriteRecord(out, p, opt, resolver);
    }
    // Reached after an empty list too, so each LinkGetFirstAndLock is matched by one unlock.
    // WriteRecord runs between the two, so its DNS lookups happen inside this span.
    a_posdevicelist->LinkUnlock();
    out.Lit(a_blPnpList ? "</pnplist>" : "</devicelist>");
  }
  // Does nothing if no record needed a resolver or the caller supplied one.
  delete resolver.posMade;
  return szText;
}

bool COsDeviceList::BuildPnpListEntry(char* a_szBuffer, size_t a_sizetBuffer, const OsUsbFind* a_posusbfind,
                                      const char* a_szModel, const char* a_szDeviceFriendlyName,
                                      const char* a_szDeviceType, const char* a_szDeviceFileName,
                                      const char* a_szSerialNumber, const char* a_szResourceModelName,
                                      const char* a_szResourceDeviceType, const char* a_szResourceDeviceFileName) {
  // Returns true on each path, so the result does not tell whether an entry was written; an empty
  // buffer does.
  if (!a_szBuffer || !a_sizetBuffer) return true;
  memset(a_szBuffer, 0, a_sizetBuffer);
  if (a_posusbfind) {
    // With a record the loose text arguments are ignored. The call passes no list, which selects
    // the single form, and leaves both the choice and no-lookup options off, so a static-IP record
    // with a host name may cause a DNS query here.
    if (a_posusbfind->u8Complete && a_posusbfind->szGroup[0])
      CreateDeviceList(nullptr, true, a_posusbfind, a_szBuffer, a_sizetBuffer, nullptr, false, false, nullptr, false,
                       false, false);
    return true;
  }
  // Maps a null argument to an empty text, since CTextOut reads its input without a null check.
  auto Text = [](const char* a_sz) { return a_sz ? a_sz : ""; };
  CTextOut out(a_szBuffer, a_sizetBuffer);
  out.Lit("<device><wire>usb</wire><model>");
  out.Cdata(Text(a_szModel));
  out.Lit("</model><devicefriendlyname>");
  out.Cdata(Text(a_szDeviceFriendlyName));
  out.Lit("</devicefriendlyname><devicetype>");
  out.Plain(Text(a_szDeviceType));
  out.Lit("</devicetype><devicefilename>");
  out.Cdata(Text(a_szDeviceFileName));
  out.Lit("</devicefilename><serialnumber>");
  out.Cdata(Text(a_szSerialNumber));
  out.Lit("</serialnumber><directory>");
  char szLogDirectory[1024];
  OsUsbCfgCopy(OS_CFGTAG_LOGDIRECTORY, szLogDirectory, sizeof(szLogDirectory));
  out.Cdata(szLogDirectory);
  out.Lit("</directory><usb></usb>");
  // Passing this test also proves that the three pointers are not null, so they are used directly
  // below.
  if (Text(a_szResourceModelName)[0] && Text(a_szResourceDeviceType)[0] && Text(a_szResourceDeviceFileName)[0]) {
    out.Lit("<resourcemodelname>");
    out.Cdata(a_szResourceModelName);
    out.Lit("</resourcemodelname><resourcedevicetype>");
    out.Plain(a_szResourceDeviceType);
    out.Lit("</resourcedevicetype><resourcedevicefilename>");
    out.Cdata(a_szResourceDeviceFileName);
    out.Lit("</resourcedevicefilename>");
  }
  out.Lit("</device>");
  return true;
}

#undef WIRE_HEAD
#undef NET_TAIL
