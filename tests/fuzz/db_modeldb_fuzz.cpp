// Fuzz target: a model override text of any shape applied to a database
// whose settings are all present (the lookup table of driver.so when it was
// built, else settings without names).
#include <cstddef>
#include <cstdint>
#include <string>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "os_cosmem.h"
#include "testpaths.h"

namespace {

CDatabase* MakeDatabase() {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  CDatabase* pdatabase = new CDatabase();
  pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, testsupport::DriverSo(), false);
  for (int i = 1; i <= DB_ID_MAX; i++) {
    for (int b = 1; b <= 5; b++) {
      CDbDatum* p = CDbDatum::Slot(0, i, b);
      if (CDbEnum* pdbenum = dynamic_cast<CDbEnum*>(p))
        pdbenum->InitEnumLong((EDBID)i, (EDBBIN)b, DB_ACCESS_READWRITE, DB_DEVICEDATA_NONE, 1, 1);
      else if (CDbRange* pdbrange = dynamic_cast<CDbRange*>(p))
        pdbrange->InitRangeLong((EDBID)i, (EDBBIN)b, DB_ACCESS_READWRITE, DB_DEVICEDATA_NONE, 0, 0, 100, 1, 0, 0, 100, 1);
      else if (CDbString* pdbstring = dynamic_cast<CDbString*>(p))
        pdbstring->InitString((EDBID)i, (EDBBIN)b, DB_ACCESS_READWRITE, DB_DEVICEDATA_NONE, 63, "", "", "", "");
    }
  }
  return pdatabase;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static CDatabase* s_pdatabase = MakeDatabase();
  std::string strText((const char*)a_pu8Data, a_sizetData);
  s_pdatabase->GetDbConfig()->SetModelDb(strText.c_str());
  s_pdatabase->FixDefaultUsingModelDb();
  return 0;
}
