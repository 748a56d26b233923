// db_id_patchfeature1.cpp: the rules of the patch types, heads and transfer.
#include "db_id_patchfeature1.h"

EOSSTS CPATCHFEATURE1::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return DbRuleIaMakeXml(this, a_lValue, a_edbdevicedata);
}

EOSSTS CPATCHHEAD1::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  return DbRuleIaValidate(this, a_edbidwindow, a_iValue);
}

EOSSTS CPATCHTRANSFER::FixDefault() { return DbRuleIaBaseFixDefault(this); }
