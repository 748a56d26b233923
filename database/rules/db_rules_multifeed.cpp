// db_rules_multifeed.cpp: the shared tests of the multifeed settings.
#include "db_rules_multifeed.h"

#include "db_cdatabase.h"

namespace {

// Reads current values through the database on each call and keeps nothing, so the tests below
// follow the settings as they stand; without a database a value reads as 0.
int Current(int a_iId) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase ? pdatabase->GetCurrentLongFromId(a_iId) : 0;
}

}  // namespace

bool DbRuleMultifeedDetectionOn() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // Support is tested first because NONE is compared by inequality: an unsupported sensitivity
  // reading as another value would otherwise count as detection.
  const bool blUltrasonic = pdatabase && pdatabase->IsIdSupported(DB_ID_ULTRASONICSENSITIVITY) &&
                            Current(DB_ID_ULTRASONICSENSITIVITY) != DB_ID_ULTRASONICSENSITIVITY_ENUM_NONE;
  return blUltrasonic || Current(DB_ID_MULTIFEEDLENGTHENABLED) == DB_ID_MULTIFEEDLENGTHENABLED_ENUM_TRUE;
}

bool DbRuleMultifeedFlatbed() { return Current(DB_ID_PAPERSOURCE) == DB_ID_PAPERSOURCE_ENUM_FLATBED; }

EOSSTS DbRuleMultifeedAccess(CDbDatum* a_p, bool a_blReadWrite) {
  a_p->SetAccess(a_blReadWrite ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}
