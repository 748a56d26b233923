// db_id_frame.cpp: the rules of the frame family (FRAMEHEIGHT, FRAMEWIDTH,
// FRAMEXOFFSET, FRAMEYOFFSET). The four classes share one implementation
// keyed by their id; the differences are in the tables of each step.
#include "db_id_frame.h"

#include <climits>
#include <cstdint>

#include "db_container.h"
#include "db_rules.h"

namespace {

bool Vertical(int a_iId) { return a_iId == DB_ID_FRAMEHEIGHT || a_iId == DB_ID_FRAMEYOFFSET; }

int FrameSheetMax(const char* a_szKey) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  const uint64_t u64 = pdatabase ? pdatabase->ConfigRangeGetMax(a_szKey, DB_CONFIGTARGET_COMMON) : 0;
  return u64 > (uint64_t)INT_MAX ? INT_MAX : (int)u64;
}

// The cropping mode of a bin in a window (0 when the model has none).
int FrameCropping(int a_iWindow, int a_iBin) {
  CDbDatum* p = DbRuleInWindow(a_iWindow, DB_ID_CROPPINGMODE, a_iBin);
  return DbRuleAccessible(p) ? p->GetCurrentLong() : 0;
}

bool Centred(int a_iCropping) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase && pdatabase->IsCroppingBoxAlignmentCenter(a_iCropping);
}

// A physical page setting's value, the model's sheet (configuration key
// a_szKey) where the setting is missing; the configuration is read only then
// (a frame rule asks for the page several times a pass).
int PhysicalOr(int a_iId, const char* a_szKey) {
  CDbDatum* p = DbRulePresent(a_iId, DB_BIN_MACHINE);
  return p ? p->GetCurrentLong() : FrameSheetMax(a_szKey);
}

// The physical page: PHYSICALWIDTH and PHYSICALHEIGHTADJUST.
int PhysicalWidth() { return PhysicalOr(DB_ID_PHYSICALWIDTH, "sheetwidth"); }
int PhysicalHeight() { return PhysicalOr(DB_ID_PHYSICALHEIGHTADJUST, "sheetheight"); }

// The frame value of preset a_iPreset for this setting's id.
int PresetFrame(const CDbRange* a_p, int a_iPreset, int a_iCropping) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return 0;
  return pdatabase->Convert1200FromSupportedSizes(a_iPreset, Centred(a_iCropping), PhysicalWidth(), PhysicalHeight(),
                                                  a_p->GetId());
}

// A store made by a rule: held inside the window-0 object's current range,
// so that no rule leaves a frame outside it.
void StoreClamped(CDbRange* a_p0, CDbDatum* a_pTarget, int a_iValue) {
  if (!a_pTarget) return;
  const int iValue = a_iValue < a_p0->GetMin() ? a_p0->GetMin() : a_iValue > a_p0->GetMax() ? a_p0->GetMax() : a_iValue;
  a_pTarget->SetCurrentLong(iValue);
}

bool FrameSupportedSizesOffersNone() {
  CDbEnum* p = DbAsEnum(DbRulePresent(DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE));
  return p && p->HasCurrentItem(DB_ID_SUPPORTEDSIZES_ENUM_NONE);
}

int SupportedSizes() {
  return DbRuleValue(DbRulePresent(DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE), DB_ID_SUPPORTEDSIZES_ENUM_NONE);
}

EDBACCESS FrameAccessFor(int a_iCropping) {
  return FrameSupportedSizesOffersNone() && CDatabase::IsCroppingBoxAllow(a_iCropping) ? DB_ACCESS_READWRITE
                                                                                       : DB_ACCESS_READWRITEDISABLED;
}

// ---- Steps ---------------------------------------------------------------------------------------------------------

