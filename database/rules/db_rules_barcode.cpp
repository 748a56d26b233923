// db_rules_barcode.cpp: the shared questions of the barcode rules.
#include "db_rules_barcode.h"

#include "db_rules.h"

// Answers whether the feeder lists a key and whether barcode reading is on, and copies a change
// made in the partner bin.
bool DbRuleFeederList(const char* a_szKey) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase && a_szKey && pdatabase->ConfigEnumGetFirst(a_szKey, DB_CONFIGTARGET_ADF) != nullptr;
}

bool DbRuleBarcodeOn(int a_iWindow, int a_iBin) {
  CDbDatum* p = DbRuleInWindow(a_iWindow, DB_ID_BARCODEENABLE, a_iBin);
  return DbRuleAccessible(p) && DbRuleValue(p, 0) == DB_ID_BARCODEENABLE_ENUM_TRUE;
}

EOSSTS DbRuleBarcodeTakeOver(CDbDatum* a_p) {
  DbModified m;
  if (!a_p || !DbRuleModified(&m) || m.pdbdatum == a_p) return DB_STS_SUCCESS;
  // Id, window and partner bin must all match, so a change to another setting, window or side
  // leaves this value alone.
  if (m.iId == a_p->GetId() && m.iWindow == a_p->GetWindow() && m.iBin == CDatabase::GetBinSameSide(a_p->GetBin()))
    a_p->SetCurrentLong(m.iValue);
  return DB_STS_SUCCESS;
}
