// db_id_autocolorignorebackground.cpp: the rules of
// AUTOCOLORIGNOREBACKGROUND.
#include "db_id_autocolorignorebackground.h"

#include "db_rules.h"
#include "db_rules_image.h"

namespace {

// The new level is not taken from the change. FixAccess reads this bin's own level again, so a
// change in any bin may come through here without harm.
EOSSTS OnLevel(CAUTOCOLORIGNOREBACKGROUND* a_p, const DbModified&) { return a_p->FixAccess(); }

// Copies from the partner bin only, and only a value this bin's current list has.
EOSSTS OnOwn(CAUTOCOLORIGNOREBACKGROUND* a_p, const DbModified& a_m) {
  if (a_m.iBin == CDatabase::GetBinSameSide(a_p->GetBin()) && a_p->HasCurrentItem(a_m.iValue) &&
      a_p->GetCurrentLong() != a_m.iValue)
    a_p->SetCurrentLong(a_m.iValue);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CAUTOCOLORIGNOREBACKGROUND> s_adbreactionautocolorignorebackground[] = {
    {DB_ID_AUTOCOLORCONTENT, OnLevel},
    {DB_ID_AUTOCOLORIGNOREBACKGROUND, OnOwn},
};
// Keeps the header's list equal to the table, since a pass skips the object after a change of an
// id that Follows lacks.
static_assert(DbRuleReactsOn(s_adbreactionautocolorignorebackground, CAUTOCOLORIGNOREBACKGROUND::Follows::kaiIds),
              "the Follows list of CAUTOCOLORIGNOREBACKGROUND is its reactions' ids");

}  // namespace

EOSSTS CAUTOCOLORIGNOREBACKGROUND::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  CDbDatum* pLevel = pdatabase ? pdatabase->FindInBin(GetBin(), DB_ID_AUTOCOLORCONTENT) : nullptr;
  // A missing database or level object counts as no detection and disables the setting. The
  // pointer test must stay in front, as the level is read through it.
  SetAccess(!pLevel || pLevel->GetCurrentLong() == DB_ID_AUTOCOLORCONTENT_ENUM_NONE ? DB_ACCESS_DISABLED
                                                                                    : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

EOSSTS CAUTOCOLORIGNOREBACKGROUND::FixCurrent() { return DbRuleReact(this, s_adbreactionautocolorignorebackground); }

EOSSTS CAUTOCOLORIGNOREBACKGROUND::FixDefault() {
  DbRuleFeatureGate(this, "autocolorignorebackground");
  return DB_STS_SUCCESS;
}
