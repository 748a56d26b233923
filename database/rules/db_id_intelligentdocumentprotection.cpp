// db_id_intelligentdocumentprotection.cpp: the rules of
// INTELLIGENTDOCUMENTPROTECTION.
#include "db_id_intelligentdocumentprotection.h"

#include "db_rules.h"

namespace {

// Controls whether the protection level can be seen and changed, depending on the levels the model
// lists and on the paper source. FixDefault filters the list and sets a first access from its
// length; a later paper source change runs FixAccess again through the reaction table.
EOSSTS ProtectionOnPaperSource(CINTELLIGENTDOCUMENTPROTECTION* a_p, const DbModified&) { return a_p->FixAccess(); }

constexpr DbReaction<CINTELLIGENTDOCUMENTPROTECTION> s_adbreactionintelligentdocumentprotection[] = {
    {DB_ID_PAPERSOURCE, ProtectionOnPaperSource},
};
static_assert(DbRuleReactsOn(s_adbreactionintelligentdocumentprotection, CINTELLIGENTDOCUMENTPROTECTION::Follows::kaiIds),
              "the Follows list of CINTELLIGENTDOCUMENTPROTECTION is its reactions' ids");

}  // namespace

EOSSTS CINTELLIGENTDOCUMENTPROTECTION::FixAccess() {
  // Undefined is final: without this test a change of paper source would turn a setting the model
  // lacks into a hidden one.
  if (GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  CDatabase* pdatabase = GetDatabase();
  const bool blFlatbed =
      pdatabase && pdatabase->GetCurrentLongFromId(DB_ID_PAPERSOURCE) == DB_ID_PAPERSOURCE_ENUM_FLATBED;
  SetAccess(GetCurrentItemCount() > 0 && !blFlatbed ? DB_ACCESS_READWRITE : DB_ACCESS_HIDDEN);
  return DB_STS_SUCCESS;
}

EOSSTS CINTELLIGENTDOCUMENTPROTECTION::FixCurrent() {
  // A change of the level itself needs no reaction.
  if (WasModified()) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactionintelligentdocumentprotection);
}

EOSSTS CINTELLIGENTDOCUMENTPROTECTION::FixDefault() {
  // The filter runs first because the count below must be that of the levels the model keeps.
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  const int iCount = GetDefaultItemCount();
  if (iCount == 0) SetAccess(DB_ACCESS_UNDEFINED);
  else if (iCount == 1) SetAccess(DB_ACCESS_READONLY);
  return CDbEnum::FixDefault();
}
