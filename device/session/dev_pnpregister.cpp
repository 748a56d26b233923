// dev_pnpregister.cpp: the PnP-list registration of a scanner without a
// device library (the library's DEVICECONFIG, the minimum serial number).
#include "dev_pnpregister.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "dev_installedfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_cosusb.h"

namespace {

constexpr char kNoLibrary[] = "Can't find device.dll file, continuing anyways without registering in pnp.list...";

// The content of the first <a_szName> element of a text (bounded copy; ""
// when absent).
void Content(const std::string& a_str, const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  a_szOut[0] = 0;
  const std::string strOpen = std::string("<") + a_szName + ">";
  const std::string strClose = std::string("</") + a_szName + ">";
  const size_t at = a_str.find(strOpen);
  if (at == std::string::npos) return;
  const size_t from = at + strOpen.size();
  const size_t to = a_str.find(strClose, from);
  if (to == std::string::npos) return;
  COsString::SStrCpy(a_szOut, a_sizetOut, a_str.substr(from, to - from).c_str());
}

// False when the device element of the friendly name asks for a minimum
// serial number the scanner's does not reach (logged).
bool MeetsMinimum(const std::string& a_strList, const char* a_szFriendly, const char* a_szSerial) {
  for (size_t at = a_strList.find("<device>"); at != std::string::npos; at = a_strList.find("<device>", at + 8)) {
    const size_t end = a_strList.find("</device>", at);
    if (end == std::string::npos) break;
    std::string strDevice = a_strList.substr(at + 8, end - at - 8);
    if (strDevice.size() > 2048) strDevice.resize(2048);
    char szFriendly[256], szMinimum[256];
    Content(strDevice, "devicefriendlyname", szFriendly, sizeof(szFriendly));
    if (strcmp(szFriendly, a_szFriendly) != 0) continue;
    Content(strDevice, "minimumserialnumber", szMinimum, sizeof(szMinimum));
    if (szMinimum[0] && a_szSerial && atoi(a_szSerial) < atoi(szMinimum)) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> scanner doesn't meet the minimum serial number value...<%s> < <%s>", a_szSerial,
            szMinimum);
      return false;
    }
  }
  return true;
}

}  // namespace

EDEVSTS DevPnpRegister(const char* a_szHome, const char* a_szFriendly, const char* a_szFile, const char* a_szSerial,
                       COsUsb** a_pposusb) {
  *a_pposusb = nullptr;
  OSLOG(OS_LOG_DEBUG, "Skip sessionbegin for flatbed (registering with pnp.list)...");
  COsResource* posresource = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsResource);
  if (!posresource) return DEV_STS_LOWMEMORY;
  char szLibrary[1024];
  szLibrary[0] = 0;
  COsString::SStrPrintf(szLibrary, sizeof(szLibrary), "%s/device.so", a_szHome ? a_szHome : "");
  // A library that is not there is no fault (the resource reader, which
  // opens it by itself, would log one).
  if (!a_szHome || !a_szHome[0] || !DevInstalledFileThere(szLibrary)) {
    OSLOG(OS_LOG_DEBUG, kNoLibrary);
    OSMEMDELETE(posresource);
    return DEV_STS_SUCCESS;
  }
  if (posresource->Open(szLibrary, "DEVICECONFIG", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, kNoLibrary);
    OSMEMDELETE(posresource);
    return DEV_STS_SUCCESS;
  }
  const std::string strConfig((const char*)posresource->GetPointer(), (size_t)posresource->GetSize());
  std::string strList;
  const size_t from = strConfig.find("<devdevicelist>");
  const size_t to = strConfig.find("</devdevicelist>");
  if (from != std::string::npos && to != std::string::npos && to > from) strList = strConfig.substr(from, to - from);
  const char* szFriendly = a_szFriendly ? a_szFriendly : "(unknown)";
  if (!MeetsMinimum(strList, szFriendly, a_szSerial)) {
    OSMEMDELETE(posresource);
    return DEV_STS_SUCCESS;
  }
  COsUsb* posusb = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsUsb, posresource, a_szFile ? a_szFile : "(unknown)", szFriendly,
                                 a_szSerial ? a_szSerial : "0000000000000000");
  OSMEMDELETE(posresource);
  if (!posusb) return DEV_STS_LOWMEMORY;
  *a_pposusb = posusb;
  return DEV_STS_SUCCESS;
}
