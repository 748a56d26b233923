// db_id_autocoloramount.cpp: the rules of AUTOCOLORAMOUNT and
// AUTOCOLORTHRESHOLD.
#include "db_id_autocoloramount.h"

#include "db_rules.h"
#include "db_rules_image.h"

namespace {

constexpr int CUSTOM = DB_ID_AUTOCOLORCONTENT_ENUM_CUSTOM;

// The value each preset level (low, medium, high) gives, by setting.
const struct {
  int iId;
  // Indexed by level minus low, so the order must stay low, medium, high.
  int aiPreset[3];
} s_apreset[] = {
    {DB_ID_AUTOCOLORAMOUNT, {9, 47, 116}},
    {DB_ID_AUTOCOLORTHRESHOLD, {20, 20, 20}},
};

// The value a level gives the setting: -1 for custom or an unknown level.
int PresetOf(CDbRange* a_p, int a_iLevel) {
  // No detection gives the default instead of -1, so the caller stores it like a preset.
  if (a_iLevel == DB_ID_AUTOCOLORCONTENT_ENUM_NONE) return a_p->GetDefaultLong();
  if (a_iLevel < DB_ID_AUTOCOLORCONTENT_ENUM_LOW || a_iLevel > DB_ID_AUTOCOLORCONTENT_ENUM_HIGH) return -1;
  // With medium (3) and low (2) the index is 1, which gives 47 for AUTOCOLORAMOUNT and 20 for
  // AUTOCOLORTHRESHOLD.
  for (const auto& p : s_apreset)
    if (p.iId == a_p->GetId()) return p.aiPreset[a_iLevel - DB_ID_AUTOCOLORCONTENT_ENUM_LOW];
  return -1;
}

// A value outside the range is dropped, not clamped, so the setting then keeps what it had.
void StoreInRange(CDbRange* a_p, int a_iValue) {
  if (a_iValue >= a_p->GetMin() && a_iValue <= a_p->GetMax() && a_iValue != a_p->GetCurrentLong())
    a_p->SetCurrentLong(a_iValue);
}

}  // namespace

EOSSTS CAUTOCOLORAMOUNT::FixAccess() {
  return DbRuleDependentAccess(this, DB_ID_AUTOCOLORCONTENT, GetBin(), CUSTOM, DB_ACCESS_DISABLED, DB_ACCESS_DISABLED);
}

EOSSTS CAUTOCOLORAMOUNT::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  const int iBin = GetBin();
  if (!DbRuleBitonalBin(iBin) && !DbRuleColourBin(iBin)) return DB_STS_SUCCESS;
  const int iPartner = CDatabase::GetBinSameSide(iBin);
  // Comparing with GetId() lets AUTOCOLORTHRESHOLD inherit this method: each setting copies only
  // its own kind from the partner bin. Access does not depend on that value, so it is not worked
  // out again.
  if (m.iId == GetId() && m.iBin == iPartner) {
    StoreInRange(this, m.iValue);
    return DB_STS_SUCCESS;
  }
  if (m.iId == DB_ID_AUTOCOLORCONTENT && m.iWindow == 0 && (m.iBin == iBin || m.iBin == iPartner)) {
    const int iPreset = PresetOf(this, m.iValue);
    if (iPreset >= 0) StoreInRange(this, iPreset);
  }
  // Reached after a change of any other setting too, which a Follows list for this class would
  // have to allow for.
  return FixAccess();
}
