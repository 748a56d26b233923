// db_id_ecdocustom.cpp: the rules of ECDOCUSTOM.
#include "db_id_ecdocustom.h"

#include <cstring>
#include <utility>

#include "db_rules.h"
#include "db_rules_ecdo.h"
#include "db_rules_image.h"
#include "os_coslog.h"

namespace {

// Sorts the custom dropouts by text, numbers them and offers them as the setting's list.
// LoadEcdoCustom does the sorting and numbering on a table shared by the bins, guarded by a flag
// that FixDefault clears first. In each bin a custom dropout and an ordinary one exclude each
// other: OnEcdo here and its counterpart in ECDO each put their own setting to none.
constexpr int ECDOCUSTOM_NONE = DB_ID_ECDOCUSTOM_ENUM_NONE;
constexpr int ECDOCUSTOM_LAST = DB_ID_ECDOCUSTOM_ENUM_FILE08;

// Set once the custom table is numbered; cleared before every fill is
// numbered again (one copy per process, under the interface lock).
int s_iEcdoCustomCache = 0;

// Neighbour swaps by text until a pass swaps nothing; whole records move.
void SortByText(DbEcdoHeader* a_p, int a_iFirst, int a_iEnd) {
  for (bool blSwapped = true; blSwapped;) {
    blSwapped = false;
    for (int i = a_iFirst; i + 1 < a_iEnd; i++) {
      // Equal texts must count as in order; swapping them would make each pass swap again and the
      // loop would not end. The length limit covers a text that fills its field without a
      // terminator.
      if (strncmp(a_p[i].szText, a_p[i + 1].szText, sizeof a_p[i].szText) <= 0) continue;
      std::swap(a_p[i], a_p[i + 1]);
      blSwapped = true;
    }
  }
}

EOSSTS OnEcdo(CECDOCUSTOM* a_p, const DbModified& a_m) {
  // A change of ECDO to none is ignored, so the reset ECDO makes when a custom dropout is chosen
  // does not undo that choice.
  if (a_m.iBin == a_p->GetBin() && a_m.iValue != DB_ID_ECDO_ENUM_NONE) a_p->SetCurrentLong(ECDOCUSTOM_NONE);
  return DB_STS_SUCCESS;
}

EOSSTS EcdoCustomOnImageFormat(CECDOCUSTOM* a_p, const DbModified& a_m) {
  // The new format is taken from the change itself; bitonal bins keep their access.
  if (a_m.iBin == a_p->GetBin() && DbRuleColourBin(a_m.iBin))
    a_p->SetAccess(a_m.iValue == DB_ID_IMAGEFORMAT_ENUM_GRAY_8 ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CECDOCUSTOM> s_adbreactionecdocustom[] = {{DB_ID_ECDO, OnEcdo},
                                                           {DB_ID_IMAGEFORMAT, EcdoCustomOnImageFormat}};
static_assert(DbRuleReactsOn(s_adbreactionecdocustom, CECDOCUSTOM::Follows::kaiIds),
              "the Follows list of CECDOCUSTOM is its reactions' ids");

}  // namespace

void LoadEcdoCustom(CECDOCUSTOM* a_pecdocustom) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!a_pecdocustom || !pdatabase || s_iEcdoCustomCache) return;
  s_iEcdoCustomCache = 1;
  if (!pdatabase->IsIdSupported(DB_ID_ECDOCUSTOM)) return;
  DbEcdoHeader* p = DbRuleEcdoTable(true);
  if (!p) return;
  // Counts from record 1 up to the first without a name; iEnd is one past the last used record.
  int iEnd = 1;
  while (iEnd < DB_ECDOCUSTOM_HEADERS && p[iEnd].szEcdo[0]) iEnd++;
  // Sorting comes before numbering, so that the values rise in the order of the texts.
  SortByText(p, 1, iEnd);
  // Values past the last one with a word could be neither sent nor listed.
  for (int i = 1; i < iEnd; i++) {
    // Record 1 gets 3 and record 8 gets 10, the last value; record 9 would get 11 and is given 0
    // instead.
    const int iValue = ECDOCUSTOM_NONE + i;
    if (iValue > ECDOCUSTOM_LAST) {
      OSLOG(OS_LOG_ERROR, "LoadEcdoCustom: no value left for <%s>, left out...", p[i].szEcdo);
      p[i].i32Value = 0;
      continue;
    }
    p[i].i32Value = iValue;
  }
}

EOSSTS CECDOCUSTOM::FixDefault() {
  if (!DbRuleEcdoGate(this)) return DB_STS_SUCCESS;
  // Without this the flag from an earlier fill would keep LoadEcdoCustom from numbering the new
  // table.
  s_iEcdoCustomCache = 0;
  LoadEcdoCustom(this);
  DbRuleEcdoDefaultList(this, true);
  DbRuleEcdoPointLookup();
  FixDefaultReset();
  return CDbEnum::FixDefault();
}

EOSSTS CECDOCUSTOM::FixAccess() {
  if (DbRuleColourBin(GetBin()))
    SetAccess(DbRuleGray(GetWindow(), GetBin()) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  else if (!DbRuleBitonalBin(GetBin()))
    DbRuleLogBin(GetBin());
  return DB_STS_SUCCESS;
}

EOSSTS CECDOCUSTOM::FixCurrent() {
  if (GetModified() == this) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactionecdocustom);
}
