// db_id_inputdocument.cpp: the rules of INPUTDOCUMENT.
#include "db_id_inputdocument.h"

#include "db_rules.h"

namespace {

// Keeps the scanned sides consistent with the cameras, the paper source and the sleeve document.
// FixDefault trims the default list for the model and takes the default from the cameras; later
// changes come through FixCurrent and the reaction table. DbInputDocumentFromCameras turns the
// camera switches into a side value and serves both paths. The reactions to cameras and sleeves
// store through InputDocumentStoreItem, so a side missing from the current list is ignored.
constexpr int TWOSIDED = DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED;
constexpr int FRONT = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDFRONT;
constexpr int REAR = DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR;

bool CameraOnInBin(int a_iBin) {
  CDbDatum* p = DbRulePresent(DB_ID_CAMERAENABLE, a_iBin);
  // A bin without a camera setting counts as off.
  return p && p->GetCurrentLong() == DB_ID_CAMERAENABLE_ENUM_TRUE;
}

// Stores a value the current list holds (a rule never leaves the value
// outside its list).
void InputDocumentStoreItem(CINPUTDOCUMENT* a_p, int a_iValue) {
  if (a_p->HasCurrentItem(a_iValue)) a_p->SetCurrentLong(a_iValue);
}

EOSSTS InputDocumentOnCameraEnable(CINPUTDOCUMENT* a_p, const DbModified&) {
  // A list of exactly one entry, such as the one the flatbed leaves, offers no choice, so the
  // cameras do not alter the value.
  if (a_p->GetCurrentItemCount() != 1) InputDocumentStoreItem(a_p, DbInputDocumentFromCameras());
  return DB_STS_SUCCESS;
}

// The print-on-image settings of a side that is not scanned stay editable
// but show as disabled.
void PrintOnImageAccess(int a_iId, bool a_blScanned) {
  CDbDatum* p = DbRulePresent(a_iId, DB_BIN_MACHINE);
  if (p) p->SetAccess(a_blScanned ? DB_ACCESS_READWRITE : DB_ACCESS_READWRITEDISABLED);
}

EOSSTS InputDocumentOnInputDocument(CINPUTDOCUMENT*, const DbModified& a_m) {
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  // Two-sided opens both settings; with 2, the front becomes readwrite and the rear
  // readwritedisabled.
  PrintOnImageAccess(DB_ID_PRINTONIMAGEFRONT, a_m.iValue == TWOSIDED || a_m.iValue == FRONT);
  PrintOnImageAccess(DB_ID_PRINTONIMAGEREAR, a_m.iValue == TWOSIDED || a_m.iValue == REAR);
  return DB_STS_SUCCESS;
}

// The flatbed scans the front only; the feeder gets the default list back
// and the value held before.
EOSSTS InputDocumentOnPaperSource(CINPUTDOCUMENT* a_p, const DbModified& a_m) {
  // Read before the list is emptied, because the feeder branch needs the old value afterwards.
  const int iBefore = a_p->GetCurrentLong();
  a_p->DeleteAllCurrentItems();
  if (a_m.iValue == DB_ID_PAPERSOURCE_ENUM_FLATBED) {
    // The entry is added before the value is set, so the value is in its list when it is stored.
    a_p->AddCurrentItem(FRONT);
    a_p->SetCurrentLong(FRONT);
    return DB_STS_SUCCESS;
  }
  for (int i = 0; i < a_p->GetDefaultItemCount(); i++) a_p->AddCurrentItem(a_p->GetDefaultItem(i));
  // A held value that the default list lacks gives way to the first entry: with 3 held and a list
  // of only 2, the result is 2.
  a_p->SetCurrentLong(a_p->HasCurrentItem(iBefore) ? iBefore : a_p->GetCurrentItem(0));
  return DB_STS_SUCCESS;
}

// A two-sided input document is kept when a one-sided sleeve is chosen.
EOSSTS InputDocumentOnSleeveDocument(CINPUTDOCUMENT* a_p, const DbModified& a_m) {
  const int iCurrent = a_p->GetCurrentLong();
  switch (a_m.iValue) {
    case DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED:
    case DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED:
      // Storing is skipped when the value already fits, so no needless change is made.
      if (iCurrent != TWOSIDED) InputDocumentStoreItem(a_p, TWOSIDED);
      break;
    case DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDFRONT:
      if (iCurrent != FRONT && iCurrent != TWOSIDED) InputDocumentStoreItem(a_p, FRONT);
      break;
    case DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR:
      if (iCurrent != REAR && iCurrent != TWOSIDED) InputDocumentStoreItem(a_p, REAR);
      break;
    default:
      break;
  }
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CINPUTDOCUMENT> s_adbreactioninputdocument[] = {
    {DB_ID_CAMERAENABLE, InputDocumentOnCameraEnable},
    {DB_ID_INPUTDOCUMENT, InputDocumentOnInputDocument},
    {DB_ID_PAPERSOURCE, InputDocumentOnPaperSource},
    {DB_ID_SLEEVEDOCUMENT, InputDocumentOnSleeveDocument},
};
static_assert(DbRuleReactsOn(s_adbreactioninputdocument, CINPUTDOCUMENT::Follows::kaiIds),
              "the Follows list of CINPUTDOCUMENT is its reactions' ids");

}  // namespace

int DbInputDocumentFromCameras() {
  // One image kind is enough for a side to count as scanned.
  const bool blFront = CameraOnInBin(DB_BIN_BITONAL_FRONT) || CameraOnInBin(DB_BIN_COLOR_FRONT);
  const bool blRear = CameraOnInBin(DB_BIN_BITONAL_REAR) || CameraOnInBin(DB_BIN_COLOR_REAR);
  // Only the colour rear camera on gives 3, and one camera on each side gives 1. With no camera on
  // the result is 2, the same as for the front alone.
  return blFront && blRear ? TWOSIDED : blRear ? REAR : FRONT;
}

EOSSTS CINPUTDOCUMENT::FixCurrent() { return DbRuleReact(this, s_adbreactioninputdocument); }

EOSSTS CINPUTDOCUMENT::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  // The entries have to go before the default is chosen below, since that choice looks at what is
  // left in the list.
  if (pdatabase && !pdatabase->ConfigExists("duplex", DB_CONFIGTARGET_COMMON)) {
    DeleteDefaultItem(TWOSIDED);
    DeleteDefaultItem(REAR);
  }
  const int iDefault = DbInputDocumentFromCameras();
  // If the cameras say rear (3) but only 2 is left in the list, the default becomes 2. With an
  // empty list the camera value is taken as it is.
  SetDefaultLong(HasDefaultItem(iDefault) || GetDefaultItemCount() == 0 ? iDefault : GetDefaultItem(0));
  FixDefaultReset();
  return CDbEnum::FixDefault();
}
