// db_id_pagesize.cpp: the rules of SUPPORTEDSIZES, WINDOWSIZE and
// PHYSICALWIDTH.
#include "db_id_pagesize.h"

#include <climits>
#include <cstdint>

#include "db_container.h"
#include "db_rules.h"
#include "os_coslocale.h"

namespace {

constexpr int USER0 = DB_ID_SUPPORTEDSIZES_ENUM_USER0;
constexpr int USER9 = DB_ID_SUPPORTEDSIZES_ENUM_USER9;

int PageSizeSheetMax(CDatabase* a_pdatabase, const char* a_szKey) {
  const uint64_t u64 = a_pdatabase->ConfigRangeGetMax(a_szKey, DB_CONFIGTARGET_COMMON);
  return u64 > (uint64_t)INT_MAX ? INT_MAX : (int)u64;
}

// The model's sheet, each maximum read from the configuration when first
// needed and then kept: a list of some eighty presets asked for it twice
// per preset.
class PageSizeSheet {
 public:
  explicit PageSizeSheet(CDatabase* a_pdatabase) : m_pdatabase(a_pdatabase) {}
  int Width() { return Max(m_iWidth, "sheetwidth"); }
  int Height() { return Max(m_iHeight, "sheetheight"); }

 private:
  int Max(int& a_iKept, const char* a_szKey) {
    if (a_iKept < 0) a_iKept = PageSizeSheetMax(m_pdatabase, a_szKey);
    return a_iKept;
  }
  CDatabase* m_pdatabase;
  int m_iWidth = -1;
  int m_iHeight = -1;
};

// A preset fits when it has a size and the model's sheet holds it.
bool Fits(CDatabase* a_pdatabase, PageSizeSheet& a_sheet, int a_iPreset) {
  const int iWidth = a_pdatabase->Convert1200FromSupportedSizes(a_iPreset, false, 0, 0, DB_ID_FRAMEWIDTH);
  const int iHeight = a_pdatabase->Convert1200FromSupportedSizes(a_iPreset, false, 0, 0, DB_ID_FRAMEHEIGHT);
  return iWidth > 0 && iHeight > 0 && iWidth <= a_sheet.Width() && iHeight <= a_sheet.Height();
}

// The locale's page: A4 where it measures in metric, US letter in US
// units; 0 for any other measurement (the built-in default stays).
int LocalePreset() {
  const int iMeasurement = g_poslocale ? g_poslocale->GetMeasurement() : 0;
  return iMeasurement == 1 ? DB_ID_SUPPORTEDSIZES_ENUM_A4 : iMeasurement == 2 ? DB_ID_SUPPORTEDSIZES_ENUM_USLETTER : 0;
}

// Both preset classes: the presets the sheet holds, the user sizes, the
// locale's page when the list holds it, then the sheet-height list. The
// default is never a value the list lacks.
void PresetDefaults(CDbEnum* a_p, CDatabase* a_pdatabase) {
  PageSizeSheet sheet(a_pdatabase);
  for (int i = a_p->GetDefaultItemCount() - 1; i >= 0; i--) {
    const int iPreset = a_p->GetDefaultItem(i);
    if (iPreset != DB_ID_SUPPORTEDSIZES_ENUM_NONE && !Fits(a_pdatabase, sheet, iPreset))
      a_p->DeleteDefaultItem(iPreset);
  }
  a_pdatabase->ConvertLoadCustomSupportedSizes();
  for (int iPreset = USER0; iPreset <= USER9; iPreset++)
    if (!a_p->HasDefaultItem(iPreset) && Fits(a_pdatabase, sheet, iPreset)) a_p->AddDefaultItem(iPreset);
  const int iLocale = LocalePreset();
  if (iLocale && a_p->HasDefaultItem(iLocale)) a_p->SetDefaultLong(iLocale);
  else if (!a_p->HasDefaultItem(a_p->GetDefaultLong()) && a_p->GetDefaultItemCount() > 0)
    a_p->SetDefaultLong(a_p->GetDefaultItem(0));
  a_p->FixDefaultReset();
  a_pdatabase->FixImagePresetFromPhysicalHeightAdjust(a_p);
}

int PageSizeCropping(int a_iWindow, int a_iBin) {
  CDbDatum* p = DbRuleInWindow(a_iWindow, DB_ID_CROPPINGMODE, a_iBin);
  return DbRuleAccessible(p) ? p->GetCurrentLong() : 0;
}

bool PageSizeSupportedSizesOffersNone() {
  CDbEnum* p = DbAsEnum(DbRulePresent(DB_ID_SUPPORTEDSIZES, DB_BIN_MACHINE));
  return p && p->HasCurrentItem(DB_ID_SUPPORTEDSIZES_ENUM_NONE);
}

EDBACCESS BoxAccess(bool a_blAllowed) { return a_blAllowed ? DB_ACCESS_READWRITE : DB_ACCESS_READWRITEDISABLED; }

// A preset a rule chooses: stored only when the receiver's list holds it.
void PageSizeStoreItem(CDbEnum* a_p0, CDbDatum* a_pTarget, int a_iPreset) {
  if (a_pTarget && a_p0->HasCurrentItem(a_iPreset)) a_pTarget->SetCurrentLong(a_iPreset);
}

// The sheet-height list; a window copy whose preset left the list takes
// its first item, as the window-0 object does.
void HeightList(CDbEnum* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return;
  pdatabase->FixImagePresetFromPhysicalHeightAdjust(a_p);
  if (a_p->GetId() != DB_ID_WINDOWSIZE || a_p->GetCurrentItemCount() == 0) return;
  for (int w = 1; w < DbRuleWindows(); w++) {
    CDbDatum* pCopy = CDbDatum::Slot(w, a_p->GetId(), a_p->GetBin());
    if (pCopy && !a_p->HasCurrentItem(pCopy->GetCurrentLongNoCallback())) pCopy->SetCurrentLong(a_p->GetCurrentItem(0));
  }
}

// ---- SUPPORTEDSIZES -------------------------------------------------------------------------------------------------

EOSSTS SsOnCropping(CSUPPORTEDSIZES* a_p, const DbModified& a_m) {
  a_p->SetAccess(BoxAccess(CDatabase::IsCroppingBoxAllow(a_m.iValue)));
  return DB_STS_SUCCESS;
}

EOSSTS SsOnFrame(CSUPPORTEDSIZES* a_p, const DbModified&) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase) PageSizeStoreItem(a_p, a_p, pdatabase->ConvertSupportedSizesFromCurrentFrame());
  return DB_STS_SUCCESS;
}

