// db_cdatabase_frame.cpp: the database's frame rules: frames and presets of
// the window bins, limits from the physical page height, counted crop
// boxes, cropping modes and image counts.
#include <climits>
#include <cstdint>

#include "db_cdatabase.h"
#include "db_cdatabase_state.h"
#include "db_cdbdatum.h"
#include "db_cdbframe.h"
#include "db_container.h"
#include "os_coslog.h"

namespace {

// Applies the rules that tie the frames of the window bins to the page: it stores frames, fits
// ranges and preset lists to the page height, finds the lowest edge of the crop boxes and counts
// the images a number of pages gives. The geometry is left to the frame object in m_p, whose
// absence is handled before each use. Settings of a window and bin are mostly fetched through
// WindowBinObject, so that an empty slot is null and can be skipped. Setters store values and then
// start a fix pass, while sums are formed in long long and held to int at the end.
constexpr int kSupportedSizeNone = DB_ID_SUPPORTEDSIZES_ENUM_NONE;
constexpr int kPhysicalHeight = DB_ID_PHYSICALHEIGHTADJUST;

// A plain cast of a sum that is too large would give an unrelated number; here 3000000000 becomes
// INT_MAX.
int SaturateToInt(long long a_ll) { return a_ll > INT_MAX ? INT_MAX : a_ll < INT_MIN ? INT_MIN : (int)a_ll; }

// The object of (window, bin, id), null when the slot is empty. The
// frame rules ask for many of them on every pass: valid arguments read the
// slot itself (what the database's find reads, less its checks).
CDbDatum* WindowBinObject(CDatabase* a_pdatabase, int a_iWindow, int a_iBin, int a_iId) {
  // Arguments that fail a check go to FindInWindowBin, so Slot is only ever given valid ones.
  CDbDatum* p = DbIsWindow(a_iWindow) && DbIsBin(a_iBin) && a_iBin >= 1 && DbIsSettingId(a_iId)
                    ? CDbDatum::Slot(a_iWindow, a_iId, a_iBin)
                    : a_pdatabase->FindInWindowBin((EDBID_WINDOW)a_iWindow, a_iBin, a_iId);
  // Callers test for null alone; the fallback object handed on as it is would be read or set like
  // a real setting.
  return p == CDbDatum::GetFallback() ? nullptr : p;
}

// The current value of an object with access, read as the database reads
// it (get callback unless a fix pass runs); 0 for none.
int ValueOrZero(CDbDatum* a_p) { return a_p && a_p->GetAccess() != 0 ? a_p->GetCurrentLong() : 0; }

// The configured sheet height of the model (common target), held to int.
int SheetHeight(CDatabase* a_pdatabase) {
  const uint64_t u64 = a_pdatabase->ConfigRangeGetMax("sheetheight", DB_CONFIGTARGET_COMMON);
  // The comparison is made in 64 bits before the cast, so a huge configured value cannot turn
  // negative.
  return u64 > (uint64_t)INT_MAX ? INT_MAX : (int)u64;
}

// Window and bin given by a caller from outside: a window of the table and a camera bin.
bool FrameArgumentsOk(int a_iWindow, int a_iBin) {
  if (DbIsWindow(a_iWindow) && DbIsCameraBin(a_iBin)) return true;
  OSLOG(OS_LOG_ERROR, "Bad a_edbidwindow...%d %d", a_iWindow, a_iBin);
  return false;
}

// The ids whose tallest frame is that of the counted crop boxes.
bool IsCropboxHeightId(int a_iId) {
  // An id that is neither listed here nor one of the two preset ids makes GetHeightMax return 0.
  switch (a_iId) {
    case DB_ID_AUTOCOLORCONTENT:
    case DB_ID_CAMERAENABLE:
    case DB_ID_CROPPINGMODE:
    case DB_ID_FRAMEHEIGHT:
    case DB_ID_FRAMEYOFFSET:
    case DB_ID_INPUTDOCUMENT:
    case DB_ID_PAGESIZELIMIT:
    case DB_ID_TOGGLEPATCH:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Leaves the calling method with the given value when there is no frame object. An empty argument
// gives a plain return, which lets the void forwarder use it too.
#define FRAME_OR(ret)                                  \
  if (!m_p || !m_p->pdbframe) {                        \
    OSLOG(OS_LOG_ERROR, "frame not available...");     \
    return ret;                                        \
  }

// ---- Forwarders ----------------------------------------------------------------------

int CDatabase::IsValidFrame(int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iAngle, int a_iMinWidth,
                            int a_iMinHeight, int a_iPhysicalWidth, int a_iPhysicalHeight) {
  FRAME_OR(0);
  return m_p->pdbframe->IsValidFrame(a_iX, a_iY, a_iWidth, a_iHeight, a_iAngle, a_iMinWidth, a_iMinHeight,
                                     a_iPhysicalWidth, a_iPhysicalHeight);
}

int CDatabase::ConvertWindowSizeFromFrame(int a_iX, int a_iY, int a_iWidth, int a_iHeight) {
  // Without a frame object the answer is the NONE size rather than 0.
  FRAME_OR(kSupportedSizeNone);
  return m_p->pdbframe->SupportedSizesFromCurrentFrame(a_iX, a_iY, a_iWidth, a_iHeight);
}

int CDatabase::Convert1200FromSupportedSizes(int a_iSize, bool a_blCentre, int a_iWidth, int a_iHeight, int a_iId) {
  FRAME_OR(0);
  return m_p->pdbframe->Cvt1200FromSupportedSizes(a_iSize, a_blCentre, a_iWidth, a_iHeight, a_iId);
}

void CDatabase::ConvertLoadCustomSupportedSizes() {
  FRAME_OR();
  m_p->pdbframe->LoadCustomSupportedSizes();
}

// ---- Frames of all windows ---------------------------------------------------------------

int CDatabase::ConvertSupportedSizesFromCurrentFrame() {
  // Zero stands for "no size seen yet" in both, which is why zero values are passed over below.
  int iWidth = 0, iHeight = 0;
  const int iWindows = GetWindowMax();
  for (int w = 0; w < iWindows; w++) {
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) {
      if (CDbDatum* p = WindowBinObject(this, w, b, DB_ID_IMAGESKEWANGLE))
        if (GetCurrentLong(p) != 0) return kSupportedSizeNone;
      // A vertical offset rules out a preset just as a skew does. The horizontal offset is not
      // looked at, so a frame shifted sideways can still match one.
      if (CDbDatum* p = WindowBinObject(this, w, b, DB_ID_FRAMEYOFFSET))
        if (GetCurrentLong(p) != 0) return kSupportedSizeNone;
      // The first non-zero width and height seen must be the only ones.
      const int aiId[2] = {DB_ID_FRAMEWIDTH, DB_ID_FRAMEHEIGHT};
      int* apiSeen[2] = {&iWidth, &iHeight};
      for (int k = 0; k < 2; k++) {
        CDbDatum* p = WindowBinObject(this, w, b, aiId[k]);
        if (!p) continue;
        const int i = GetCurrentLong(p);
        // Widths of 10200, 0 and 10200 leave 10200, while 10200 followed by 9921 ends the search
        // with NONE.
        if (i == 0) continue;
        if (*apiSeen[k] == 0) *apiSeen[k] = i;
        else if (*apiSeen[k] != i) return kSupportedSizeNone;
      }
    }
  }
  // Both are still 0 if no bin holds a size; the frame object then decides what that amounts to.
  return ConvertWindowSizeFromFrame(0, 0, iWidth, iHeight);
}

EOSSTS CDatabase::SetFrameAngle(int a_iWindow, int a_iBin, int a_iX, int a_iY, int a_iWidth, int a_iHeight,
                                int a_iAngle) {
  if (!FrameArgumentsOk(a_iWindow, a_iBin)) return DB_STS_BADARG;
  // The skew angle has to stay last: after the loop p is the object of the last id, and that one
  // is handed to the fix pass. The values below follow the same order.
  const int aiId[5] = {DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_FRAMEWIDTH, DB_ID_FRAMEHEIGHT,
                       DB_ID_IMAGESKEWANGLE};
  const int aiValue[5] = {a_iX, a_iY, a_iWidth, a_iHeight, a_iAngle};
  CDbDatum* p = nullptr;
  for (int k = 0; k < 5; k++) {
    // A setting the bin does not have is skipped and the others are still stored.
    p = WindowBinObject(this, a_iWindow, a_iBin, aiId[k]);
    if (p) p->SetCurrentLong(aiValue[k]);
  }
  // One pass for all five, with the skew angle as the changed setting.
  FixCurrentAll(p);
  return OS_STS_SUCCESS;
}

EOSSTS CDatabase::SetBarcodeSearchRegion(int a_iWindow, int a_iBin, int a_iX, int a_iY, int a_iWidth, int a_iHeight) {
  if (!FrameArgumentsOk(a_iWindow, a_iBin)) return DB_STS_BADARG;
  const int aiId[4] = {DB_ID_BARCODESEARCHREGIONOFFSETX, DB_ID_BARCODESEARCHREGIONOFFSETY,
                       DB_ID_BARCODESEARCHREGIONWIDTH, DB_ID_BARCODESEARCHREGIONHEIGHT};
  const int aiValue[4] = {a_iX, a_iY, a_iWidth, a_iHeight};
  for (int k = 0; k < 4; k++) {
    CDbDatum* p = WindowBinObject(this, a_iWindow, a_iBin, aiId[k]);
    if (!p) continue;
    p->SetCurrentLong(aiValue[k]);
    // Unlike in SetFrameAngle, a pass follows each value, so the pass for the x offset runs while
    // the old width and height are still in place.
    FixCurrentAll(p);
  }
  return OS_STS_SUCCESS;
}

// ---- Limits from the physical height ---------------------------------------------------------

void CDatabase::FixRangeFromPhysicalHeightAdjust(CDbDatum* a_pdbdatum, bool a_blOnlyLower) {
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return;
  }
  CDbRange* pdbrange = DbAsRange(a_pdbdatum);
  if (!pdbrange) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum not a range...%d", (int)a_pdbdatum->GetId());
    return;
  }
  CDbDatum* pPhysical = Find(kPhysicalHeight);
  // While the database is loading, the height setting is not consulted and the configured sheet
  // height is the limit.
  int iLimit = pPhysical && !TestDbState(DB_STATE_LOADING) ? GetCurrentLong(pPhysical) : SheetHeight(this);
  // In this mode a range that already ends below the limit is left as it is, so its maximum is
  // never raised.
  if (a_blOnlyLower && pdbrange->GetMax() < iLimit) return;
  // The default maximum is the ceiling in either mode, however tall the page is.
  if (pdbrange->GetDefaultMax() < iLimit) iLimit = pdbrange->GetDefaultMax();

