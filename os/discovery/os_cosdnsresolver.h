// os_cosdnsresolver.h: COsDnsResolver, the name resolver of the discovery
// services (IPv4 through the system's resolver, getaddrinfo).
#pragma once

#include <cstddef>

#include "os_def.h"

class COsDnsResolver {
 public:
  // Writes the IPv4 address text of a host name or address into a_szAddress
  // (empty when not found). 0 found; 6 not found; 3 a null or empty argument
  // or a host holding characters no host name or address has.
  EOSSTS QueryA(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress);
  // QueryA with a resolver of its own.
  static EOSSTS DnsLookup(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress);
  // True when every character is a letter, digit, '.', '-', '_' or ':' (a
  // host name or an address), and the text is not empty.
  static bool IsHostText(const char* a_szHost);
};
