// db_rules_access.cpp: the access of a setting that depends on another.
#include "db_rules.h"

// Sets one setting's access from the current value of a controlling setting in the given bin:
// read-write when that value equals a_iEnabling, a_edbaccessOff when it differs, and
// a_edbaccessMissing when the lookup finds no controller.
EOSSTS DbRuleDependentAccess(CDbDatum* a_p, int a_iId, int a_iBin, int a_iEnabling, EDBACCESS a_edbaccessOff,
                             EDBACCESS a_edbaccessMissing) {
  CDatabase* pdatabase = DbTableDatabase();
  if (!a_p || !pdatabase) return DB_STS_SUCCESS;
  CDbDatum* pController = pdatabase->FindInBin(a_iBin, a_iId);
  if (!pController) {
    a_p->SetAccess(a_edbaccessMissing);
    return DB_STS_SUCCESS;
  }
  a_p->SetAccess(DbTableCurrentLong(pController) == a_iEnabling ? DB_ACCESS_READWRITE : a_edbaccessOff);
  return DB_STS_SUCCESS;
}
