// db_id_cameraenable.cpp: the rules of CAMERAENABLE.
#include "db_id_cameraenable.h"

#include <cstdlib>

#include "db_rules.h"
#include "os_coscfg.h"
#include "os_coslog.h"

namespace {

constexpr int CAMERA_OFF = DB_ID_CAMERAENABLE_ENUM_FALSE;
constexpr int CAMERA_ON = DB_ID_CAMERAENABLE_ENUM_TRUE;

bool IsRearBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_REAR || a_iBin == DB_BIN_COLOR_REAR; }
bool IsFrontBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_FRONT || a_iBin == DB_BIN_COLOR_FRONT; }

// The camera of a bin in a window: the copy, or the window-0 object.
CDbDatum* Camera(int a_iWindow, int a_iBin) { return DbRuleInWindow(a_iWindow, DB_ID_CAMERAENABLE, a_iBin); }

bool IsOn(CDbDatum* a_p) { return DbRuleAccessible(a_p) && a_p->GetCurrentLong() == CAMERA_ON; }

// A camera's store made by a rule: notified, no pass of its own; a camera
// the model lacks is left alone.
void StoreIfAccessible(CDbDatum* a_p, int a_iValue) {
  if (DbRuleAccessible(a_p)) a_p->SetCurrentLong(a_iValue);
}

// Which camera bins are on in some window in use, worked out afresh.
struct Usage {
  bool abl[DB_BINS];
  Usage() : abl() {
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++)
      for (int w = 0; w < DbRuleWindows() && !abl[b]; w++) abl[b] = IsOn(Camera(w, b));
  }
  bool Front() const { return abl[DB_BIN_BITONAL_FRONT] || abl[DB_BIN_COLOR_FRONT]; }
  bool Rear() const { return abl[DB_BIN_BITONAL_REAR] || abl[DB_BIN_COLOR_REAR]; }
  bool Side(int a_iBin) const { return IsFrontBin(a_iBin) ? Front() : Rear(); }
};

// True when a camera of the window other than a_iBin's is on: turning
// a_iBin's off leaves the window an image.
bool OtherOn(int a_iWindow, int a_iBin) {
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++)
    if (b != a_iBin && IsOn(Camera(a_iWindow, b))) return true;
  return false;
}

bool ForceAllowRearOnly() {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_ALLOWREARONLY) : nullptr;
  return sz && strtol(sz, nullptr, 0) != 0;
}

// Both sides on in each window in use where one of them is on (front bins).
void BothSides(int a_iBin) {
  if (!IsFrontBin(a_iBin)) return;
  const int iOther = CDatabase::GetBinOtherSide(a_iBin);
  for (int w = 0; w < DbRuleWindows(); w++) {
    CDbDatum* pThis = Camera(w, a_iBin);
    CDbDatum* pOther = Camera(w, iOther);
    if (IsOn(pThis) || IsOn(pOther)) {
      StoreIfAccessible(pThis, CAMERA_ON);
      StoreIfAccessible(pOther, CAMERA_ON);
    }
  }
}

// The image moves to this side in every window where a_pfnMoves says so:
// this bin's camera turns on unless this side had a camera in use when the
// call began, and the other side's turns off. A window whose only image is
// the one going off keeps it on this side (a side in use in another window
// does not empty this one).
void MoveToThisSide(int a_iBin, bool (*a_pfnMoves)(CDbDatum* a_pThis, CDbDatum* a_pOther)) {
  const int iOther = CDatabase::GetBinOtherSide(a_iBin);
  const bool blSideInUse = Usage().Side(a_iBin);
  for (int w = 0; w < DbRuleWindows(); w++) {
    CDbDatum* pThis = Camera(w, a_iBin);
    CDbDatum* pOther = Camera(w, iOther);
    if (!DbRuleAccessible(pThis) || !DbRuleAccessible(pOther) || !a_pfnMoves(pThis, pOther)) continue;
    if (!blSideInUse || (IsOn(pOther) && !OtherOn(w, iOther))) StoreIfAccessible(pThis, CAMERA_ON);
    StoreIfAccessible(pOther, CAMERA_OFF);
  }
}

bool EitherOn(CDbDatum* a_pThis, CDbDatum* a_pOther) { return IsOn(a_pThis) || IsOn(a_pOther); }

// A one-sided sleeve moves the image unless the document is two-sided.
bool SleeveMoves(CDbDatum*, CDbDatum* a_pOther) {
  CDbDatum* pInput = DbRulePresent(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE);
  const int iInput = DbRuleValue(pInput, 0);
  if (iInput == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED) return false;
  return iInput == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT || IsOn(a_pOther);
}

// ---- Reactions ------------------------------------------------------------------------------------------------

