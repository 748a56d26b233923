// db_id_imageaddress.cpp: the rules of IMAGEADDRESS.
#include "db_id_imageaddress.h"

#include "db_cdatabase.h"

EOSSTS CIMAGEADDRESS::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  // The database pointer is tested first, so GetDbIa is not called on null; with both present the
  // access stays untouched.
  if (!pdatabase || !pdatabase->GetDbIa()) SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}

EOSSTS CIMAGEADDRESS::Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) {
  return DbRuleIaValidate(this, a_edbidwindow, a_szText);
}
