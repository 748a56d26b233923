// db_id_stampborderthickness.cpp: the rules of STAMPBORDERTHICKNESS and
// STAMPTEXTSIZE.
#include "db_id_stampborderthickness.h"

#include "db_rules_stamp.h"

// Passes each step to the shared stamp rules together with the datum itself, so both sizes run the
// same code.
EOSSTS CSTAMPBORDERTHICKNESS::FixAccess() { return DbRuleStampFixAccess(this); }
EOSSTS CSTAMPBORDERTHICKNESS::FixCurrent() { return DbRuleStampFollow(this); }
EOSSTS CSTAMPBORDERTHICKNESS::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}
