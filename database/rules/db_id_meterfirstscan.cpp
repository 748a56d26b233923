// db_id_meterfirstscan.cpp: the rules of METERFIRSTSCAN and the meter access.
#include "db_id_meterfirstscan.h"

#include <initializer_list>

#include "db_rules.h"

namespace {

// The meters of the feeder's parts: hidden on the flatbed.
bool FeederPart(int a_iId) {
  for (int i : {DB_ID_METERLAMPREAR, DB_ID_METERPOWER, DB_ID_METERREAREXIT, DB_ID_METERTRANSPORT, DB_ID_METERTRAY})
    if (i == a_iId) return true;
  return false;
}

}  // namespace

EOSSTS DbRuleMeterAccess(CDbDatum* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!a_p || !pdatabase || !a_p->GetLookup() || !a_p->GetLookup()->szLexicon) return DB_STS_SUCCESS;
  pdatabase->SetAccessMeters(a_p, a_p->GetLookup()->szLexicon, FeederPart(a_p->GetId()));
  return DB_STS_SUCCESS;
}

EOSSTS DbRuleMeterReact(CDbDatum* a_p) {
  DbModified m;
  return DbRuleModified(&m) && m.iId == DB_ID_FIRMWARE ? DbRuleMeterAccess(a_p) : DB_STS_SUCCESS;
}

EOSSTS CMETERFIRSTSCAN::FixAccess() { return DbRuleMeterAccess(this); }
EOSSTS CMETERFIRSTSCAN::FixCurrent() { return DbRuleMeterReact(this); }