  long long llCurrent = pdbrange->GetCurrentLong();
  const int iId = pdbrange->GetId();
  if (iId == DB_ID_FRAMEYOFFSET || iId == DB_ID_FRAMEHEIGHT) {
    const int iWindow = pdbrange->GetWindow(), iBin = pdbrange->GetBin();
    // Reads the other frame settings of the same window and bin; a missing or inaccessible one
    // counts as 0.
    auto Value = [&](int a_iId) { return ValueOrZero(CDbDatum::Slot(iWindow, a_iId, iBin)); };
    const int iX = Value(DB_ID_FRAMEXOFFSET), iY = Value(DB_ID_FRAMEYOFFSET);
    const int iWidth = Value(DB_ID_FRAMEWIDTH), iHeight = Value(DB_ID_FRAMEHEIGHT);
    // The frame object also takes the skew angle into account, so this can differ from the plain
    // height, which stands in when there is no such object.
    const long long llH = m_p && m_p->pdbframe
                              ? m_p->pdbframe->GetMaxHeight(iX, iY, iWidth, iHeight, Value(DB_ID_IMAGESKEWANGLE))
                              : iHeight;
    // An offset gives way so that the frame ends on the limit: with limit 14000, height 11000 and
    // offset 4000 it becomes 3000, and 0 if the height alone fills the limit. A height loses only
    // its excess: for height 11000, llH 11600 and limit 11000 it becomes 10400.
    if (iId == DB_ID_FRAMEYOFFSET)
      llCurrent = iLimit >= llH + iY ? iY : (iLimit - llH > 0 ? iLimit - llH : 0);
    else
      llCurrent = iLimit >= llH ? iHeight : iHeight - (llH - iLimit);
  } else if (llCurrent > iLimit) {
    llCurrent = iLimit;
  }
  // Minimum and step are handed back unchanged; only the value and the maximum are new.
  pdbrange->SetCurrent(SaturateToInt(llCurrent), pdbrange->GetMin(), iLimit, pdbrange->GetStep());
}

