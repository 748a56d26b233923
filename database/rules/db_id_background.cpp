// db_id_background.cpp: the rules of BACKGROUND and BACKGROUNDPLATEN.
#include "db_id_background.h"

#include <cstring>

#include "db_rules.h"

namespace {

EOSSTS OnBackground(CBACKGROUND* a_p, const DbModified& a_m) {
  // Leaves early for its own change, for a backing this bin's list lacks and for a value it
  // already has, so the model's configuration is read only when there is something to copy.
  if (a_m.pdbdatum == a_p || !a_p->HasCurrentItem(a_m.iValue) || a_p->GetCurrentLong() == a_m.iValue)
    return DB_STS_SUCCESS;
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  const char* szSame =
      pdatabase ? pdatabase->ConfigEnumGetFirst("backgroundsidessame", DB_CONFIGTARGET_COMMON) : nullptr;
  // Without a database or the key the sides count as separate, and only the partner bin's change
  // is followed.
  const bool blAllSame = szSame && strncmp(szSame, "true", 4) == 0;
  if (blAllSame || a_m.iBin == CDatabase::GetBinSameSide(a_p->GetBin())) a_p->SetCurrentLong(a_m.iValue);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CBACKGROUND> s_adbreactionbackground[] = {{DB_ID_BACKGROUND, OnBackground}};
static_assert(DbRuleReactsOn(s_adbreactionbackground, CBACKGROUND::Follows::kaiIds),
              "the Follows list of CBACKGROUND is its reactions' ids");

}  // namespace

void FixBackingDefault(CDbEnum* a_p) {
  if (!a_p) return;
  // Counts the default list, so the model's filter must have run first, as it does in both
  // FixDefault methods. With black and white listed the count is 2 and black becomes the default;
  // several backings without black keep the default they had.
  const int iCount = a_p->GetDefaultItemCount();
  if (iCount == 0) {
    a_p->SetAccess(DB_ACCESS_UNDEFINED);
  } else if (iCount == 1) {
    a_p->SetAccess(DB_ACCESS_READONLY);
  } else if (a_p->HasDefaultItem(DB_ID_BACKGROUND_ENUM_BLACK)) {
    a_p->SetDefaultLong(DB_ID_BACKGROUND_ENUM_BLACK);
    a_p->FixDefaultReset();
  }
}

EOSSTS CBACKGROUND::FixCurrent() { return DbRuleReact(this, s_adbreactionbackground); }

EOSSTS CBACKGROUND::FixDefault() {
  DbRuleListFilter(this, DB_CONFIGTARGET_ADF, nullptr);
  FixBackingDefault(this);
  // Undefined access means that no backing was left. The base rules are then skipped and the
  // setting stays gone.
  if (GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  return CDbEnum::FixDefault();
}

EOSSTS CBACKGROUND::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  CDatabase* pdatabase = GetDatabase();
  // The flatbed's value replaces only the argument, so this bin's own backing stays stored for the
  // next feeder scan. Without a flatbed setting nothing is written, and that still counts as
  // success.
  if (pdatabase && pdatabase->NeedScanFromFlatbed(false)) {
    CDbDatum* pPlaten = DbRulePresent(DB_ID_BACKGROUNDPLATEN, DB_BIN_MACHINE);
    if (!pPlaten) return DB_STS_SUCCESS;
    a_lValue = pPlaten->GetCurrentLong();
  }
  return CDbEnum::MakeXml(a_lValue, a_edbdevicedata);
}

EOSSTS CBACKGROUNDPLATEN::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  // A missing database is treated like a model without a flatbed, and the return comes before the
  // list is filtered.
  if (!pdatabase || !pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON)) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  FixBackingDefault(this);
  if (GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  return CDbEnum::FixDefault();
}