EOSSTS CameraOnPaperSource(CCAMERAENABLE* a_p, const DbModified& a_m) {
  const int iBin = a_p->GetBin();
  if (!DbIsCameraBin(iBin)) {
    OSLOG(OS_LOG_ERROR, "Unrecognized bin...%d", iBin);
    return DB_STS_SUCCESS;
  }
  if (a_m.iValue != DB_ID_PAPERSOURCE_ENUM_FLATBED) {
    if (IsRearBin(iBin)) a_p->SetAccess(DB_ACCESS_READWRITE);
    return DB_STS_SUCCESS;
  }
  if (IsRearBin(iBin)) {
    a_p->SetCurrentLong(CAMERA_OFF);
    a_p->SetAccess(DB_ACCESS_DISABLED);
    return DB_STS_SUCCESS;
  }
  // The flatbed scans the front only: the rear images move to the front of
  // window 0 unless it has a front camera on (a front camera in use only in
  // another window would leave window 0 without an image).
  const Usage usage;
  if (IsOn(Camera(0, DB_BIN_BITONAL_FRONT)) || IsOn(Camera(0, DB_BIN_COLOR_FRONT))) return DB_STS_SUCCESS;
  if (usage.abl[DB_BIN_COLOR_REAR])
    StoreIfAccessible(CDbDatum::Slot(0, DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT), CAMERA_ON);
  if (usage.abl[DB_BIN_BITONAL_REAR])
    StoreIfAccessible(CDbDatum::Slot(0, DB_ID_CAMERAENABLE, DB_BIN_BITONAL_FRONT), CAMERA_ON);
  return DB_STS_SUCCESS;
}

EOSSTS CameraOnInputDocument(CCAMERAENABLE* a_p, const DbModified& a_m) {
  const int iBin = a_p->GetBin();
  switch (a_m.iValue) {
    case DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED:
      BothSides(iBin);
      break;
    case DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT:
      if (IsFrontBin(iBin)) MoveToThisSide(iBin, EitherOn);
      break;
    case DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR:
      if (IsRearBin(iBin)) MoveToThisSide(iBin, EitherOn);
      break;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized value...%d", a_m.iValue);
      break;
  }
  return DB_STS_SUCCESS;
}

// Folded sleeve: one image mode on both sides of the current window,
// through validated stores; the window bin becomes that mode's front in the
// current window (window 0's would leave WINDOW naming another window than
// WINDOWBIN, as no pass follows these stores).
void FoldedOneMode() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return;
  CDbDatum* pFormat = pdatabase->Find(DB_ID_IMAGEFORMAT);
  const int iFormat = DbRuleValue(pFormat, DB_ID_IMAGEFORMAT_ENUM_BW);
  const int iWindow = pdatabase->GetWindow();
  if (iFormat == DB_ID_IMAGEFORMAT_ENUM_BW) {
    pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_FRONT, CAMERA_ON);
    pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_REAR, CAMERA_ON);
    pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT, CAMERA_OFF);
    pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_COLOR_REAR, CAMERA_OFF);
    pdatabase->SetCurrentLongFromId(DB_ID_WINDOWBIN, CDatabase::ComposeWindowBin(iWindow, DB_BIN_BITONAL_FRONT), false);
    return;
  }
  pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_COLOR_FRONT, CAMERA_ON);
  pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_COLOR_REAR, CAMERA_ON);
  pdatabase->SetCurrentLongFromIdBin(DB_ID_IMAGEFORMAT, DB_BIN_COLOR_FRONT, iFormat);
  pdatabase->SetCurrentLongFromIdBin(DB_ID_IMAGEFORMAT, DB_BIN_COLOR_REAR, iFormat);
  pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_FRONT, CAMERA_OFF);
  pdatabase->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, DB_BIN_BITONAL_REAR, CAMERA_OFF);
  pdatabase->SetCurrentLongFromId(DB_ID_WINDOWBIN, CDatabase::ComposeWindowBin(iWindow, DB_BIN_COLOR_FRONT), false);
}

EOSSTS CameraOnSleeveDocument(CCAMERAENABLE* a_p, const DbModified& a_m) {
  const int iBin = a_p->GetBin();
  switch (a_m.iValue) {
    case DB_ID_SLEEVEDOCUMENT_ENUM_NONE:
      break;
    case DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED:
    case DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED:
      BothSides(iBin);
      if (a_m.iValue == DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED) FoldedOneMode();
      break;
    case DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT:
      if (IsFrontBin(iBin)) MoveToThisSide(iBin, SleeveMoves);
      break;
    case DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR:
      if (IsRearBin(iBin)) MoveToThisSide(iBin, SleeveMoves);
      break;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized value...%d", a_m.iValue);
      break;
  }
  return DB_STS_SUCCESS;
}

