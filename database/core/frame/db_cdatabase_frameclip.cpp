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

// One frame setting of a window and bin: the window's copy, else the
// window-0 object; null when neither is accessible.
CDbDatum* WindowFrame(int a_iWindow, int a_iBin, int a_iId) {
  if (!DbIsWindow(a_iWindow) || !DbIsCameraBin(a_iBin)) return nullptr;
  CDbDatum* p = CDbDatum::DbDatumFind(a_iWindow, a_iId, a_iBin);
  if (!p) p = CDbDatum::DbDatumFind(0, a_iId, a_iBin);
  return p && p->GetAccess() != DB_ACCESS_UNDEFINED ? p : nullptr;
}

}  // namespace

int CDatabase::GetAdjustedFrame(CDbDatum* a_pdbdatum) {
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return 0;
  }
  // The frame of the object's own window (a copy names its window).
  const int iBin = a_pdbdatum->GetBin();
  const int iWindow = a_pdbdatum->GetWindow();
  CDbDatum* pWidth = WindowFrame(iWindow, iBin, DB_ID_FRAMEWIDTH);
  CDbDatum* pHeight = WindowFrame(iWindow, iBin, DB_ID_FRAMEHEIGHT);
  CDbDatum* pX = WindowFrame(iWindow, iBin, DB_ID_FRAMEXOFFSET);
  CDbDatum* pY = WindowFrame(iWindow, iBin, DB_ID_FRAMEYOFFSET);
  if (!pWidth || !pHeight || !pX || !pY) {
    OSLOG(OS_LOG_ERROR, "Couldn't find all the frame in bin %d", iBin);
    return GetCurrentLong(a_pdbdatum);
  }
  const bool blFlatbed = NeedScanFromFlatbed(false);
  const EDBCONFIGTARGET edbconfigtarget = blFlatbed ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
  int iX = GetCurrentLong(pX), iWidth = GetCurrentLong(pWidth);
  int iY = GetCurrentLong(pY), iHeight = GetCurrentLong(pHeight);
  // The minimum is the window-0 object's (a copy has no range of its own).
  CDbDatum* pWidth0 = CDbDatum::DbDatumFind(0, DB_ID_FRAMEWIDTH, iBin);
  CDbDatum* pHeight0 = CDbDatum::DbDatumFind(0, DB_ID_FRAMEHEIGHT, iBin);
  ClipSide(SheetLimit(this, "sheetwidth", edbconfigtarget), RangeGetCurrentMin(pWidth0), blFlatbed, &iX, &iWidth);
  ClipSide(SheetLimit(this, "sheetheight", edbconfigtarget), RangeGetCurrentMin(pHeight0), blFlatbed, &iY, &iHeight);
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
