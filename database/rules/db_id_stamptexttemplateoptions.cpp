// db_id_stamptexttemplateoptions.cpp: the rules of STAMPTEXTTEMPLATEOPTIONS.
#include "db_id_stamptexttemplateoptions.h"

#include "db_rules_stamp.h"

// Leaves access and reaction to changes to the shared stamp rules.
EOSSTS CSTAMPTEXTTEMPLATEOPTIONS::FixAccess() { return DbRuleStampFixAccess(this); }
EOSSTS CSTAMPTEXTTEMPLATEOPTIONS::FixCurrent() { return DbRuleStampFollow(this); }
EOSSTS CSTAMPTEXTTEMPLATEOPTIONS::FixDefault() {
  // The reset depends on the gate's result, so a setting the gate turns down is not reset.
  if (DbRuleStampGate(this)) FixDefaultReset();
  return DB_STS_SUCCESS;
}
