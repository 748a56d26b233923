// db_id_sidesdifferent.cpp: the rules of SIDESDIFFERENT.
#include "db_id_sidesdifferent.h"

#include "db_rules.h"

namespace {

// A folded sleeve scans both sides as one document.
EOSSTS SidesDifferentOnSleeveDocument(CSIDESDIFFERENT* a_p, const DbModified& a_m) {
  if (a_m.iValue != DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED) return DB_STS_SUCCESS;
  // The value is stored only when it would change and when false is on offer; otherwise the
  // current choice stays.
  if (a_p->GetCurrentLong() != DB_ID_SIDESDIFFERENT_ENUM_FALSE && a_p->HasCurrentItem(DB_ID_SIDESDIFFERENT_ENUM_FALSE))
    a_p->SetCurrentLong(DB_ID_SIDESDIFFERENT_ENUM_FALSE);
  // The merge access is decided after the sides are settled, and also when they did not change.
  // The container type is tested first because the cast itself checks nothing.
  CDbDatum* pMerge = DbRulePresent(DB_ID_IMAGEMERGE, DB_BIN_MACHINE);
  if (pMerge && pMerge->GetContainerType() == DB_CONTAINERTYPE_ENUM) static_cast<CDbEnum*>(pMerge)->FixAccess();
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CSIDESDIFFERENT> s_adbreactionsidesdifferent[] = {
    {DB_ID_SLEEVEDOCUMENT, SidesDifferentOnSleeveDocument},
};
// Stops the build when the reaction table and the Follows list no longer match, so change both
// together.
static_assert(DbRuleReactsOn(s_adbreactionsidesdifferent, CSIDESDIFFERENT::Follows::kaiIds),
              "the Follows list of CSIDESDIFFERENT is its reactions' ids");

}  // namespace

EOSSTS CSIDESDIFFERENT::FixCurrent() {
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactionsidesdifferent);
}
