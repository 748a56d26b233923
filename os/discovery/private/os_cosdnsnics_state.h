// os_cosdnsnics_state.h: the private state of COsDnsNics (zeroed at construction).
#pragma once

#include <cstdint>

#include "os_cosdnsnics.h"

class COsDeviceList;
class COsLinuxUdevadm;
class COsLnk;

constexpr int kOsDnsNicsForced = 64;
constexpr size_t kOsDnsNicsReceive = 65536;

struct OsDnsNicsState {
  COsSocketInfoList* possocketinfolist;
  unsigned char au8Receive[kOsDnsNicsReceive];
  volatile EOSDNSCANCEL eosdnscancel;
  uint32_t au32Forced[kOsDnsNicsForced];  // ended by the first 0
  COsLnk* poslnkProfiles;                  // Wi-Fi profiles (nothing here fills it)
  COsDeviceList* posdevicelist;            // not owned
  volatile int64_t i64ScanRequest;         // seconds since 1970
  bool blScanned;                          // this layer has scanned once
  COsLinuxUdevadm* poslinuxudevadm;        // the NIC watcher (os_cosdnsnics_watcher.cpp)
};

// Wi-Fi profile record: keyed by the SSID's hex text.
struct OsDnsNicsProfile {
  char szSsidHex[65];
  unsigned char au8Rest[1464 - 65];
};

// Sets up the entry's receive and send sockets for multicast DNS
// (os_cosdnsnics_sockets.cpp); false, with both closed and cleared, when
// one step fails (logged).
bool OsDnsNicsOpenSockets(SocketInfoList* a_psocketinfolist);
void OsDnsNicsCloseSockets(SocketInfoList* a_psocketinfolist);
// ForceMonitorServiceHops, ForceNetSendtoRetries, ForceNetSendtoRetryDelay.
int OsDnsNicsCfgInt(unsigned a_uTag, int a_iDefault);
