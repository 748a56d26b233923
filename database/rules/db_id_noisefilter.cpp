// db_id_noisefilter.cpp: the rules of NOISEFILTER.
#include "db_id_noisefilter.h"

#include "db_id_halftones.h"
#include "db_rules.h"

EOSSTS CNOISEFILTER::FixAccess() { return FixAccessByHalftones(this); }

EOSSTS CNOISEFILTER::FixCurrent() { return FixCurrentByHalftones(this); }

EOSSTS CNOISEFILTER::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  // Tested first, so that a model without the enumeration keeps the built-in list and default.
  if (!pdatabase || !pdatabase->ConfigEnumGetFirst("filternoise", DB_CONFIGTARGET_COMMON)) return DB_STS_SUCCESS;
  if (!DbRuleEnumDefault(this, 1, 6, "filternoise", DB_CONFIGTARGET_COMMON, false)) return DB_STS_SUCCESS;
  // The list may have lost the built-in default: with 3 and 4 listed and a default of 1, it
  // becomes 3.
  if (!HasDefaultItem(GetDefaultLong())) {
    SetDefaultLong(GetDefaultItem(0));
    FixDefaultReset();
  }
  return DB_STS_SUCCESS;
}
