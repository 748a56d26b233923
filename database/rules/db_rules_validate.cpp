// db_rules_validate.cpp: a rule's refusal of a value.
#include "db_rules.h"
#include "os_coslog.h"

EOSSTS DbRuleRefuse(CDbDatum* a_p, EOSSTS a_eossts, const char* a_szCause) {
  OSLOG(OS_LOG_INFO, "%s refused (%d): %s...", a_p ? a_p->GetName() : "???", (int)a_eossts,
        a_szCause ? a_szCause : "");
  return a_eossts;
}
