// db_id_printerindexformat.cpp: the rules of PRINTERINDEXFORMAT.
#include "db_id_printerindexformat.h"

#include "db_rules_printer.h"

// Leaves access, reactions and the default pass to the shared printer helpers, and adds no value
// check of its own.
EOSSTS CPRINTERINDEXFORMAT::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERINDEXFORMAT::FixCurrent() { return DbRulePrinterReact(this); }
EOSSTS CPRINTERINDEXFORMAT::FixDefault() {
  DbRulePrinterGate(this);
  return DB_STS_SUCCESS;
}