// With automatic colour detection a side never keeps both a bitonal and a
// colour camera: the bitonal one goes off.
EOSSTS CameraOnAutoColorContent(CCAMERAENABLE* a_p, const DbModified& a_m) {
  const int iBin = a_p->GetBin();
  if (a_m.iValue == DB_ID_AUTOCOLORCONTENT_ENUM_NONE) return DB_STS_SUCCESS;
  if (!DbIsCameraBin(iBin)) {
    OSLOG(OS_LOG_ERROR, "Unexpected bin...%d", iBin);
    return DB_STS_SUCCESS;
  }
  if (a_m.iBin != iBin && a_m.iBin != CDatabase::GetBinSameSide(iBin)) return DB_STS_SUCCESS;
  const bool blFront = IsFrontBin(iBin);
  const int iBitonal = blFront ? DB_BIN_BITONAL_FRONT : DB_BIN_BITONAL_REAR;
  const int iColour = blFront ? DB_BIN_COLOR_FRONT : DB_BIN_COLOR_REAR;
  const Usage usage;
  if (!usage.abl[iBitonal] || !usage.abl[iColour]) return DB_STS_SUCCESS;
  // A window whose only image is the bitonal one keeps it.
  for (int w = 0; w < DbRuleWindows(); w++)
    if (OtherOn(w, iBitonal)) StoreIfAccessible(Camera(w, iBitonal), CAMERA_OFF);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CCAMERAENABLE> s_adbreactioncameraenable[] = {
    {DB_ID_PAPERSOURCE, CameraOnPaperSource},
    {DB_ID_INPUTDOCUMENT, CameraOnInputDocument},
    {DB_ID_SLEEVEDOCUMENT, CameraOnSleeveDocument},
    {DB_ID_AUTOCOLORCONTENT, CameraOnAutoColorContent},
};
static_assert(DbRuleReactsOn(s_adbreactioncameraenable, CCAMERAENABLE::Follows::kaiIds),
              "the Follows list of CCAMERAENABLE is its reactions' ids");

}  // namespace

int CCAMERAENABLE::Compare(long, long) { return 0; }

EOSSTS CCAMERAENABLE::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  const EOSSTS eossts = CDbEnum::Validate(a_edbidwindow, a_iValue);
  if (eossts != DB_STS_SUCCESS || a_edbidwindow != 0) return eossts;
  bool ablOn[DB_BINS] = {};
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) {
    CDbDatum* p = Camera(0, b);
    const int iValue = b == GetBin() ? a_iValue : DbRuleAccessible(p) ? p->GetCurrentLong() : CAMERA_OFF;
    ablOn[b] = iValue == CAMERA_ON;
  }
  const bool blFront = ablOn[DB_BIN_BITONAL_FRONT] || ablOn[DB_BIN_COLOR_FRONT];
  const bool blRear = ablOn[DB_BIN_BITONAL_REAR] || ablOn[DB_BIN_COLOR_REAR];
  if (!blFront && !blRear && !DbRuleLoading()) return DbRuleRefuse(this, DB_STS_CONFLICT, "no camera left");
  if (ForceAllowRearOnly()) return DB_STS_SUCCESS;
  CDbDatum* pInput = DbRulePresent(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE);
  if (DbRuleValue(pInput, 0) == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED && (!blFront || !blRear))
    return DbRuleRefuse(this, DB_STS_CONFLICT, "a two-sided document needs a front and a rear camera");
  return DB_STS_SUCCESS;
}

EOSSTS CCAMERAENABLE::FixAccess() {
  if (!IsRearBin(GetBin())) return DB_STS_SUCCESS;
  CDbDatum* pSource = DbRulePresent(DB_ID_PAPERSOURCE, DB_BIN_MACHINE);
  SetAccess(DbRuleValue(pSource, 0) == DB_ID_PAPERSOURCE_ENUM_FLATBED ? DB_ACCESS_DISABLED : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

EOSSTS CCAMERAENABLE::FixCurrent() {
  if (WasModified() || DbRuleLoading()) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactioncameraenable);
}

EOSSTS CCAMERAENABLE::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  const int iBin = GetBin();
  if (!pdatabase || !DbIsCameraBin(iBin)) return CDbEnum::FixDefault();
  const bool blBitonal = pdatabase->ConfigEnumExists("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  const bool blColour = pdatabase->ConfigEnumExists("imageformat", "rgb_24", DB_CONFIGTARGET_COMMON) ||
                        pdatabase->ConfigEnumExists("imageformat", "gray_8", DB_CONFIGTARGET_COMMON);
  const bool blMine = iBin <= DB_BIN_BITONAL_REAR ? blBitonal : blColour;
  const bool blOtherKind = iBin <= DB_BIN_BITONAL_REAR ? blColour : blBitonal;
  // A model with one image kind enables all of its cameras; a camera the
  // model cannot produce is off and gone.
  if (!blMine || (IsRearBin(iBin) && !pdatabase->ConfigExists("duplex", DB_CONFIGTARGET_COMMON))) {
    SetAccess(DB_ACCESS_UNDEFINED);
    SetDefaultLong(CAMERA_OFF);
    FixDefaultReset();
  } else if (!blOtherKind) {
    SetDefaultLong(CAMERA_ON);
    FixDefaultReset();
  }
  DbRuleWindowCopy(this, CAMERA_OFF);
  return CDbEnum::FixDefault();
}
