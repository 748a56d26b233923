// db_id_adfactivefeed.cpp: the rules of ADFACTIVEFEED.
#include "db_id_adfactivefeed.h"

#include "db_rules.h"

EOSSTS CADFACTIVEFEED::FixDefault() {
  DbRuleEnumDefault(this, 1, 4, "adfactivefeed", DB_CONFIGTARGET_COMMON, false);
  return DB_STS_SUCCESS;
}
