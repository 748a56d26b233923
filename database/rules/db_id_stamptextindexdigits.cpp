// db_id_stamptextindexdigits.cpp: the rules of STAMPTEXTINDEXDIGITS.
#include "db_id_stamptextindexdigits.h"

#include "db_rules_stamp.h"

// Follows the shared stamp rules for access and default, and accepts a digit count only after two
// checks in a row.
EOSSTS CSTAMPTEXTINDEXDIGITS::FixAccess() { return DbRuleStampFixAccess(this); }
EOSSTS CSTAMPTEXTINDEXDIGITS::FixCurrent() { return DbRuleStampFollow(this); }
EOSSTS CSTAMPTEXTINDEXDIGITS::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CSTAMPTEXTINDEXDIGITS::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  const EOSSTS eossts = CDbRange::Validate(a_edbidwindow, a_iValue);
  // A value out of range returns its own status and never reaches the text check.
  return eossts != DB_STS_SUCCESS ? eossts : DbRuleStampTextCheck(GetId(), a_iValue, nullptr);
}
