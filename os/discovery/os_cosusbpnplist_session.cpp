// os_cosusbpnplist_session.cpp: the pnp.list entry of a session begun
// without a device library.
#include <cstring>
#include <string>

#include "os_cosdevicelist.h"
#include "os_coslog.h"
#include "os_cosresource.h"
#include "os_cosusbpnplist.h"
#include "os_cosxml.h"

namespace {

// The content of the first element of a text (CDATA unwrapped; "" when absent).
std::string Content(const std::string& a_strText, const char* a_szName) {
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
    if (Content(strDevice, "devicefriendlyname") == a_szFriendly) return strDevice;
  }
  return "";
}

}  // namespace

COsUsbPnpList* OsUsbPnpListForSession(COsUsb* a_posusb, COsResource* a_posresource, const char* a_szDeviceFileName,
                                      const char* a_szDeviceFriendlyName, const char* a_szSerialNumber) {
  if (!a_posresource || !a_posresource->GetPointer()) return nullptr;
  const std::string strConfig((const char*)a_posresource->GetPointer(), (size_t)a_posresource->GetSize());
  const std::string strDevice = DeviceOf(strConfig, a_szDeviceFriendlyName ? a_szDeviceFriendlyName : "");
  // A configuration that does not know the scanner (or names no model or
  // type for it) registers nothing.
  if (strDevice.empty() || Content(strDevice, "model").empty() || Content(strDevice, "devicetype").empty()) {
    OSLOG(OS_LOG_ERROR, "Bad device config (can't find friendly name)...<%s> <%s>",
          a_szDeviceFriendlyName ? a_szDeviceFriendlyName : "", strConfig.c_str());
    return nullptr;
  }
  char szEntry[4096];
  COsDeviceList::BuildPnpListEntry(szEntry, sizeof(szEntry), nullptr, Content(strDevice, "model").c_str(),
                                   a_szDeviceFriendlyName, Content(strDevice, "devicetype").c_str(),
                                   a_szDeviceFileName, a_szSerialNumber,
                                   Content(strDevice, "resourcemodelname").c_str(),
                                   Content(strDevice, "resourcedevicetype").c_str(),
                                   Content(strDevice, "resourcedevicefilename").c_str());
  COsUsbPnpList* posusbpnplist = COsUsbPnpList::Create(a_posusb, szEntry, nullptr);
  if (!posusbpnplist) OSLOG(OS_LOG_ERROR, "usbpnp>>> COsUsbPnpList failed...");
  return posusbpnplist;
}
