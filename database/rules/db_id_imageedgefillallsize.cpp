// db_id_imageedgefillallsize.cpp: the rules of IMAGEEDGEFILLALLSIZE.
#include "db_id_imageedgefillallsize.h"

#include "db_rules_edge.h"

namespace {

// Runs for a fill change in any bin, since FixAccess reads its own bin's fill anyway.
EOSSTS FillAllSizeOnFill(CIMAGEEDGEFILLALLSIZE* a_p, const DbModified&) { return a_p->FixAccess(); }

EOSSTS FillAllSizeOnAllSides(CIMAGEEDGEFILLALLSIZE* a_p, const DbModified& a_m) {
  // The value of all sides is stored here unconverted as an item of this list, so the two settings
  // must number their choices alike. Changes in other bins are left out to keep each bin's pair
  // together.
  if (a_m.iBin == a_p->GetBin()) DbRuleStoreItem(a_p, a_m.iValue);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CIMAGEEDGEFILLALLSIZE> s_adbreactionimageedgefillallsize[] = {
    {DB_ID_IMAGEEDGEFILL, FillAllSizeOnFill},
    {DB_ID_IMAGEEDGEFILLALLSIDES, FillAllSizeOnAllSides},
};
static_assert(DbRuleReactsOn(s_adbreactionimageedgefillallsize, CIMAGEEDGEFILLALLSIZE::Follows::kaiIds),
              "the Follows list of CIMAGEEDGEFILLALLSIZE is its reactions' ids");

}  // namespace

// Uses the same test as all sides, so both settings open and close together when the fill changes.
EOSSTS CIMAGEEDGEFILLALLSIZE::FixAccess() {
  SetAccess(DbEdgePaintsBand(GetBin()) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CIMAGEEDGEFILLALLSIZE::FixCurrent() { return DbRuleReact(this, s_adbreactionimageedgefillallsize); }

EOSSTS CIMAGEEDGEFILLALLSIZE::FixDefault() { return DbEdgeEnumFixDefault(this); }
