// db_id_printerfontformat.cpp: the rules of PRINTERFONTFORMAT.
#include "db_id_printerfontformat.h"

#include "db_rules_printer.h"

// Follows the shared printer access. The default pass tests two printing kinds itself, because the
// gate takes a single key and would otherwise remove the item on their account.
EOSSTS CPRINTERFONTFORMAT::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERFONTFORMAT::FixCurrent() { return DbRulePrinterReact(this); }

EOSSTS CPRINTERFONTFORMAT::FixDefault() {
  if (DbRulePrinterHas("printer") || DbRulePrinterHas("printonimage")) return DB_STS_SUCCESS;
  DbRulePrinterGateOn(this, "printerhighres");
  return DB_STS_SUCCESS;
}
