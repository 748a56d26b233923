// db_rules_transport.cpp: the shared patterns of the transport settings.
#include "db_rules_transport.h"

#include "db_rules.h"

CDbDatum* DbRuleFound(int a_iId) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase ? pdatabase->Find(a_iId) : nullptr;
}

int DbRuleFoundValue(int a_iId, int a_iMissing) { return DbRuleValue(DbRuleFound(a_iId), a_iMissing); }

bool DbRuleModifiedIn(std::initializer_list<int> a_list, DbModified* a_pm) {
  if (!DbRuleModified(a_pm)) return false;
  for (int i : a_list)
    if (i == a_pm->iId) return true;
  return false;
}

void DbRuleLengthFollow(CDbRange* a_p, int a_iOther, bool a_blFirst) {
  if (!a_p) return;
  const int iOwn = a_p->GetCurrentLongNoCallback();
  const bool blFollow = a_blFirst ? a_iOther < iOwn && a_iOther >= a_p->GetMin()
                                  : a_iOther > iOwn && a_iOther <= a_p->GetMax();
  if (blFollow) a_p->SetCurrentLong(a_iOther);
}

bool DbRuleOptionActive(int a_iId, int a_iOff) {
  CDbDatum* p = DbRuleFound(a_iId);
  return p && p->GetAccess() == DB_ACCESS_READWRITE && p->GetCurrentLong() != a_iOff;
}

bool DbRuleWritableAt(int a_iId, int a_iValue) {
  CDbDatum* p = DbRuleFound(a_iId);
  return p && p->GetAccess() == DB_ACCESS_READWRITE && p->GetCurrentLong() == a_iValue;
}
