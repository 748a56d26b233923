// Fuzz target: a model's .events record (JSON) into the client's callback
// text. Whatever the record holds, the text is one callback element with one
// event and one user element: no value can add or end an element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosmem.h"
#include "os_cosmonitor_events.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

// The text with its CDATA sections left out: markup there is text.
std::string Markup(const std::string& a_str) {
  std::string str;
  size_t at = 0;
  for (size_t open = a_str.find("<![CDATA["); open != std::string::npos; open = a_str.find("<![CDATA[", at)) {
    str += a_str.substr(at, open - at);
    const size_t close = a_str.find("]]>", open + 9);
    if (close == std::string::npos) abort();  // every section is closed
    at = close + 3;
  }
  return str + a_str.substr(at);
}

size_t Count(const std::string& a_strText, const char* a_sz) {
  const std::string a_str = Markup(a_strText);
  size_t n = 0;
  for (size_t at = a_str.find(a_sz); at != std::string::npos; at = a_str.find(a_sz, at + 1)) n++;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  const std::string strInput(reinterpret_cast<const char*>(a_pu8), a_sizet);
  if (strInput.find('\0') != std::string::npos) return 0;
  OsMonitorEventRecord rec;
  uint32_t u32Position = 0;
  if (!OsMonitorEventRecordRead(strInput.c_str(), &rec, &u32Position)) return 0;
  if (strnlen(rec.szUserName, sizeof(rec.szUserName)) == sizeof(rec.szUserName) ||
      strnlen(rec.szSource, sizeof(rec.szSource)) == sizeof(rec.szSource) ||
      strnlen(rec.szEvent, sizeof(rec.szEvent)) == sizeof(rec.szEvent) ||
      strnlen(rec.szOwner, sizeof(rec.szOwner)) == sizeof(rec.szOwner))
    abort();
  for (const char* sz : {rec.szSource, rec.szEvent})
    for (const char* p = sz; *p; p++)
      if (*p >= 'A' && *p <= 'Z') abort();
  const std::string strText = OsMonitorEventRecordText(&rec, rec.szUserName);
  if (strText.rfind("<callback><event>", 0) != 0 || Count(strText, "</callback>") != 1 ||
      strText.compare(strText.size() - 11, 11, "</callback>") != 0)
    abort();
  if (Count(strText, "<event>") != 1 || Count(strText, "</event>") != 1 || Count(strText, "<username>") != 1 ||
      Count(strText, "<source>") > 1 || Count(strText, "<owner>") > 1 || Count(strText, "<button>") > 1)
    abort();
  // A button text for a button number only, and then its number as written.
  if ((Count(strText, "<button>") == 1) != (rec.u32Button != 0)) abort();
  if (rec.u32Button && strText.find("<button>" + std::to_string(rec.u32Button) + "</button>") == std::string::npos)
    abort();
  return 0;
}
