// db_cdatabase_frameclip.cpp: a frame value clipped to the sheet of the
// source the coming scan uses, as the frame settings send it to the device.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"

namespace {

int SheetLimit(CDatabase* a_pdatabase, const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget) {
  const uint64_t u64 = a_pdatabase->ConfigRangeGetMax(a_szId, a_edbconfigtarget);
  return u64 > (uint64_t)INT_MAX ? INT_MAX : (int)u64;
}

// One side of the frame (offset and extent) clipped to the sheet: the
// extent ends on the sheet and is kept at least at its range minimum (on
// the flatbed only when it did not have to be cut).
void ClipSide(int a_iSheet, int a_iMinimum, bool a_blFlatbed, int* a_piOffset, int* a_piExtent) {
  *a_piOffset = std::min(*a_piOffset, a_iSheet);
  const bool blCut = (long long)*a_piOffset + *a_piExtent > a_iSheet;
  if (blCut) *a_piExtent = a_iSheet - *a_piOffset;
  if ((!blCut || !a_blFlatbed) && *a_piExtent < a_iMinimum) *a_piExtent = a_iMinimum;
}

}  // namespace

int CDatabase::GetAdjustedFrame(CDbDatum* a_pdbdatum) {
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return 0;
  }
  const int iBin = a_pdbdatum->GetBin();
  CDbDatum* pWidth = FindInBin(iBin, DB_ID_FRAMEWIDTH);
  CDbDatum* pHeight = FindInBin(iBin, DB_ID_FRAMEHEIGHT);
  CDbDatum* pX = FindInBin(iBin, DB_ID_FRAMEXOFFSET);
  CDbDatum* pY = FindInBin(iBin, DB_ID_FRAMEYOFFSET);
  if (!pWidth || !pHeight || !pX || !pY) {
    OSLOG(OS_LOG_ERROR, "Couldn't find all the frame in bin %d", iBin);
    return GetCurrentLong(a_pdbdatum);
  }
  const bool blFlatbed = NeedScanFromFlatbed(false);
  const EDBCONFIGTARGET edbconfigtarget = blFlatbed ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
  int iX = GetCurrentLong(pX), iWidth = GetCurrentLong(pWidth);
  int iY = GetCurrentLong(pY), iHeight = GetCurrentLong(pHeight);
  ClipSide(SheetLimit(this, "sheetwidth", edbconfigtarget), RangeGetCurrentMin(pWidth), blFlatbed, &iX, &iWidth);
  ClipSide(SheetLimit(this, "sheetheight", edbconfigtarget), RangeGetCurrentMin(pHeight), blFlatbed, &iY, &iHeight);
  switch (a_pdbdatum->GetId()) {
    case DB_ID_FRAMEHEIGHT:
      return iHeight;
    case DB_ID_FRAMEWIDTH:
      return iWidth;
    case DB_ID_FRAMEXOFFSET:
      return iX;
    case DB_ID_FRAMEYOFFSET:
      return iY;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized edbid %d ", (int)a_pdbdatum->GetId());
      return GetCurrentLong(a_pdbdatum);
  }
}
