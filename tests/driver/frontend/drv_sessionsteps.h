// drv_sessionsteps.h: the tasks and reply readers that the session tests
// through DriverEntry share: a task with its ids as the entry helper's
// "D:" step, the open/begin/end/close steps, and readers of an element's
// content (CDATA unwrapped), the status word and an attribute.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace drvsessionsteps {

inline std::string Task(int a_iId, const std::string& a_strBody) {
  char szIds[80];
  snprintf(szIds, sizeof(szIds), "<task id='%020d' reply='%020d'>", a_iId, 0);
  return "D:" + std::string(szIds) + a_strBody + "</task>";
}
// A set of one setting's current value (a_strMore: more elements inside it).
inline std::string SetBody(const std::string& a_strName, const std::string& a_strValue,
                           const std::string& a_strMore = "") {
  return "<set><id>" + a_strName + "</id><valuecurrent>" + a_strValue + "</valuecurrent>" + a_strMore + "</set>";
}

inline std::string Get(int a_iId, const std::string& a_strName) {
  return Task(a_iId, "<get><id>" + a_strName + "</id></get>");
}

inline const std::string kOpenStep = Task(1, "<interfaceopen><callername>entrytest</callername></interfaceopen>");
inline const std::string kBeginStep = Task(2, "<sessionbegin></sessionbegin>");
inline const std::string kEndStep = Task(90, "<sessionend></sessionend>");
inline const std::string kCloseStep = Task(91, "<interfaceclose></interfaceclose>");

// The content of the first <a_strName> at or after a_sizetFrom; "" without one.
inline std::string Element(const std::string& a_str, const std::string& a_strName, size_t a_sizetFrom = 0) {
  size_t at = a_str.find("<" + a_strName + ">", a_sizetFrom);
  if (at == std::string::npos) return "";
  at += a_strName.size() + 2;
  size_t end = a_str.find("</" + a_strName + ">", at);
  std::string str = end == std::string::npos ? "" : a_str.substr(at, end - at);
  if (str.rfind("<![CDATA[", 0) == 0 && str.size() >= 12) str = str.substr(9, str.size() - 12);
  return str;
}
inline std::string Status(const std::string& a_str) { return Element(a_str, "status"); }

// Every content of <a_strName> in the text, in order.
inline std::vector<std::string> Elements(const std::string& a_str, const std::string& a_strName) {
  std::vector<std::string> vec;
  for (size_t at = a_str.find("<" + a_strName + ">"); at != std::string::npos;
       at = a_str.find("<" + a_strName + ">", at + 1))
    vec.push_back(Element(a_str, a_strName, at));
  return vec;
}
inline std::string Attribute(const std::string& a_str, const char* a_szName) {
  size_t at = a_str.find(std::string(" ") + a_szName + "='");
  if (at == std::string::npos) return "";
  at += strlen(a_szName) + 3;
  return a_str.substr(at, a_str.find('\'', at) - at);
}

}  // namespace drvsessionsteps
