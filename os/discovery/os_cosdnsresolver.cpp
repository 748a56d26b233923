// os_cosdnsresolver.cpp: the scanner name resolver (net.list, then an A-record
// query through the resolver library loaded at run time).
#include "os_cosdnsresolver.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_cosxml.h"
#include "os_fs.h"

namespace {

// Turns a scanner's host name into the text of an IPv4 address. An address given as the host is
// returned as it is; a name must pass a character check and is then looked for in the scanner list
// (if the monitor mask allows it), the hosts file and the DNS, the first hit winning. The lookups
// share one output buffer, which must be empty on entry because its first byte tells whether
// something was found. The DNS step needs the functions the constructor loads from the resolver
// library.
constexpr size_t kWork = 4096;
// A hosts file holds a machine's few own names; a larger one is not read.
constexpr size_t kHostsMax = 1024 * 1024;
// A line of it is looked at up to this length.
constexpr size_t kHostsLine = 1023;
constexpr uint32_t kMaskEther = 2;

// These must match the library's functions exactly: dlsym gives plain pointers, so the compiler
// cannot check the casts.
typedef int (*PfnResQuery)(const char*, int, int, unsigned char*, int);
typedef int (*PfnNsInitParse)(const unsigned char*, int, ns_msg*);
typedef int (*PfnNsParseRr)(ns_msg*, ns_sect, int, ns_rr*);
typedef unsigned long (*PfnNsGet32)(const unsigned char*);

// The content of the first element of a text, CDATA unwrapped ("" when none).
void Content(const char* a_szText, const char* a_szOpen, const char* a_szClose, char* a_szOut, size_t a_sizetOut) {
  // Emptied first, so that a missing element reads as "" and not as the text of the previous
  // device.
  a_szOut[0] = 0;
  COsXml::GetContent(a_szText, a_szOpen, a_szClose, a_szOut, (unsigned long)a_sizetOut, true, false);
}

}  // namespace

// With no bit set, net.list is not consulted; QueryA tests for kMaskEther.
uint32_t COsDnsResolver::s_u32ForceMonitorMask = 0;
const char* COsDnsResolver::s_szHostsFile = "/etc/hosts";

bool COsDnsResolver::IsHostText(const char* a_szHost) {
  // 255 characters pass, 256 do not. The colon is allowed below, so the text of an IPv6 address
  // also counts as a host.
  if (!a_szHost || !a_szHost[0] || strlen(a_szHost) > 255) return false;
  for (const char* p = a_szHost; *p; p++)
    if (!isalnum((unsigned char)*p) && *p != '.' && *p != '-' && *p != '_' && *p != ':') return false;
  return true;
}

COsDnsResolver::COsDnsResolver() {
  m_pvLibrary = dlopen("libresolv.so.2", RTLD_LAZY);
  if (!m_pvLibrary) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> dlopen(resolv) failed...");
    return;
  }
  // A function that is not found comes back null; FromDns does nothing unless it has all four.
  m_pfnResQuery = dlsym(m_pvLibrary, "res_query");
  m_pfnNsInitParse = dlsym(m_pvLibrary, "ns_initparse");
  m_pfnNsParseRr = dlsym(m_pvLibrary, "ns_parserr");
  m_pfnNsGet32 = dlsym(m_pvLibrary, "ns_get32");
}

COsDnsResolver::~COsDnsResolver() {
  // The function pointers lead into this library and must not be called after this.
  if (m_pvLibrary) dlclose(m_pvLibrary);
  m_pvLibrary = nullptr;
}

