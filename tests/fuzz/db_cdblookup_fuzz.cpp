// Fuzz target: a LOOKUP text of any shape (as a scan-history file may carry
// it) loaded into a private lookup table, then searched.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db_cdblookup.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  std::string strText((const char*)a_pu8Data, a_sizetData);
  CDbLookup dblookup;
  if (dblookup.Open2(DB_API_NATIVE, nullptr, strText.c_str(), strText.size(), false) == OS_STS_SUCCESS) {
    for (int i = 0; i < dblookup.GetRecordCount(); i++) {
      DbLookup2* p = dblookup.GetRecord(i);
      (void)dblookup.FindEdbid((int)p->u32Id);
      if (p->szLexicon) (void)dblookup.FindLexicon(p->szLexicon);
      for (int k = 0; k < p->i32EnumCount; k++) {
        DbLookup2Enum* pe = dblookup.FindDbEnumIndex(p, k);
        if (pe && pe->szLexicon) (void)dblookup.FindLexiconEnum(p, pe->szLexicon);
      }
    }
  }
  return 0;
}
