// db_id_imageedgefill.cpp: the rules of IMAGEEDGEFILL.
#include "db_id_imageedgefill.h"

#include "db_rules_edge.h"

namespace {

// An automatic fill needs automatic cropping with deskew on.
EOSSTS OnDeskewOrCropping(CIMAGEEDGEFILL* a_p, const DbModified& a_m) {
  const int iBin = a_p->GetBin();
  const int iFill = a_p->GetCurrentLong();
  if (a_m.iBin != iBin) return DB_STS_SUCCESS;
  // Fills other than the two automatic ones do not depend on deskew or cropping and keep their
  // value.
  if (iFill != DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATIC && iFill != DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATICWITHTEAR)
    return DB_STS_SUCCESS;
  // Both conditions are read afresh instead of taken from the notice, so one reaction serves
  // either setting. For example, fill 4 (automatic) with automatic cropping falls to 1 (none) once
  // deskew goes off, while a change that leaves both conditions met keeps 4.
  const bool blDeskew = DbRuleValue(DbRulePresent(DB_ID_AUTOMATICDESKEW, iBin), 0) == DB_ID_AUTOMATICDESKEW_ENUM_TRUE;
  if (DbRuleCropping(iBin) == DB_ID_CROPPINGMODE_ENUM_AUTOMATIC && blDeskew) return DB_STS_SUCCESS;
  DbRuleStoreItem(a_p, DB_ID_IMAGEEDGEFILL_ENUM_NONE);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CIMAGEEDGEFILL> s_adbreactionimageedgefill[] = {
    {DB_ID_AUTOMATICDESKEW, OnDeskewOrCropping},
    {DB_ID_CROPPINGMODE, OnDeskewOrCropping},
};
static_assert(DbRuleReactsOn(s_adbreactionimageedgefill, CIMAGEEDGEFILL::Follows::kaiIds),
              "the Follows list of CIMAGEEDGEFILL is its reactions' ids");

}  // namespace

EOSSTS CIMAGEEDGEFILL::FixCurrent() { return DbRuleReact(this, s_adbreactionimageedgefill); }

EOSSTS CIMAGEEDGEFILL::FixDefault() { return DbEdgeEnumFixDefault(this); }
