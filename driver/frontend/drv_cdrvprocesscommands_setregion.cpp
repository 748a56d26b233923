// drv_cdrvprocesscommands_setregion.cpp: a region set as a whole: the image
// cropping region (checked against the page, optionally with a current
// range for each value) and the barcode search region (stored as given).
#include <algorithm>

#include "db_cdatabase.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"

namespace {

// The settings of the two regions, by EDRIVERREGIONRANGE (1..5).
const int s_aiFrameId[6] = {0, DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_FRAMEWIDTH, DB_ID_FRAMEHEIGHT,
                            DB_ID_IMAGESKEWANGLE};
// Indexed by the same selectors as the frame table, but it ends at 4 because a barcode search
// region carries no skew angle; slot 0 is a filler.
const int s_aiBarcodeId[5] = {0, DB_ID_BARCODESEARCHREGIONOFFSETX, DB_ID_BARCODESEARCHREGIONOFFSETY,
                              DB_ID_BARCODESEARCHREGIONWIDTH, DB_ID_BARCODESEARCHREGIONHEIGHT};

bool IsRearBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_REAR || a_iBin == DB_BIN_COLOR_REAR; }

// The object a region is set on: the width setting from the first listed
// bin that has one, else from the current window; with the sides linked, the
// front one (the rear becomes the linked side).
struct RegionTarget {
  CDbDatum* pdbdatum;
  CDbDatum* pdbdatumLinked;
  // False when the current window supplied the setting; callers then stop after the target and its
  // linked side.
  bool blFromList;
  // Bin of pdbdatum after any swap; it stays 0 when no setting was found.
  int iBin;
};

RegionTarget FindRegionTarget(CDatabase* a_pdatabase, const int* a_aiBin, int a_iWidthId) {
  RegionTarget target = {nullptr, nullptr, false, 0};
  // The bin list ends at its first 0, and the scan also stops at the first hit, so list order
  // decides which bin becomes the target.
  for (int i = 0; a_aiBin[i] && !target.pdbdatum; i++) target.pdbdatum = a_pdatabase->FindInBin(a_aiBin[i], a_iWidthId);
  target.blFromList = target.pdbdatum != nullptr;
  if (!target.pdbdatum) target.pdbdatum = a_pdatabase->Find(a_iWidthId);
  if (!target.pdbdatum) return target;
  target.pdbdatumLinked = a_pdatabase->GetLinkedSide(target.pdbdatum);
  // Example: a list naming only DB_BIN_COLOR_REAR finds the rear width; if that has a linked side,
  // the two pointers trade places and the rear is then written as the linked one.
  if (target.pdbdatumLinked && IsRearBin(a_pdatabase->GetBin(target.pdbdatum)))
    std::swap(target.pdbdatum, target.pdbdatumLinked);
  target.iBin = a_pdatabase->GetBin(target.pdbdatum);
  return target;
}

// A listed bin whose x offset setting is missing or has no access is skipped.
bool BinTakesRegion(CDatabase* a_pdatabase, int a_iBin, int a_iXId) {
  CDbDatum* p = a_pdatabase->FindInBin(a_iBin, a_iXId);
  return p && a_pdatabase->GetAccess(p) != DB_ACCESS_UNDEFINED;
}

}  // namespace

