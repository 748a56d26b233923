// db_id_foregroundboldnessaggressiveness.cpp: the rules of
// FOREGROUNDBOLDNESSAGGRESSIVENESS.
#include "db_id_foregroundboldnessaggressiveness.h"

#include "db_rules.h"
#include "db_rules_image.h"

// Ties a colour bin's aggressiveness to the boldness mode of the same bin in window 0; FixCurrent
// runs FixAccess again when that mode changes.
EOSSTS CFOREGROUNDBOLDNESSAGGRESSIVENESS::FixAccess() {
  if (!DbRuleAccessible(this) || !DbRuleColourBin(GetBin())) return DB_STS_SUCCESS;
  // A missing mode reads as 0, which disables the setting just as automaticbasic does.
  const int iMode = DbRuleValue(DbRuleInWindow(0, DB_ID_FOREGROUNDBOLDNESSMODE, GetBin()), 0);
  SetAccess(iMode == DB_ID_FOREGROUNDBOLDNESSMODE_ENUM_AUTOMATIC ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CFOREGROUNDBOLDNESSAGGRESSIVENESS::FixCurrent() {
  DbModified m;
  if (DbRuleModified(&m) && m.iId == DB_ID_FOREGROUNDBOLDNESSMODE && m.iBin == GetBin()) FixAccess();
  return DB_STS_SUCCESS;
}