bool COsDnsResolver::FromNetList(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress, char* a_szWork) {
  char szPath[512];
  if (!OsUsbServiceFile(OS_USBSERVICEFOLDER_LISTS, "net.list", szPath, sizeof(szPath), false)) return false;
  // Only a list of root's or this user's steers an address: one another user
  // put in the sticky lists folder (or a link of his) is passed over.
  char* szList = OsUsbServiceReadTrusted(szPath, 10000);
  if (!szList) return false;
  char szAlternate[300] = "";
  // A bare name is also tried with the mDNS suffix: "scan1" matches "scan1.local" too. For a name
  // with a dot the alternate stays empty, and it cannot match by accident because empty list names
  // are skipped.
  if (!strchr(a_szHost, '.')) COsString::SStrPrintf(szAlternate, sizeof(szAlternate), "%s.local", a_szHost);
  for (const char* p = strstr(szList, "<device>"); p && !a_szAddress[0]; p = strstr(p + 1, "<device>")) {
    Content(p, "<device>", "</device>", a_szWork, kWork);
    if (!strstr(a_szWork, "<ether>") && !strstr(a_szWork, "<wifi>")) continue;
    // The list's texts are CDATA sections: their content is what compares.
    char szMdns[256];
    Content(a_szWork, "<mdnsname>", "</mdnsname>", szMdns, sizeof(szMdns));
    // The service part is cut out before comparing: "scan1._scanner._tcp.local" becomes
    // "scan1.local".
    COsString::SStrReplace(szMdns, sizeof(szMdns), "._scanner._tcp", "", true);
    if (!szMdns[0] || (strcasecmp(szMdns, a_szHost) != 0 && strcasecmp(szMdns, szAlternate) != 0)) continue;
    // A matching device without an IPv4 address leaves the output empty, and the search goes on
    // with the next device.
    Content(a_szWork, "<ipv4>", "</ipv4>", a_szAddress, a_sizetAddress);
  }
  OSMEMFREE(szList);
  return a_szAddress[0] != 0;
}

// The machine's own names (the hosts file), as the system's lookup takes
// them before the DNS: "localhost" needs no name server.
bool COsDnsResolver::FromHosts(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress) {
  OsFsCallerDir dir;
  if (!s_szHostsFile || OsFsOpenCallerDir(s_szHostsFile, OS_FSDIR_LASTLINK, &dir) != 0) return false;
  std::string strHosts;
  const long lRead = OsFsReadAt(dir.iDir, dir.szName, 0, kHostsMax, &strHosts);
  close(dir.iDir);
  if (lRead < 0) return false;
  for (size_t sizetAt = 0; !a_szAddress[0] && sizetAt < strHosts.size();) {
    size_t sizetEnd = strHosts.find('\n', sizetAt);
    // A last line without a newline ends at the end of the text.
    if (sizetEnd == std::string::npos) sizetEnd = strHosts.size();
    char szLine[kHostsLine + 1];
    const size_t sizetLine = std::min(sizetEnd - sizetAt, kHostsLine);
    memcpy(szLine, strHosts.data() + sizetAt, sizetLine);
    szLine[sizetLine] = 0;
    // Moves past the whole line, including what was cut off beyond kHostsLine, so the rest is not
    // taken for a line of its own.
    sizetAt = sizetEnd + 1;
    if (char* p = strchr(szLine, '#')) *p = 0;
    char* szState = nullptr;
    const char* szAddress = strtok_r(szLine, " \t\r\n", &szState);
    unsigned char au8[4];
    if (!szAddress || inet_pton(AF_INET, szAddress, au8) != 1) continue;
    for (const char* szName = strtok_r(nullptr, " \t\r\n", &szState); szName;
         szName = strtok_r(nullptr, " \t\r\n", &szState)) {
      if (!strcasecmp(szName, a_szHost)) {
        COsString::SStrCpy(a_szAddress, a_sizetAddress, szAddress);
        break;
      }
    }
  }
  return a_szAddress[0] != 0;
}

