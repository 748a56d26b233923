// drv_settablevalues.h: reading a setting's report pair (as a get answers
// it) for the values a front end may set it to, shared by the session bench
// and the test that pins the replies of those sets: the status word, an
// element's text (CDATA unwrapped) and the values to try besides the
// current one.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace drvsettable {

// The text of the first element a_szName in a_str at or after a_sizetFrom
// ("" when missing).
inline std::string Element(const std::string& a_str, const char* a_szName, size_t a_sizetFrom = 0) {
  const std::string strOpen = std::string("<") + a_szName + ">";
  size_t at = a_str.find(strOpen, a_sizetFrom);
  if (at == std::string::npos) return "";
  at += strOpen.size();
  if (a_str.compare(at, 9, "<![CDATA[") == 0) {
    at += 9;
    return a_str.substr(at, a_str.find("]]>", at) - at);
  }
  return a_str.substr(at, a_str.find('<', at) - at);
}

// The status word of a reply ("" without one).
inline std::string Status(const char* a_szReply) {
  const char* sz = a_szReply ? strstr(a_szReply, "<status>") : nullptr;
  if (!sz) return "";
  sz += 8;
  const char* szEnd = strchr(sz, '<');
  return std::string(sz, szEnd ? (size_t)(szEnd - sz) : strlen(sz));
}

// Values to try besides the current one: the range's neighbours, the list's
// other values (at most six), a text.
inline std::vector<std::string> Candidates(const std::string& a_strReport, const std::string& a_strCurrent) {
  std::vector<std::string> vec;
  if (a_strReport.find("<reportrange>") != std::string::npos) {
    const long lMin = atol(Element(a_strReport, "rangemin").c_str()), lMax = atol(Element(a_strReport, "rangemax").c_str());
    long lStep = atol(Element(a_strReport, "rangestep").c_str());
    if (lStep <= 0) lStep = 1;
    const long lCurrent = atol(a_strCurrent.c_str());
    if (lCurrent + lStep <= lMax) vec.push_back(std::to_string(lCurrent + lStep));
    if (lCurrent - lStep >= lMin) vec.push_back(std::to_string(lCurrent - lStep));
  } else if (a_strReport.find("<reportenum>") != std::string::npos) {
    const size_t sizetEnum = a_strReport.find("<enum>");
    const size_t sizetEnd = a_strReport.find("</enum>");
    for (size_t at = a_strReport.find("<value>", sizetEnum); at != std::string::npos && at < sizetEnd && vec.size() < 6;
         at = a_strReport.find("<value>", at + 1)) {
      const std::string str = Element(a_strReport, "value", at);
      if (str != a_strCurrent) vec.push_back(str);
    }
  } else if (a_strReport.find("<reportstring>") != std::string::npos) {
    vec.push_back(a_strCurrent == "bench" ? "bench2" : "bench");
  }
  return vec;
}

// The ids of an idlist reply, in order.
inline std::vector<std::string> Ids(const std::string& a_strIdList) {
  std::vector<std::string> vec;
  for (size_t at = a_strIdList.find("<id>"); at != std::string::npos; at = a_strIdList.find("<id>", at + 1))
    vec.push_back(Element(a_strIdList, "id", at));
  return vec;
}

}  // namespace drvsettable
