// db_id_checkdigit.cpp: the rules of CHECKDIGIT.
#include "db_id_checkdigit.h"

#include "db_rules.h"

EOSSTS CCHECKDIGIT::FixDefault() {
  DbRuleFeatureGate(this, "iacheckdigit");
  return DB_STS_SUCCESS;
}
