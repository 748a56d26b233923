// db_id_stamptextdate.cpp: the rules of STAMPTEXTDATE and STAMPTEXTTIME.
#include "db_id_stamptextdate.h"

#include "db_rules_stamp.h"

EOSSTS CSTAMPTEXTDATE::FixAccess() { return DbRuleStampFixAccess(this); }
EOSSTS CSTAMPTEXTDATE::FixCurrent() { return DbRuleStampFollow(this); }
EOSSTS CSTAMPTEXTDATE::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}
