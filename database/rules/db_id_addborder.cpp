// db_id_addborder.cpp: the rules of ADDBORDER.
#include "db_id_addborder.h"

#include "db_rules_edge.h"

namespace {

// Both FixAccess and the cropping reaction ask here, so a mode added to this test opens the border
// in both at once.
bool BorderCropping(int a_iCropping) {
  return a_iCropping == DB_ID_CROPPINGMODE_ENUM_AUTOMATIC || a_iCropping == DB_ID_CROPPINGMODE_ENUM_FIXED;
}

// Leaving the two modes loses the choice. Going from automatic to photo stores false and disables
// the setting, and going on to fixed only reopens access, so the border stays false until it is
// set again.
EOSSTS AddBorderOnCropping(CADDBORDER* a_p, const DbModified& a_m) {
  if (!DbRuleCroppingReaches(a_m, a_p->GetBin())) return DB_STS_SUCCESS;
  if (BorderCropping(a_m.iValue)) {
    a_p->SetAccess(DB_ACCESS_READWRITE);
    return DB_STS_SUCCESS;
  }
  DbRuleStoreItem(a_p, DB_ID_ADDBORDER_ENUM_FALSE);
  a_p->SetAccess(DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

// This reaction only ever opens access. Any other fill, or a fill of another bin, leaves the
// setting as it is, and closing it stays with the cropping reaction.
EOSSTS AddBorderOnFill(CADDBORDER* a_p, const DbModified& a_m) {
  if (a_m.iBin == a_p->GetBin() &&
      (a_m.iValue == DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATIC || a_m.iValue == DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATICWITHTEAR))
    a_p->SetAccess(DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CADDBORDER> s_adbreactionaddborder[] = {
    {DB_ID_CROPPINGMODE, AddBorderOnCropping},
    {DB_ID_IMAGEEDGEFILL, AddBorderOnFill},
};
// A reaction whose id is absent from Follows would not run, because a fix pass leaves the object
// alone after such a change. The build stops here instead.
static_assert(DbRuleReactsOn(s_adbreactionaddborder, CADDBORDER::Follows::kaiIds),
              "the Follows list of CADDBORDER is its reactions' ids");

}  // namespace

EOSSTS CADDBORDER::FixAccess() {
  SetAccess(BorderCropping(DbRuleCropping(GetBin())) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CADDBORDER::FixCurrent() {
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactionaddborder);
}

EOSSTS CADDBORDER::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return CDbEnum::MakeXml(DbRulePreviewValue(this, a_lValue, true), a_edbdevicedata);
}
