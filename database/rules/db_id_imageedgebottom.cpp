// db_id_imageedgebottom.cpp: the rules of IMAGEEDGEBOTTOM.
#include "db_id_imageedgebottom.h"

#include "db_rules_edge.h"

namespace {

void PhysicalHeight(CIMAGEEDGEBOTTOM* a_p, bool a_blOnlyLower) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase) pdatabase->FixRangeFromPhysicalHeightAdjust(a_p, a_blOnlyLower);
}

EOSSTS OnItself(CIMAGEEDGEBOTTOM* a_p, const DbModified& a_m) {
  if (a_m.iBin == a_p->GetBin()) PhysicalHeight(a_p, true);
  return DB_STS_SUCCESS;
}

EOSSTS OnFill(CIMAGEEDGEBOTTOM* a_p, const DbModified&) { return a_p->FixAccess(); }

// Turning all sides on hands the top width down.
EOSSTS OnAllSides(CIMAGEEDGEBOTTOM* a_p, const DbModified& a_m) {
  const int iBin = a_p->GetBin();
  if (a_m.iBin == iBin && DbEdgeAllSides(iBin)) {
    DbEdgeWidthTake(a_p, DbEdgeTopWidth(iBin));
    PhysicalHeight(a_p, true);
  }
  return a_p->FixAccess();
}

EOSSTS OnTop(CIMAGEEDGEBOTTOM* a_p, const DbModified& a_m) {
  if (a_m.iBin == a_p->GetBin() && DbEdgeAllSides(a_m.iBin)) DbEdgeWidthTake(a_p, a_m.iValue);
  return DB_STS_SUCCESS;
}

EOSSTS OnPhysicalHeight(CIMAGEEDGEBOTTOM* a_p, const DbModified&) {
  PhysicalHeight(a_p, false);
  return DB_STS_SUCCESS;
}

const DbReaction<CIMAGEEDGEBOTTOM> s_adbreaction[] = {
    {DB_ID_IMAGEEDGEBOTTOM, OnItself},
    {DB_ID_IMAGEEDGEFILL, OnFill},
    {DB_ID_IMAGEEDGEFILLALLSIDES, OnAllSides},
    {DB_ID_IMAGEEDGETOP, OnTop},
    {DB_ID_PHYSICALHEIGHTADJUST, OnPhysicalHeight},
};

}  // namespace

EOSSTS CIMAGEEDGEBOTTOM::FixAccess() { return DbEdgeWidthAccess(this, true); }

EOSSTS CIMAGEEDGEBOTTOM::FixCurrent() { return DbRuleReact(this, s_adbreaction); }

EOSSTS CIMAGEEDGEBOTTOM::FixDefault() { return DbEdgeWidthFixDefault(this, true); }

EOSSTS CIMAGEEDGEBOTTOM::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return DbEdgeWidthMakeXml(this, a_lValue, a_edbdevicedata, true);
}
