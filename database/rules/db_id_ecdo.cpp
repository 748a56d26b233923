// db_id_ecdo.cpp: the rules of ECDO.
#include "db_id_ecdo.h"

#include <cstring>

#include "db_rules.h"
#include "db_rules_ecdo.h"
#include "db_rules_image.h"

namespace {

// Numbers the dropouts the device reports, offers them as the setting's list and turns a chosen
// number back into the device's name when sending. The table and its numbered flag are shared by
// the bins, so a refill must clear the flag before LoadEcdo runs, and the numbers must be in place
// before a list is built from them. ECDO and ECDOCUSTOM reset each other, so choosing one in a bin
// puts the other to none.
constexpr int ECDO_NONE = DB_ID_ECDO_ENUM_NONE;
constexpr int ECDO_LAST = DB_ID_ECDO_ENUM_FILE60;

// Set once the device's table is numbered; cleared before every fill is
// numbered again (one copy per process, under the interface lock).
int s_iEcdoCache = 0;

// The name MakeXml sends for a_iValue; null when there is none to send.
const char* NameToSend(int a_iValue) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return nullptr;
  // The order is the precedence: a dropout being learned, then an override, then the setting's own
  // value.
  if (DbRuleLearningDropout()) {
    const char* p = (const char*)pdatabase->GetEcdoCustomSettings();
    // The name must end inside the settings block; without a terminator there, reading it would
    // run past the block, so nothing is sent.
    if (!p || !memchr(p + kEcdoCustomNameOffset, '\0', kEcdoCustomSize - kEcdoCustomNameOffset)) return nullptr;
    return p + kEcdoCustomNameOffset;
  }
  const uint32_t* pu32Override = pdatabase->GetOverride();
  // Word 2 of the override looks in the custom table and goes before word 1, which looks in the
  // device's table. An override without a record sends nothing and does not fall back to the
  // value.
  if (pu32Override && pu32Override[2] != 0) {
    const DbEcdoHeader* p = DbRuleEcdoRecord(true, (int)pu32Override[2]);
    return p ? p->szEcdo : nullptr;
  }
  if (pu32Override && pu32Override[1] != 0) {
    const DbEcdoHeader* p = DbRuleEcdoRecord(false, (int)pu32Override[1]);
    return p ? p->szEcdo : nullptr;
  }
  const DbEcdoHeader* p = DbRuleEcdoRecord(false, a_iValue);
  if (!p) return nullptr;
  return pdatabase->NeedScanFromFlatbed(false) ? p->szFlatbed : p->szEcdo;
}

EOSSTS OnCustom(CECDO* a_p, const DbModified& a_m) {
  // A custom choice of none is ignored; otherwise the reset made by one setting would clear the
  // choice just made in the other.
  if (a_m.iBin == a_p->GetBin() && a_m.iValue != DB_ID_ECDOCUSTOM_ENUM_NONE) a_p->SetCurrentLong(ECDO_NONE);
  return DB_STS_SUCCESS;
}

EOSSTS OnAccess(CECDO* a_p, const DbModified&) { return a_p->FixAccess(); }

// The device reports its table again in the new language; the previous
// choice is kept.
EOSSTS EcdoOnLanguage(CECDO* a_p, const DbModified&) {
  // Read before the list is rebuilt, because FixDefault below may change the current value.
  const int iCurrent = a_p->GetCurrentLongNoCallback();
  // The table is shared, so one bin reads it again on behalf of the rest.
  if (a_p->GetBin() == DB_BIN_BITONAL_FRONT) {
    a_p->Load();
    s_iEcdoCache = 0;
  }
  a_p->FixDefault();
  // A number the new list lacks is dropped and the default stays.
  if (a_p->HasCurrentItem(iCurrent)) a_p->SetCurrentLong(iCurrent);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CECDO> s_adbreactionecdo[] = {{DB_ID_ECDOCUSTOM, OnCustom},
                                               {DB_ID_IMAGEFORMAT, OnAccess},
                                               {DB_ID_WINDOWBIN, OnAccess},
                                               {DB_ID_LANGUAGE, EcdoOnLanguage}};
static_assert(DbRuleReactsOn(s_adbreactionecdo, CECDO::Follows::kaiIds),
              "the Follows list of CECDO is its reactions' ids");

}  // namespace

void LoadEcdo(CECDO* a_pecdo) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!a_pecdo || !pdatabase || s_iEcdoCache) return;
  // Set before the tests below, so an unsupported setting or an absent table is not tried again
  // until the flag is cleared.
  s_iEcdoCache = 1;
  if (!pdatabase->IsIdSupported(DB_ID_ECDO)) return;
  DbEcdoHeader* p = DbRuleEcdoTable(false);
  if (!p) return;
  int iValue = ECDO_NONE + 1;
  // Record 0 is not touched, and the first record without a name ends the run. Record 1 gets 3 and
  // record 60 gets 62, the last value.
  for (int i = 1; i < DB_ECDO_HEADERS && p[i].szEcdo[0] && iValue <= ECDO_LAST; i++) p[i].i32Value = iValue++;
}

int CECDO::Compare(long a_lA, long a_lB) {
  if (a_lA == a_lB) return 0;
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return 1;
  // Copy stores none for such a dropout in a colour bin, so the two must count as equal here, or a
  // copied pair would seem to differ.
  if (a_lB == ECDO_NONE && pdatabase->IsEcdoMultipleColor((int)a_lA)) return 0;
  if (a_lA == ECDO_NONE && pdatabase->IsEcdoMultipleColor((int)a_lB)) return 0;
  return 1;
}

int CECDO::Copy(long a_lValue) {
  CDatabase* pdatabase = GetDatabase();
  if (DbRuleColourBin(GetBin()) && pdatabase && pdatabase->IsEcdoMultipleColor((int)a_lValue)) a_lValue = ECDO_NONE;
  return CDbEnum::Copy(a_lValue);
}

EOSSTS CECDO::FixDefault() {
  if (!DbRuleEcdoGate(this)) return DB_STS_SUCCESS;
  // Clearing the flag makes LoadEcdo number the table now, before the list is built from it.
  s_iEcdoCache = 0;
  LoadEcdo(this);
  DbRuleEcdoDefaultList(this, false);
  DbRuleEcdoPointLookup();
  FixDefaultReset();
  return CDbEnum::FixDefault();
}

EOSSTS CECDO::FixAccess() {
  if (DbRuleBitonalBin(GetBin()))
    SetAccess(DB_ACCESS_READWRITE);
  else if (DbRuleColourBin(GetBin()))
    SetAccess(DbRuleGray(GetWindow(), GetBin()) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  else
    DbRuleLogBin(GetBin());
  return DB_STS_SUCCESS;
}

EOSSTS CECDO::FixCurrent() {
  if (DbRuleLoading() || GetModified() == this) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactionecdo);
}

EOSSTS CECDO::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  const char* szName = NameToSend((int)a_lValue);
  return szName ? DbRuleOwnElement(this, "ecdo", szName, a_edbdevicedata) : DB_STS_SUCCESS;
}
