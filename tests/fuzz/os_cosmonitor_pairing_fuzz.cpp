// Fuzz target: a pairing id an application hands to the monitor, read as
// scanner addresses. Whatever the input, at most eight addresses come out,
// each an IPv4 address or a host name that cannot steer the request URL
// (no port, path, credentials, query or blank).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosmonitor_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  const std::string strId(reinterpret_cast<const char*>(a_pu8), a_sizet);
  char asz[kOsMonitorPairingAddresses][kOsMonitorPairingAddress];
  const int n = OsMonitorPairingAddresses(strId.c_str(), asz);
  if (n < 0 || n > kOsMonitorPairingAddresses) abort();
  for (int i = 0; i < n; i++) {
    const size_t sizet = strnlen(asz[i], kOsMonitorPairingAddress);
    if (!sizet || sizet >= kOsMonitorPairingAddress) abort();
    if (strspn(asz[i], "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") != sizet) abort();
    if (!OsMonitorIsHostText(asz[i])) abort();
  }
  return 0;
}
