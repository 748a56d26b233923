// Fuzz target: a LABELS text of any shape loaded into a label table, then
// read by key and by index.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db_cdblabel.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  std::string strText((const char*)a_pu8Data, a_sizetData);
  CDbLabel dblabel;
  if (dblabel.LoadText("en_usa", strText.c_str(), strText.size()) == OS_STS_SUCCESS) {
    for (int i = 0;; i++) {
      const char* sz = dblabel.Get(nullptr, i);
      if (!sz) break;
      (void)dblabel.Get(sz, -1);
    }
  }
  return 0;
}
