// db_id_foregroundboldnessmode.cpp: the rules of FOREGROUNDBOLDNESSMODE.
#include "db_id_foregroundboldnessmode.h"

#include "db_rules.h"

// Leaves the mode list to the shared enumeration helper and reports success whatever the model
// lists.
EOSSTS CFOREGROUNDBOLDNESSMODE::FixDefault() {
  DbRuleEnumDefault(this, 1, 4, "foregroundboldnessmode", DB_CONFIGTARGET_COMMON, true);
  return DB_STS_SUCCESS;
}
