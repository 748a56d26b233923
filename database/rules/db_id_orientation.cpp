// db_id_orientation.cpp: the rules of ORIENTATION.
#include "db_id_orientation.h"

#include "db_rules_edge.h"

namespace {

int InWindow(int a_iWindow, int a_iId, int a_iBin) { return DbRuleValue(DbRuleInWindow(a_iWindow, a_iId, a_iBin), 0); }

// The minimum comes from the window-0 object whichever window is being tested; without that object
// or a database it is 0.
int RangeMin(int a_iId, int a_iBin) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  CDbDatum* p = CDbDatum::Slot(0, a_iId, a_iBin);
  return pdatabase && p ? pdatabase->RangeGetCurrentMin(p) : 0;
}

// True when the frame turned by a quarter (width and height exchanged)
// lies on the page; a_iX and a_iY are where its corner goes.
bool TurnedFits(int a_iWindow, int a_iBin, int a_iX, int a_iY) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return false;
  // Width and height trade places here: a frame 200 wide and 300 high is tested as 300 wide and
  // 200 high. The minimums passed below keep their order, since they apply to the frame after the
  // turn.
  const int iWidth = InWindow(a_iWindow, DB_ID_FRAMEHEIGHT, a_iBin);
  const int iHeight = InWindow(a_iWindow, DB_ID_FRAMEWIDTH, a_iBin);
  const int iSkew = InWindow(a_iWindow, DB_ID_IMAGESKEWANGLE, a_iBin);
  // The page belongs to the machine, not to a bin, and a size that is not present counts as 0.
  const int iPageWidth = DbRuleValue(DbRulePresent(DB_ID_PHYSICALWIDTH, DB_BIN_MACHINE), 0);
  const int iPageHeight = DbRuleValue(DbRulePresent(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE), 0);
  return pdatabase->IsValidFrame(a_iX, a_iY, iWidth, iHeight, iSkew, RangeMin(DB_ID_FRAMEWIDTH, a_iBin),
                                 RangeMin(DB_ID_FRAMEHEIGHT, a_iBin), iPageWidth, iPageHeight) != 0;
}

// The access under cropping mode a_iCropping, for the frame of a window
// and bin: only a cropping box can be turned.
EDBACCESS OrientationAccessFor(int a_iCropping, int a_iWindow, int a_iBin) {
  // Stays 0 for the fixed and long-paper modes, which take no x offset into account.
  int iY = 0;
  switch (a_iCropping) {
    case DB_ID_CROPPINGMODE_ENUM_FIXED:
    case DB_ID_CROPPINGMODE_ENUM_LONGPAPER:
      break;
    case DB_ID_CROPPINGMODE_ENUM_RELATIVE:
    case DB_ID_CROPPINGMODE_ENUM_PHOTOINROI:
      iY = InWindow(a_iWindow, DB_ID_FRAMEXOFFSET, a_iBin);
      break;
    default:
      return DB_ACCESS_READWRITEDISABLED;
  }
  // A quarter turn exchanges the axes, so the old y offset becomes the new x. A relative frame at
  // x 100, y 200 is tested at x 200, y 100; under the fixed mode the same offsets give x 200, y 0.
  const int iX = InWindow(a_iWindow, DB_ID_FRAMEYOFFSET, a_iBin);
  return TurnedFits(a_iWindow, a_iBin, iX, iY) ? DB_ACCESS_READWRITE : DB_ACCESS_READWRITEDISABLED;
}

// The test reads the frame of one bin only, so a change in another bin is ignored.
EOSSTS OnFrame(CORIENTATION* a_p, const DbModified& a_m) {
  return a_m.iBin == a_p->GetBin() ? a_p->FixAccess() : DB_STS_SUCCESS;
}

EOSSTS OrientationOnCropping(CORIENTATION* a_p, const DbModified& a_m) {
  // The mode, window and bin all come from the change, because a cropping change may reach this
  // bin from another one; the frame tested is then that of the changed bin.
  if (DbRuleCroppingReaches(a_m, a_p->GetBin()))
    a_p->SetAccess(OrientationAccessFor(a_m.iValue, a_m.iWindow, a_m.iBin));
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CORIENTATION> s_adbreactionorientation[] = {
    {DB_ID_FRAMEHEIGHT, OnFrame},
    {DB_ID_FRAMEWIDTH, OnFrame},
    {DB_ID_FRAMEYOFFSET, OnFrame},
    {DB_ID_IMAGESKEWANGLE, OnFrame},
    {DB_ID_CROPPINGMODE, OrientationOnCropping},
};
// Keeps the table and the header's Follows list in step: an id added to only one of them stops the
// build.
static_assert(DbRuleReactsOn(s_adbreactionorientation, CORIENTATION::Follows::kaiIds),
              "the Follows list of CORIENTATION is its reactions' ids");

}  // namespace

EOSSTS CORIENTATION::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  const EOSSTS eossts = CDbEnum::Validate(a_edbidwindow, a_iValue);
  // The base refusal wins, and the other values turn nothing, so only rot270 goes on to the page
  // test.
  if (eossts != DB_STS_SUCCESS || a_iValue != DB_ID_ORIENTATION_ENUM_ROT270) return eossts;
  const int iBin = GetBin();
  const int iX = InWindow(a_edbidwindow, DB_ID_FRAMEXOFFSET, iBin);
  const int iY = InWindow(a_edbidwindow, DB_ID_FRAMEYOFFSET, iBin);
  if (!TurnedFits(a_edbidwindow, iBin, iX, iY))
    return DbRuleRefuse(this, DB_STS_NOTMODIFIABLE, "the turned frame does not fit the page");
  return DB_STS_SUCCESS;
}

EOSSTS CORIENTATION::FixAccess() {
  SetAccess(OrientationAccessFor(DbRuleCropping(GetBin()), 0, GetBin()));
  return DB_STS_SUCCESS;
}

EOSSTS CORIENTATION::FixCurrent() { return DbRuleReact(this, s_adbreactionorientation); }
