// Fuzz target: an override document of any shape loaded into a database
// with the lookup table of driver.so and two short colour-dropout lists.
// The load must not crash, and the record may hold only 0, a document type
// of the setting's list, or the number of a listed colour-dropout entry.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "db_cdatabase.h"
#include "db_deviceheaders.h"
#include "drv_cdrvoverride.h"
#include "os_cosmem.h"
#include "testpaths.h"

namespace {

CDatabase* MakeDatabase() {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  CDatabase* pdatabase = new CDatabase();
  pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, testsupport::DriverSo(), false);
  DbEcdoHeader* pstandard = static_cast<DbEcdoHeader*>(pdatabase->DeviceGetEcdoHeader());
  DbEcdoHeader* pcustom = static_cast<DbEcdoHeader*>(pdatabase->DeviceGetEcdoCustomHeader());
  const struct {
    DbEcdoHeader* pheader;
    int iValue;
    const char* szName;
  } aentry[] = {{pstandard, 5, "red"}, {pstandard + 1, 6, "both"}, {pcustom, 9, "both"}};
  for (const auto& entry : aentry) {
    entry.pheader->i32Value = entry.iValue;
    snprintf(entry.pheader->szEcdo, sizeof(entry.pheader->szEcdo), "%s", entry.szName);
  }
  return pdatabase;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static CDatabase* s_pdatabase = MakeDatabase();
  static COverride* s_poverride = new COverride();
  if (s_poverride->SetupDispatchTemplate() != OS_STS_SUCCESS) abort();
  const std::string strText(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  s_poverride->Process(strText.c_str(), s_pdatabase);
  const uint32_t* pu32 = s_pdatabase->GetOverride();
  const DbLookup2* pdblookup2 = s_pdatabase->LookupEdbid(DB_ID_DOCUMENTTYPE);
  if (pu32[0] && (!pdblookup2 || !s_pdatabase->LookupDbEnum(pdblookup2, (int)pu32[0]))) abort();
  if (pu32[1] != 0 && pu32[1] != 5 && pu32[1] != 6) abort();
  if (pu32[2] != 0 && pu32[2] != 9) abort();
  return 0;
}
