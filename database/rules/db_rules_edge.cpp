// db_rules_edge.cpp: the helpers of the edge-fill, border, rotation and
// deskew classes.
#include "db_rules_edge.h"

#include <climits>
#include <cstdint>


namespace {

// The model's sheet height or width for a target; a_iMissing when the
// model names none (a missing range reads 0).
int EdgeSheetMax(CDatabase* a_pdatabase, bool a_blHeight, EDBCONFIGTARGET a_edbconfigtarget, int a_iMissing) {
  // A maximum of 0 is taken as no limit, so the caller chooses the fallback. The size test is made
  // on the unsigned 64-bit value, before the cast, so that a large maximum saturates instead of
  // turning negative.
  const uint64_t u64 = a_pdatabase->ConfigRangeGetMax(a_blHeight ? "sheetheight" : "sheetwidth", a_edbconfigtarget);
  if (u64 == 0) return a_iMissing;
  return u64 > (uint64_t)INT_MAX ? INT_MAX : (int)u64;
}

}  // namespace

int DbEdgeFill(int a_iBin) { return DbRuleValue(DbRulePresent(DB_ID_IMAGEEDGEFILL, a_iBin), 0); }

bool DbEdgePaintsBand(int a_iBin) {
  const int iFill = DbEdgeFill(a_iBin);
  return iFill == DB_ID_IMAGEEDGEFILL_ENUM_WHITE || iFill == DB_ID_IMAGEEDGEFILL_ENUM_BLACK;
}

bool DbEdgeAllSides(int a_iBin) {
  return DbRuleValue(DbRulePresent(DB_ID_IMAGEEDGEFILLALLSIDES, a_iBin), 0) == DB_ID_IMAGEEDGEFILLALLSIDES_ENUM_TRUE;
}

EOSSTS DbEdgeEnumFixDefault(CDbEnum* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!a_p || !pdatabase || pdatabase->FixAccessEdgeFill(a_p) == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  // The qualified name bypasses virtual dispatch; an override that calls this helper would
  // otherwise be entered again without end.
  return a_p->CDbEnum::FixDefault();
}

EOSSTS DbEdgeWidthFixDefault(CDbRange* a_p, bool a_blHeight) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!a_p || !pdatabase) return DB_STS_SUCCESS;
  if (pdatabase->FixAccessEdgeFill(a_p) == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  const int iMin = a_p->GetDefaultMin();
  const int iLimit = EdgeSheetMax(pdatabase, a_blHeight, DB_CONFIGTARGET_COMMON, a_p->GetDefaultMax());
  a_p->SetDefault(iMin, iMin, iLimit, a_p->GetDefaultStep());
  a_p->FixDefaultReset();
  // The new range has to be in place before the height adjustment, and the base FixDefault comes
  // last so that it works on the final limits.
  if (a_blHeight) pdatabase->FixRangeFromPhysicalHeightAdjust(a_p, false);
  return a_p->CDbRange::FixDefault();
}

EOSSTS DbEdgeWidthAccess(CDbRange* a_p, bool a_blFollowsTop) {
  if (!a_p) return DB_STS_SUCCESS;
  const int iBin = a_p->GetBin();
  // Missing bands take precedence: the all-sides setting is consulted only when the fill is white
  // or black.
  if (!DbEdgePaintsBand(iBin))
    a_p->SetAccess(DB_ACCESS_DISABLED);
  else
    a_p->SetAccess(a_blFollowsTop && DbEdgeAllSides(iBin) ? DB_ACCESS_READWRITEDISABLED : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

void DbEdgeWidthTake(CDbRange* a_p, int a_iValue) {
  if (!a_p) return;
  // The maximum is applied first and the minimum second. In a range of 0 to 100, a top width of
  // 130 is stored as 100.
  int iValue = a_iValue > a_p->GetMax() ? a_p->GetMax() : a_iValue;
  if (iValue < a_p->GetMin()) iValue = a_p->GetMin();
  a_p->SetCurrentLong(iValue);
}

int DbEdgeTopWidth(int a_iBin) { return DbRuleValue(DbRulePresent(DB_ID_IMAGEEDGETOP, a_iBin), 0); }

EOSSTS DbEdgeWidthMakeXml(CDbRange* a_p, long a_lValue, EDBDEVICEDATA a_edbdevicedata, bool a_blHeight) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!a_p) return DB_STS_SUCCESS;
  long lValue = a_lValue;
  if (pdatabase) {
    // The limit follows the source of the coming scan, so it can differ from the common limit used
    // for the default range. Only the value written out is cut, and the setting keeps its own:
    // 5000 against a sheet of 4200 is written as 4200.
    const EDBCONFIGTARGET edbconfigtarget =
        pdatabase->NeedScanFromFlatbed(false) ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
    const int iSheet = EdgeSheetMax(pdatabase, a_blHeight, edbconfigtarget, INT_MAX);
    if (lValue > iSheet) lValue = iSheet;
  }
  return a_p->CDbRange::MakeXml(lValue, a_edbdevicedata);
}

bool DbRuleCroppingReaches(const DbModified& a_m, int a_iBin) {
  if (a_m.iBin == a_iBin) return true;
  // Leaving long paper concerns the other bins as much as entering it, so the previous value
  // counts too. Without a modified object it reads as 0 and only the new value decides.
  const int iPrevious = a_m.pdbdatum ? a_m.pdbdatum->GetPreviousLong() : 0;
  return a_m.iValue == DB_ID_CROPPINGMODE_ENUM_LONGPAPER || iPrevious == DB_ID_CROPPINGMODE_ENUM_LONGPAPER;
}

int DbRuleCropping(int a_iBin) { return DbRuleValue(DbRulePresent(DB_ID_CROPPINGMODE, a_iBin), 0); }

bool DbRuleStoreItem(CDbEnum* a_p, int a_iValue) {
  // The item test comes before the store, so a refused value leaves the current one unchanged.
  if (!a_p || !a_p->HasCurrentItem(a_iValue)) return false;
  a_p->SetCurrentLong(a_iValue);
  return true;
}
