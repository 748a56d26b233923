// db_id_powerofftimeoutenabled.cpp: the rules of POWEROFFTIMEOUTENABLED.
#include "db_id_powerofftimeoutenabled.h"

#include "db_rules.h"

// Ties the switch to the time-out it governs. An access of 0 left by the default pass ends the
// access rule early, so support for POWEROFFTIMEOUT cannot bring the item back.
EOSSTS CPOWEROFFTIMEOUTENABLED::FixAccess() {
  if (GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  CDatabase* pdatabase = GetDatabase();
  SetAccess(pdatabase && pdatabase->IsIdSupported(DB_ID_POWEROFFTIMEOUT) ? DB_ACCESS_READWRITE : DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}

EOSSTS CPOWEROFFTIMEOUTENABLED::FixDefault() {
  DbRuleFeatureGate(this, "powerofftimeoutenabled");
  return DB_STS_SUCCESS;
}
