// db_id_windowbin.cpp: the rules of WINDOWBIN and the window-bin helpers.
#include "db_id_windowbin.h"

#include "db_container.h"
#include "db_rules.h"
#include "os_coslog.h"

namespace {

constexpr int KINDS = 4;  // window bins per window

// The rear window bin moves to the front (a_blToFront) or the front one to
// the rear; the other side stays, and so does a window bin whose other side
// the model does not produce (a simplex model has no rear window bins).
void MoveSide(CWINDOWBIN* a_p, bool a_blToFront) {
  const int iCurrent = a_p->GetCurrentLong();
  if (IsFront(iCurrent) == a_blToFront) return;
  const int iOpposite = GetOppositeSide(iCurrent);
  if (iOpposite >= 0 && a_p->HasCurrentItem(iOpposite)) a_p->SetCurrentLong(iOpposite);
}

EOSSTS WindowBinOnInputDocument(CWINDOWBIN* a_p, const DbModified& a_m) {
  switch (a_m.iValue) {
    case DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED:
    case DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT:
      MoveSide(a_p, true);
      return DB_STS_SUCCESS;
    case DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR:
      MoveSide(a_p, false);
      return DB_STS_SUCCESS;
    default:
      OSLOG(OS_LOG_ERROR, "Unexpected %s: %d", "INPUTDOCUMENT", a_m.iValue);
      return DB_STS_FAIL;
  }
}

// A one-sided sleeve moves the window bin unless the input document is
// two-sided.
bool OneSidedInput() {
  CDbDatum* p = DbRulePresent(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE);
  return p && p->GetCurrentLong() != DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED;
}

EOSSTS WindowBinOnSleeveDocument(CWINDOWBIN* a_p, const DbModified& a_m) {
  switch (a_m.iValue) {
    case DB_ID_SLEEVEDOCUMENT_ENUM_NONE:
      return DB_STS_SUCCESS;
    case DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED:
    case DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED:
      MoveSide(a_p, true);
      return DB_STS_SUCCESS;
    case DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT:
    case DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR:
      if (OneSidedInput()) MoveSide(a_p, a_m.iValue == DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT);
      return DB_STS_SUCCESS;
    default:
      OSLOG(OS_LOG_ERROR, "Unexpected %s: %d", "SLEEVEDOCUMENT", a_m.iValue);
      return DB_STS_FAIL;
  }
}

// The window bin keeps its kind and moves to the chosen window. A window or
// a window bin out of the table leaves it as it is: it never becomes a
// window bin that does not exist.
EOSSTS OnWindow(CWINDOWBIN* a_p, const DbModified& a_m) {
  const int iCurrent = a_p->GetCurrentLong();
  if (!DbIsWindow(a_m.iValue) || iCurrent < 0 || iCurrent >= DB_WINDOWBINS) {
    OSLOG(OS_LOG_ERROR, "trouble...window %d, window bin %d", a_m.iValue, iCurrent);
    return DB_STS_SUCCESS;
  }
  a_p->SetCurrentLong(a_m.iValue * KINDS + iCurrent % KINDS);
  return DB_STS_SUCCESS;
}

EOSSTS WindowBinOnWindowBin(CWINDOWBIN* a_p, const DbModified&) {
  if (CDatabase* pdatabase = CDbDatum::GetDatabase()) pdatabase->CompareProfileContainer(a_p);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CWINDOWBIN> s_adbreactionwindowbin[] = {
    {DB_ID_INPUTDOCUMENT, WindowBinOnInputDocument},
    {DB_ID_SLEEVEDOCUMENT, WindowBinOnSleeveDocument},
    {DB_ID_WINDOW, OnWindow},
    {DB_ID_WINDOWBIN, WindowBinOnWindowBin},
};
static_assert(DbRuleReactsOn(s_adbreactionwindowbin, CWINDOWBIN::Follows::kaiIds),
              "the Follows list of CWINDOWBIN is its reactions' ids");

// Removes the window bins of each window the model cannot produce.
void RemoveUnavailable(CWINDOWBIN* a_p, CDatabase* a_pdatabase) {
  const bool blBitonal = a_pdatabase->ConfigEnumExists("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  const bool blColour = a_pdatabase->ConfigEnumExists("imageformat", "rgb_24", DB_CONFIGTARGET_COMMON);
  const bool blDuplex = a_pdatabase->ConfigExists("duplex", DB_CONFIGTARGET_COMMON);
  CDbEnum* pWindow = DbAsEnum(CDbDatum::Slot(0, DB_ID_WINDOW, DB_BIN_MACHINE));
  const int iWindows = pWindow ? pWindow->GetDefaultItemCount() : 1;
  for (int w = 0; w < iWindows && w < DB_WINDOWS; w++) {
    const bool abl[KINDS] = {blBitonal, blBitonal && blDuplex, blColour, blColour && blDuplex};
    for (int k = 0; k < KINDS; k++)
      if (!abl[k]) a_p->DeleteDefaultItem(w * KINDS + k);
  }
}

}  // namespace

bool IsFront(int a_iWindowBin) { return a_iWindowBin >= 0 && a_iWindowBin <= 42 && a_iWindowBin % 2 == 0; }

int GetOppositeSide(int a_iWindowBin) {
  if (a_iWindowBin < 0 || a_iWindowBin >= DB_WINDOWBINS) return -1;
  return a_iWindowBin % 2 == 0 ? a_iWindowBin + 1 : a_iWindowBin - 1;
}

EOSSTS CWINDOWBIN::FixCurrent() { return DbRuleReact(this, s_adbreactionwindowbin); }

EOSSTS CWINDOWBIN::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (pdatabase) RemoveUnavailable(this, pdatabase);
  CDbEnum* pProfile = NewProfileContainer();
  if (!pProfile) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return DB_STS_FAIL;
  }
  pProfile->InitEnumLong(GetId(), GetBin(), GetOwnAccess(), GetDeviceData(), GetDefaultLong(), GetDefaultLong());
  FixDefaultReset();
  // The profile's window bins start as the model's list (no marks: the
  // container is no setting of the table).
  for (int i = 0; i < GetDefaultItemCount(); i++) pProfile->AddDefaultItem(GetDefaultItem(i));
  pProfile->FixDefaultReset();
  return CDbEnum::FixDefault();
}
