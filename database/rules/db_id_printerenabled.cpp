// db_id_printerenabled.cpp: the rules of PRINTERENABLED.
#include "db_id_printerenabled.h"

#include "db_rules.h"
#include "db_rules_printer.h"

// Locks the imprinter switch while the flatbed or a test print rules it out, and passes a new
// indexing format on to the database, which may switch printing.
EOSSTS CPRINTERENABLED::FixAccess() {
  const bool blOff = DbRulePrinterFlatbed() || DbRulePrinterValue(DB_ID_PRINTERTEST, 0) == DB_ID_PRINTERTEST_ENUM_TRUE;
  SetAccess(blOff ? DB_ACCESS_DISABLED : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERENABLED::FixCurrent() {
  DbModified m;
  if (DbRulePrinterModifiedIn({DB_ID_PAPERSOURCE, DB_ID_PRINTERTEST}, &m)) return FixAccess();
  // Relies on the call above having filled m even though the changed id was not in its list.
  if (m.iId == DB_ID_INDEXINGFORMAT && !DbRuleLoading() && GetDatabase())
    return GetDatabase()->TurnPrintingOnOff(DB_ID_PRINTERENABLED, this, m.iValue);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERENABLED::FixDefault() {
  DbRulePrinterGateOn(this, "printer");
  return DB_STS_SUCCESS;
}
