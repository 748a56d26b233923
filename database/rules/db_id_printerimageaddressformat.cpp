// db_id_printerimageaddressformat.cpp: the rules of PRINTERIMAGEADDRESSFORMAT.
#include "db_id_printerimageaddressformat.h"

#include "db_rules.h"
#include "db_rules_printer.h"

// Settles the item in the default pass, where the printer gate is tried after the image-address
// gate has passed. Later changes to the printing switches have no effect here.
EOSSTS CPRINTERIMAGEADDRESSFORMAT::FixAccess() { return DB_STS_SUCCESS; }
EOSSTS CPRINTERIMAGEADDRESSFORMAT::FixCurrent() { return DB_STS_SUCCESS; }

EOSSTS CPRINTERIMAGEADDRESSFORMAT::FixDefault() {
  if (DbRuleFeatureGateOnIa(this)) DbRulePrinterGate(this);
  return DB_STS_SUCCESS;
}
