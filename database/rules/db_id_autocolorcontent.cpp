// db_id_autocolorcontent.cpp: the rules of AUTOCOLORCONTENT.
#include "db_id_autocolorcontent.h"

#include "db_rules.h"
#include "db_rules_image.h"
#include "os_coslog.h"

namespace {

constexpr int CONTENT_NONE = DB_ID_AUTOCOLORCONTENT_ENUM_NONE;

// The access test comes first because the value is read through the pointer only once it passes. A
// camera that is not accessible counts as off.
bool CameraOnInWindow(int a_iWindow, int a_iBin) {
  CDbDatum* p = DbRuleInWindow(a_iWindow, DB_ID_CAMERAENABLE, a_iBin);
  return DbRuleAccessible(p) && p->GetCurrentLong() == DB_ID_CAMERAENABLE_ENUM_TRUE;
}

// The cameras on in at least one window in use, by bin 2-5.
struct Cameras {
  // Indexed by the bin number itself, so the entries below the first image bin exist but stay
  // false.
  bool abl[DB_BIN_COLOR_REAR + 1];
  // The entries must start as false because the loop only ever adds to them. A camera on in one
  // window stays counted whatever the later windows say.
  Cameras() : abl() {
    for (int w = 0; w < DbRuleWindows(); w++)
      for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) abl[b] = abl[b] || CameraOnInWindow(w, b);
  }
  bool Colour() const { return abl[DB_BIN_COLOR_FRONT] || abl[DB_BIN_COLOR_REAR]; }
  bool Bitonal() const { return abl[DB_BIN_BITONAL_FRONT] || abl[DB_BIN_BITONAL_REAR]; }
};

bool FrontBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_FRONT || a_iBin == DB_BIN_COLOR_FRONT; }

void SetNone(CAUTOCOLORCONTENT* a_p) {
  if (a_p->GetCurrentLong() != CONTENT_NONE) a_p->SetCurrentLong(CONTENT_NONE);
}

// Both image kinds scanned (a_iSides: 1 both sides, 2 front, 3 rear):
// detection is off in the bins of those sides.
void BothKinds(CAUTOCOLORCONTENT* a_p, int a_iSides) {
  const Cameras cameras;
  // Neither sides nor windows are told apart here. A colour camera on the front in one window and
  // a bitonal camera on the rear in another already count as both kinds.
  if (!cameras.Colour() || !cameras.Bitonal()) return;
  // For 2 the middle comparison is true, so the front bins match. For 3 it is false, which equals
  // FrontBin only in the rear bins.
  if (a_iSides == 1 || (a_iSides == 2) == FrontBin(a_p->GetBin())) SetNone(a_p);
}

// Only a change in window 0 is copied, and only when this bin's current list has the value. A
// level the list lacks leaves the two bins of the side different.
EOSSTS ColorContentOnAutoColorContent(CAUTOCOLORCONTENT* a_p, const DbModified& a_m) {
  if (a_m.iWindow == 0 && a_m.iBin == CDatabase::GetBinSameSide(a_p->GetBin()) && a_p->HasCurrentItem(a_m.iValue) &&
      a_p->GetCurrentLong() != a_m.iValue)
    a_p->SetCurrentLong(a_m.iValue);
  return DB_STS_SUCCESS;
}

// A camera turned on beside the camera of the other image kind of its side.
EOSSTS ColorContentOnCameraEnable(CAUTOCOLORCONTENT* a_p, const DbModified& a_m) {
  if (a_m.iValue != DB_ID_CAMERAENABLE_ENUM_TRUE) return DB_STS_SUCCESS;
  // Both bins of the side go on from here, so detection is turned off in the two together.
  if (a_m.iBin != a_p->GetBin() && a_m.iBin != CDatabase::GetBinSameSide(a_p->GetBin())) return DB_STS_SUCCESS;
  if (!DbRuleBitonalBin(a_m.iBin) && !DbRuleColourBin(a_m.iBin)) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized value...%d", a_m.iBin);
    return DB_STS_SUCCESS;
  }
  // The entry looked at is that of the other image kind. When the front colour camera is turned
  // on, the front bitonal camera decides, and it counts if it is on in any window in use.
  if (Cameras().abl[CDatabase::GetBinSameSide(a_m.iBin)]) SetNone(a_p);
  return DB_STS_SUCCESS;
}

void Unexpected(const DbModified& a_m) {
  const char* szName = a_m.pdbdatum && a_m.pdbdatum->GetLookup() ? a_m.pdbdatum->GetName() : "???";
  OSLOG(OS_LOG_ERROR, "Unexpected %s: %d", szName, a_m.iValue);
}

