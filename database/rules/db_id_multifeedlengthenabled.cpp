// db_id_multifeedlengthenabled.cpp: the rules of MULTIFEEDLENGTHENABLED.
#include "db_id_multifeedlengthenabled.h"

#include "db_rules.h"
#include "db_rules_multifeed.h"

// Unlike the sound settings, this one asks only about the flatbed, because it is itself a switch
// of the detection they depend on.
EOSSTS CMULTIFEEDLENGTHENABLED::FixAccess() { return DbRuleMultifeedAccess(this, !DbRuleMultifeedFlatbed()); }

EOSSTS CMULTIFEEDLENGTHENABLED::FixCurrent() {
  DbModified m;
  return DbRuleModified(&m) && m.iId == DB_ID_PAPERSOURCE ? FixAccess() : DB_STS_SUCCESS;
}
