// dev_deviceinfo.cpp: the device information of a scanner's data folder for
// the device list.
#include "dev_deviceinfo.h"

#include <cstdio>
#include <cstring>

#include "dev_datafiles.h"
#include "dev_dataplace.h"

namespace {

// Entries read from device.xml, in the order they are written.
const char* const kDeviceXmlTags[] = {"model", "connection", "versiontapir", "versionfirmware", "versionfirmwaretcm"};

// The content of the first <a_szTag> element of the text (up to 255
// characters, at most up to its end tag), "" without one.
std::string Content(const char* a_szText, const char* a_szTag) {
  if (!a_szText) return "";
  const std::string strOpen = std::string("<") + a_szTag + ">";
  const std::string strClose = std::string("</") + a_szTag + ">";
  const char* sz = strstr(a_szText, strOpen.c_str());
  if (!sz) return "";
  sz += strOpen.size();
  const char* szEnd = strstr(sz, strClose.c_str());
  if (!szEnd) return "";
  std::string str(sz, (size_t)(szEnd - sz));
  if (str.rfind("<![CDATA[", 0) == 0 && str.size() >= 12 && str.compare(str.size() - 3, 3, "]]>") == 0)
    str = str.substr(9, str.size() - 12);
  return str.substr(0, 255);
}

void Escaped(std::string* a_pstr, const std::string& a_str) {
  for (char c : a_str) {
    if (c == '<')
      *a_pstr += "&lt;";
    else if (c == '>')
      *a_pstr += "&gt;";
    else if (c == '&')
      *a_pstr += "&amp;";
    else if ((unsigned char)c >= 0x20)
      a_pstr->push_back(c);
  }
}

void Entry(std::string* a_pstr, const char* a_szTag, const std::string& a_strValue) {
  if (a_strValue.empty()) return;
  *a_pstr += std::string("\n\t\t\t<") + a_szTag + ">";
  Escaped(a_pstr, a_strValue);
  *a_pstr += std::string("</") + a_szTag + ">";
}

// A whole small file of the held folder, or "" when it cannot be read.
std::string ReadSmall(int a_iFolder, const char* a_szName) {
  std::string str;
  if (!DevDataPlaceRead(a_iFolder, a_szName, DEV_DATAFILE_MAX, &str)) return "";
  return str.substr(0, strnlen(str.c_str(), str.size()));
}

}  // namespace

std::string DevDataDeviceInfoFromTexts(const char* a_szSerial, const char* a_szDeviceXml,
                                       const char* a_szAccumulators) {
  std::string str = "\t\t<tw_log>";
  for (int i = 0; i < 2; i++) Entry(&str, kDeviceXmlTags[i], Content(a_szDeviceXml, kDeviceXmlTags[i]));
  Entry(&str, "serialnumber", a_szSerial ? a_szSerial : "");
  for (size_t i = 2; i < sizeof(kDeviceXmlTags) / sizeof(kDeviceXmlTags[0]); i++)
    Entry(&str, kDeviceXmlTags[i], Content(a_szDeviceXml, kDeviceXmlTags[i]));
  DevDataAccumulators acc;
  DevDataAccumulatorsRead(a_szAccumulators, &acc);
  char sz[256];
  snprintf(sz, sizeof(sz),
           "\n\t\t<accumulators>\n\t\t\t<multifeedcount>%u</multifeedcount>\n\t\t\t<paperjamcount>%u</paperjamcount>"
           "\n\t\t\t<othererrorcount>%u</othererrorcount>\n\t\t</accumulators>",
           (unsigned)acc.i64Multifeed, (unsigned)acc.i64Paperjam, (unsigned)acc.i64Othererror);
  str += sz;
  return str + "\n\t\t</tw_log>";
}

std::string DevDataDeviceInfoText(int a_iFolder, const char* a_szSerial) {
  const std::string strDevice = ReadSmall(a_iFolder, "device.xml");
  const std::string strAccumulators = ReadSmall(a_iFolder, "accumulators.xml");
  return DevDataDeviceInfoFromTexts(a_szSerial, strDevice.c_str(), strAccumulators.c_str());
}
