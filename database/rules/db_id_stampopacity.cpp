// db_id_stampopacity.cpp: the rules of STAMPOPACITY.
#include "db_id_stampopacity.h"

#include "db_rules_stamp.h"

EOSSTS CSTAMPOPACITY::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}
