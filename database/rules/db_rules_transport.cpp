// db_rules_transport.cpp: the shared patterns of the transport settings.
#include "db_rules_transport.h"

#include <cstdlib>

#include "db_rules.h"
#include "os_coscfg.h"

// Reads controlling settings through CDatabase::Find and derives from them the access or the value
// of a transport setting. A missing database or object becomes null, which the option tests answer
// with false and the value reader replaces with the caller's number. The count reaction starts
// from the modified setting of the running pass and either reruns the access rule, zeroes the
// count or does nothing.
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
  // For a first length of 300 with minimum 100, a second moved to 200 pulls it down to 200; one
  // moved to 50 leaves it at 300, as 50 is below its range. Equal lengths need no change.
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

EOSSTS DbRuleTimeoutAccess(CDbDatum* a_p) {
  const bool blOn = DbRuleFoundValue(DB_ID_ADFTIMEOUTENABLED, 0) == DB_ID_ADFTIMEOUTENABLED_ENUM_TRUE;
  if (a_p) a_p->SetAccess(blOn ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS DbRuleCountAccess(CDbDatum* a_p, CDbDatum* a_pSource, EDBACCESS a_edbaccessOff) {
  if (!a_p) return DB_STS_SUCCESS;
  // A missing source reads as 0 here.
  if (DbRuleValue(a_pSource, 0) != DB_ID_PAPERSOURCE_ENUM_FLATBED) {
    a_p->SetAccess(DB_ACCESS_READWRITE);
    return DB_STS_SUCCESS;
  }
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_REPEATPLATEN) : nullptr;
  const bool blRepeat = sz && strtol(sz, nullptr, 0) != 0;
  const int iValue = a_p->GetCurrentLongNoCallback();
  // On the flatbed a count of 5 gets a_edbaccessOff, unless the configured number is nonzero; the
  // count itself is not changed.
  a_p->SetAccess(iValue == 0 || iValue == 1 || blRepeat ? DB_ACCESS_READWRITE : a_edbaccessOff);
  return DB_STS_SUCCESS;
}

EOSSTS DbRuleCountReact(CDbRange* a_p, int a_iOther) {
  DbModified m;
  if (!a_p || !DbRuleModified(&m)) return DB_STS_SUCCESS;
  // A new paper source affects the access only, so it returns before the zeroing tests.
  if (m.iId == DB_ID_PAPERSOURCE) return a_p->FixAccess();
  const bool blZero = (m.iId == DB_ID_CROPPINGMODE && m.iValue == DB_ID_CROPPINGMODE_ENUM_LONGPAPER) ||
                      (m.iId == DB_ID_BATCHCOUNTENABLED && m.iValue == DB_ID_BATCHCOUNTENABLED_ENUM_TRUE) ||
                      (m.iId == a_iOther && m.iValue > 0);
  if (blZero) a_p->SetCurrentLong(0);
  return DB_STS_SUCCESS;
}
