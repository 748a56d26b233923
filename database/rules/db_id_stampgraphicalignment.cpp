// db_id_stampgraphicalignment.cpp: the rules of STAMPGRAPHICALIGNMENT.
#include "db_id_stampgraphicalignment.h"

#include "db_rules_stamp.h"

// Leaves access, reaction to changes and default to the shared stamp rules and reports success
// after the default gate.
EOSSTS CSTAMPGRAPHICALIGNMENT::FixAccess() { return DbRuleStampFixAccess(this); }
EOSSTS CSTAMPGRAPHICALIGNMENT::FixCurrent() { return DbRuleStampFollow(this); }
EOSSTS CSTAMPGRAPHICALIGNMENT::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}
