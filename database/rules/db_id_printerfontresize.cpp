// db_id_printerfontresize.cpp: the rules of PRINTERFONTRESIZE.
#include "db_id_printerfontresize.h"

#include "db_rules.h"
#include "db_rules_printer.h"

// Offers text scaling on a model that both prints and gives a range for it.
EOSSTS CPRINTERFONTRESIZE::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERFONTRESIZE::FixCurrent() { return DbRulePrinterReact(this); }

EOSSTS CPRINTERFONTRESIZE::FixDefault() {
  const bool blKind =
      DbRulePrinterHas("printer") || DbRulePrinterHas("printonimage") || DbRulePrinterHas("printerhighres");
  // The tests run from left to right, so the range helper is reached once a printing kind and the
  // upper end are present; if it fails, the item goes too.
  if (!blKind || !DbRulePrinterHas("printerfontresize_rangemax") ||
      !DbRuleRangeDefault(this, "printerfontresize", DB_CONFIGTARGET_COMMON, DB_RULERANGE_VALUE, GetDefaultLong(),
                          false))
    SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}
