// db_id_dualstackingenabled.cpp: the rules of DUALSTACKINGENABLED.
#include "db_id_dualstackingenabled.h"

#include "db_rules.h"

EOSSTS CDUALSTACKINGENABLED::FixDefault() {
  DbRuleFeatureGate(this, "dualstacking");
  return DB_STS_SUCCESS;
}
