// db_id_magnification.cpp: the rules of the four magnification settings.
#include "db_id_magnification.h"

#include "db_rules.h"

namespace {

// Sets the access of the magnification settings from the calibration types and the addressed
// firmware. The front X class holds the shared rule, and the rear classes run it and then add
// their flatbed case. FixAccess is virtual, so a firmware change reaches the rear override even
// though the reaction table is typed for the front class.
EOSSTS OnFirmware(CMAGNIFICATIONFRONTX* a_p, const DbModified&) { return a_p->FixAccess(); }

constexpr DbReaction<CMAGNIFICATIONFRONTX> s_adbreactionmagnification[] = {{DB_ID_FIRMWARE, OnFirmware}};
static_assert(DbRuleReactsOn(s_adbreactionmagnification, CMAGNIFICATIONFRONTX::Follows::kaiIds),
              "the Follows list of CMAGNIFICATIONFRONTX is its reactions' ids");

}  // namespace

EOSSTS CMAGNIFICATIONFRONTX::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  if (pdatabase)
    pdatabase->SetAccessMetersAndCals(this, "magnification", false, "calibrationtypeenabled", "calibrationtype");
  return DB_STS_SUCCESS;
}

EOSSTS CMAGNIFICATIONFRONTX::FixCurrent() { return DbRuleReact(this, s_adbreactionmagnification); }

EOSSTS CMAGNIFICATIONREARX::FixAccess() {
  CMAGNIFICATIONFRONTX::FixAccess();
  CDatabase* pdatabase = GetDatabase();
  // The test reads the access the front rule has just set, so that call must come first; a hidden
  // setting stays hidden on the flatbed instead of showing as disabled.
  if (pdatabase && GetAccess() != DB_ACCESS_HIDDEN && pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED)
    SetAccess(DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CMAGNIFICATIONREARX::FixDefault() {
  DbRuleFeatureGate(this, "duplex");
  return DB_STS_SUCCESS;
}
