// db_id_barcoderegion.cpp: the rules of the barcode search region.
#include "db_id_barcoderegion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db_rules.h"
#include "db_rules_barcode.h"
#include "os_coslog.h"

namespace {

// The page limits: W and H the sheet maxima, P the page height.
struct Page {
  int iW, iH, iP;
};

int Bounded(uint64_t a_u64) { return (int)std::min<int64_t>((int64_t)a_u64, 0x7fffffff); }

// a_pdbmodified: the pass's modified object, when PHYSICALHEIGHTADJUST it
// gives the new page height.
Page PageLimits(const DbModified* a_pdbmodified) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  Page page = {0, 0, 0};
  if (!pdatabase) return page;
  page.iW = Bounded(pdatabase->ConfigRangeGetMax("sheetwidth", DB_CONFIGTARGET_COMMON));
  page.iH = Bounded(pdatabase->ConfigRangeGetMax("sheetheight", DB_CONFIGTARGET_COMMON));
  CDbDatum* pHeight = DbRulePresent(DB_ID_PHYSICALHEIGHTADJUST, DB_BIN_MACHINE);
  if (a_pdbmodified && a_pdbmodified->iId == DB_ID_PHYSICALHEIGHTADJUST)
    page.iP = a_pdbmodified->iValue;
  else if (pHeight && !DbRuleLoading())
    page.iP = pHeight->GetCurrentLong();
  else
    page.iP = page.iH;
  return page;
}

// The default pass's gate: a scanner reader and its search areas.
bool RegionOffered(CDbRange* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  a_p->CDbDatum::FixDefault();
  if (!pdatabase || a_p->GetAccess() == DB_ACCESS_UNDEFINED) return false;
  bool blReader = false;
  char szValue[128];
  for (const char* sz = pdatabase->ConfigEnumGetFirst("barcodetype", DB_CONFIGTARGET_ADF); sz && !blReader;
       sz = pdatabase->ConfigEnumGetNext("barcodetype", szValue, DB_CONFIGTARGET_ADF)) {
    snprintf(szValue, sizeof szValue, "%s", sz);
    blReader = strcmp(szValue, "none") != 0;
  }
  if (blReader && pdatabase->ConfigEnumGetFirst("barcodesearcharea", DB_CONFIGTARGET_ADF)) return true;
  a_p->SetAccess(DB_ACCESS_UNDEFINED);
  a_p->FixDefaultReset();
  return false;
}

// The current minimum of the accessible window-0 object of a_iId in the
// bin, else 0.
int MinimumOf(int a_iId, int a_iBin) {
  CDbDatum* p = DbRulePresent(a_iId, a_iBin);
  return p ? static_cast<CDbRange*>(p)->GetMin() : 0;
}

EOSSTS RegionDefault(CDbRange* a_p, int a_iDefault, int a_iMax) {
  const int iMin = a_p->GetDefaultMin();
  a_iMax = std::max(a_iMax, iMin);
  a_p->SetDefault(std::min(std::max(a_iDefault, iMin), a_iMax), iMin, a_iMax, a_p->GetDefaultStep());
  a_p->FixDefaultReset();
  DbRuleWindowCopyCurrent(a_p);
  return a_p->CDbRange::FixDefault();
}

