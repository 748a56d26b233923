// db_id_printerdatedelimiter.cpp: the rules of PRINTERDATEDELIMITER.
#include "db_id_printerdatedelimiter.h"

#include "db_rules_printer.h"

// Applies the shared printer rules to the delimiter and tests a new one in two steps, the second
// being a trial of the print string with the candidate value.
EOSSTS CPRINTERDATEDELIMITER::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERDATEDELIMITER::FixCurrent() { return DbRulePrinterReact(this); }
EOSSTS CPRINTERDATEDELIMITER::FixDefault() {
  DbRulePrinterGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERDATEDELIMITER::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  EOSSTS eossts;
  // A true result means the answer is already in eossts, and both checks below are skipped.
  if (DbRulePrintFieldDecided(&eossts)) return eossts;
  if ((eossts = CDbEnum::Validate(a_edbidwindow, a_iValue)) != DB_STS_SUCCESS) return eossts;
  return DbRulePrintStringCheck(GetId(), a_iValue, nullptr);
}
