// db_id_croppingmode.cpp: the rules of CROPPINGMODE.
#include "db_id_croppingmode.h"

#include "db_rules.h"

namespace {

// Keeps one bin's cropping mode in step with other settings and picks the mode sent to the device.
// A change reaches FixCurrent, which hands it to the reaction table; the reactions store through
// CroppingModeStoreItem, so a mode missing from the current list is passed over. That list is the
// one FixDefault has cut to the model. MakeXml works on the outgoing value alone and leaves the
// stored one as it is.
constexpr int AUTOMATIC = DB_ID_CROPPINGMODE_ENUM_AUTOMATIC;
constexpr int CROPPING_FIXED = DB_ID_CROPPINGMODE_ENUM_FIXED;
constexpr int CROPPING_LONGPAPER = DB_ID_CROPPINGMODE_ENUM_LONGPAPER;

// A rule's store: only a value the current list holds.
void CroppingModeStoreItem(CCROPPINGMODE* a_p, int a_iValue) {
  if (a_p->GetCurrentLong() != a_iValue && a_p->HasCurrentItem(a_iValue)) a_p->SetCurrentLong(a_iValue);
}

EOSSTS CroppingModeOnCroppingMode(CCROPPINGMODE* a_p, const DbModified& a_m) {
  if (a_m.iValue == CROPPING_LONGPAPER) {
    // The bin that changed already holds long paper, so only the others take it.
    if (a_m.iBin != a_p->GetBin()) CroppingModeStoreItem(a_p, CROPPING_LONGPAPER);
  } else if (a_p->GetCurrentLong() == CROPPING_LONGPAPER) {
    // A bin still on long paper takes the mode another bin left it for. With two bins at 5,
    // setting one to 2 brings the other to 2, while a bin at 1 does not come here and keeps 1.
    CroppingModeStoreItem(a_p, a_m.iValue);
  }
  return DB_STS_SUCCESS;
}

EOSSTS OnEdgeFill(CCROPPINGMODE* a_p, const DbModified& a_m) {
  if (a_m.iBin != a_p->GetBin()) return DB_STS_SUCCESS;
  // Other kinds of edge fill leave the mode alone.
  if (a_m.iValue == DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATIC || a_m.iValue == DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATICWITHTEAR)
    CroppingModeStoreItem(a_p, AUTOMATIC);
  return DB_STS_SUCCESS;
}

// Long paper ends (fixed) when a_blEnds.
void EndLongPaper(CCROPPINGMODE* a_p, bool a_blEnds) {
  // When the list has no fixed mode the store is refused and long paper stays.
  if (a_blEnds && a_p->GetCurrentLong() == CROPPING_LONGPAPER) CroppingModeStoreItem(a_p, CROPPING_FIXED);
}

EOSSTS OnCount(CCROPPINGMODE* a_p, const DbModified& a_m) {
  // A count of 0 sets no limit here, so long paper may stay; 1 or more ends it.
  EndLongPaper(a_p, a_m.iValue != 0);
  return DB_STS_SUCCESS;
}

EOSSTS CroppingModeOnPaperSource(CCROPPINGMODE* a_p, const DbModified& a_m) {
  EndLongPaper(a_p, a_m.iValue == DB_ID_PAPERSOURCE_ENUM_FLATBED);
  return DB_STS_SUCCESS;
}

EOSSTS CroppingModeOnTogglePatch(CCROPPINGMODE* a_p, const DbModified& a_m) {
  EndLongPaper(a_p, a_m.iValue != DB_ID_TOGGLEPATCH_ENUM_NONE);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CCROPPINGMODE> s_adbreactioncroppingmode[] = {
    {DB_ID_CROPPINGMODE, CroppingModeOnCroppingMode},
    {DB_ID_IMAGEEDGEFILL, OnEdgeFill},
    {DB_ID_PAGECOUNT, OnCount},
    {DB_ID_XFERCOUNT, OnCount},
    {DB_ID_PAPERSOURCE, CroppingModeOnPaperSource},
    {DB_ID_TOGGLEPATCH, CroppingModeOnTogglePatch},
};
static_assert(DbRuleReactsOn(s_adbreactioncroppingmode, CCROPPINGMODE::Follows::kaiIds),
              "the Follows list of CCROPPINGMODE is its reactions' ids");

}  // namespace

EOSSTS CCROPPINGMODE::FixCurrent() { return DbRuleReact(this, s_adbreactioncroppingmode); }

EOSSTS CCROPPINGMODE::FixDefault() {
  // The base rules come first, so that the filter works on the list and default they leave. If
  // they fail, the filter is skipped and success is still returned.
  if (CDbEnum::FixDefault() != DB_STS_SUCCESS || GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  // A model without automatic cropping gets its first mode as the default
  // (deleting the default item moves the default to the first item).
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  return DB_STS_SUCCESS;
}

EOSSTS CCROPPINGMODE::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  CDatabase* pdatabase = GetDatabase();
  CDbDatum* pPreview = DbRulePresent(DB_ID_PREVIEWMODE, DB_BIN_MACHINE);
  if (pdatabase && pPreview && pPreview->GetCurrentLong() == DB_ID_PREVIEWMODE_ENUM_TRUE)
    a_lValue = pdatabase->GetCroppingForPreview((int)a_lValue);
  return CDbEnum::MakeXml(a_lValue, a_edbdevicedata);
}
