// sim_peerentry.h: driving a stand-in library of peers/ through its C entry
// as the driver does: the library loaded with dlopen, task texts in the
// driver's envelope, the reply's status word and elements read back.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace simpeer {

typedef const char* (*EntryProc)(const char*);

// A task in the driver's envelope: one command, its children one per line.
inline std::string Task(int a_iId, const std::string& a_strCommand, const std::string& a_strChildren = "") {
  char szHead[128];
  snprintf(szHead, sizeof(szHead), "<task bytes='00000000000000000000' id='%020d' reply='00000000000000000000'>\n",
           a_iId);
  if (a_strChildren.empty()) return std::string(szHead) + "\t<" + a_strCommand + "></" + a_strCommand + ">\n</task>\n";
  return std::string(szHead) + "\t<" + a_strCommand + ">\n" + a_strChildren + "\t</" + a_strCommand + ">\n</task>\n";
}

inline std::string Child(const std::string& a_strName, const std::string& a_strValue) {
  return "\t\t<" + a_strName + ">" + a_strValue + "</" + a_strName + ">\n";
}

// The content of the first <a_strName> element at or after a_sizetFrom;
// empty when there is none.
inline std::string Element(const std::string& a_strText, const std::string& a_strName, size_t a_sizetFrom = 0) {
  const std::string strOpen = "<" + a_strName + ">", strClose = "</" + a_strName + ">";
  const size_t sizetStart = a_strText.find(strOpen, a_sizetFrom);
  if (sizetStart == std::string::npos) return "";
  const size_t sizetEnd = a_strText.find(strClose, sizetStart);
  if (sizetEnd == std::string::npos) return "";
  return a_strText.substr(sizetStart + strOpen.size(), sizetEnd - sizetStart - strOpen.size());
}

inline std::string Status(const std::string& a_strReply) { return Element(a_strReply, "status"); }

inline long Number(const std::string& a_strReply, const std::string& a_strName) {
  return atol(Element(a_strReply, a_strName).c_str());
}

// One loaded library and its entry.
class Library {
 public:
  Library(const char* a_szPath, const char* a_szEntry) {
    m_pv = dlopen(a_szPath, RTLD_NOW | RTLD_LOCAL);
    if (m_pv) m_pfn = (EntryProc)dlsym(m_pv, a_szEntry);
  }
  ~Library() {
    if (m_pv) dlclose(m_pv);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool Loaded() const { return m_pfn != nullptr; }
  std::string Send(const std::string& a_strCommand, const std::string& a_strChildren = "") {
    const char* sz = m_pfn(Task(++m_iId, a_strCommand, a_strChildren).c_str());
    return sz ? sz : "";
  }
  std::string Word(const std::string& a_strCommand, const std::string& a_strChildren = "") {
    return Status(Send(a_strCommand, a_strChildren));
  }

 private:
  void* m_pv = nullptr;
  EntryProc m_pfn = nullptr;
  int m_iId = 0;
};

}  // namespace simpeer
