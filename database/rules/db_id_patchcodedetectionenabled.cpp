// db_id_patchcodedetectionenabled.cpp: the rules of PATCHCODEDETECTIONENABLED.
#include "db_id_patchcodedetectionenabled.h"

#include "db_cdatabase.h"
#include "db_rules_cfgkeys.h"

// Needs both a database and its image-address rules; lacking either, the setting becomes undefined
// and the configuration is not read. DbRuleIaFixDefault comes last, after any configured start
// value is in place.
EOSSTS CPATCHCODEDETECTIONENABLED::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !pdatabase->GetDbIa()) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  if (DbRuleCfgNumber(DB_RULECFG_SECTION, DB_RULECFG_FORCEPATCHCODEDETECTIONENABLED) != 0) {
    SetDefaultLong(DB_ID_PATCHCODEDETECTIONENABLED_ENUM_FALSE);
    SetCurrentLong(DB_ID_PATCHCODEDETECTIONENABLED_ENUM_FALSE);
  }
  return DbRuleIaFixDefault(this);
}
