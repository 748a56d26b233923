// db_id_ultrasonicsensorcenter.cpp: the rules of the five ultrasonic
// sensors.
#include "db_id_ultrasonicsensorcenter.h"

#include "db_rules.h"

namespace {

// Makes the sensors depend on the sensitivity setting and keeps them from all being switched off.
// The access is worked out from the sensitivity and again when that changes, while Validate looks
// at the other sensors before it lets one go off. The sensor classes share this code and are told
// apart by GetId.
constexpr int SENSOR_OFF = DB_ID_ULTRASONICSENSORCENTER_ENUM_FALSE;

// True when a sensor other than a_iId is there and not off.
bool AnotherSensorOn(int a_iId) {
  // The loop relies on the sensor ids being consecutive, with the centre first and the
  // right-centre last.
  for (int iId = DB_ID_ULTRASONICSENSORCENTER; iId <= DB_ID_ULTRASONICSENSORRIGHTCENTER; iId++) {
    if (iId == a_iId) continue;
    CDbDatum* p = CDbDatum::Slot(0, iId, DB_BIN_MACHINE);
    if (DbRuleAccessible(p) && p->GetCurrentLongNoCallback() != SENSOR_OFF) return true;
  }
  return false;
}

}  // namespace

EOSSTS CULTRASONICSENSORCENTER::FixAccess() {
  CDbDatum* pSensitivity = CDbDatum::Slot(GetWindow(), DB_ID_ULTRASONICSENSITIVITY, DB_BIN_MACHINE);
  const bool blOn = DbRuleAccessible(pSensitivity) &&
                    pSensitivity->GetCurrentLong() != DB_ID_ULTRASONICSENSITIVITY_ENUM_NONE;
  SetAccess(blOn ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CULTRASONICSENSORCENTER::FixCurrent() {
  DbModified m;
  return DbRuleModified(&m) && m.iId == DB_ID_ULTRASONICSENSITIVITY ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CULTRASONICSENSORCENTER::FixDefault() {
  DbRuleFeatureGateOnId(this, DB_ID_ULTRASONICSENSITIVITY);
  return DB_STS_SUCCESS;
}

EOSSTS CULTRASONICSENSORCENTER::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  const EOSSTS eossts = CDbEnum::Validate(a_edbidwindow, a_iValue);
  // Only switching off needs the check below. If left is the one sensor at 2 and the others are at
  // 1, setting left to 1 is refused but 3 is accepted.
  if (eossts != DB_STS_SUCCESS || a_iValue != SENSOR_OFF) return eossts;
  // At least one sensor stays on or ignores a zone.
  return AnotherSensorOn(GetId()) ? DB_STS_SUCCESS
                                  : DbRuleRefuse(this, DB_STS_REFUSED, "the last sensor cannot be switched off");
}
