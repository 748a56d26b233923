// os_cosdnsresolver.h: COsDnsResolver, the scanner name resolver: an IPv4
// address for a scanner's name, from the scanner service's net.list (when the
// service watches the network) or else by an A-record query through the
// system's resolver library, loaded by name and bound function by function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_def.h"

class COsDnsResolver {
 public:
  // Loads the resolver library and binds res_query, ns_initparse, ns_parserr
  // and ns_get32 (logged when it cannot be loaded: then only net.list serves).
  COsDnsResolver();
  ~COsDnsResolver();
  COsDnsResolver(const COsDnsResolver&) = delete;
  COsDnsResolver& operator=(const COsDnsResolver&) = delete;

  // Writes the dotted IPv4 address of a name (or of an address text) into
  // a_szAddress, the buffer cleared first: an address answers itself; then
  // net.list (see s_u32ForceMonitorMask), the hosts file, the DNS (A records,
  // CNAMEs followed). 0 found; 1 not found; 3 a null argument or a name
  // holding characters no host name has (not looked up).
  EOSSTS QueryA(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress);
  // QueryA with a resolver of its own.
  static EOSSTS DnsLookup(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress);
  // True when every character is a letter, digit, '.', '-', '_' or ':' (a
  // host name or an address), and the text is not empty.
  static bool IsHostText(const char* a_szHost);

  // The service monitor's watch mask, published process-wide (bit 2: the
  // network watcher, whose net.list the resolver then reads first).
  static uint32_t s_u32ForceMonitorMask;
  // The hosts file read before the DNS (tests point it elsewhere).
  static const char* s_szHostsFile;

 private:
  bool FromNetList(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress, char* a_szWork);
  bool FromHosts(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress);
  bool FromDns(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress);

  void* m_pvLibrary = nullptr;
  void* m_pfnResQuery = nullptr;
  void* m_pfnNsInitParse = nullptr;
  void* m_pfnNsParseRr = nullptr;
  void* m_pfnNsGet32 = nullptr;
};
