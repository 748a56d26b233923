// db_id_printerindexresetvalue.cpp: the rules of PRINTERINDEXRESETVALUE.
#include "db_id_printerindexresetvalue.h"

#include "db_rules.h"
#include "db_rules_printer.h"

// Holds the reset value to the same digit limit as the counter. A relevant change first refreshes
// the access and then tests the present value again, which may send it to 0; a new indexing format
// takes a shorter path.
EOSSTS CPRINTERINDEXRESETVALUE::FixAccess() { return DbRulePrinterAccess(this); }

EOSSTS CPRINTERINDEXRESETVALUE::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  // This path refreshes the access for the new format and returns, so the value is not tested
  // again.
  if (m.iId == DB_ID_INDEXINGFORMAT) {
    if (GetDatabase()) GetDatabase()->FixAccessPrinterDatum(this, DB_ID_INDEXINGFORMAT, m.iValue);
    return DB_STS_SUCCESS;
  }
  if (!DbRulePrinterModifiedIn({DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE, DB_ID_PRINTERENABLED,
                                DB_ID_PRINTERINDEXDIGITS, DB_ID_PRINTERTEST, DB_ID_PRINTONIMAGEFRONT,
                                DB_ID_PRINTONIMAGEREAR},
                               &m))
    return DB_STS_SUCCESS;
  FixAccess();
  const EOSSTS eossts = Validate(DB_ID_WINDOW_ENUM_BASE, GetCurrentLongNoCallback());
  // A not-modifiable answer leaves the value alone. Another refusal, such as 1000 with three
  // digits set while printing is on, resets it to 0.
  if (eossts != DB_STS_SUCCESS && eossts != DB_STS_NOTMODIFIABLE) SetCurrentLong(0);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERINDEXRESETVALUE::FixDefault() {
  // The lower end is looked up first; the range helper must then succeed as well, or the item is
  // removed.
  if (!DbRulePrinterHas("printerindexresetvalue_rangemin") ||
      !DbRuleRangeDefault(this, "printerindexresetvalue", DB_CONFIGTARGET_COMMON, DB_RULERANGE_VALUE,
                          GetDefaultLong(), false))
    SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERINDEXRESETVALUE::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  const EOSSTS eossts =
      DbRulePrintIndexCheck(a_iValue, "Length of printer index reset value exceeds the maximum number of digits");
  return eossts != DB_STS_SUCCESS ? eossts : CDbRange::Validate(a_edbidwindow, a_iValue);
}