void CDatabase::FixImagePresetFromPhysicalHeightAdjust(CDbDatum* a_pdbdatum) {
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return;
  }
  CDbEnum* pdbenum = DbAsEnum(a_pdbdatum);
  if (!pdbenum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is not an enumeration...");
    return;
  }
  CDbDatum* pPhysical = Find(kPhysicalHeight);
  const int iLimit = pPhysical ? GetCurrentLong(pPhysical) : SheetHeight(this);
  // The sizes that stay become the list at once (a search and a mark per
  // size made the list's rebuild, in every fix pass of the sheet height,
  // quadratic); a longer list than the gathering holds takes them one by one.
  constexpr int kGathered = 512;
  int aiKept[kGathered];
  int iKept = 0;
  // (only the current list changes below)
  int iDefaults = 0;
  // Starting from the default list rather than the current one brings back sizes that a lower
  // limit removed earlier, once the limit rises again.
  const int* piDefaults = pdbenum->GetItems(true, &iDefaults);
  const bool blGather = iDefaults <= kGathered;
  // Sizes added one by one need an empty list to start from, while SetCurrentItems below hands
  // over the gathered list in one call.
  if (!blGather) pdbenum->DeleteAllCurrentItems();
  for (int i = 0; i < iDefaults; i++) {
    const int iSize = piDefaults[i];
    // NONE and undefined custom sizes convert to 0 and always stay.
    if (Convert1200FromSupportedSizes(iSize, false, 0, 0, DB_ID_FRAMEHEIGHT) > iLimit) continue;
    if (blGather)
      aiKept[iKept++] = iSize;
    else
      pdbenum->AddCurrentItem(iSize);
  }
  if (blGather) pdbenum->SetCurrentItems(aiKept, iKept);
  // If the selected size was dropped, the first one left takes its place. With an empty list there
  // is nothing to choose and the value stays.
  if (!pdbenum->HasCurrentItem(pdbenum->GetCurrentLongNoCallback()) && pdbenum->GetCurrentItemCount() > 0)
    pdbenum->SetCurrentLong(pdbenum->GetCurrentItem(0));
}

