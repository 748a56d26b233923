// Fuzz target: a DATABASE entry of any shape read into a database whose
// setting objects come from the lookup table of driver.so, then applied as
// the Default profile.
#include <cstddef>
#include <cstdint>

#include "db_cdatabase.h"
#include "db_cdbprofileitem.h"
#include "os_cosmem.h"
#include "testpaths.h"

namespace {

CDatabase* MakeDatabase() {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  CDatabase* pdatabase = new CDatabase();
  pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, testsupport::DriverSo(), false);
  return pdatabase;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static CDatabase* s_pdatabase = MakeDatabase();
  static CDbProfileItem* s_pdbprofileitem = new CDbProfileItem(s_pdatabase);
  if (s_pdbprofileitem->LoadDatabaseText((const char*)a_pu8Data, a_sizetData, false) == OS_STS_SUCCESS)
    s_pdbprofileitem->ResetToDatabaseResource(true);
  s_pdbprofileitem->LoadDatabaseText((const char*)a_pu8Data, a_sizetData, true);
  return 0;
}
