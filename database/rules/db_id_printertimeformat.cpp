// db_id_printertimeformat.cpp: the rules of PRINTERTIMEFORMAT.
#include "db_id_printertimeformat.h"

#include "db_rules_printer.h"

// Takes the time formats from the model's list, and tries a new one in the print string once the
// list check has passed.
EOSSTS CPRINTERTIMEFORMAT::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERTIMEFORMAT::FixCurrent() { return DbRulePrinterReact(this); }

EOSSTS CPRINTERTIMEFORMAT::FixDefault() {
  // The base rules run when the helper returns true; otherwise the pass still reports success.
  return DbRulePrintEnumDefault(this, 10, "printertimeformat") ? CDbEnum::FixDefault() : DB_STS_SUCCESS;
}

EOSSTS CPRINTERTIMEFORMAT::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  EOSSTS eossts;
  if (DbRulePrintFieldDecided(&eossts)) return eossts;
  if ((eossts = CDbEnum::Validate(a_edbidwindow, a_iValue)) != DB_STS_SUCCESS) return eossts;
  return DbRulePrintStringCheck(GetId(), a_iValue, nullptr);
}
