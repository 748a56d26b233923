// db_id_imageedgefillallsides.cpp: the rules of IMAGEEDGEFILLALLSIDES.
#include "db_id_imageedgefillallsides.h"

#include "db_rules_edge.h"

namespace {

// A notice from another bin does no harm: FixAccess looks at the fill of its own bin.
EOSSTS FillAllSidesOnFill(CIMAGEEDGEFILLALLSIDES* a_p, const DbModified&) { return a_p->FixAccess(); }

constexpr DbReaction<CIMAGEEDGEFILLALLSIDES> s_adbreactionimageedgefillallsides[] = {
    {DB_ID_IMAGEEDGEFILL, FillAllSidesOnFill},
};
static_assert(DbRuleReactsOn(s_adbreactionimageedgefillallsides, CIMAGEEDGEFILLALLSIDES::Follows::kaiIds),
              "the Follows list of CIMAGEEDGEFILLALLSIDES is its reactions' ids");

}  // namespace

// Only the access is set here, not the value. It rests on the bin's fill alone, so it must run
// again after each change of the fill, which the reaction above sees to.
EOSSTS CIMAGEEDGEFILLALLSIDES::FixAccess() {
  SetAccess(DbEdgePaintsBand(GetBin()) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CIMAGEEDGEFILLALLSIDES::FixCurrent() { return DbRuleReact(this, s_adbreactionimageedgefillallsides); }

EOSSTS CIMAGEEDGEFILLALLSIDES::FixDefault() { return DbEdgeEnumFixDefault(this); }
