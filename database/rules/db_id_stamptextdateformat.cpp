// db_id_stamptextdateformat.cpp: the rules of STAMPTEXTDATEDELIMITER,
// STAMPTEXTDATEFORMAT, STAMPTEXTINDEXFORMAT and STAMPTEXTTIMEFORMAT.
#include "db_id_stamptextdateformat.h"

#include "db_rules_stamp.h"

// Leaves access and default to the shared stamp rules and adds a check of the whole stamp text to
// the list check.
EOSSTS CSTAMPTEXTDATEFORMAT::FixAccess() { return DbRuleStampFixAccess(this); }
EOSSTS CSTAMPTEXTDATEFORMAT::FixCurrent() { return DbRuleStampFollow(this); }
EOSSTS CSTAMPTEXTDATEFORMAT::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CSTAMPTEXTDATEFORMAT::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  const EOSSTS eossts = CDbEnum::Validate(a_edbidwindow, a_iValue);
  // The text check runs only for a value the list accepts; null is passed because this choice is a
  // number.
  return eossts != DB_STS_SUCCESS ? eossts : DbRuleStampTextCheck(GetId(), a_iValue, nullptr);
}