// Resolves the target, checks the region as a whole, writes the target and its linked side, then
// repeats the region on the listed bins. Failures are answered here or in SetFrameContainer;
// success returns without an answer.
EOSSTS CDrvProcessCommands::SetFrameLexicon() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  const DrvArgRegion& region = m_pstate->getset.m_uArguments.region;
  // Zero filled because the loops over it stop at the first 0; at least one slot has to remain 0.
  int aiBin[5] = {0};
  GetDriverSetBin(aiBin);
  const RegionTarget target = FindRegionTarget(pdatabase, aiBin, DB_ID_FRAMEWIDTH);
  if (!target.pdbdatum) {
    OSLOG(OS_LOG_ERROR, "No frame setting to set...");
    AnswerStatus("fail");
    return DB_STS_FAIL;
  }
  const bool blRanges = m_pstate->getset.m_u64Set == SETKIND_REGIONRANGES;
  // Height is looked up in the target's bin so that both limits describe the same side. Without a
  // height setting its limits are 0.
  CDbDatum* pdbdatumHeight = pdatabase->FindInBin(target.iBin, DB_ID_FRAMEHEIGHT);
  int iMinWidth = pdatabase->RangeGetCurrentMin(target.pdbdatum);
  int iMaxWidth = pdatabase->RangeGetCurrentMax(target.pdbdatum);
  int iMinHeight = pdbdatumHeight ? pdatabase->RangeGetCurrentMin(pdbdatumHeight) : 0;
  int iMaxHeight = pdbdatumHeight ? pdatabase->RangeGetCurrentMax(pdbdatumHeight) : 0;
  if (blRanges) {
    // The caller's ranges may narrow the page, never widen it past the model's.
    const DrvRange& width = region.m_arange[DRIVER_REGIONRANGE_IMAGEWIDTH].m_drvrange;
    const DrvRange& height = region.m_arange[DRIVER_REGIONRANGE_IMAGEHEIGHT].m_drvrange;
    iMinWidth = width.m_lRangemin;
    iMinHeight = height.m_lRangemin;
    // Example: a caller maximum of 3000 against a default maximum of 2500 gives 2500, while 2000
    // stays 2000.
    iMaxWidth = std::min(width.m_lRangemax, pdatabase->RangeGetDefaultMax(target.pdbdatum));
    iMaxHeight = std::min(height.m_lRangemax, pdbdatumHeight ? pdatabase->RangeGetDefaultMax(pdbdatumHeight) : 0);
  }
  // Checked before the first write, so a region refused here leaves the settings as they were.
  if (!pdatabase->IsValidFrame(region.m_lImageoffsetx, region.m_lImageoffsety, region.m_lImagewidth,
                               region.m_lImageheight, region.m_lImageskewangle, iMinWidth, iMinHeight, iMaxWidth,
                               iMaxHeight)) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "Invalid frame...");
    AnswerStatus("badvalue");
    return DB_STS_REFUSED;
  }
  // Slot i belongs to s_aiFrameId[i] and to range selector i, so the three must keep the same
  // order.
  const int aiValue[6] = {0, region.m_lImageoffsetx, region.m_lImageoffsety, region.m_lImagewidth,
                          region.m_lImageheight, region.m_lImageskewangle};
  const int iWindow = pdatabase->GetWindow();
  if (blRanges) {
    for (int i = DRIVER_REGIONRANGE_IMAGEOFFSETX; i <= DRIVER_REGIONRANGE_IMAGESKEWANGLE; i++) {
      // A failure at a later selector leaves the earlier ones stored; SetFrameContainer has noted
      // them for UndoRestore and has already answered, so only the status is passed on.
      EOSSTS eossts = SetFrameContainer(s_aiFrameId[i], target.iBin, target.pdbdatumLinked != nullptr, i, aiValue[i]);
      if (eossts != DB_STS_SUCCESS) return eossts;
    }
  } else {
    pdatabase->SetFrameAngle(iWindow, target.iBin, aiValue[1], aiValue[2], aiValue[3], aiValue[4], aiValue[5]);
    if (target.pdbdatumLinked)
      pdatabase->SetFrameAngle(iWindow, pdatabase->GetBin(target.pdbdatumLinked), aiValue[1], aiValue[2], aiValue[3],
                               aiValue[4], aiValue[5]);
  }
  if (!target.blFromList) return DB_STS_SUCCESS;
  for (int i = 0; aiBin[i]; i++) {
    if (!BinTakesRegion(pdatabase, aiBin[i], DB_ID_FRAMEXOFFSET)) continue;
    // The target was written first because the loop below takes its containers from there,
    // including ranges the caller supplied.
    pdatabase->SetFrameAngle(iWindow, aiBin[i], aiValue[1], aiValue[2], aiValue[3], aiValue[4], aiValue[5]);
    for (int j = DRIVER_REGIONRANGE_IMAGEOFFSETX; j <= DRIVER_REGIONRANGE_IMAGESKEWANGLE; j++)
      CopyDataContainer(pdatabase->FindInBin(aiBin[i], s_aiFrameId[j]),
                        pdatabase->FindInBin(target.iBin, s_aiFrameId[j]));
  }
  return DB_STS_SUCCESS;
}

