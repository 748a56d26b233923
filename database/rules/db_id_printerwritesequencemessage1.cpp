// db_id_printerwritesequencemessage1.cpp: the rules of the imprinter
// messages.
#include "db_id_printerwritesequencemessage1.h"

#include "db_rules.h"
#include "db_rules_printer.h"
#include "os_coslog.h"

namespace {

// Counts UTF-8 characters, not bytes, by skipping continuation bytes (10xxxxxx): "é", stored as c3
// a9, counts once. A null pointer counts as 0.
size_t Message1Utf8Chars(const char* a_sz) {
  size_t sizet = 0;
  for (const unsigned char* p = (const unsigned char*)a_sz; p && *p; p++)
    if ((*p & 0xc0) != 0x80) sizet++;
  return sizet;
}

}  // namespace

EOSSTS CPRINTERWRITESEQUENCEMESSAGE1::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERWRITESEQUENCEMESSAGE1::FixCurrent() { return DbRulePrinterReact(this); }
EOSSTS CPRINTERWRITESEQUENCEMESSAGE1::FixDefault() {
  DbRulePrinterGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERWRITESEQUENCEMESSAGE1::Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) {
  EOSSTS eossts;
  // When this answers true the result is already in eossts, and neither the base checks nor the
  // composition check runs.
  if (DbRulePrintFieldDecided(&eossts)) return eossts;
  if ((eossts = CDbString::Validate(a_edbidwindow, a_szText)) != DB_STS_SUCCESS) {
    // The base check can fail for other reasons, so the length is measured again here. The printer
    // error is set for an over-long text only, while the base status is returned either way.
    if (a_szText && Message1Utf8Chars(a_szText) > GetSizetMaxString() && GetDatabase()) {
      OSLOG(OS_LOG_ERROR, "Length would exceed maximum allowed %d characters by message.", (int)GetSizetMaxString());
      GetDatabase()->SetLastPrinterError("E_EXCEEDSMAXIMUM");
    }
    return eossts;
  }
  return DbRulePrintStringCheck(GetId(), 0, a_szText);
}