bool COsDnsResolver::FromDns(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress) {
  if (!m_pfnResQuery || !m_pfnNsInitParse || !m_pfnNsParseRr || !m_pfnNsGet32) return false;
  unsigned char au8Answer[kWork];
  const int iLength = ((PfnResQuery)m_pfnResQuery)(a_szHost, ns_c_in, ns_t_a, au8Answer, sizeof(au8Answer));
  if (iLength < 0) {
    OSLOG(OS_LOG_DEBUG, "m_pfnresquery failed...<%s> %d", a_szHost, iLength);
    return false;
  }
  ns_msg nsmsg;
  // The reported length can exceed the buffer when the answer was cut, so it is limited to what
  // was stored: 5000 becomes 4096.
  if (((PfnNsInitParse)m_pfnNsInitParse)(au8Answer, iLength > (int)sizeof(au8Answer) ? (int)sizeof(au8Answer) : iLength,
                                         &nsmsg) != 0)
    return false;
  const int iCount = ns_msg_count(nsmsg, ns_s_an);
  for (int i = 0; i < iCount; i++) {
    ns_rr nsrr;
    if (((PfnNsParseRr)m_pfnNsParseRr)(&nsmsg, ns_s_an, i, &nsrr) != 0) continue;
    // An answer may list alias records before the address, so other types are skipped. The length
    // check is needed because the next step reads four bytes.
    if (ns_rr_type(nsrr) != ns_t_a || ns_rr_rdlen(nsrr) < 4) continue;
    struct in_addr inaddr;
    inaddr.s_addr = htonl((uint32_t)((PfnNsGet32)m_pfnNsGet32)(ns_rr_rdata(nsrr)));
    // Fails when the output buffer is too small; 16 bytes hold any IPv4 text.
    if (inet_ntop(AF_INET, &inaddr, a_szAddress, (socklen_t)a_sizetAddress)) return true;
  }
  OSLOG(OS_LOG_ERROR, "We didn't find an A-record...<%s> %d", a_szHost, iCount);
  return false;
}

EOSSTS COsDnsResolver::QueryA(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress) {
  if (!a_szHost || !a_szAddress || !a_sizetAddress) {
    OSLOG(OS_LOG_ERROR, "null argument...");
    return OS_STS_BADARG;
  }
  memset(a_szAddress, 0, a_sizetAddress);
  // An address is its own answer.
  unsigned char au8[4] = {0, 0, 0, 0};
  char szDotted[INET_ADDRSTRLEN] = "";
  inet_pton(AF_INET, a_szHost, au8);
  inet_ntop(AF_INET, au8, szDotted, sizeof(szDotted));
  if (!strcmp(szDotted, a_szHost)) {
    COsString::SStrCpy(a_szAddress, a_sizetAddress, a_szHost);
    return a_szAddress[0] ? OS_STS_SUCCESS : OS_STS_FAIL;
  }
  // Only a host name goes to the list or the resolver.
  if (!IsHostText(a_szHost)) return OS_STS_BADARG;
  char* szWork = (char*)OSMEMALLOC(kWork, "COsDnsResolver");
  if (!szWork) {
    OSLOG(OS_LOG_ERROR, "OsMemQuickAlloc failed...");
    return OS_STS_FAIL;
  }
  memset(szWork, 0, kWork);
  // The order matters: a name in the scanner list wins over the hosts file, and that over the DNS,
  // which is asked last because it may have to wait for a server.
  bool blFound = (s_u32ForceMonitorMask & kMaskEther) && FromNetList(a_szHost, a_szAddress, a_sizetAddress, szWork);
  if (!blFound) blFound = FromHosts(a_szHost, a_szAddress, a_sizetAddress);
  if (!blFound) blFound = FromDns(a_szHost, a_szAddress, a_sizetAddress);
  OSMEMFREE(szWork);
  // A failed lookup leaves the caller an empty string, whatever the steps wrote.
  if (!blFound) memset(a_szAddress, 0, a_sizetAddress);
  return blFound ? OS_STS_SUCCESS : OS_STS_FAIL;
}

EOSSTS COsDnsResolver::DnsLookup(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress) {
  // Each call loads the resolver library and releases it again, even for a plain address. A caller
  // with many names can keep one object and call QueryA on it.
  COsDnsResolver* posdnsresolver = new (std::nothrow) COsDnsResolver();
  if (!posdnsresolver) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  const EOSSTS eossts = posdnsresolver->QueryA(a_szHost, a_szAddress, a_sizetAddress);
  delete posdnsresolver;
  return eossts;
}
