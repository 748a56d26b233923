// db_id_ultrasonicsensitivity.cpp: the rules of ULTRASONICSENSITIVITY.
#include "db_id_ultrasonicsensitivity.h"

#include "db_rules.h"
#include "db_rules_multifeed.h"

// Leaves the access to the shared multifeed rule, telling it whether the flatbed is out of use,
// and asks again after a paper source change.
EOSSTS CULTRASONICSENSITIVITY::FixAccess() { return DbRuleMultifeedAccess(this, !DbRuleMultifeedFlatbed()); }

EOSSTS CULTRASONICSENSITIVITY::FixCurrent() {
  DbModified m;
  return DbRuleModified(&m) && m.iId == DB_ID_PAPERSOURCE ? FixAccess() : DB_STS_SUCCESS;
}
