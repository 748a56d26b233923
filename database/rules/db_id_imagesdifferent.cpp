// db_id_imagesdifferent.cpp: the rules of IMAGESDIFFERENT.
#include "db_id_imagesdifferent.h"

#include <cstdlib>

#include "db_rules.h"
#include "os_coscfg.h"

namespace {

// Recomputes the setting through CDatabase::FixImagesDifferent when one of the ids in the reaction
// table changes outside a load. FixCurrent hands the change to DbRuleReact with that table; its
// rows call Refix directly or, for a window bin, first test whether the change matters. The
// static_assert ties the table to the Follows list in the header, so an id added to one has to be
// added to the other.
EOSSTS Refix(CIMAGESDIFFERENT*, const DbModified&) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase ? pdatabase->FixImagesDifferent(false) : DB_STS_SUCCESS;
}

bool ForceSleeveDocumentFix() {
  const char* sz = g_poscfg ? g_poscfg->Get("dsIdentity", "ForceSleeveDocumentFix") : nullptr;
  // Base 0 lets strtol read decimal, hex or octal, so "1" and "0x1" both switch this on; an absent
  // or non-numeric entry leaves it off.
  return sz && strtol(sz, nullptr, 0) != 0;
}

// A window bin change matters only under a folded sleeve (or when the
// configuration asks for it always).
EOSSTS ImagesDifferentOnWindowBin(CIMAGESDIFFERENT* a_p, const DbModified& a_m) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  const bool blFolded = pdatabase->IsIdSupported(DB_ID_SLEEVEDOCUMENT) &&
                        pdatabase->GetCurrentLongFromId(DB_ID_SLEEVEDOCUMENT) == DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED;
  return ForceSleeveDocumentFix() || blFolded ? Refix(a_p, a_m) : DB_STS_SUCCESS;
}

constexpr DbReaction<CIMAGESDIFFERENT> s_adbreactionimagesdifferent[] = {
    {DB_ID_AUTOCOLORCONTENT, Refix},
    {DB_ID_CAMERAENABLE, Refix},
    {DB_ID_INPUTDOCUMENT, Refix},
    {DB_ID_PAPERSOURCE, Refix},
    {DB_ID_SLEEVEDOCUMENT, Refix},
    {DB_ID_TOGGLEPATCH, Refix},
    {DB_ID_WINDOWBIN, ImagesDifferentOnWindowBin},
};
static_assert(DbRuleReactsOn(s_adbreactionimagesdifferent, CIMAGESDIFFERENT::Follows::kaiIds),
              "the Follows list of CIMAGESDIFFERENT is its reactions' ids");

}  // namespace

EOSSTS CIMAGESDIFFERENT::FixCurrent() {
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactionimagesdifferent);
}