void FixDefault(CDbRange* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return;
  const int iId = a_p->GetId();
  const int iSheetWidth = FrameSheetMax("sheetwidth"), iSheetHeight = FrameSheetMax("sheetheight");
  const int iMin = a_p->GetDefaultMin(), iStep = a_p->GetDefaultStep();
  const int iMax = iId == DB_ID_FRAMEHEIGHT  ? iSheetHeight
                   : iId == DB_ID_FRAMEWIDTH ? iSheetWidth
                   : iId == DB_ID_FRAMEXOFFSET ? iSheetWidth - iMin
                                               : iSheetHeight - iMin;
  // A model range that does not hold leaves the built-in one.
  if (a_p->SetDefault(iMax, iMin, iMax, iStep) == DB_STS_SUCCESS) {
    const int iDefault = pdatabase->Convert1200FromSupportedSizes(pdatabase->GetDefaultSupportedSizes(),
                                                                  Centred(FrameCropping(0, a_p->GetBin())), iSheetWidth,
                                                                  iSheetHeight, iId);
    if (iDefault >= iMin && iDefault <= iMax) a_p->SetDefault(iDefault, iMin, iMax, iStep);
  }
  a_p->FixDefaultReset();
  if (Vertical(iId)) pdatabase->FixRangeFromPhysicalHeightAdjust(a_p, false);
  DbRuleWindowCopyCurrent(a_p);
}

void FixAccess(CDbRange* a_p) {
  const int iCropping = FrameCropping(0, a_p->GetBin());
  EDBACCESS edbaccess = FrameAccessFor(iCropping);
  if (a_p->GetId() == DB_ID_FRAMEYOFFSET && iCropping == DB_ID_CROPPINGMODE_ENUM_LONGPAPER)
    edbaccess = DB_ACCESS_READWRITEDISABLED;
  a_p->SetAccess(edbaccess);
}

// The sheet-height limit of the window-0 object; the copies of the other
// windows are held inside the range it leaves.
void FixHeight(CDbRange* a_p, bool a_blShrinking) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return;
  pdatabase->FixRangeFromPhysicalHeightAdjust(a_p, a_blShrinking);
  for (int w = 1; w < DbRuleWindows(); w++) {
    CDbDatum* pCopy = CDbDatum::Slot(w, a_p->GetId(), a_p->GetBin());
    if (pCopy && pCopy->GetCurrentLongNoCallback() > a_p->GetMax()) StoreClamped(a_p, pCopy, a_p->GetMax());
  }
}

// The frame follows a change of its own setting: the sheet-height limit
// in the same bin; the value of a long-paper bin elsewhere.
void OnOwnId(CDbRange* a_p, const DbModified& a_m) {
  const bool blLongPaper = FrameCropping(a_m.iWindow, a_m.iBin) == DB_ID_CROPPINGMODE_ENUM_LONGPAPER;
  if (a_p->GetId() == DB_ID_FRAMEYOFFSET && blLongPaper) StoreClamped(a_p, a_p, 0);
  if (a_m.iBin == a_p->GetBin()) {
    if (Vertical(a_p->GetId())) FixHeight(a_p, true);
  } else if (blLongPaper && a_p->GetId() != DB_ID_FRAMEYOFFSET) {
    StoreClamped(a_p, a_p, a_m.iValue);
  }
}

// A job preset moves the frame of this bin in every window in use.
void OnSupportedSizes(CDbRange* a_p, const DbModified& a_m) {
  const int iValue = PresetFrame(a_p, a_m.iValue, FrameCropping(0, a_p->GetBin()));
  for (int w = 0; w < DbRuleWindows(); w++) StoreClamped(a_p, DbRuleInWindow(w, a_p->GetId(), a_p->GetBin()), iValue);
}

void FrameOnWindowSize(CDbRange* a_p, const DbModified& a_m) {
  if (a_m.iValue == DB_ID_SUPPORTEDSIZES_ENUM_NONE) return;
  if (a_m.iBin != a_p->GetBin() && FrameCropping(a_m.iWindow, a_m.iBin) != DB_ID_CROPPINGMODE_ENUM_LONGPAPER) return;
  StoreClamped(a_p, a_p, PresetFrame(a_p, a_m.iValue, FrameCropping(0, a_p->GetBin())));
}

