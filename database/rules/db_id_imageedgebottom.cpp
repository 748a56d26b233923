// db_id_imageedgebottom.cpp: the rules of IMAGEEDGEBOTTOM.
#include "db_id_imageedgebottom.h"

#include "db_rules_edge.h"

namespace {

// Callers pass true when a width has moved and false when the physical height has. Without a
// database the range stays as it is.
void FixFromPhysicalHeight(CIMAGEEDGEBOTTOM* a_p, bool a_blOnlyLower) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase) pdatabase->FixRangeFromPhysicalHeightAdjust(a_p, a_blOnlyLower);
}

// A width set in another bin sends the same id, hence the bin test.
EOSSTS EdgeBottomOnItself(CIMAGEEDGEBOTTOM* a_p, const DbModified& a_m) {
  if (a_m.iBin == a_p->GetBin()) FixFromPhysicalHeight(a_p, true);
  return DB_STS_SUCCESS;
}

EOSSTS EdgeBottomOnFill(CIMAGEEDGEBOTTOM* a_p, const DbModified&) { return a_p->FixAccess(); }

// Turning all sides on hands the top width down.
EOSSTS EdgeBottomOnAllSides(CIMAGEEDGEBOTTOM* a_p, const DbModified& a_m) {
  // The top width is taken before the fit to the physical height, so the fit works on the copied
  // value. The access is decided again even when all sides goes off, because that is what makes
  // the width writable again.
  const int iBin = a_p->GetBin();
  if (a_m.iBin == iBin && DbEdgeAllSides(iBin)) {
    DbEdgeWidthTake(a_p, DbEdgeTopWidth(iBin));
    FixFromPhysicalHeight(a_p, true);
  }
  return a_p->FixAccess();
}

// The new top width comes from the notice itself, not from a second read of the top setting.
EOSSTS EdgeBottomOnTop(CIMAGEEDGEBOTTOM* a_p, const DbModified& a_m) {
  if (a_m.iBin == a_p->GetBin() && DbEdgeAllSides(a_m.iBin)) DbEdgeWidthTake(a_p, a_m.iValue);
  return DB_STS_SUCCESS;
}

// No bin test here: a new physical height concerns the bottom width of whichever bin this object
// serves.
EOSSTS EdgeBottomOnPhysicalHeight(CIMAGEEDGEBOTTOM* a_p, const DbModified&) {
  FixFromPhysicalHeight(a_p, false);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CIMAGEEDGEBOTTOM> s_adbreactionimageedgebottom[] = {
    {DB_ID_IMAGEEDGEBOTTOM, EdgeBottomOnItself},
    {DB_ID_IMAGEEDGEFILL, EdgeBottomOnFill},
    {DB_ID_IMAGEEDGEFILLALLSIDES, EdgeBottomOnAllSides},
    {DB_ID_IMAGEEDGETOP, EdgeBottomOnTop},
    {DB_ID_PHYSICALHEIGHTADJUST, EdgeBottomOnPhysicalHeight},
};
// A mismatch stops the build, so a new reaction needs its id in the header's Follows list too.
static_assert(DbRuleReactsOn(s_adbreactionimageedgebottom, CIMAGEEDGEBOTTOM::Follows::kaiIds),
              "the Follows list of CIMAGEEDGEBOTTOM is its reactions' ids");

}  // namespace

// True marks a width that follows the top one, which is why all sides makes it readwritedisabled.
EOSSTS CIMAGEEDGEBOTTOM::FixAccess() { return DbEdgeWidthAccess(this, true); }

EOSSTS CIMAGEEDGEBOTTOM::FixCurrent() { return DbRuleReact(this, s_adbreactionimageedgebottom); }

// True picks the sheet height as the upper bound, as in MakeXml.
EOSSTS CIMAGEEDGEBOTTOM::FixDefault() { return DbEdgeWidthFixDefault(this, true); }

EOSSTS CIMAGEEDGEBOTTOM::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return DbEdgeWidthMakeXml(this, a_lValue, a_edbdevicedata, true);
}
