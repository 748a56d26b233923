// db_id_printertest.cpp: the rules of PRINTERTEST.
#include "db_id_printertest.h"

#include "db_rules.h"
#include "db_rules_printer.h"

// Ties the test print to the paper source: the flatbed locks it, and a change of source runs the
// same access rule again.
EOSSTS CPRINTERTEST::FixAccess() {
  SetAccess(DbRulePrinterFlatbed() ? DB_ACCESS_DISABLED : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERTEST::FixCurrent() {
  DbModified m;
  return DbRulePrinterModifiedIn({DB_ID_PAPERSOURCE}, &m) ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CPRINTERTEST::FixDefault() {
  DbRulePrinterGateOn(this, "printer");
  return DB_STS_SUCCESS;
}
