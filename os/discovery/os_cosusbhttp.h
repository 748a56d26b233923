// os_cosusbhttp.h: COsUsbHttp, the scanner's HTTP event channel of the
// discovery services. The form here serves only what the transport asks of
// it: this PC's identity, a GUID text kept in pcid.txt (read, or made when
// missing or damaged).
#pragma once

#include <cstdint>

class COsUsbHttp {
 public:
  // Reads (or makes) the PC identity and copies it into a_szIdentity (64
  // bytes, may be null; empty when no identity file can be used: the
  // configured root folder is missing). The other arguments select the
  // event channel of a device, which this form does not open.
  COsUsbHttp(uint64_t a_u64DevId, const char* a_szFolder, void* a_pvTrace, bool a_blPassive, char* a_szIdentity,
             bool a_blFull);
  const char* Identity() const { return m_szIdentity; }

 private:
  char m_szIdentity[64];
};