EOSSTS SsOnPhysicalHeight(CSUPPORTEDSIZES* a_p, const DbModified&) {
  HeightList(a_p);
  return DB_STS_SUCCESS;
}

EOSSTS SsOnWindowBin(CSUPPORTEDSIZES* a_p, const DbModified&) { return a_p->FixAccess(); }

// The job preset is the window presets' common value, else "none".
EOSSTS SsOnWindowSize(CSUPPORTEDSIZES* a_p, const DbModified& a_m) {
  bool blCommon = true;
  for (int w = 0; w < DbRuleWindows() && blCommon; w++)
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR && blCommon; b++) {
      CDbDatum* p = DbRuleInWindow(w, DB_ID_WINDOWSIZE, b);
      if (DbRuleAccessible(p) && p->GetCurrentLong() != a_m.iValue) blCommon = false;
    }
  PageSizeStoreItem(a_p, a_p, blCommon ? a_m.iValue : DB_ID_SUPPORTEDSIZES_ENUM_NONE);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CSUPPORTEDSIZES> s_adbreactionSs[] = {
    {DB_ID_CROPPINGMODE, SsOnCropping},
    {DB_ID_FRAMEHEIGHT, SsOnFrame},
    {DB_ID_FRAMEWIDTH, SsOnFrame},
    {DB_ID_FRAMEXOFFSET, SsOnFrame},
    {DB_ID_FRAMEYOFFSET, SsOnFrame},
    {DB_ID_IMAGESKEWANGLE, SsOnFrame},
    {DB_ID_PHYSICALHEIGHTADJUST, SsOnPhysicalHeight},
    {DB_ID_WINDOWBIN, SsOnWindowBin},
    {DB_ID_WINDOWSIZE, SsOnWindowSize},
};
static_assert(DbRuleReactsOn(s_adbreactionSs, CSUPPORTEDSIZES::Follows::kaiIds),
              "the Follows list of CSUPPORTEDSIZES is its reactions' ids");

// ---- WINDOWSIZE -----------------------------------------------------------------------------------------------------

bool SameBinOrLongPaper(CWINDOWSIZE* a_p, const DbModified& a_m) {
  return a_m.iBin == a_p->GetBin() || PageSizeCropping(a_m.iWindow, a_m.iBin) == DB_ID_CROPPINGMODE_ENUM_LONGPAPER;
}

EOSSTS WsOnFrame(CWINDOWSIZE* a_p, const DbModified& a_m) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase || !SameBinOrLongPaper(a_p, a_m)) return DB_STS_SUCCESS;
  auto Value = [&](int a_iId) { return DbRuleValue(DbRuleInWindow(a_m.iWindow, a_iId, a_m.iBin), 0); };
  const int iPreset = Value(DB_ID_IMAGESKEWANGLE) != 0
                          ? DB_ID_SUPPORTEDSIZES_ENUM_NONE
                          : pdatabase->ConvertWindowSizeFromFrame(Value(DB_ID_FRAMEXOFFSET), Value(DB_ID_FRAMEYOFFSET),
                                                                  Value(DB_ID_FRAMEWIDTH), Value(DB_ID_FRAMEHEIGHT));
  PageSizeStoreItem(a_p, a_p, iPreset);
  return DB_STS_SUCCESS;
}

EOSSTS WsOnPhysicalHeight(CWINDOWSIZE* a_p, const DbModified&) {
  HeightList(a_p);
  return DB_STS_SUCCESS;
}

