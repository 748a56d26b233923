// db_id_printerdateformat.cpp: the rules of PRINTERDATEFORMAT.
#include "db_id_printerdateformat.h"

#include <vector>

#include "db_rules.h"
#include "db_rules_printer.h"
#include "os_coslog.h"

// Settles which date formats are offered: the printer gate comes first, then the list is taken
// from the configuration or trimmed from the built-in one, and the base default rules run last on
// the finished list. A new value has to pass the list check before it is tried in the print
// string.
int BuildLegacyList(CPRINTERDATEFORMAT* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ASSERT, "a_pPrinterDateFormats is NULL");
    return 1;
  }
  // The unwanted formats are collected first and deleted after the loop, so that the list does not
  // change while it is walked by index.
  std::vector<int> vecDropped;
  for (int i = 0; i < a_p->GetDefaultItemCount(); i++) {
    const int iFormat = a_p->GetDefaultItem(i);
    if (iFormat != DB_ID_PRINTERDATEFORMAT_ENUM_MMDDYYYY && iFormat != DB_ID_PRINTERDATEFORMAT_ENUM_DDMMYYYY &&
        iFormat != DB_ID_PRINTERDATEFORMAT_ENUM_YYYYMMDD && iFormat != DB_ID_PRINTERDATEFORMAT_ENUM_DDD &&
        iFormat != DB_ID_PRINTERDATEFORMAT_ENUM_YYYYDDD)
      vecDropped.push_back(iFormat);
  }
  for (int iFormat : vecDropped) a_p->DeleteDefaultItem(iFormat);
  a_p->FixDefaultReset();
  return 0;
}

EOSSTS CPRINTERDATEFORMAT::FixAccess() { return DbRulePrinterAccess(this); }
EOSSTS CPRINTERDATEFORMAT::FixCurrent() { return DbRulePrinterReact(this); }

EOSSTS CPRINTERDATEFORMAT::FixDefault() {
  // A closed gate ends the pass here, so no list is built and the base rules do not run.
  if (!DbRulePrinterGate(this)) return DB_STS_SUCCESS;
  CDatabase* pdatabase = GetDatabase();
  if (pdatabase && pdatabase->ConfigEnumGetFirst("printerdateformat", DB_CONFIGTARGET_COMMON))
    pdatabase->BuildOrderedListFromDbConfig(this, 1, 10, "printerdateformat", DB_CONFIGTARGET_COMMON);
  else
    BuildLegacyList(this);
  return CDbEnum::FixDefault();
}

EOSSTS CPRINTERDATEFORMAT::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  EOSSTS eossts;
  // When the answer is already decided, neither the list nor the print string is checked.
  if (DbRulePrintFieldDecided(&eossts)) return eossts;
  if ((eossts = CDbEnum::Validate(a_edbidwindow, a_iValue)) != DB_STS_SUCCESS) return eossts;
  return DbRulePrintStringCheck(GetId(), a_iValue, nullptr);
}
