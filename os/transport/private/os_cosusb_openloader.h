// os_cosusb_openloader.h: COsUsbOpenLoader, the handlers that fill an
// OsUsbOpen from an osusbopen document; private to os/transport.
#pragma once

#include <cstdint>

#include "os_cosusb_types.h"
#include "os_cosxml.h"

class COsUsbOpenLoader {
 public:
  COsUsbOpenLoader() = default;
  void SetOsUsbOpen(OsUsbOpen* a_posusbopen) { m_posusbopen = a_posusbopen; }

  // The dispatch template (handlers bound by name through the forwarders).
  static const char* Template();

  OS_EXPORT static EOSSTS COsUsbOpenLoader_EnterOsusbopen(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_ExitOsusbopen(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_EnterOsusbopenConfiguration(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_EnterOsusbopenInterface(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_EnterOsusbopenAlternate(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_EnterOsusbopenPipe(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_ExitOsusbopenPipe(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_EnterOsusbopenPipeEosusbpipe(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_EnterOsusbopenPipeEndpoint(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_EnterOsusbopenPipeFlag(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS COsUsbOpenLoader_EnterOsusbopenPipeSocketport(OsXmlCallback* a_p);

 private:
  void ResetPipe();

  OsUsbOpen* m_posusbopen = nullptr;
  uint64_t m_u64Pipes = 0;      // pipe records written so far
  uint64_t m_u64PipeId = 0;     // the pipe being read
  uint64_t m_u64PipeFlags = 0;
  unsigned char m_u8Endpoint = 0;
  char m_szSocketPort[16] = "";
};
