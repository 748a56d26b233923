// db_cdatabase_sides.cpp: whether a camera setting's change is carried to
// its partner (SIDESDIFFERENT, IMAGESDIFFERENT), carrying one side or image
// kind over to the other, keeping IMAGESDIFFERENT in step with the cameras,
// and counting and comparing cameras.
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbnotify.h"
#include "os_coslog.h"

namespace {

// A machine setting's current value, or a_iDefault when it is not in this database.
int ValueOr(CDatabase* a_pdatabase, int a_iId, int a_iDefault) {
  // Most callers pass 0 as the default, which is neither FALSE_ nor TRUE_, so a missing setting
  // fails a test for either value.
  if (!a_pdatabase->IsIdSupported(a_iId)) return a_iDefault;
  CDbDatum* p = a_pdatabase->Find(a_iId);
  return p ? p->GetCurrentLong() : a_iDefault;
}

// CAMERAENABLE of a bin in window 0: 0 when not accessible, else its value.
int Camera0(int a_iBin) {
  // Reads the window-0 slot directly, unlike GetCameraEnable, which looks in the current window.
  // An inaccessible camera's 0 stays distinct from FALSE_, so it is not mistaken for one that is
  // switched off.
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_CAMERAENABLE, a_iBin);
  return p && p->GetAccess() != 0 ? p->GetCurrentLong() : 0;
}

constexpr int FALSE_ = 1, TRUE_ = 2;

}  // namespace

// ---- Links ---------------------------------------------------------------------------------

CDbDatum* CDatabase::GetLinkedImage(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return nullptr;
  }
  // The support check is needed beside the value test: an unsupported IMAGESDIFFERENT would read
  // as 0, pass as "not TRUE_" and link the images.
  if (!IsIdSupported(DB_ID_IMAGESDIFFERENT) || ValueOr(this, DB_ID_IMAGESDIFFERENT, 0) == TRUE_) return nullptr;
  CDbDatum* p = GetDatumSameSide(a_p);
  // When the lookup ends at the same object there is no partner, and null keeps a caller from
  // carrying a setting onto itself.
  return p == a_p ? nullptr : p;
}

CDbDatum* CDatabase::GetLinkedSide(CDbDatum* a_p) {
  if (!a_p) {
    OSLOG(OS_LOG_ERROR, "Bad a_hdbdatum...");
    return nullptr;
  }
  // A missing SIDESDIFFERENT reads as 0. Outside the UI state that still links the sides, while
  // under DB_STATE_FORCEUI it does not.
  const int iSides = ValueOr(this, DB_ID_SIDESDIFFERENT, 0);
  if (TestDbState(DB_STATE_FORCEUI)) {
    // The UI program links sides only where the input has two of them,
    // except for what is set per side on one-sided input too.
    if (!IsIdSupported(DB_ID_SIDESDIFFERENT) || iSides == TRUE_) return nullptr;
    // On input that is not two-sided, only CAMERAENABLE and BARCODETYPE lose their link here;
    // other settings go on to the partner lookup.
    const int iInput = ValueOr(this, DB_ID_INPUTDOCUMENT, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED);
    if (IsIdSupported(DB_ID_INPUTDOCUMENT) && iInput != DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED &&
        (a_p->GetId() == DB_ID_CAMERAENABLE || a_p->GetId() == DB_ID_BARCODETYPE))
      return nullptr;
  } else if (iSides == TRUE_) {
    return nullptr;
  }
  CDbDatum* p = GetDatumOtherSide(a_p);
  return p == a_p ? nullptr : p;
}

// ---- Carrying over ----------------------------------------------------------------------------

void CDatabase::CopyImagesDifferent(bool a_blForce) {
  // Without force, this acts only on the request FixImagesDifferent leaves through
  // SetCopyImages(1). While IMAGESDIFFERENT is TRUE_ the request stays pending; otherwise it is
  // cleared before the cameras are examined, so it is used up even if nothing gets copied. A
  // forced call leaves the request as it was.
  if (!a_blForce) {
    if (GetCopyImages() == 0) return;
    if (ValueOr(this, DB_ID_IMAGESDIFFERENT, 0) == TRUE_) return;
    SetCopyImages(0);
  }
  const bool blRear = ValueOr(this, DB_ID_INPUTDOCUMENT, 0) == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR;
  const int iBitonal = blRear ? DB_BIN_BITONAL_REAR : DB_BIN_BITONAL_FRONT;
  // The bitonal camera of the chosen side is the starting point if it is on, otherwise its colour
  // partner is.
  const int iFirst = Camera0(iBitonal) == TRUE_ ? iBitonal : GetBinSameSide(iBitonal);
  const int iOther = GetBinSameSide(iFirst);
  const int iCameraFirst = Camera0(iFirst), iCameraOther = Camera0(iOther);
  const bool blSidesAlike = ValueOr(this, DB_ID_SIDESDIFFERENT, 0) == FALSE_;
  // A copy needs one camera on and the other off. With both on, or one inaccessible (0), the
  // function returns without resetting the notifications.
  if (iCameraFirst == TRUE_ && iCameraOther == FALSE_) {
    CopyFromSrcBinToDstBin(iFirst, iOther);
    // The order matters: with bin 2 on and bin 4 off, 2 is copied to 4 first, and only then does
    // the freshly filled 4 go to 5.
    if (blSidesAlike) CopyFromSrcBinToDstBin(iOther, GetBinOtherSide(iOther));
  } else if (iCameraFirst == FALSE_ && iCameraOther == TRUE_) {
    CopyFromSrcBinToDstBin(iOther, iFirst);
    if (blSidesAlike) CopyFromSrcBinToDstBin(iFirst, GetBinOtherSide(iFirst));
  } else {
    return;
  }
  if (CDbNotify* pdbnotify = GetDbNotify()) pdbnotify->ResetAll(DB_NOTIFY_IMAGES);
}

