// os_cosusbpnplist_session.cpp: the pnp.list entry of a session begun
// without a device library.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosdevicelist.h"
#include "os_coslog.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_cosusbpnplist.h"
#include "os_cosxml.h"

namespace {

// The content of the first element of a text (CDATA unwrapped; "" when absent).
std::string SessionContent(const std::string& a_strText, const char* a_szName) {
  char szOpen[48], szClose[48], szValue[256] = "";
  snprintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  snprintf(szClose, sizeof(szClose), "</%s>", a_szName);
  COsXml::GetContent(a_strText.c_str(), szOpen, szClose, szValue, sizeof(szValue), true, false);
  return szValue;
}

// The device element of the configuration that names the friendly name.
std::string DeviceOf(const std::string& a_strConfig, const char* a_szFriendly) {
  for (size_t at = a_strConfig.find("<device>"); at != std::string::npos; at = a_strConfig.find("<device>", at + 8)) {
    const size_t end = a_strConfig.find("</device>", at);
    if (end == std::string::npos) break;
    const std::string strDevice = a_strConfig.substr(at, end - at);
    if (SessionContent(strDevice, "devicefriendlyname") == a_szFriendly) return strDevice;
  }
  return "";
}

// A hexadecimal id of the configuration ("0x" optional), kept as 16 bits; 0 when none.
uint32_t Hex16(const std::string& a_str) {
  const char* sz = a_str.c_str();
  if (sz[0] == '0' && (sz[1] == 'x' || sz[1] == 'X')) sz += 2;
  return (uint32_t)(strtoul(sz, nullptr, 16) & 0xffff);
}

}  // namespace

COsUsbPnpList* OsUsbPnpListForSession(COsUsb* a_posusb, COsResource* a_posresource, const char* a_szDeviceFileName,
                                      const char* a_szDeviceFriendlyName, const char* a_szSerialNumber) {
  if (!a_posresource || !a_posresource->GetPointer()) return nullptr;
  const std::string strConfig((const char*)a_posresource->GetPointer(), (size_t)a_posresource->GetSize());
  const std::string strDevice = DeviceOf(strConfig, a_szDeviceFriendlyName ? a_szDeviceFriendlyName : "");
  // A configuration that does not know the scanner (or names no model or
  // type for it) registers nothing.
  if (strDevice.empty() || SessionContent(strDevice, "model").empty() ||
      SessionContent(strDevice, "devicetype").empty()) {
    OSLOG(OS_LOG_ERROR, "Bad device config (can't find friendly name)...<%s> <%s>",
          a_szDeviceFriendlyName ? a_szDeviceFriendlyName : "", strConfig.c_str());
    return nullptr;
  }
  // The entry is the scanner's record as the device list knows it (group,
  // folder, USB ids, maker and product texts), so that readers of pnp.list
  // find its model's folder and match it by its ids.
  OsUsbFind osusbfind;
  memset(&osusbfind, 0, sizeof(osusbfind));
  osusbfind.eosusbwire = OS_USBWIRE_USB;
  osusbfind.u8Complete = 1;
  const char* szSerial = a_szSerialNumber ? a_szSerialNumber : "";
  COsString::SStrCpy(osusbfind.szDeviceFileName, sizeof(osusbfind.szDeviceFileName),
                     a_szDeviceFileName ? a_szDeviceFileName : "");
  COsString::SStrCpy(osusbfind.szSerialNumber, sizeof(osusbfind.szSerialNumber), szSerial);
  COsString::SStrCpy(osusbfind.szUsbSerialNumber, sizeof(osusbfind.szUsbSerialNumber), szSerial);
  COsString::SStrCpy(osusbfind.szDeviceFriendlyName, sizeof(osusbfind.szDeviceFriendlyName), a_szDeviceFriendlyName);
  const struct {
    const char* szName;
    char* szField;
    size_t sizetField;
  } acopy[] = {
      {"group", osusbfind.szGroup, sizeof(osusbfind.szGroup)},
      {"devicetype", osusbfind.szDeviceType, sizeof(osusbfind.szDeviceType)},
      {"model", osusbfind.szModelName, sizeof(osusbfind.szModelName)},
      {"folder", osusbfind.szFolder, sizeof(osusbfind.szFolder)},
      {"mfg", osusbfind.szMfg, sizeof(osusbfind.szMfg)},
      {"mdl", osusbfind.szMdl, sizeof(osusbfind.szMdl)},
      {"resourcemodelname", osusbfind.szResourceModelName, sizeof(osusbfind.szResourceModelName)},
      {"resourcedevicetype", osusbfind.szResourceDeviceType, sizeof(osusbfind.szResourceDeviceType)},
      {"resourcedevicefilename", osusbfind.szResourceDeviceFileName, sizeof(osusbfind.szResourceDeviceFileName)},
  };
  for (const auto& copy : acopy)
    COsString::SStrCpy(copy.szField, copy.sizetField, SessionContent(strDevice, copy.szName).c_str());
  osusbfind.lVid = Hex16(SessionContent(strDevice, "vid"));
  osusbfind.lPid = Hex16(SessionContent(strDevice, "pid"));
  std::vector<char> vEntry(65536);
  COsDeviceList::BuildPnpListEntry(vEntry.data(), vEntry.size(), &osusbfind, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
  const char* szEntry = vEntry.data();
  COsUsbPnpList* posusbpnplist = COsUsbPnpList::Create(a_posusb, szEntry, nullptr);
  if (!posusbpnplist) OSLOG(OS_LOG_ERROR, "usbpnp>>> COsUsbPnpList failed...");
  return posusbpnplist;
}
