// db_id_batchlevel.cpp: the rules of the batch and follow levels.
#include "db_id_batchlevel.h"

EOSSTS CBATCHLEVEL::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  return DbRuleIaValidate(this, a_edbidwindow, a_iValue);
}

EOSSTS CLEVELTOFOLLOW1::FixAccess() { return CDbEnum::FixAccess(); }
EOSSTS CLEVELTOFOLLOW1::FixDefault() { return DbRuleIaBaseFixDefault(this); }
