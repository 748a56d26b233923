// db_id_dualstackingstack.cpp: the rules of the dual stacking choices.
#include "db_id_dualstackingstack.h"

#include "db_rules.h"
#include "db_rules_transport.h"

namespace {

// Opens and closes the choices that depend on the dual stacking switch, with one body for all
// their ids. Patch types 10 to 15 carry a second condition, this key of the model, which both
// FixAccess and FixDefault ask for.
constexpr const char* kHighPatches = "dualstackingpatchtype10thru15";

// Relies on the ids of patch types 10 to 15 lying together, with no other setting's id between
// them.
bool HighPatch(int a_iId) { return a_iId >= DB_ID_DUALSTACKINGPATCHTYPE10 && a_iId <= DB_ID_DUALSTACKINGPATCHTYPE15; }

}  // namespace

EOSSTS CDUALSTACKINGSTACK::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  const bool blOn = DbRuleFoundValue(DB_ID_DUALSTACKINGENABLED, 0) == DB_ID_DUALSTACKINGENABLED_ENUM_TRUE &&
                    (!HighPatch(GetId()) || (pdatabase && pdatabase->ConfigExists(kHighPatches, DB_CONFIGTARGET_COMMON)));
  SetAccess(blOn ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CDUALSTACKINGSTACK::FixCurrent() {
  DbModified m;
  return DbRuleModifiedIn({DB_ID_DUALSTACKINGENABLED}, &m) ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CDUALSTACKINGSTACK::FixDefault() {
  // The second gate is asked only once the first has passed.
  if (DbRuleFeatureGate(this, "dualstacking") && HighPatch(GetId())) DbRuleFeatureGate(this, kHighPatches);
  return DB_STS_SUCCESS;
}
