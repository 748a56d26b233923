// db_id_ecdofilter.cpp: the rules of FILTERBACKGROUND, FILTERPROCESSING and
// FILTERTHRESHOLD.
#include "db_id_ecdofilter.h"

#include "db_rules.h"
#include "db_rules_ecdo.h"
#include "db_rules_image.h"

namespace {

// True when the bin's halftone method uses the filter (fixed thresholding
// only with a_blFixed).
bool FilterUsed(int a_iBin, bool a_blFixed) {
  // The one decision behind the FixAccess of all three settings. Background and threshold pass
  // true for fixed thresholding and stay writable under it, while processing passes false and is
  // disabled.
  switch (DbRuleValue(DbRulePresent(DB_ID_HALFTONES, a_iBin), 0)) {
    case DB_ID_HALFTONES_ENUM_ATP:
    case DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDING:
    case DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGWITHQUALITYCHECK:
    case DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGBASIC:
      return true;
    case DB_ID_HALFTONES_ENUM_FIXED:
      return a_blFixed;
    default:
      return false;
  }
}

EOSSTS FilterAccess(CDbDatum* a_p, bool a_blFixed) {
  // The halftone method is looked up in the setting's own bin, so bins may differ in access.
  a_p->SetAccess(FilterUsed(a_p->GetBin(), a_blFixed) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

}  // namespace

EOSSTS CFILTERBACKGROUND::FixAccess() { return FilterAccess(this, true); }

EOSSTS CFILTERBACKGROUND::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m) || m.pdbdatum == this) return DB_STS_SUCCESS;
  // Halftones and format count only from this bin, but a change of another bin's filter background
  // is let through by the next test whatever its bin.
  const bool blMine = (m.iId == DB_ID_HALFTONES || m.iId == DB_ID_IMAGEFORMAT) && m.iBin == GetBin();
  if (!blMine && m.iId != DB_ID_FILTERBACKGROUND) return DB_STS_SUCCESS;
  // Decided by the kind of bin and its format; unlike FixAccess, this path does not ask for the
  // halftone method.
  if (DbRuleBitonalBin(GetBin()))
    SetAccess(DB_ACCESS_READWRITE);
  else if (DbRuleColourBin(GetBin()))
    SetAccess(DbRuleValue(DbRulePresent(DB_ID_IMAGEFORMAT, GetBin()), 0) == DB_ID_IMAGEFORMAT_ENUM_GRAY_8
                  ? DB_ACCESS_READWRITE
                  : DB_ACCESS_DISABLED);
  else
    DbRuleLogBin(GetBin());
  return DB_STS_SUCCESS;
}

EOSSTS CFILTERPROCESSING::FixAccess() { return FilterAccess(this, false); }

EOSSTS CFILTERPROCESSING::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m) || m.iId != DB_ID_FILTERPROCESSING || m.pdbdatum == this) return DB_STS_SUCCESS;
  // Only the bitonal front and rear follow each other; colour bins neither give nor take a value
  // here.
  const bool blPair = (m.iBin == DB_BIN_BITONAL_REAR && GetBin() == DB_BIN_BITONAL_FRONT) ||
                      (m.iBin == DB_BIN_BITONAL_FRONT && GetBin() == DB_BIN_BITONAL_REAR);
  if (!blPair) return DB_STS_SUCCESS;
  SetCurrentLong(m.iValue);
  // The value comes from the partner, but the access is worked out again from this bin's own
  // halftones.
  return FixAccess();
}

EOSSTS CFILTERTHRESHOLD::FixAccess() { return FilterAccess(this, true); }
