// os_coslinuxiwlist.h: the Wi-Fi networks an interface sees, from the
// system's iwgetid and iwlist, as ssid entries of the interface's nic entry
// in nic.list.
#pragma once

#include <cstddef>

class COsXmlTask;

class COsLinuxIwlist {
 public:
  // Adds one "ssid" command (depth 2: one level below the interface's "nic"
  // entry) per network of "iwlist <interface> scanning last", with ssidname,
  // ssidnamehex, ssidprofile (CDATA) and connected ("true" for the network
  // iwgetid names). Both programs run through stdbuf with the interface as
  // one argument, and only for a plain interface name; all three are found
  // through COsProgramPath. Nothing is added when a program cannot be started.
  static void LinuxIwlistSsidScan(const char* a_szInterface, COsXmlTask* a_posxmltask);

  // The network name of an output line: the text after 'ESSID:"' (at most
  // 255 characters) up to its last double quote. False without the marker.
  static bool EssidOfLine(const char* a_szLine, char* a_szName, size_t a_sizetName);
  // Two lower-case hex digits per byte of the name (cut to the buffer).
  static void HexOfName(const char* a_szName, char* a_szHex, size_t a_sizetHex);

  // How long each program is waited for a line (100 ms for iwgetid's one
  // line, 1000 ms per line of iwlist).
  static int s_iIwgetidWaitMs;
  static int s_iIwlistWaitMs;
};
