// db_id_imageedgeleft.cpp: the rules of IMAGEEDGELEFT and IMAGEEDGERIGHT.
#include "db_id_imageedgeleft.h"

#include "db_rules_edge.h"

namespace {

EOSSTS EdgeLeftOnFill(CIMAGEEDGELEFT* a_p, const DbModified&) { return a_p->FixAccess(); }

// The top width is copied only when all sides is now on in this bin. Going off leaves the last
// width in place, and FixAccess then opens it for editing.
EOSSTS EdgeLeftOnAllSides(CIMAGEEDGELEFT* a_p, const DbModified& a_m) {
  const int iBin = a_p->GetBin();
  if (a_m.iBin == iBin && DbEdgeAllSides(iBin)) DbEdgeWidthTake(a_p, DbEdgeTopWidth(iBin));
  return a_p->FixAccess();
}

// With all sides on, a top width of 300 (300/1200, a quarter inch) in the same bin becomes this
// width as well; with it off the side keeps its own.
EOSSTS EdgeLeftOnTop(CIMAGEEDGELEFT* a_p, const DbModified& a_m) {
  if (a_m.iBin == a_p->GetBin() && DbEdgeAllSides(a_m.iBin)) DbEdgeWidthTake(a_p, a_m.iValue);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CIMAGEEDGELEFT> s_adbreactionimageedgeleft[] = {
    {DB_ID_IMAGEEDGEFILL, EdgeLeftOnFill},
    {DB_ID_IMAGEEDGEFILLALLSIDES, EdgeLeftOnAllSides},
    {DB_ID_IMAGEEDGETOP, EdgeLeftOnTop},
};
static_assert(DbRuleReactsOn(s_adbreactionimageedgeleft, CIMAGEEDGELEFT::Follows::kaiIds),
              "the Follows list of CIMAGEEDGELEFT is its reactions' ids");

}  // namespace

// True marks a width governed by the top one. IMAGEEDGERIGHT inherits this and the reactions.
EOSSTS CIMAGEEDGELEFT::FixAccess() { return DbEdgeWidthAccess(this, true); }

EOSSTS CIMAGEEDGELEFT::FixCurrent() { return DbRuleReact(this, s_adbreactionimageedgeleft); }

// False picks the sheet width as the bound, where top and bottom pass true for the height.
EOSSTS CIMAGEEDGELEFT::FixDefault() { return DbEdgeWidthFixDefault(this, false); }

EOSSTS CIMAGEEDGELEFT::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return DbEdgeWidthMakeXml(this, a_lValue, a_edbdevicedata, false);
}