EOSSTS RegionAccess(CDbDatum* a_p) {
  CDbDatum* pArea = DbRuleInWindow(a_p->GetWindow(), DB_ID_BARCODESEARCHAREA, a_p->GetBin());
  const bool blPartial = DbRuleAccessible(pArea) && DbRuleValue(pArea, 0) == DB_ID_BARCODESEARCHAREA_ENUM_PARTIALDOCUMENT;
  a_p->SetAccess(blPartial && DbRuleBarcodeOn(a_p->GetWindow(), a_p->GetBin()) ? DB_ACCESS_READWRITE
                                                                                : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

// The reaction all four share: access on the switches; else the partner's
// value (the offsets) or the fit rule (a_pfnFit, the extents).
EOSSTS RegionReact(CDbRange* a_p, EOSSTS (*a_pfnFit)(CDbRange*, const DbModified&), int a_iOffsetId) {
  DbModified m;
  if (!DbRuleModified(&m) || m.pdbdatum == a_p) return DB_STS_SUCCESS;
  if (m.iId == DB_ID_BARCODEENABLE || m.iId == DB_ID_BARCODESEARCHAREA) return RegionAccess(a_p);
  if (!a_pfnFit) return DbRuleBarcodeTakeOver(a_p);
  const bool blSide = m.iBin == a_p->GetBin() || m.iBin == CDatabase::GetBinSameSide(a_p->GetBin());
  if ((blSide && (m.iId == a_p->GetId() || m.iId == a_iOffsetId)) || m.iId == DB_ID_PHYSICALHEIGHTADJUST)
    return a_pfnFit(a_p, m);
  return DB_STS_SUCCESS;
}

// One of the values the fit rule reads: the modified object's new value
// when it is a_iId, else the current value of a_iId in this window and
// bin when accessible, else a_iElse. False (logged) when the object cannot
// be found.
bool FitValue(CDbRange* a_p, const DbModified& a_m, int a_iId, int a_iElse, int* a_piValue) {
  if (a_m.iId == a_iId) {
    *a_piValue = a_m.iValue;
    return true;
  }
  CDbDatum* p = DbRuleInWindow(a_p->GetWindow(), a_iId, a_p->GetBin());
  if (!p) {
    OSLOG(OS_LOG_ERROR, "DbDatumFind failed...");
    return false;
  }
  *a_piValue = DbRuleAccessible(p) ? p->GetCurrentLong() : a_iElse;
  return true;
}

// The region's extent from its offset on fits the page P: shortened to
// what is left, to no less than the minimum, the offset moved up (never
// below 0) when even that does not fit.
EOSSTS Fit(CDbRange* a_p, const DbModified& a_m, int a_iOffsetId, int a_iPage, bool a_blMissingIsPage) {
  int iOffset = 0, iExtent = 0;
  if (!FitValue(a_p, a_m, a_iOffsetId, 0, &iOffset)) return DB_STS_FAIL;
  if (!FitValue(a_p, a_m, a_p->GetId(), a_iPage, &iExtent)) {
    if (!a_blMissingIsPage) return DB_STS_FAIL;
    iExtent = a_iPage;
  }
  if (iOffset + iExtent > a_iPage) {
    int iFitted = a_iPage - iOffset;
    const int iMin = a_p->GetMin();
    if (iFitted < iMin) {
      iFitted = iMin;
      CDbDatum* pOffset = DbRuleInWindow(a_p->GetWindow(), a_iOffsetId, a_p->GetBin());
      if (pOffset) pOffset->SetCurrentLong(std::max(a_iPage - iMin, 0));
    }
    a_p->SetCurrentLong(iFitted);
  } else if (iExtent != a_p->GetCurrentLong()) {
    a_p->SetCurrentLong(iExtent);
  }
  return DB_STS_SUCCESS;
}

EOSSTS FitHeight(CDbRange* a_p, const DbModified& a_m) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase) pdatabase->FixRangeFromPhysicalHeightAdjust(a_p, false);
  return Fit(a_p, a_m, DB_ID_BARCODESEARCHREGIONOFFSETY, PageLimits(&a_m).iP, false);
}

EOSSTS FitWidth(CDbRange* a_p, const DbModified& a_m) {
  const Page page = PageLimits(&a_m);
  return Fit(a_p, a_m, DB_ID_BARCODESEARCHREGIONOFFSETX, std::max(page.iW, page.iP), true);
}

}  // namespace

EOSSTS CBARCODESEARCHREGIONOFFSETX::FixDefault() {
  if (!RegionOffered(this)) return DB_STS_SUCCESS;
  const Page page = PageLimits(nullptr);
  return RegionDefault(this, GetDefaultMin(),
                       std::max(page.iW, page.iH) - MinimumOf(DB_ID_BARCODESEARCHREGIONWIDTH, GetBin()));
}
EOSSTS CBARCODESEARCHREGIONOFFSETX::FixAccess() { return RegionAccess(this); }
EOSSTS CBARCODESEARCHREGIONOFFSETX::FixCurrent() { return RegionReact(this, nullptr, 0); }

EOSSTS CBARCODESEARCHREGIONOFFSETY::FixDefault() {
  if (!RegionOffered(this)) return DB_STS_SUCCESS;
  const Page page = PageLimits(nullptr);
  return RegionDefault(this, GetDefaultMin(), page.iH - MinimumOf(DB_ID_BARCODESEARCHREGIONHEIGHT, GetBin()));
}
EOSSTS CBARCODESEARCHREGIONOFFSETY::FixAccess() { return RegionAccess(this); }
EOSSTS CBARCODESEARCHREGIONOFFSETY::FixCurrent() { return RegionReact(this, nullptr, 0); }

EOSSTS CBARCODESEARCHREGIONWIDTH::FixDefault() {
  if (!RegionOffered(this)) return DB_STS_SUCCESS;
  const Page page = PageLimits(nullptr);
  return RegionDefault(this, std::max(page.iP, page.iW), std::max(page.iH, page.iW));
}
EOSSTS CBARCODESEARCHREGIONWIDTH::FixAccess() { return RegionAccess(this); }
EOSSTS CBARCODESEARCHREGIONWIDTH::FixCurrent() {
  return RegionReact(this, FitWidth, DB_ID_BARCODESEARCHREGIONOFFSETX);
}

EOSSTS CBARCODESEARCHREGIONHEIGHT::FixDefault() {
  if (!RegionOffered(this)) return DB_STS_SUCCESS;
  const Page page = PageLimits(nullptr);
  return RegionDefault(this, page.iP, page.iH);
}
EOSSTS CBARCODESEARCHREGIONHEIGHT::FixAccess() { return RegionAccess(this); }
EOSSTS CBARCODESEARCHREGIONHEIGHT::FixCurrent() {
  return RegionReact(this, FitHeight, DB_ID_BARCODESEARCHREGIONOFFSETY);
}