// ---- Crop boxes ---------------------------------------------------------------------------------

int CDatabase::GetHeightMax(CDbDatum* a_pdbdatum) {
  if (!a_pdbdatum) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatum is NULL");
    return 0;
  }
  const int iId = a_pdbdatum->GetId();
  const bool blPreset = iId == DB_ID_SUPPORTEDSIZES || iId == DB_ID_WINDOWSIZE;
  if (!blPreset && !IsCropboxHeightId(iId)) return 0;
  const int iPhysicalWidth = GetCurrentLongFromId(DB_ID_PHYSICALWIDTH);
  const int iPhysicalHeight = GetCurrentLongFromId(kPhysicalHeight);
  // SUPPORTEDSIZES is one preset for all windows, so it is read once here; WINDOWSIZE is read for
  // each window and bin in the loop.
  const int iSize = iId == DB_ID_SUPPORTEDSIZES ? GetCurrentLong(a_pdbdatum) : kSupportedSizeNone;
  long long llMax = 0;
  // Whether a bin has a crop box does not depend on the window: asked in
  // the first window only (-1 not asked yet).
  int aiCropbox[DB_BIN_COLOR_REAR + 1] = {-1, -1, -1, -1, -1, -1};
  const int iWindows = GetWindowMax();
  for (int w = 0; w < iWindows; w++) {
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) {
      if (aiCropbox[b] < 0) aiCropbox[b] = IsDefinedCropbox(b);
      if (!aiCropbox[b]) continue;
      long long llExtent;
      if (blPreset) {
        int iPreset = iSize;
        if (iId == DB_ID_WINDOWSIZE) {
          CDbDatum* p = WindowBinObject(this, w, b, DB_ID_WINDOWSIZE);
          if (!p) continue;
          iPreset = GetCurrentLong(p);
        }
        // What counts is the lower edge of the frame, not its height alone: a height of 13200 at
        // an offset of 600 reaches 13800. The sum is widened first so that it cannot overflow.
        llExtent = (long long)Convert1200FromSupportedSizes(iPreset, true, iPhysicalWidth, iPhysicalHeight,
                                                            DB_ID_FRAMEHEIGHT) +
                   Convert1200FromSupportedSizes(iPreset, true, iPhysicalWidth, iPhysicalHeight, DB_ID_FRAMEYOFFSET);
      } else {
        CDbDatum* pY = WindowBinObject(this, w, b, DB_ID_FRAMEYOFFSET);
        CDbDatum* pHeight = WindowBinObject(this, w, b, DB_ID_FRAMEHEIGHT);
        // Both values are needed for an edge, so a bin that lacks access to either adds nothing to
        // the maximum.
        if (!pY || !pHeight || pY->GetAccess() == 0 || pHeight->GetAccess() == 0) continue;
        llExtent = (long long)pY->GetCurrentLong() + pHeight->GetCurrentLong();
      }
      if (llExtent > llMax) llMax = llExtent;
    }
  }
  return SaturateToInt(llMax);
}

