// db_id_printerindexincrement.cpp: the rules of PRINTERINDEXINCREMENT and
// PRINTERINDEXRESET.
#include "db_id_printerindexincrement.h"

#include "db_rules.h"
#include "db_rules_printer.h"

namespace {

// One set of rules serves both settings, and the id tells them apart. When one takes a patch event
// the other already holds, the other gives it up, so the latest choice wins.
bool Increment(const CDbDatum* a_p) { return a_p->GetId() == DB_ID_PRINTERINDEXINCREMENT; }

}  // namespace

EOSSTS CPRINTERINDEXINCREMENT::FixAccess() { return DbRulePrinterAccess(this); }

EOSSTS CPRINTERINDEXINCREMENT::FixCurrent() {
  // The result is dropped on purpose of the clash test below, which has to run whatever the shared
  // reaction did.
  DbRulePrinterReact(this);
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  // If the reset becomes 3 while the increment holds 3, the increment falls back to every sheet.
  const int iOther = Increment(this) ? DB_ID_PRINTERINDEXRESET : DB_ID_PRINTERINDEXINCREMENT;
  // Patch transfer and patch types 1, 2, 3 and 6 (2 to 6) are patch events.
  if (m.iId == iOther && m.iValue >= 2 && m.iValue <= 6 && m.iValue == GetCurrentLongNoCallback())
    SetCurrentLong(Increment(this) ? (int)DB_ID_PRINTERINDEXINCREMENT_ENUM_EVERYSHEET : (int)DB_ID_PRINTERINDEXRESET_ENUM_NEVER);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERINDEXINCREMENT::FixDefault() {
  const char* szKey = Increment(this) ? "printerindexincrement" : "printerindexreset";
  return DbRulePrintEnumDefault(this, 7, szKey) ? CDbEnum::FixDefault() : DB_STS_SUCCESS;
}