// The job preset reaches this bin in every window in use.
EOSSTS WsOnSupportedSizes(CWINDOWSIZE* a_p, const DbModified& a_m) {
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  for (int w = 0; w < DbRuleWindows(); w++)
    PageSizeStoreItem(a_p, DbRuleInWindow(w, DB_ID_WINDOWSIZE, a_p->GetBin()), a_m.iValue);
  return DB_STS_SUCCESS;
}

EOSSTS WsOnWindowSize(CWINDOWSIZE* a_p, const DbModified& a_m) {
  if (a_m.iBin != a_p->GetBin() && PageSizeCropping(a_m.iWindow, a_m.iBin) == DB_ID_CROPPINGMODE_ENUM_LONGPAPER)
    PageSizeStoreItem(a_p, a_p, a_m.iValue);
  return DB_STS_SUCCESS;
}

EOSSTS WsOnCropping(CWINDOWSIZE* a_p, const DbModified& a_m) {
  const bool blOther = a_m.iBin != a_p->GetBin();
  const bool blLongPaper = a_m.iValue == DB_ID_CROPPINGMODE_ENUM_LONGPAPER ||
                           a_m.pdbdatum->GetPreviousLong() == DB_ID_CROPPINGMODE_ENUM_LONGPAPER;
  if (blOther && a_m.iValue == DB_ID_CROPPINGMODE_ENUM_LONGPAPER)
    PageSizeStoreItem(
        a_p, a_p, DbRuleValue(DbRuleInWindow(a_m.iWindow, DB_ID_WINDOWSIZE, a_m.iBin), DB_ID_SUPPORTEDSIZES_ENUM_NONE));
  if (!blOther || blLongPaper)
    a_p->SetAccess(BoxAccess(PageSizeSupportedSizesOffersNone() && CDatabase::IsCroppingBoxAllow(a_m.iValue)));
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CWINDOWSIZE> s_adbreactionWs[] = {
    {DB_ID_FRAMEHEIGHT, WsOnFrame},
    {DB_ID_FRAMEWIDTH, WsOnFrame},
    {DB_ID_FRAMEXOFFSET, WsOnFrame},
    {DB_ID_FRAMEYOFFSET, WsOnFrame},
    {DB_ID_IMAGESKEWANGLE, WsOnFrame},
    {DB_ID_PHYSICALHEIGHTADJUST, WsOnPhysicalHeight},
    {DB_ID_SUPPORTEDSIZES, WsOnSupportedSizes},
    {DB_ID_WINDOWSIZE, WsOnWindowSize},
    {DB_ID_CROPPINGMODE, WsOnCropping},
};
static_assert(DbRuleReactsOn(s_adbreactionWs, CWINDOWSIZE::Follows::kaiIds),
              "the Follows list of CWINDOWSIZE is its reactions' ids");

}  // namespace

EOSSTS CSUPPORTEDSIZES::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  int iBin = DB_BIN_BITONAL_FRONT;
  if (pdatabase) {
    const int iWindowBin = DbRuleValue(DbRulePresent(DB_ID_WINDOWBIN, DB_BIN_MACHINE), 0);
    const int i = pdatabase->GetBinFromWindowBin(iWindowBin);
    if (DbIsCameraBin(i)) iBin = i;
  }
  SetAccess(BoxAccess(CDatabase::IsCroppingBoxAllow(PageSizeCropping(0, iBin))));
  return DB_STS_SUCCESS;
}

EOSSTS CSUPPORTEDSIZES::FixCurrent() { return DbRuleReact(this, s_adbreactionSs); }

EOSSTS CSUPPORTEDSIZES::FixDefault() {
  if (CDatabase* pdatabase = GetDatabase()) PresetDefaults(this, pdatabase);
  return DB_STS_SUCCESS;
}

EOSSTS CWINDOWSIZE::FixAccess() {
  SetAccess(
      BoxAccess(PageSizeSupportedSizesOffersNone() && CDatabase::IsCroppingBoxAllow(PageSizeCropping(0, GetBin()))));
  return DB_STS_SUCCESS;
}

EOSSTS CWINDOWSIZE::FixCurrent() { return DbRuleReact(this, s_adbreactionWs); }

EOSSTS CWINDOWSIZE::FixDefault() {
  if (CDatabase* pdatabase = GetDatabase()) PresetDefaults(this, pdatabase);
  const EOSSTS eossts = CDbEnum::FixDefault();
  // The copies of the windows in use start at this preset: no rule fills
  // them during the profile replay (the job preset's reaction waits for
  // the load to end), and a copy left at 0 holds no preset.
  DbRuleWindowCopyCurrent(this);
  return eossts;
}

EOSSTS CPHYSICALWIDTH::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (pdatabase) {
    const int iWidth = PageSizeSheetMax(pdatabase, "sheetwidth");
    if (SetDefault(iWidth, iWidth, iWidth, GetDefaultStep()) == DB_STS_SUCCESS) FixDefaultReset();
  }
  return CDbRange::FixDefault();
}
