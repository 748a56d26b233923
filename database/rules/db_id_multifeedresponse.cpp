// db_id_multifeedresponse.cpp: the rules of MULTIFEEDRESPONSE.
#include "db_id_multifeedresponse.h"

#include "db_rules.h"

EOSSTS CMULTIFEEDRESPONSE::FixDefault() {
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  // Counted after the filter has run: a single remaining response leaves nothing to choose.
  if (GetDefaultItemCount() < 2) SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}
