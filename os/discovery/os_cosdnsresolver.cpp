// os_cosdnsresolver.cpp: COsDnsResolver (getaddrinfo, IPv4).
#include "os_cosdnsresolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>

#include "os_coslog.h"
#include "os_cosstring.h"

bool COsDnsResolver::IsHostText(const char* a_szHost) {
  if (!a_szHost || !a_szHost[0] || strlen(a_szHost) > 255) return false;
  for (const char* p = a_szHost; *p; p++)
    if (!isalnum((unsigned char)*p) && *p != '.' && *p != '-' && *p != '_' && *p != ':') return false;
  return true;
}

EOSSTS COsDnsResolver::QueryA(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress) {
  if (!a_szAddress || !a_sizetAddress) return OS_STS_BADARG;
  a_szAddress[0] = 0;
  if (!IsHostText(a_szHost)) return OS_STS_BADARG;
  struct addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* pai = nullptr;
  if (getaddrinfo(a_szHost, nullptr, &hints, &pai) != 0 || !pai) {
    OSLOG(OS_LOG_DEBUG, "QueryA failed...<%s>", a_szHost);
    return OS_STS_NOTFOUND;
  }
  char sz[INET_ADDRSTRLEN] = "";
  const bool blOk = inet_ntop(AF_INET, &((struct sockaddr_in*)pai->ai_addr)->sin_addr, sz, sizeof(sz)) != nullptr;
  freeaddrinfo(pai);
  if (!blOk) return OS_STS_NOTFOUND;
  COsString::SStrCpy(a_szAddress, a_sizetAddress, sz);
  return OS_STS_SUCCESS;
}

EOSSTS COsDnsResolver::DnsLookup(const char* a_szHost, char* a_szAddress, size_t a_sizetAddress) {
  COsDnsResolver resolver;
  return resolver.QueryA(a_szHost, a_szAddress, a_sizetAddress);
}