// Returns 1 if the frame of the bin has to be counted by GetHeightMax. The cropping mode can rule
// it out; otherwise an enabled camera, toggle patch or automatic colour on that side is enough.
int CDatabase::IsDefinedCropbox(int a_iBin) {
  CDbDatum* pCropping = FindInBin(a_iBin, DB_ID_CROPPINGMODE);
  if (!pCropping) return 0;
  CDbDatum* pToggle = FindInBin(DB_BIN_MACHINE, DB_ID_TOGGLEPATCH);
  // Toggle patch is read from the machine bin, and a model without the setting counts as having it
  // off.
  const int iToggle = pToggle ? GetCurrentLong(pToggle) : DB_ID_TOGGLEPATCH_ENUM_NONE;
  // Automatic colour on either image kind of the bin's side.
  bool blAutoColor = false;
  if (a_iBin == DB_BIN_BITONAL_FRONT || a_iBin == DB_BIN_COLOR_FRONT || a_iBin == DB_BIN_BITONAL_REAR ||
      a_iBin == DB_BIN_COLOR_REAR) {
    const int iBitonal = a_iBin == DB_BIN_BITONAL_FRONT || a_iBin == DB_BIN_COLOR_FRONT ? DB_BIN_BITONAL_FRONT
                                                                                         : DB_BIN_BITONAL_REAR;
    // Relies on the numbering of the bins: the colour bin of a side comes two after its bitonal
    // bin.
    const int aiBin[2] = {iBitonal, iBitonal + 2};
    // Automatic colour counts only if at least one camera of the side is enabled, but then the
    // setting of either bin will do.
    if (GetCameraEnable(aiBin[0]) || GetCameraEnable(aiBin[1]))
      for (int b : aiBin) {
        CDbDatum* p = FindInBin(b, DB_ID_AUTOCOLORCONTENT);
        if (p && GetCurrentLong(p) != DB_ID_AUTOCOLORCONTENT_ENUM_NONE) blAutoColor = true;
      }
  } else {
    OSLOG(OS_LOG_ASSERT, "Unrecognized value...");
  }
  // These three modes give no crop box, whatever the cameras and the other settings say.
  switch (GetCurrentLong(pCropping)) {
    case DB_ID_CROPPINGMODE_ENUM_AUTOMATIC:
    case DB_ID_CROPPINGMODE_ENUM_AGGRESSIVE:
    case DB_ID_CROPPINGMODE_ENUM_PHOTO:
      return 0;
    default:
      // A bin whose own camera is off still counts under toggle patch or automatic colour, so its
      // frame is not left out of the maximum height.
      return GetCameraEnable(a_iBin) || iToggle != DB_ID_TOGGLEPATCH_ENUM_NONE || blAutoColor ? 1 : 0;
  }
}

// Judges the mode alone, without the cameras and patch settings that IsDefinedCropbox weighs.
int CDatabase::IsCroppingBoxAllow(int a_iCroppingMode) {
  switch (a_iCroppingMode) {
    case DB_ID_CROPPINGMODE_ENUM_FIXED:
    case DB_ID_CROPPINGMODE_ENUM_RELATIVE:
    case DB_ID_CROPPINGMODE_ENUM_LONGPAPER:
    case DB_ID_CROPPINGMODE_ENUM_PHOTOINROI:
      return 1;
    case DB_ID_CROPPINGMODE_ENUM_AUTOMATIC:
    case DB_ID_CROPPINGMODE_ENUM_AGGRESSIVE:
    case DB_ID_CROPPINGMODE_ENUM_PHOTO:
      return 0;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized cropping mode...%d", a_iCroppingMode);
      return 0;
  }
}