// Stores one value of the region with its range, on the target bin and, if linked, the other side.
// a_iSelector picks the caller's range and must match a_iId: selector 3 goes with
// DB_ID_FRAMEWIDTH.
EOSSTS CDrvProcessCommands::SetFrameContainer(int a_iId, int a_iBin, bool a_blLinked, int a_iSelector, int a_iValue) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  const DrvRange& range = m_pstate->getset.m_uArguments.region.m_arange[a_iSelector].m_drvrange;
  CDbDatum* pdbdatum = pdatabase->FindInBin(a_iBin, a_iId);
  // Looked up for each setting, since the linked datum the caller holds is the one for the width.
  CDbDatum* pdbdatumLinked = a_blLinked && pdbdatum ? pdatabase->GetLinkedSide(pdbdatum) : nullptr;
  // Both sides are noted before RangeSetCurrent and CopySideToSide change them; a later note would
  // record the new range. UndoNote ignores null and a setting it already holds.
  UndoNote(pdbdatum);
  UndoNote(pdbdatumLinked);
  // A bin without this setting takes the same refusal path as a range that cannot be stored.
  EOSSTS eossts = pdbdatum ? pdatabase->RangeSetCurrent(pdbdatum, a_iValue, range.m_lRangemin, range.m_lRangemax,
                                                       range.m_lRangestep)
                           : DB_STS_FAIL;
  if (eossts != DB_STS_SUCCESS) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "Failed to set range %d...", a_iId);
    AnswerStatus("badvalue");
    return DB_STS_REFUSED;
  }
  if (pdbdatumLinked) pdatabase->CopySideToSide(pdbdatumLinked, pdbdatum);
  return DB_STS_SUCCESS;
}

// Follows the same target, linked side and listed bins order as SetFrameLexicon, but makes no page
// check and ignores caller ranges.
EOSSTS CDrvProcessCommands::SetBarcodeSearchRegionLexicon() {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  const DrvArgRegion& region = m_pstate->getset.m_uArguments.region;
  int aiBin[5] = {0};
  GetDriverSetBin(aiBin);
  const RegionTarget target = FindRegionTarget(pdatabase, aiBin, DB_ID_BARCODESEARCHREGIONWIDTH);
  if (!target.pdbdatum) {
    OSLOG(OS_LOG_ERROR, "No barcode search region setting to set...");
    AnswerStatus("fail");
    return DB_STS_FAIL;
  }
  const int iWindow = pdatabase->GetWindow();
  auto Store = [&](int a_iBin) {
    pdatabase->SetBarcodeSearchRegion(iWindow, a_iBin, region.m_lImageoffsetx, region.m_lImageoffsety,
                                      region.m_lImagewidth, region.m_lImageheight);
  };
  // The target comes first because the container copies below read from its bin.
  Store(target.iBin);
  if (target.pdbdatumLinked) Store(pdatabase->GetBin(target.pdbdatumLinked));
  if (!target.blFromList) return DB_STS_SUCCESS;
  for (int i = 0; aiBin[i]; i++) {
    if (!BinTakesRegion(pdatabase, aiBin[i], DB_ID_BARCODESEARCHREGIONOFFSETX)) continue;
    Store(aiBin[i]);
    for (int j = 1; j <= 4; j++)
      CopyDataContainer(pdatabase->FindInBin(aiBin[i], s_aiBarcodeId[j]),
                        pdatabase->FindInBin(target.iBin, s_aiBarcodeId[j]));
  }
  return DB_STS_SUCCESS;
}
