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
#include "os_markupcount.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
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
  if (strText.rfind("<callback><event>", 0) != 0 || CountInMarkup(strText, "</callback>") != 1 ||
      strText.compare(strText.size() - 11, 11, "</callback>") != 0)
    abort();
  if (CountInMarkup(strText, "<event>") != 1 || CountInMarkup(strText, "</event>") != 1 ||
      CountInMarkup(strText, "<username>") != 1 || CountInMarkup(strText, "<source>") > 1 ||
      CountInMarkup(strText, "<owner>") > 1 || CountInMarkup(strText, "<button>") > 1)
    abort();
  // A button text for a button number only, and then its number as written.
  if ((CountInMarkup(strText, "<button>") == 1) != (rec.u32Button != 0)) abort();
  if (rec.u32Button && strText.find("<button>" + std::to_string(rec.u32Button) + "</button>") == std::string::npos)
    abort();
  return 0;
}
