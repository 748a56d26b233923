// db_id_adfseparation.cpp: the rules of ADFSEPARATION.
#include "db_id_adfseparation.h"

#include "db_rules.h"

EOSSTS CADFSEPARATION::FixDefault() {
  DbRuleEnumDefault(this, 1, 3, "adfseparation", DB_CONFIGTARGET_COMMON, false);
  return DB_STS_SUCCESS;
}
