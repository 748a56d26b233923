// db_rules_printer.cpp: the shared patterns of the imprinter settings.
#include "db_rules_printer.h"

#include "db_rules.h"

bool DbRulePrinterHas(const char* a_szKey) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase && pdatabase->ConfigExists(a_szKey, DB_CONFIGTARGET_COMMON);
}

bool DbRulePrinterGate(CDbDatum* a_p) {
  if (DbRulePrinterHas("printer") || DbRulePrinterHas("printonimage")) return true;
  a_p->SetAccess(DB_ACCESS_UNDEFINED);
  return false;
}

bool DbRulePrinterGateOn(CDbDatum* a_p, const char* a_szKey) { return DbRuleFeatureGate(a_p, a_szKey); }

EOSSTS DbRulePrinterAccess(CDbDatum* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase) pdatabase->FixAccessPrinterDatum(a_p, 0, 0);
  return DB_STS_SUCCESS;
}

bool DbRulePrinterModifiedIn(std::initializer_list<int> a_list, DbModified* a_pm) {
  if (!DbRuleModified(a_pm)) return false;
  for (int i : a_list)
    if (i == a_pm->iId) return true;
  return false;
}

EOSSTS DbRulePrinterReact(CDbDatum* a_p) {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (m.iId == DB_ID_INDEXINGFORMAT) {
    if (pdatabase) pdatabase->FixAccessPrinterDatum(a_p, DB_ID_INDEXINGFORMAT, m.iValue);
    return DB_STS_SUCCESS;
  }
  if (DbRulePrinterModifiedIn({DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE, DB_ID_PRINTERENABLED, DB_ID_PRINTERTEST,
                               DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEREAR},
                              &m))
    return DbRulePrinterAccess(a_p);
  return DB_STS_SUCCESS;
}

int DbRulePrinterValue(int a_iId, int a_iMissing) {
  return DbRuleValue(DbRulePresent(a_iId, DB_BIN_MACHINE), a_iMissing);
}

bool DbRulePrinterFlatbed() { return DbRulePrinterValue(DB_ID_PAPERSOURCE, 0) == DB_ID_PAPERSOURCE_ENUM_FLATBED; }
