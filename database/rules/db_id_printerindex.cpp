// db_id_printerindex.cpp: the rules of PRINTERINDEX.
#include "db_id_printerindex.h"

#include "db_rules.h"
#include "db_rules_printer.h"

// Keeps the counter within the digits allowed. The digit check runs before the range check, and a
// change that can affect the outcome sends the present value through both again.
EOSSTS CPRINTERINDEX::FixCurrent() {
  DbModified m;
  // With two digits set and printing on, a counter of 150 is refused and starts again at 0.
  if (DbRulePrinterModifiedIn({DB_ID_INDEXINGFORMAT, DB_ID_PRINTERENABLED, DB_ID_PRINTERINDEXDIGITS,
                               DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEREAR},
                              &m) &&
      Validate(DB_ID_WINDOW_ENUM_BASE, GetCurrentLongNoCallback()) != DB_STS_SUCCESS)
    SetCurrentLong(0);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERINDEX::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  const EOSSTS eossts =
      DbRulePrintIndexCheck(a_iValue, "Length of printer index exceed the maximum number of digits");
  return eossts != DB_STS_SUCCESS ? eossts : CDbRange::Validate(a_edbidwindow, a_iValue);
}
