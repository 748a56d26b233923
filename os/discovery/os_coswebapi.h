// os_coswebapi.h: COsWebApi, the reader of a network scanner's status JSON:
// the status record (WebApiData), the device records of each way of reaching
// the scanner, and their device list text. No state: each operation works
// on its arguments only.
#pragma once

#include <cstdint>

#include "os_cosusb_types.h"
#include "os_def.h"

class COsDeviceList;

// The scanner status record; texts are zero-terminated and hold one
// character less than their size.
struct WebApiData {
  int32_t iUsbHostConnected;
  int32_t iEth0CarrierDetected;
  char szEth0IpAddress[64];
  char szWifiIpAddress[64];
  char szEth0Netmask[64];
  char szWifiNetmask[64];
  char szEth0MacAddress[64];
  char szWifiMacAddress[64];
  int32_t iWifiSignalStrength;
  int32_t iWifiLinkQuality;
  char szWifiBitrate[16];
  char szWifiEssid[64];
  int32_t iLowPowerMode;
  int32_t iFlatbedConnected;
  char szSwUpdateStatus[64];
  char szWifiMode[16];
  char szEth0IpMode[16];
  char szWifiStaIpMode[16];
  char szUserMode[16];
  char szHccEnableSsl[16];
  uint32_t u32Vid;
  uint32_t u32Pid;
  char szMfg[64];
  char szMdl[64];
  char szDisplayName[256];
  char szHostName[256];
  char szSerialNum[64];
  char szPlatformVersion[32];
  char szOcpGraphicFormat[64];
  char szOcpGraphicWidth[16];
  char szOcpGraphicHeight[16];
};

// Records in a BuildOsUsbFindArray array, indexed by the wire value.
constexpr int kOsWebApiRecords = 17;

class COsWebApi {
 public:
  COsWebApi() = default;
  ~COsWebApi() = default;

  // Fills a_pdata from the status JSON (with a_blClear zeroed first): the
  // "SystemStatus." keys, or without "SystemStatus" only the eight "Status."
  // identity keys. Texts are percent-decoded; a value too long for its field
  // leaves the field as it was. A null or empty text changes nothing: true.
  // False when the text is not JSON.
  static bool GetWebApiData(const char* a_szJson, WebApiData* a_pdata, bool a_blClear);
  // The 17 records (index = wire: 1 USB, 2 Ethernet, 4 Wi-Fi, 16 static IP;
  // the rest zero) merged with a_posdevicelist's matching records; a_szName a
  // host name offered for the static IP record (may be empty). A new block
  // (free with COsMem::Free), null without memory.
  static OsUsbFind* BuildOsUsbFindArray(const WebApiData* a_pdata, COsDeviceList* a_posdevicelist,
                                        const char* a_szName);
  // The device list text of the array (and of a_posdevicelist's USB records
  // of the same folder; the list may be null). A new text (free with
  // COsMem::Free), null without memory.
  static char* CreateDeviceList(const WebApiData* a_pdata, const OsUsbFind* a_aosusbfind,
                                COsDeviceList* a_posdevicelist);
  // The value of one status key ("Vid", "HostName"...) as text: integers in
  // decimal, vendor and product ids as "0x%04X", texts as held. False for an
  // unknown key.
  static bool FieldText(const WebApiData* a_pdata, const char* a_szKey, char* a_szOut, size_t a_sizetOut);
};
