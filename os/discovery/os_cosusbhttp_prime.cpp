// os_cosusbhttp_prime.cpp: COsUsbHttp::PrimeFilterFile, a model's filter file
// made to list every USB device of its device configuration (keeping the
// network devices it holds), and the filter comparison it shares with the
// settings refresh.
#include <cctype>
#include <cstring>
#include <string>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"
#include "os_cosusbhttp_state.h"
#include "os_osservices.h"

namespace {

constexpr size_t kPrimeWork = 262144;

// Removes every occurrence of each text.
void EraseAll(std::string* a_pstr, std::initializer_list<const char*> a_texts) {
  for (const char* sz : a_texts) {
    const size_t n = strlen(sz);
    for (size_t at = a_pstr->find(sz); at != std::string::npos; at = a_pstr->find(sz, at)) a_pstr->erase(at, n);
  }
}

// Replaces every occurrence of a_szOld by a_szNew, scanning on after each.
void PrimeReplaceAll(std::string* a_pstr, const char* a_szOld, const char* a_szNew) {
  const size_t n = strlen(a_szOld), m = strlen(a_szNew);
  for (size_t at = a_pstr->find(a_szOld); at != std::string::npos; at = a_pstr->find(a_szOld, at + m))
    a_pstr->replace(at, n, a_szNew);
}

// Until the text holds none: a_szOld replaced by a_szNew (a_szNew shorter).
void PrimeCollapse(std::string* a_pstr, const char* a_szOld, const char* a_szNew) {
  while (a_pstr->find(a_szOld) != std::string::npos) PrimeReplaceAll(a_pstr, a_szOld, a_szNew);
}

// Removes every element of the name whatever its form: with a content, with
// attributes, or written empty ("<name/>", "<name .../>"); a start tag cut
// short (no '>' before the next '<') loses only its own text. The loop ends
// for any text: each pass removes the start tag it found or steps past a
// longer name.
void RemoveElements(std::string* a_pstr, const char* a_szName) {
  const std::string strOpen = std::string("<") + a_szName;
  const std::string strClose = std::string("</") + a_szName + ">";
  for (size_t at = a_pstr->find(strOpen); at != std::string::npos; at = a_pstr->find(strOpen, at)) {
    const size_t after = at + strOpen.size();
    const unsigned char chNext = after < a_pstr->size() ? (unsigned char)(*a_pstr)[after] : 0;
    if (chNext && (isalnum(chNext) || strchr("-_.:", chNext))) {
      at = after;  // another element whose name starts alike
      continue;
    }
    const size_t gt = a_pstr->find('>', at);
    const size_t lt = a_pstr->find('<', after);
    if (!strchr(">/ \t\r\n", chNext) || !chNext || gt == std::string::npos || (lt != std::string::npos && lt < gt)) {
      a_pstr->erase(at, strOpen.size());
      continue;
    }
    if ((*a_pstr)[gt - 1] == '/') {
      a_pstr->erase(at, gt + 1 - at);
      continue;
    }
    const size_t close = a_pstr->find(strClose, gt);
    a_pstr->erase(at, (close == std::string::npos ? gt + 1 : close + strClose.size()) - at);
  }
}

// The cleanup of the text: no validate or compname elements, no blank lines.
void Cleanup(std::string* a_pstr) {
  RemoveElements(a_pstr, "validate");
  RemoveElements(a_pstr, "compname");
  PrimeCollapse(a_pstr, "\r\n\r\n", "\r\n");
  PrimeCollapse(a_pstr, "\n\n", "\n");
}

// Appends "\r\n\t" and each <device> block of the text that holds (or, with
// a_blUsb false, does not hold) "<usb>".
void AppendDevices(std::string* a_pstr, const char* a_szText, bool a_blUsb) {
  for (const char* p = strstr(a_szText, "<device>"); p; p = strstr(p, "<device>")) {
    const char* pEnd = strstr(p, "</device>");
    if (!pEnd) break;
    pEnd += strlen("</device>");
    const std::string strBlock(p, (size_t)(pEnd - p));
    if ((strBlock.find("<usb>") != std::string::npos) == a_blUsb) *a_pstr += "\r\n\t" + strBlock;
    p = pEnd;
  }
}

// The normalised form of a filter text: lower case, no white space, no
// CDATA brackets, no simdefault elements (and with a_blShortIds "0x0" ids
// written short).
std::string Normalise(const char* a_szText, bool a_blShortIds) {
  std::string str;
  for (const char* p = a_szText; *p; p++)
    if (!strchr(" \t\r\n", *p)) str += (char)tolower((unsigned char)*p);
  EraseAll(&str, {"<![cdata[", "]]>", "<simdefault>true</simdefault>", "<simdefault>false</simdefault>"});
  if (a_blShortIds) {
    PrimeReplaceAll(&str, "<vid>0x0", "<vid>0x");
    PrimeReplaceAll(&str, "<pid>0x0", "<pid>0x");
  }
  return str;
}

// The filter file's path: given, or the model's (its folder made).
bool FilterPath(const char* a_szGiven, char* a_szPath, size_t a_sizetPath) {
  if (a_szGiven && a_szGiven[0]) {
    COsString::SStrCpy(a_szPath, a_sizetPath, a_szGiven);
    return true;
  }
  return OsUsbHttpModelFile(true, ".filter", a_szPath, a_sizetPath, true);
}

bool Prime(const char* a_szFilterPath, const char* a_szDeviceConfig) {
  char szPath[1024];
  if (!FilterPath(a_szFilterPath, szPath, sizeof(szPath))) return false;
  char* szConfig = a_szDeviceConfig && a_szDeviceConfig[0]
                       ? COsString::StrDuplicate(a_szDeviceConfig, __FILE__, __LINE__)
                       : COsUsb::DeviceConfig(nullptr, false);
  if (!szConfig || !szConfig[0]) {
    OSLOG(OS_LOG_ERROR, "DeviceConfig failed...");
    OSMEMFREE(szConfig);
    return false;
  }
  // Only the content of the devicelist element.
  std::string strConfig = szConfig;
  OSMEMFREE(szConfig);
  const size_t start = strConfig.find("<devicelist>");
  const size_t end = strConfig.rfind("</devicelist>");
  if (start != std::string::npos && end != std::string::npos && end > start)
    strConfig = strConfig.substr(start + strlen("<devicelist>"), end - start - strlen("<devicelist>"));
  std::string strText = "<devicelist>";
  AppendDevices(&strText, strConfig.c_str(), true);
  EraseAll(&strText, {"<usenewpnplist>true</usenewpnplist>"});
  Cleanup(&strText);
  // The network scanners kept are only those of a filter of this process's
  // user or root; another user's file or link at the name is replaced.
  char* szOld = OsUsbServiceReadTrusted(szPath, 5000);
  if (szOld) AppendDevices(&strText, szOld, false);
  strText += "\r\n</devicelist>";
  PrimeReplaceAll(&strText, std::string(14, ' ').c_str(), "\t\t\t");
  PrimeReplaceAll(&strText, std::string(12, ' ').c_str(), "\t\t");
  PrimeReplaceAll(&strText, std::string(10, ' ').c_str(), "\t");
  for (int i = 0; i < 4; i++) PrimeReplaceAll(&strText, "\t\r\n", "\r\n");
  for (int i = 0; i < 4; i++) PrimeReplaceAll(&strText, "\t\n", "\n");
  PrimeReplaceAll(&strText, "\r\n\r\n", "\r\n");
  PrimeReplaceAll(&strText, "\n\n", "\n");
  Cleanup(&strText);
  bool blOk = true;
  if (strText.size() + 1 > kPrimeWork) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    blOk = false;
  } else if (!(szOld && szOld[0] && OsUsbHttpSameFilter(szOld, strText.c_str(), false))) {
    OSLOG(OS_LOG_ERROR, "COsUsbHttp::PrimeFilterFile: updating <%s>", szPath);
    if (OsUsbServiceWriteFile(szPath, strText.c_str(), false) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "OsFileWriteFile failed...");
      blOk = false;
    }
  }
  OSMEMFREE(szOld);
  return blOk;
}

}  // namespace

void OsUsbHttpRemoveElements(std::string* a_pstr, const char* a_szName) { RemoveElements(a_pstr, a_szName); }

bool OsUsbHttpSameFilter(const char* a_szOld, const char* a_szNew, bool a_blShortIds) {
  return Normalise(a_szOld, a_blShortIds) == Normalise(a_szNew, a_blShortIds);
}

bool COsUsbHttp::PrimeFilterFile(bool a_blStandAlone, const char* a_szFilterPath, const char* a_szDeviceConfig) {
  if (a_blStandAlone) {
    OsServicesProcessInterfaceOpen(
        "<task><interfaceopen><callername>setup</callername><logging>on</logging><logginglevel>1</logginglevel>"
        "</interfaceopen></task>",
        false);
    OsServicesStart(nullptr);
  }
  const bool blOk = Prime(a_szFilterPath, a_szDeviceConfig);
  if (a_blStandAlone) OsServicesStop();
  return blOk;
}
