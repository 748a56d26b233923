// db_id_window.cpp: the rules of WINDOW.
#include "db_id_window.h"

#include "db_rules.h"

namespace {

// The window follows the window bin the user chose.
EOSSTS WindowOnWindowBin(CWINDOW* a_p, const DbModified& a_m) {
  int iWindow = 0, iBin = 0;
  if (CDatabase::DecomposeWindowBin(a_m.iValue, &iWindow, &iBin)) a_p->SetCurrentLong(iWindow);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CWINDOW> s_adbreactionwindow[] = {
    {DB_ID_WINDOWBIN, WindowOnWindowBin},
};
static_assert(DbRuleReactsOn(s_adbreactionwindow, CWINDOW::Follows::kaiIds),
              "the Follows list of CWINDOW is its reactions' ids");

}  // namespace

EOSSTS CWINDOW::FixCurrent() { return DbRuleReact(this, s_adbreactionwindow); }

EOSSTS CWINDOW::FixDefault() {
  CDbDatum::SetWindowCount(GetCurrentItemCount());
  return CDbEnum::FixDefault();
}
