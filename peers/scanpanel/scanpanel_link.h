// scanpanel_link.h: the UI stand-in's two connections to the driver.
#pragma once

#include <string>

class COsSocket;

namespace scanpanel {

// The address and port texts of one link.
struct LinkAddress {
  std::string strAddress;
  std::string strPort;
};

// The DRV2GUI and GUI2DRV addresses of a <uisockets> text; false when
// either is missing.
bool LinkParse(const char* a_szUiSockets, LinkAddress* a_pdrv2gui, LinkAddress* a_pgui2drv);

// Connects one link, trying again until a_uMs have passed; a_szName names
// it in the socket's log. False when it could not.
bool LinkConnect(COsSocket& a_ossocket, const LinkAddress& a_address, const char* a_szName, unsigned a_uMs);

}  // namespace scanpanel