void FrameOnCropping(CDbRange* a_p, const DbModified& a_m) {
  const int c = a_m.iValue;
  if (a_m.iBin != a_p->GetBin() && c != DB_ID_CROPPINGMODE_ENUM_LONGPAPER &&
      a_m.pdbdatum->GetPreviousLong() != DB_ID_CROPPINGMODE_ENUM_LONGPAPER)
    return;
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (CDatabase::IsCroppingBoxAllow(c)) {
    a_p->SetAccess(DB_ACCESS_READWRITE);
    const int iWindowSize =
        DbRuleValue(DbRuleInWindow(a_m.iWindow, DB_ID_WINDOWSIZE, a_m.iBin), DB_ID_SUPPORTEDSIZES_ENUM_NONE);
    if (pdatabase && pdatabase->IsIdSupported(DB_ID_WINDOWSIZE) && iWindowSize != DB_ID_SUPPORTEDSIZES_ENUM_NONE) {
      StoreClamped(a_p, a_p, PresetFrame(a_p, iWindowSize, c));
    } else if (SupportedSizes() != DB_ID_SUPPORTEDSIZES_ENUM_NONE) {
      StoreClamped(a_p, a_p, PresetFrame(a_p, SupportedSizes(), c));
    } else if (c == DB_ID_CROPPINGMODE_ENUM_LONGPAPER) {
      const int iValue = a_p->GetId() == DB_ID_FRAMEYOFFSET
                             ? 0
                             : DbRuleValue(DbRuleInWindow(a_m.iWindow, a_p->GetId(), a_m.iBin), a_p->GetCurrentLong());
      StoreClamped(a_p, a_p, iValue);
    }
  } else {
    a_p->SetAccess(DB_ACCESS_READWRITEDISABLED);
  }
  if (!FrameSupportedSizesOffersNone()) a_p->SetAccess(DB_ACCESS_READWRITEDISABLED);
}

EOSSTS React(CDbRange* a_p) {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  if (DbRuleLoading()) {
    if (m.iId == DB_ID_PHYSICALHEIGHTADJUST && Vertical(a_p->GetId())) FixHeight(a_p, false);
    return DB_STS_SUCCESS;
  }
  switch (m.iId) {
    case DB_ID_PHYSICALHEIGHTADJUST:
      if (Vertical(a_p->GetId())) FixHeight(a_p, false);
      break;
    case DB_ID_SUPPORTEDSIZES:
      OnSupportedSizes(a_p, m);
      break;
    case DB_ID_WINDOWSIZE:
      FrameOnWindowSize(a_p, m);
      break;
    case DB_ID_CROPPINGMODE:
      FrameOnCropping(a_p, m);
      break;
    default:
      if (m.iId == a_p->GetId()) OnOwnId(a_p, m);
      break;
  }
  return DB_STS_SUCCESS;
}

// The whole frame of window w with the proposed offset must lie on the page.
EOSSTS ValidateOffset(CDbRange* a_p, EDBID_WINDOW a_edbidwindow, int a_iValue) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase || !DbIsWindow(a_edbidwindow)) return a_p->CDbRange::Validate(a_edbidwindow, a_iValue);
  const int iBin = a_p->GetBin();
  auto Value = [&](int a_iId) {
    return a_iId == a_p->GetId() ? a_iValue : DbRuleValue(DbRuleInWindow(a_edbidwindow, a_iId, iBin), 0);
  };
  CDbRange* pWidth0 = DbAsRange(CDbDatum::Slot(0, DB_ID_FRAMEWIDTH, iBin));
  CDbRange* pHeight0 = DbAsRange(CDbDatum::Slot(0, DB_ID_FRAMEHEIGHT, iBin));
  if (!pdatabase->IsValidFrame(Value(DB_ID_FRAMEXOFFSET), Value(DB_ID_FRAMEYOFFSET), Value(DB_ID_FRAMEWIDTH),
                               Value(DB_ID_FRAMEHEIGHT), Value(DB_ID_IMAGESKEWANGLE),
                               pWidth0 ? pWidth0->GetMin() : 0, pHeight0 ? pHeight0->GetMin() : 0, PhysicalWidth(),
                               PhysicalHeight()))
    return DbRuleRefuse(a_p, DB_STS_REFUSED, "the frame would leave the page");
  return a_p->CDbRange::Validate(a_edbidwindow, a_iValue);
}

