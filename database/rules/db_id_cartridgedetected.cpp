// db_id_cartridgedetected.cpp: the rules of CARTRIDGEDETECTED.
#include "db_id_cartridgedetected.h"

#include "db_rules.h"

EOSSTS CCARTRIDGEDETECTED::FixDefault() {
  DbRuleFeatureGate(this, "cartridgedetect");
  return DB_STS_SUCCESS;
}
