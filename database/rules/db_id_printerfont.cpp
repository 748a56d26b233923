// db_id_printerfont.cpp: the rules of PRINTERFONT.
#include "db_id_printerfont.h"

#include "db_rules.h"
#include "db_rules_printer.h"

// Shares the printer access and reactions, but has no separate imprinter gate: a font list left
// empty by the filter is what removes the item.
EOSSTS CPRINTERFONT::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERFONT::FixCurrent() { return DbRulePrinterReact(this); }

EOSSTS CPRINTERFONT::FixDefault() {
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  if (!GetDefaultItemCount()) SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}
