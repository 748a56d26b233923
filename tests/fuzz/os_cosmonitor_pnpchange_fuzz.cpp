// Fuzz target: a pnp.list change text ("<pnpchange>" with device elements)
// read element by element into the client's slot texts. Every element read
// lies inside the text, within the content limit, and its slot texts keep
// one event and one user element.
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
  OsMonitorPnpChange change;
  const char* szCursor = strInput.c_str();
  size_t n = 0;
  while (OsMonitorPnpChangeNext(&szCursor, &change)) {
    if (++n > strInput.size()) abort();  // every element uses up input
    if (change.strContent.size() > 2047 || change.strContent.find("</device>") != std::string::npos) abort();
    if (strInput.find(change.strContent) == std::string::npos) abort();
    if (strnlen(change.szPnp, sizeof(change.szPnp)) == sizeof(change.szPnp) ||
        strnlen(change.szButton, sizeof(change.szButton)) == sizeof(change.szButton))
      abort();
    const uint32_t u32Wire = change.osusbfindKey.eosusbwire;
    if (u32Wire != 1 && u32Wire != 2 && u32Wire != 4 && u32Wire != 16) abort();
    const std::string strButton = OsMonitorTextSlotButton("user", change.szButton);
    if (CountInMarkup(strButton, "<event>") != 1 || CountInMarkup(strButton, "<button>") != 1 ||
        CountInMarkup(strButton, "</button>") != 1)
      abort();
    const std::string strSlot = OsMonitorTextSlot(true, "u", change.strContent.c_str());
    if (strSlot != "<callback>\n\t<event>connected</event>\n\t<username><![CDATA[u]]></username>\n\t<device>\n\t\t" +
                       change.strContent + "</device>\n</callback>")
      abort();
    if (szCursor && (szCursor < strInput.c_str() || szCursor > strInput.c_str() + strInput.size())) abort();
  }
  return 0;
}
