// db_id_imageedgetop.cpp: the rules of IMAGEEDGETOP.
#include "db_id_imageedgetop.h"

#include "db_rules_edge.h"

namespace {

// Neither the bin nor the new value matters, because FixAccess works from the current settings of
// its own bin.
EOSSTS OnFillOrAllSides(CIMAGEEDGETOP* a_p, const DbModified&) { return a_p->FixAccess(); }

// A top width set in this bin is fitted again to the physical height; the same setting in other
// bins is left to their own objects.
EOSSTS EdgeTopOnItself(CIMAGEEDGETOP* a_p, const DbModified& a_m) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase && a_m.iBin == a_p->GetBin()) pdatabase->FixRangeFromPhysicalHeightAdjust(a_p, true);
  return DB_STS_SUCCESS;
}

// Passes false, unlike the reaction to the width itself, and has no bin test because the height is
// not tied to this bin's change.
EOSSTS EdgeTopOnPhysicalHeight(CIMAGEEDGETOP* a_p, const DbModified&) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase) pdatabase->FixRangeFromPhysicalHeightAdjust(a_p, false);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CIMAGEEDGETOP> s_adbreactionimageedgetop[] = {
    {DB_ID_IMAGEEDGEFILL, OnFillOrAllSides},
    {DB_ID_IMAGEEDGEFILLALLSIDES, OnFillOrAllSides},
    {DB_ID_IMAGEEDGETOP, EdgeTopOnItself},
    {DB_ID_PHYSICALHEIGHTADJUST, EdgeTopOnPhysicalHeight},
};
static_assert(DbRuleReactsOn(s_adbreactionimageedgetop, CIMAGEEDGETOP::Follows::kaiIds),
              "the Follows list of CIMAGEEDGETOP is its reactions' ids");

}  // namespace

// False because this is the governing width: it stays readwrite with all sides on, while the other
// three follow it.
EOSSTS CIMAGEEDGETOP::FixAccess() { return DbEdgeWidthAccess(this, false); }

EOSSTS CIMAGEEDGETOP::FixCurrent() { return DbRuleReact(this, s_adbreactionimageedgetop); }

EOSSTS CIMAGEEDGETOP::FixDefault() { return DbEdgeWidthFixDefault(this, true); }

EOSSTS CIMAGEEDGETOP::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return DbEdgeWidthMakeXml(this, a_lValue, a_edbdevicedata, true);
}
