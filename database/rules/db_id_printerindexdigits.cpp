// db_id_printerindexdigits.cpp: the rules of PRINTERINDEXDIGITS.
#include "db_id_printerindexdigits.h"

#include "db_rules_printer.h"

// Treats the digit count as part of the print string: a count inside the range is still refused
// when the string check fails with it.
EOSSTS CPRINTERINDEXDIGITS::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERINDEXDIGITS::FixCurrent() { return DbRulePrinterReact(this); }
EOSSTS CPRINTERINDEXDIGITS::FixDefault() {
  DbRulePrinterGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERINDEXDIGITS::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  EOSSTS eossts;
  // A true result carries the final answer in eossts, so neither check below runs.
  if (DbRulePrintFieldDecided(&eossts)) return eossts;
  if ((eossts = CDbRange::Validate(a_edbidwindow, a_iValue)) != DB_STS_SUCCESS) return eossts;
  return DbRulePrintStringCheck(GetId(), a_iValue, nullptr);
}
