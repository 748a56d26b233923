// db_id_ultrasonicsensorzoneheight.cpp: the rules of
// ULTRASONICSENSORZONEHEIGHT.
#include "db_id_ultrasonicsensorzoneheight.h"

#include "db_rules.h"

namespace {

// Makes the zone height available only where ignoring a zone is possible, and writable only while
// a sensor does so. One helper scans the sensors for both questions: FixDefault asks whether a
// sensor offers the mode, FixAccess whether one holds it now. FixCurrent repeats the second
// question after a change.
constexpr int IGNOREZONE = DB_ID_ULTRASONICSENSORCENTER_ENUM_IGNOREZONE;

// The sensors in the order left, left-centre, centre, right-centre, right.
const int s_aiSensor[] = {DB_ID_ULTRASONICSENSORLEFT, DB_ID_ULTRASONICSENSORLEFTCENTER, DB_ID_ULTRASONICSENSORCENTER,
                          DB_ID_ULTRASONICSENSORRIGHTCENTER, DB_ID_ULTRASONICSENSORRIGHT};

// True when a sensor is there and offers (a_blOffers) or holds ignorezone.
bool AnySensorIgnoresZone(bool a_blOffers) {
  for (int iId : s_aiSensor) {
    // The cast holds because the sensor classes derive from CDbEnum; a null slot stays null and is
    // skipped by the next test.
    CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, iId, DB_BIN_MACHINE));
    if (!DbRuleAccessible(p)) continue;
    if (a_blOffers ? p->HasCurrentItem(IGNOREZONE) != 0 : p->GetCurrentLongNoCallback() == IGNOREZONE) return true;
  }
  return false;
}

}  // namespace

EOSSTS CULTRASONICSENSORZONEHEIGHT::FixAccess() {
  CDbDatum* pSensitivity = CDbDatum::Slot(0, DB_ID_ULTRASONICSENSITIVITY, DB_BIN_MACHINE);
  // An absent or inaccessible sensitivity does not count as none, so the sensors alone then
  // decide.
  const bool blNone = DbRuleAccessible(pSensitivity) &&
                      pSensitivity->GetCurrentLongNoCallback() == DB_ID_ULTRASONICSENSITIVITY_ENUM_NONE;
  SetAccess(!blNone && AnySensorIgnoresZone(false) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CULTRASONICSENSORZONEHEIGHT::FixCurrent() {
  DbModified m;
  // The range test relies on the sensor ids lying between these two; an id added among them would
  // also trigger the access rule.
  if (DbRuleModified(&m) && m.iId >= DB_ID_ULTRASONICSENSITIVITY && m.iId <= DB_ID_ULTRASONICSENSORRIGHTCENTER)
    return FixAccess();
  return DB_STS_SUCCESS;
}

EOSSTS CULTRASONICSENSORZONEHEIGHT::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  // Offering the mode is enough here, since a sensor may be set to it later.
  if (pdatabase && pdatabase->IsIdSupported(DB_ID_ULTRASONICSENSITIVITY) && AnySensorIgnoresZone(true))
    FixDefaultReset();
  else
    SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}
