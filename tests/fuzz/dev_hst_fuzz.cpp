// Fuzz target: any bytes read as a scan history file. The reader must
// never read past them, and what it writes is either nothing or a document
// that the XML parser loads whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dev_history.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  std::string str;
  const long lRecords = DevHistoryToXml(a_pu8, a_sizet, "/fuzz/M_S.hst", 0, &str);
  if (lRecords < 0 || (lRecords > 0 && str.empty())) __builtin_trap();
  if (str.empty()) return 0;
  if (str.rfind("<history>\n", 0) != 0 || str.size() < 20 || str.compare(str.size() - 10, 10, "</history>") != 0)
    __builtin_trap();
  COsXml osxml;
  if (osxml.DocumentLoad(str.c_str(), (int)str.size() + 1) != OS_STS_SUCCESS) __builtin_trap();
  return 0;
}
