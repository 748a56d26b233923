// os_cosmonitor_filterusb.cpp: the USB filter that USB pairing writes: the
// adf scanners reached over USB that the running module's device
// configuration lists, cut down to what the service needs.
#include <cstring>
#include <string>

#include "os_cosmem.h"
#include "os_cosmonitor_filter.h"
#include "os_coslog.h"
#include "os_cosusbhttp_state.h"

namespace {

const char kDeviceListStart[] = "<devicelist>";
const char kDeviceListEnd[] = "</devicelist>";
const char kDeviceStart[] = "<device>";
const char kDeviceEnd[] = "</device>";

// Drops every device block that is not an adf scanner reached over USB.
void KeepUsbAdfDevices(std::string* a_pstr) {
  for (size_t at = a_pstr->find(kDeviceStart); at != std::string::npos; at = a_pstr->find(kDeviceStart, at)) {
    size_t end = a_pstr->find(kDeviceEnd, at);
    if (end == std::string::npos) break;
    end += strlen(kDeviceEnd);
    const std::string strBlock = a_pstr->substr(at, end - at);
    if (strBlock.find("<usb>") != std::string::npos &&
        strBlock.find("<devicetype>adf</devicetype>") != std::string::npos)
      at = end;
    else
      a_pstr->erase(at, end - at);
  }
}

// Until the text holds none, a_szOld becomes a_szNew (a_szNew shorter).
void Collapse(std::string* a_pstr, const char* a_szOld, const char* a_szNew) {
  const size_t n = strlen(a_szOld);
  for (size_t at = a_pstr->find(a_szOld); at != std::string::npos; at = a_pstr->find(a_szOld))
    a_pstr->replace(at, n, a_szNew);
}

}  // namespace

bool OsMonitorNamesNetwork(const char* a_szText) {
  return a_szText && (strstr(a_szText, "<ether>") || strstr(a_szText, "<wifi>") || strstr(a_szText, "<staticip>"));
}

char* OsMonitorUsbFilter(const char* a_szConfig) {
  const char* szConfig = a_szConfig ? a_szConfig : "";
  const char* pStart = strstr(szConfig, kDeviceListStart);
  if (!pStart) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: <devicelist> missing...<%s>", szConfig);
    return nullptr;
  }
  const char* pEnd = strstr(pStart, kDeviceListEnd);
  if (!pEnd) {
    OSLOG(OS_LOG_ERROR, "event>>> COsMonitor::FilterSet: </devicelist> missing...<%s>", szConfig);
    return nullptr;
  }
  std::string str(pStart, (size_t)(pEnd - pStart) + strlen(kDeviceListEnd));
  KeepUsbAdfDevices(&str);
  Collapse(&str, "<usenewpnplist>true</usenewpnplist>", "");
  OsUsbHttpRemoveElements(&str, "validate");
  OsUsbHttpRemoveElements(&str, "compname");
  Collapse(&str, " \r\n", "\r\n");
  Collapse(&str, " \n", "\n");
  Collapse(&str, "\r\n\r\n", "\r\n");
  Collapse(&str, "\n\n", "\n");
  char* sz = (char*)OSMEMALLOC(str.size() + 1, "usbfilter");
  if (sz) memcpy(sz, str.c_str(), str.size() + 1);
  return sz;
}
