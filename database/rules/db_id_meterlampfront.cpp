// db_id_meterlampfront.cpp: the rules of the range meters.
#include "db_id_meterlampfront.h"

#include "db_id_meterfirstscan.h"
#include "db_rules.h"

// The other meter classes inherit this pair, so the object's own id decides whether it counts as a
// feeder part.
EOSSTS CMETERLAMPFRONT::FixAccess() { return DbRuleMeterAccess(this); }
EOSSTS CMETERLAMPFRONT::FixCurrent() { return DbRuleMeterReact(this); }

EOSSTS CMETERLAMPREAR::FixDefault() {
  DbRuleFeatureGate(this, "duplex");
  return DB_STS_SUCCESS;
}