int CDatabase::IsCroppingBoxAlignmentCenter(int a_iCroppingMode) {
  // A fixed crop box is centred unless the paper source is the flatbed; of the other modes only
  // long paper is centred, whatever the source.
  if (a_iCroppingMode == DB_ID_CROPPINGMODE_ENUM_FIXED)
    return GetCurrentLongFromId(DB_ID_PAPERSOURCE) != DB_ID_PAPERSOURCE_ENUM_FLATBED ? 1 : 0;
  return a_iCroppingMode == DB_ID_CROPPINGMODE_ENUM_LONGPAPER ? 1 : 0;
}

int CDatabase::GetCroppingForPreview(int a_iCroppingMode) {
  // Must be called in preview mode only; elsewhere the call is logged and gives 0 instead of a
  // mapped mode.
  if (GetCurrentLongFromId(DB_ID_PREVIEWMODE) != DB_ID_PREVIEWMODE_ENUM_TRUE) {
    OSLOG(OS_LOG_ASSERT, "GetCroppingForPreview must only be called in preview state");
    return 0;
  }
  // Reduces the modes to what a preview uses: RELATIVE becomes AUTOMATIC and LONGPAPER becomes
  // FIXED, while AGGRESSIVE and PHOTO pass unchanged. An unknown mode is logged and also passed
  // through.
  switch (a_iCroppingMode) {
    case DB_ID_CROPPINGMODE_ENUM_AUTOMATIC:
    case DB_ID_CROPPINGMODE_ENUM_RELATIVE:
    case DB_ID_CROPPINGMODE_ENUM_PHOTOINROI:
      return DB_ID_CROPPINGMODE_ENUM_AUTOMATIC;
    case DB_ID_CROPPINGMODE_ENUM_FIXED:
    case DB_ID_CROPPINGMODE_ENUM_LONGPAPER:
    case DB_ID_CROPPINGMODE_ENUM_NONE:
      return DB_ID_CROPPINGMODE_ENUM_FIXED;
    case DB_ID_CROPPINGMODE_ENUM_AGGRESSIVE:
    case DB_ID_CROPPINGMODE_ENUM_PHOTO:
      return a_iCroppingMode;
    default:
      OSLOG(OS_LOG_ERROR, "Unexpected DB_ID_CROPPINGMODE...%d", a_iCroppingMode);
      return a_iCroppingMode;
  }
}

// ---- Image counts ----------------------------------------------------------------------------------

int CDatabase::GetOutputImageCountGivenPageCount(int a_iPages) {
  if (a_iPages < 1) return 0;
  CDbDatum* pMerge = CDbDatum::Slot(0, DB_ID_IMAGEMERGE, DB_BIN_MACHINE);
  // Both a value of 0 and the NONE item mean that nothing is merged.
  const bool blMerge = pMerge && pMerge->GetAccess() != 0 && GetCurrentLong(pMerge) != 0 &&
                       GetCurrentLong(pMerge) != DB_ID_IMAGEMERGE_ENUM_NONE;
  // Has to come before the sheet count check, so that a single merged page gives 1 on models with
  // that entry too.
  if (a_iPages == 1 && blMerge && ConfigEnumGetFirst("imagemerge", DB_CONFIGTARGET_COMMON)) return 1;
  // With a configured sheet count no number is worked out, so 0 does not always mean that no
  // images will come.
  if (ConfigExists("sheetcount", DB_CONFIGTARGET_COMMON)) return 0;
  int iPerPage = 0;
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) {
    CDbDatum* pCamera = FindInBin(b, DB_ID_CAMERAENABLE);
    if (!pCamera || GetCurrentLong(pCamera) != DB_ID_CAMERAENABLE_ENUM_TRUE) continue;
    iPerPage++;
    CDbDatum* pNonDropped = FindInBin(b, DB_ID_ECDOINCLUDENONDROPPED);
    // An enabled camera gives a second image when the non-dropped one is included as well; a
    // hidden setting is ignored.
    if (pNonDropped && pNonDropped->GetAccess() != DB_ACCESS_READWRITEHIDDEN &&
        GetCurrentLong(pNonDropped) == DB_ID_ECDOINCLUDENONDROPPED_ENUM_TRUE)
      iPerPage++;
  }
  // Two enabled cameras, one of them with the extra image, make 3 per page and so 30 for 10 pages.
  return SaturateToInt((long long)a_iPages * iPerPage);
}

#undef FRAME_OR
