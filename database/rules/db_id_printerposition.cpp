// db_id_printerposition.cpp: the rules of PRINTERPOSITION.
#include "db_id_printerposition.h"

#include "db_rules.h"
#include "db_rules_printer.h"

// Combines an access that follows the imprinter's state with a range that follows the physical
// height. The default pass sets the model's range before the height is applied to it.
EOSSTS CPRINTERPOSITION::FixAccess() {
  // The test is against the false value, so a result of 0 counts as enabled.
  const bool blUsable = DbRulePrinterValue(DB_ID_PRINTERENABLED, 0) != DB_ID_PRINTERENABLED_ENUM_FALSE &&
                        !DbRulePrinterFlatbed();
  const bool blTest = DbRulePrinterValue(DB_ID_PRINTERTEST, 0) == DB_ID_PRINTERTEST_ENUM_TRUE;
  SetAccess(blUsable || blTest ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERPOSITION::FixCurrent() {
  DbModified m;
  if (DbRulePrinterModifiedIn({DB_ID_INDEXINGFORMAT, DB_ID_PAPERSOURCE, DB_ID_PRINTERENABLED, DB_ID_PRINTERTEST,
                               DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEREAR},
                              &m))
    return FixAccess();
  // Reached when no access change applied. The flag tells the database whether the position itself
  // changed or the height did.
  if ((m.iId == DB_ID_PHYSICALHEIGHTADJUST || m.iId == DB_ID_PRINTERPOSITION) && GetDatabase())
    GetDatabase()->FixRangeFromPhysicalHeightAdjust(this, m.iId == DB_ID_PRINTERPOSITION);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERPOSITION::FixDefault() {
  if (!DbRulePrinterGateOn(this, "printer")) return DB_STS_SUCCESS;
  DbRuleRangeDefault(this, "printerposition", DB_CONFIGTARGET_COMMON, DB_RULERANGE_MIN, 0, false);
  // Must come after the model's range is set, which would otherwise replace the adjusted one.
  if (GetDatabase()) GetDatabase()->FixRangeFromPhysicalHeightAdjust(this, false);
  return DB_STS_SUCCESS;
}