// The value goes to BothKinds unconverted, so the three input document values must keep matching
// its codes: 1 both sides, 2 front, 3 rear.
EOSSTS ColorContentOnInputDocument(CAUTOCOLORCONTENT* a_p, const DbModified& a_m) {
  if (a_m.iValue >= DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED && a_m.iValue <= DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR)
    BothKinds(a_p, a_m.iValue);
  else
    Unexpected(a_m);
  return DB_STS_SUCCESS;
}

// A folded sleeve turns detection off without looking at the cameras. The other values are shifted
// to the codes of BothKinds: two-sided becomes 1 and the last of the range, rear only, becomes 3.
// None is a known value and is passed over without a log line.
EOSSTS ColorContentOnSleeveDocument(CAUTOCOLORCONTENT* a_p, const DbModified& a_m) {
  if (a_m.iValue == DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED)
    SetNone(a_p);
  else if (a_m.iValue >= DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED && a_m.iValue <= DB_ID_SLEEVEDOCUMENT_ENUM_ONESIDEDREAR)
    BothKinds(a_p, a_m.iValue - DB_ID_SLEEVEDOCUMENT_ENUM_TWOSIDED + 1);
  else if (a_m.iValue != DB_ID_SLEEVEDOCUMENT_ENUM_NONE)
    Unexpected(a_m);
  return DB_STS_SUCCESS;
}

// The flatbed scans the front only: detection off there while no front
// camera is on.
EOSSTS ColorContentOnPaperSource(CAUTOCOLORCONTENT* a_p, const DbModified& a_m) {
  if (a_m.iValue != DB_ID_PAPERSOURCE_ENUM_FLATBED || !FrontBin(a_p->GetBin())) return DB_STS_SUCCESS;
  const Cameras cameras;
  if (!cameras.abl[DB_BIN_BITONAL_FRONT] && !cameras.abl[DB_BIN_COLOR_FRONT]) SetNone(a_p);
  return DB_STS_SUCCESS;
}

// This applies to every bin, whichever cameras are on. Setting the toggle patch back to none does
// not bring the earlier level back, as it is not kept anywhere here.
EOSSTS ColorContentOnTogglePatch(CAUTOCOLORCONTENT* a_p, const DbModified& a_m) {
  if (a_m.iValue != DB_ID_TOGGLEPATCH_ENUM_NONE) SetNone(a_p);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CAUTOCOLORCONTENT> s_adbreactionautocolorcontent[] = {
    {DB_ID_AUTOCOLORCONTENT, ColorContentOnAutoColorContent}, {DB_ID_CAMERAENABLE, ColorContentOnCameraEnable},
    {DB_ID_INPUTDOCUMENT, ColorContentOnInputDocument},       {DB_ID_SLEEVEDOCUMENT, ColorContentOnSleeveDocument},
    {DB_ID_PAPERSOURCE, ColorContentOnPaperSource},           {DB_ID_TOGGLEPATCH, ColorContentOnTogglePatch},
};
// The ids are written twice, in the table and in the header, and this keeps the two equal. A new
// reaction needs its id in both.
static_assert(DbRuleReactsOn(s_adbreactionautocolorcontent, CAUTOCOLORCONTENT::Follows::kaiIds),
              "the Follows list of CAUTOCOLORCONTENT is its reactions' ids");

}  // namespace

EOSSTS CAUTOCOLORCONTENT::FixCurrent() { return DbRuleReact(this, s_adbreactionautocolorcontent); }

EOSSTS CAUTOCOLORCONTENT::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  // Learning mode and cameras are read in the window being written, not across all windows as the
  // reactions do, so the same level can be sent as different words for two windows.
  const int iWindow = DbRuleMakeXmlWindow();
  const char* szWord = "on";
  CDbDatum* pLearn = DbRuleInWindow(iWindow, DB_ID_ACDLEARNMODE, DB_BIN_MACHINE);
  // The order of the tests sets which word wins: "off" beats learning, and learning beats
  // "detectonly". A window that learns with both cameras of the side on is sent "learn".
  if (a_lValue == CONTENT_NONE || DbRuleInPreview())
    szWord = "off";
  else if (DbRuleAccessible(pLearn) && pLearn->GetCurrentLong() == DB_ID_ACDLEARNMODE_ENUM_TRUE)
    szWord = "learn";
  else if (CameraOnInWindow(iWindow, GetBin()) && CameraOnInWindow(iWindow, CDatabase::GetBinSameSide(GetBin())))
    szWord = "detectonly";
  return DbRuleOwnElement(this, "autocolordetect", szWord, a_edbdevicedata);
}
