// db_rules_indicators.cpp: the caller as the indicator settings see it.
#include "db_rules_indicators.h"

#include <cstdlib>

#include "db_rules_cfgkeys.h"
#include "os_coscfg.h"

// Classifies the caller: a bridge version above 0 makes it modern, whatever the protocol.
// Otherwise a protocol up to 202 means old, so an unset variable, read as 0, does too.
int DbRuleAppProtocol() {
  char sz[32];
  if (COsCfg::GetEnv("QVM_APPPROTOCOL", "0", sizeof sz, sz) != OS_STS_SUCCESS) return 0;
  return atoi(sz);
}

EDBRULECALLER DbRuleIndicatorCaller() {
  if (DbRuleCfgPresent() && DbRuleCfgNumber(OS_CFGSECTION_MAIN, OS_CFGTAG_SCANBRIDGEVERSION) > 0)
    return DB_RULECALLER_MODERN;
  return DbRuleAppProtocol() <= 202 ? DB_RULECALLER_OLD : DB_RULECALLER_OTHER;
}
