// db_id_thinthickenamount.cpp: the rules of THINTHICKENAMOUNT.
#include "db_id_thinthickenamount.h"

#include "db_rules.h"

// Gates the setting on both range keys in turn, the first missing one ending the work, then bounds
// the built-in default by the model's range.
EOSSTS CTHINTHICKENAMOUNT::FixDefault() {
  if (!DbRuleFeatureGate(this, "thinthickenamount_rangemax") || !DbRuleFeatureGate(this, "thinthickenamount_rangemin"))
    return DB_STS_SUCCESS;
  DbRuleRangeDefault(this, "thinthickenamount", DB_CONFIGTARGET_COMMON, DB_RULERANGE_VALUE, GetDefaultLong(), false);
  return DB_STS_SUCCESS;
}
