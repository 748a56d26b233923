// db_id_flatbedmultidoclocate.cpp: the rules of FLATBEDMULTIDOCLOCATE.
#include "db_id_flatbedmultidoclocate.h"

#include "db_rules.h"

namespace {

// A machine setting that exists and holds a_iValue (a_blIs) or anything
// but a_iValue (!a_blIs); with a_blReadWrite only while it is readwrite.
bool MultiDocHolds(int a_iId, int a_iValue, bool a_blIs, bool a_blReadWrite) {
  CDbDatum* p = DbRulePresent(a_iId, DB_BIN_MACHINE);
  // A missing setting answers false in both senses, so it can never switch the location off.
  if (!p || (a_blReadWrite && p->GetAccess() != DB_ACCESS_READWRITE)) return false;
  // Comparing two booleans lets a_blIs invert the test: an image merge other than NONE gives false
  // == false, so it holds.
  return (p->GetCurrentLong() == a_iValue) == a_blIs;
}

// The change itself is ignored, since FixAccess reads the settings afresh.
EOSSTS MultiDocLocateOnDependency(CFLATBEDMULTIDOCLOCATE* a_p, const DbModified&) { return a_p->FixAccess(); }

constexpr DbReaction<CFLATBEDMULTIDOCLOCATE> s_adbreactionflatbedmultidoclocate[] = {
    {DB_ID_AUTOCOLORCONTENT, MultiDocLocateOnDependency}, {DB_ID_IMAGEMERGE, MultiDocLocateOnDependency},
    {DB_ID_INPUTDOCUMENT, MultiDocLocateOnDependency},    {DB_ID_PAPERSOURCE, MultiDocLocateOnDependency},
    {DB_ID_SIDESDIFFERENT, MultiDocLocateOnDependency},   {DB_ID_SLEEVEDOCUMENT, MultiDocLocateOnDependency},
    {DB_ID_TOGGLEPATCH, MultiDocLocateOnDependency},
};
// Adding a reaction without its id in the header's Follows list stops the build.
static_assert(DbRuleReactsOn(s_adbreactionflatbedmultidoclocate, CFLATBEDMULTIDOCLOCATE::Follows::kaiIds),
              "the Follows list of CFLATBEDMULTIDOCLOCATE is its reactions' ids");

}  // namespace

EOSSTS CFLATBEDMULTIDOCLOCATE::FixAccess() {
  // An undefined access must survive here, or a change of any followed setting would bring back a
  // setting the model lacks.
  if (GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  // The paper source counts at any access, the other two only while readwrite.
  const bool blOff = MultiDocHolds(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_ADF, true, false) ||
                     MultiDocHolds(DB_ID_IMAGEMERGE, DB_ID_IMAGEMERGE_ENUM_NONE, false, true) ||
                     MultiDocHolds(DB_ID_TOGGLEPATCH, DB_ID_TOGGLEPATCH_ENUM_NONE, false, true);
  if (!blOff) {
    SetAccess(DB_ACCESS_READWRITE);
    return DB_STS_SUCCESS;
  }
  // Off is stored only if the list offers it. The earlier value is not kept, so a later return to
  // readwrite does not restore it.
  if (GetCurrentLong() != DB_ID_FLATBEDMULTIDOCLOCATE_ENUM_OFF && HasCurrentItem(DB_ID_FLATBEDMULTIDOCLOCATE_ENUM_OFF))
    SetCurrentLong(DB_ID_FLATBEDMULTIDOCLOCATE_ENUM_OFF);
  SetAccess(DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CFLATBEDMULTIDOCLOCATE::FixCurrent() { return DbRuleReact(this, s_adbreactionflatbedmultidoclocate); }

EOSSTS CFLATBEDMULTIDOCLOCATE::FixDefault() {
  if (DbRuleFeatureGate(this, "flatbedmultidoclocate")) SetAccess(DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}
