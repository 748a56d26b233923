// db_id_printertime.cpp: the rules of PRINTERTIME.
#include "db_id_printertime.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "db_rules.h"
#include "db_rules_printer.h"

// Puts a fixed print time under the shared printer rules and checks its text by shape before its
// hour and minute are converted.
EOSSTS CPRINTERTIME::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERTIME::FixCurrent() { return DbRulePrinterReact(this); }
EOSSTS CPRINTERTIME::FixDefault() {
  DbRulePrinterGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERTIME::Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) {
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  const EOSSTS eossts = CDbString::Validate(a_edbidwindow, a_szText);
  if (eossts != DB_STS_SUCCESS || !a_szText[0]) return eossts;
  if (strlen(a_szText) != 5 || a_szText[2] != ':') return DB_STS_REFUSED;
  for (int i : {0, 1, 3, 4})
    if (!isdigit((unsigned char)a_szText[i])) return DB_STS_REFUSED;
  // atoi stops at the colon, so "23:59" gives 23 and 59 and passes, while "24:00" is refused.
  // Digits alone cannot give a negative number, so no lower bound is tested.
  return atoi(a_szText) <= 23 && atoi(a_szText + 3) <= 59 ? DB_STS_SUCCESS : DB_STS_REFUSED;
}