void CDatabase::CopySidesDifferent() {
  // Only an explicit FALSE_ copies; a missing setting (0) is treated like differing sides.
  if (ValueOr(this, DB_ID_SIDESDIFFERENT, 0) != FALSE_) return;
  // The side being scanned is the source, so rear-only input overwrites the front. Two-sided input
  // takes the front as its source.
  switch (ValueOr(this, DB_ID_INPUTDOCUMENT, 0)) {
    case DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED:
    case DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT:
      CopyFromSrcBinToDstBin(DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR);
      CopyFromSrcBinToDstBin(DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR);
      break;
    case DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR:
      CopyFromSrcBinToDstBin(DB_BIN_BITONAL_REAR, DB_BIN_BITONAL_FRONT);
      CopyFromSrcBinToDstBin(DB_BIN_COLOR_REAR, DB_BIN_COLOR_FRONT);
      break;
    default:
      break;
  }
  if (CDbNotify* pdbnotify = GetDbNotify()) pdbnotify->ResetAll(DB_NOTIFY_SIDES);
}

EOSSTS CDatabase::FixImagesDifferent(bool a_blNoCopy) {
  CDbDatum* p = Find(DB_ID_IMAGESDIFFERENT);
  if (!p) return OS_STS_SUCCESS;
  // Both image kinds must be on for the same side: bins 2 and 4 or bins 3 and 5. Bitonal front
  // with colour rear (2 and 5) does not count.
  bool blDiffer = (GetCameraEnable(2) && GetCameraEnable(4)) || (GetCameraEnable(3) && GetCameraEnable(5));
  if (!blDiffer && IsIdSupported(DB_ID_AUTOCOLORCONTENT)) {
    // One bin with a value other than NONE is enough, whether or not that bin's camera is enabled.
    for (int b = 2; b <= 5 && !blDiffer; b++) {
      CDbDatum* pColour = FindInBin(b, DB_ID_AUTOCOLORCONTENT);
      blDiffer = pColour && pColour->GetCurrentLong() != DB_ID_AUTOCOLORCONTENT_ENUM_NONE;
    }
  }
  if (!blDiffer) {
    const int iToggle = ValueOr(this, DB_ID_TOGGLEPATCH, 0);
    blDiffer = iToggle != 0 && iToggle != DB_ID_TOGGLEPATCH_ENUM_NONE;
  }
  if (blDiffer) return SetCurrentLong(p, TRUE_, false);
  // The old value has to be tested before the store below replaces it, because only a change from
  // TRUE_ to FALSE_ asks for a copy. The copying itself is left to a later CopyImagesDifferent,
  // which refuses while the setting is still TRUE_. a_blNoCopy raises no request but does not
  // withdraw an earlier one.
  if (p->GetCurrentLong() == TRUE_ && !a_blNoCopy) SetCopyImages(1);
  return SetCurrentLong(p, FALSE_, false);
}

// ---- Comparing and counting ------------------------------------------------------------------

bool CDatabase::IsFrontAndRearIdentical(int a_iBin) {
  if (!DbIsCameraBin(a_iBin)) {
    OSLOG(OS_LOG_ERROR, "Unrecognized edbbin...%d", a_iBin);
    return false;
  }
  // Either side's bin may be passed: 2 or 3 compares the bitonal pair, 4 or 5 the colour pair.
  const int iFront = a_iBin <= DB_BIN_BITONAL_REAR ? DB_BIN_BITONAL_FRONT : DB_BIN_COLOR_FRONT;
  const int iRear = GetBinOtherSide(iFront);
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    CDbDatum* pFront = FindInBin(iFront, iId);
    // The front decides what is compared: texts and settings found only on the rear are passed
    // over.
    if (!pFront || pFront->GetDataType() != DB_DATATYPE_LONG) continue;
    CDbDatum* pRear = FindInBin(iRear, iId);
    const int iF = pFront->GetCurrentLong();
    // A missing rear object counts as 0, so it matches a front value of 0 and differs from any
    // other.
    const int iR = pRear ? pRear->GetCurrentLong() : 0;
    if (iF != iR) {
      if (OSLOGDEBUG()) OSLOG(OS_LOG_PROTOCOL, "%s doesn't match: F=%d R=%d", pFront->GetName(), iF, iR);
      return false;
    }
  }
  return true;
}

int CDatabase::GetNumCameraEnable() {
  // Unless the input is two-sided, only bins 2 and 4 are counted, giving at most 2 instead of 4. A
  // missing INPUTDOCUMENT is counted that way too.
  const bool blTwoSided = ValueOr(this, DB_ID_INPUTDOCUMENT, 0) == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED;
  int iCount = 0;
  for (int b = 2; b <= 5; b++)
    if ((blTwoSided || b == 2 || b == 4) && GetCameraEnable(b)) iCount++;
  return iCount;
}

int CDatabase::GetCameraIndex() {
  // The index is the bin less 2, so bin 5 gives 3. Bitonal front and an unrecognized bin both give
  // 0, and a caller cannot tell them apart.
  switch (GetBinFromWindowBin(GetWindowBin())) {
    case DB_BIN_BITONAL_REAR: return 1;
    case DB_BIN_COLOR_FRONT: return 2;
    case DB_BIN_COLOR_REAR: return 3;
    default: return 0;
  }
}
