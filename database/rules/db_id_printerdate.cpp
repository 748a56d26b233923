// db_id_printerdate.cpp: the rules of PRINTERDATE.
#include "db_id_printerdate.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "db_rules.h"
#include "db_rules_printer.h"

namespace {

// Puts a fixed print date under the shared printer rules and checks its text in stages: the base
// string checks, then the shape, then the calendar. Each stage relies on the one before, since the
// calendar test converts characters already known to be digits.
bool AllDigits(const char* a_sz, size_t a_sizetFrom, size_t a_sizetTo) {
  for (size_t i = a_sizetFrom; i < a_sizetTo; i++)
    if (!isdigit((unsigned char)a_sz[i])) return false;
  return true;
}

// The month must already be 1 to 12, because it indexes the table. 2000 is a leap year by the 400
// rule and 1900 is not, so their Februaries have 29 and 28 days.
int DaysIn(int a_iYear, int a_iMonth) {
  static const int s_aiDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool blLeap = a_iYear % 400 == 0 || (a_iYear % 4 == 0 && a_iYear % 100 != 0);
  return a_iMonth == 2 && blLeap ? 29 : s_aiDays[a_iMonth - 1];
}

}  // namespace

EOSSTS CPRINTERDATE::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERDATE::FixCurrent() { return DbRulePrinterReact(this); }
EOSSTS CPRINTERDATE::FixDefault() {
  DbRulePrinterGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERDATE::Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) {
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  const EOSSTS eossts = CDbString::Validate(a_edbidwindow, a_szText);
  if (eossts != DB_STS_SUCCESS || !a_szText[0]) return eossts;
  // The length is tested first, which keeps the fixed offsets inside the text.
  if (strlen(a_szText) != 10 || a_szText[4] != '/' || a_szText[7] != '/' || !AllDigits(a_szText, 0, 4) ||
      !AllDigits(a_szText, 5, 7) || !AllDigits(a_szText, 8, 10))
    return DB_STS_REFUSED;
  // atoi stops at the slash: "2023/02/29" gives 2023, 2 and 29, and is refused because that
  // February has 28 days.
  const int iYear = atoi(a_szText), iMonth = atoi(a_szText + 5), iDay = atoi(a_szText + 8);
  if (iMonth < 1 || iMonth > 12 || iDay < 1 || iDay > DaysIn(iYear, iMonth)) return DB_STS_REFUSED;
  return DB_STS_SUCCESS;
}