// The value sent: the whole sheet in a preview with fixed cropping, else
// the frame of the window being written clipped to the sheet.
EOSSTS MakeXml(CDbRange* a_p, EDBDEVICEDATA a_edbdevicedata) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  const int iId = a_p->GetId();
  const bool blPreview = DbRuleValue(DbRulePresent(DB_ID_PREVIEWMODE, DB_BIN_MACHINE), 0) ==
                         DB_ID_PREVIEWMODE_ENUM_TRUE;
  long lValue;
  if (blPreview && a_edbdevicedata == DB_DEVICEDATA_FWADFFLATBED &&
      pdatabase->GetCroppingForPreview(FrameCropping(0, a_p->GetBin())) == DB_ID_CROPPINGMODE_ENUM_FIXED) {
    const bool blFlatbed = pdatabase->NeedScanFromFlatbed(false);
    const EDBCONFIGTARGET e = blFlatbed ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
    const uint64_t u64Width = pdatabase->ConfigRangeGetMax("sheetwidth", e);
    const uint64_t u64Height = blFlatbed ? pdatabase->ConfigRangeGetMax("sheetheight", e) : (uint64_t)PhysicalHeight();
    lValue = iId == DB_ID_FRAMEHEIGHT ? (long)u64Height : iId == DB_ID_FRAMEWIDTH ? (long)u64Width : 0;
  } else {
    CDbMakeXml* pdbmakexml = CDbDatum::GetDbMakeXml();
    CDbDatum* pFrame = DbRuleInWindow(pdbmakexml ? pdbmakexml->GetWindow() : 0, iId, a_p->GetBin());
    lValue = pdatabase->GetAdjustedFrame(pFrame ? pFrame : a_p);
  }
  return a_p->CDbRange::MakeXml(lValue, a_edbdevicedata);
}

EOSSTS Default(CDbRange* a_p) {
  FixDefault(a_p);
  return a_p->CDbRange::FixDefault();
}

}  // namespace

#define DB_FRAME_CLASS(NAME)                                                                                         \
  EOSSTS NAME::FixAccess() {                                                                                         \
    ::FixAccess(this);                                                                                               \
    return DB_STS_SUCCESS;                                                                                           \
  }                                                                                                                  \
  EOSSTS NAME::FixCurrent() { return React(this); }                                                                  \
  EOSSTS NAME::FixDefault() { return Default(this); }                                                                \
  EOSSTS NAME::MakeXml(long, EDBDEVICEDATA a_edbdevicedata) { return ::MakeXml(this, a_edbdevicedata); }

DB_FRAME_CLASS(CFRAMEHEIGHT)
DB_FRAME_CLASS(CFRAMEWIDTH)
DB_FRAME_CLASS(CFRAMEXOFFSET)
DB_FRAME_CLASS(CFRAMEYOFFSET)
#undef DB_FRAME_CLASS

EOSSTS CFRAMEXOFFSET::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  return ValidateOffset(this, a_edbidwindow, a_iValue);
}
EOSSTS CFRAMEYOFFSET::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  return ValidateOffset(this, a_edbidwindow, a_iValue);
}
