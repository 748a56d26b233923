// db_id_imagemerge.cpp: the rules of IMAGEMERGE.
#include "db_id_imagemerge.h"

#include <initializer_list>

#include "db_rules.h"

namespace {

// A machine setting that exists and holds a_iValue (a_blIs) or anything
// but a_iValue (!a_blIs); with a_blReadWrite only while it is readwrite.
bool MergeHolds(int a_iId, int a_iValue, bool a_blIs, bool a_blReadWrite) {
  CDbDatum* p = DbRulePresent(a_iId, DB_BIN_MACHINE);
  if (!p || (a_blReadWrite && p->GetAccess() != DB_ACCESS_READWRITE)) return false;
  return (p->GetCurrentLong() == a_iValue) == a_blIs;
}

bool SleeveInUse() {
  CDbDatum* p = DbRulePresent(DB_ID_SLEEVEDOCUMENT, DB_BIN_MACHINE);
  if (!p || p->GetAccess() != DB_ACCESS_READWRITE) return false;
  const int i = p->GetCurrentLong();
  return i != DB_ID_SLEEVEDOCUMENT_ENUM_NONE && i != DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED;
}

// The settings of the machine that keep a sheet from yielding one image
// per side, in the order they are asked.
bool MachineForbids() {
  return MergeHolds(DB_ID_INPUTDOCUMENT, DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED, false, false) || SleeveInUse() ||
         MergeHolds(DB_ID_SIDESDIFFERENT, DB_ID_SIDESDIFFERENT_ENUM_TRUE, true, false) ||
         MergeHolds(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_FLATBED, true, false) ||
         MergeHolds(DB_ID_SLEEVEMULTIDOCLOCATE, DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_ON, true, true) ||
         MergeHolds(DB_ID_FLATBEDMULTIDOCLOCATE, DB_ID_FLATBEDMULTIDOCLOCATE_ENUM_ON, true, true) ||
         MergeHolds(DB_ID_SPLITDOCUMENTCOUNT, DB_ID_SPLITDOCUMENTCOUNT_ENUM_NONE, false, true);
}

bool CameraSlotOn(int a_iWindow, int a_iBin) {
  CDbDatum* p = CDbDatum::Slot(a_iWindow, DB_ID_CAMERAENABLE, a_iBin);
  return DbRuleAccessible(p) && p->GetCurrentLong() == DB_ID_CAMERAENABLE_ENUM_TRUE;
}

// An image of an extra window.
bool ExtraWindowImage() {
  for (int w = 1; w < DbRuleWindows(); w++)
    for (int b : {DB_BIN_COLOR_FRONT, DB_BIN_BITONAL_FRONT, DB_BIN_COLOR_REAR, DB_BIN_BITONAL_REAR})
      if (CameraSlotOn(w, b)) return true;
  return false;
}

bool Gray(int a_iBin) {
  CDbDatum* p = DbRulePresent(DB_ID_IMAGEFORMAT, a_iBin);
  return p && p->GetCurrentLong() == DB_ID_IMAGEFORMAT_ENUM_GRAY_8;
}

// Window 0 makes other than one image of one kind on each side: the sides
// differ in a kind, only one side is gray, or the rear has both kinds or
// none.
bool SidesUnlike() {
  const bool blBitonalFront = CameraSlotOn(0, DB_BIN_BITONAL_FRONT),
             blBitonalRear = CameraSlotOn(0, DB_BIN_BITONAL_REAR);
  const bool blColourFront = CameraSlotOn(0, DB_BIN_COLOR_FRONT), blColourRear = CameraSlotOn(0, DB_BIN_COLOR_REAR);
  return blColourFront != blColourRear || blBitonalFront != blBitonalRear ||
         Gray(DB_BIN_COLOR_FRONT) != Gray(DB_BIN_COLOR_REAR) || blBitonalRear == blColourRear;
}

// Automatic colour detection or patch toggling make images of their own.
bool ExtraImages() {
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) {
    CDbDatum* p = DbRulePresent(DB_ID_AUTOCOLORCONTENT, b);
    if (p && p->GetCurrentLong() != DB_ID_AUTOCOLORCONTENT_ENUM_NONE) return true;
  }
  CDbDatum* p = DbRulePresent(DB_ID_TOGGLEPATCH, DB_BIN_MACHINE);
  return p && p->GetCurrentLong() != DB_ID_TOGGLEPATCH_ENUM_NONE;
}

EOSSTS MergeOnDependency(CIMAGEMERGE* a_p, const DbModified&) { return a_p->FixAccess(); }

// The settings that follow the sleeve come after IMAGEMERGE in the pass:
// they react first, so the access is decided on their new values.
EOSSTS MergeOnSleeveDocument(CIMAGEMERGE* a_p, const DbModified&) {
  for (int iId : {DB_ID_INPUTDOCUMENT, DB_ID_SLEEVEMULTIDOCLOCATE, DB_ID_SPLITDOCUMENTCOUNT}) {
    CDbDatum* p = DbRulePresent(iId, DB_BIN_MACHINE);
    if (p && p->GetContainerType() == DB_CONTAINERTYPE_ENUM) static_cast<CDbEnum*>(p)->FixCurrent();
  }
  return a_p->FixAccess();
}

constexpr DbReaction<CIMAGEMERGE> s_adbreactionimagemerge[] = {
    {DB_ID_AUTOCOLORCONTENT, MergeOnDependency},      {DB_ID_CAMERAENABLE, MergeOnDependency},
    {DB_ID_FLATBEDMULTIDOCLOCATE, MergeOnDependency}, {DB_ID_INPUTDOCUMENT, MergeOnDependency},
    {DB_ID_PAPERSOURCE, MergeOnDependency},           {DB_ID_SIDESDIFFERENT, MergeOnDependency},
    {DB_ID_SLEEVEMULTIDOCLOCATE, MergeOnDependency},  {DB_ID_SPLITDOCUMENTCOUNT, MergeOnDependency},
    {DB_ID_TOGGLEPATCH, MergeOnDependency},           {DB_ID_WINDOWBIN, MergeOnDependency},
    {DB_ID_SLEEVEDOCUMENT, MergeOnSleeveDocument},
};
static_assert(DbRuleReactsOn(s_adbreactionimagemerge, CIMAGEMERGE::Follows::kaiIds),
              "the Follows list of CIMAGEMERGE is its reactions' ids");

}  // namespace

EOSSTS CIMAGEMERGE::FixAccess() {
  if (GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  const bool blForbidden = MachineForbids() || ExtraWindowImage() || SidesUnlike() || ExtraImages();
  SetAccess(blForbidden ? DB_ACCESS_READWRITEDISABLED : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

EOSSTS CIMAGEMERGE::FixCurrent() { return DbRuleReact(this, s_adbreactionimagemerge); }

EOSSTS CIMAGEMERGE::FixDefault() {
  if (DbRuleFeatureGate(this, "duplex"))
    DbRuleEnumDefault(this, DB_ID_IMAGEMERGE_ENUM_NONE, 6, "imagemerge", DB_CONFIGTARGET_COMMON, true);
  return DB_STS_SUCCESS;
}

EOSSTS CIMAGEMERGE::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return CDbEnum::MakeXml(DbRulePreviewValue(this, a_lValue, true), a_edbdevicedata);
}
