// db_id_indicators.cpp: the rules of INDICATORS.
#include "db_id_indicators.h"

#include "db_rules_cfgkeys.h"
#include "db_rules_indicators.h"

// Picks the starting value from the ForceIndicators number, beginning with false, and writes it as
// both the default and the current value. The paths that return early write neither, so what the
// object already holds stands.
EOSSTS CINDICATORS::FixDefault() {
  int iValue = DB_ID_INDICATORS_ENUM_FALSE;
  if (DbRuleCfgPresent()) {
    switch (DbRuleCfgNumber(DB_RULECFG_SECTION, DB_RULECFG_FORCEINDICATORS)) {
      case 3:
        return DB_STS_SUCCESS;
      case 1:
        iValue = DB_ID_INDICATORS_ENUM_TRUE;
        break;
      case 2:
        if (DbRuleIndicatorCaller() == DB_RULECALLER_MODERN) break;
        // For a caller that is not modern, protocol 202 leaves the built-in value and 203 gives
        // true.
        if (DbRuleAppProtocol() < 203) return DB_STS_SUCCESS;
        iValue = DB_ID_INDICATORS_ENUM_TRUE;
        break;
      default:
        break;
    }
  }
  SetDefaultLong(iValue);
  SetCurrentLong(iValue);
  return DB_STS_SUCCESS;
}
