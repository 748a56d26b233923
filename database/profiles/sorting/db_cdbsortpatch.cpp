// db_cdbsortpatch.cpp: the patch sorting feature: what a rule feature does,
// with the rule for every type ("all") kept last, and its handlers.
#include "db_cdbsortpatch.h"

#include <cstring>

#include "db_cdbsortpatchrule.h"
#include "db_csortpatchdispatch.h"
#include "db_sortrulefeature_impl.h"

// Builds the shared rule-list feature for patch rules and gives it its names and texts. What is
// special to patches is the "all" rule, moved to the end after an edit, and the question whether a
// type is taken, which a new rule asks while choosing its own. The handlers are generated from the
// same list as their declarations.
template class SortRuleFeature<CDbSortPatchRule, CSortPatchDispatch, CDbSortPatch>;

namespace {

const SortRuleFeatureNames s_patchNames = {
    DB_SORTER_FEATURE_PATCH,
    "<sortpatchconfig>\n\t<sortpatchenable>false</sortpatchenable>\n</sortpatchconfig>",
    "<sortpatchconfig>",
    "</sortpatchconfig>",
    "sortpatch",
    ">sortpatchrulecount<",
    "sortpatchenable",
    "Patch",
    "patch",
    "Couldn't find the <sortmgrid> for the specified Rule. Rule XML = %s...",
    "Sort Patch Config................................",
    "   SortPatchEnable............................<%s>"};

}  // namespace

CDbSortPatch::CDbSortPatch(CDbSorter* a_pdbsorter) : SortRuleFeature(a_pdbsorter, s_patchNames) {}

bool CDbSortPatch::IsPatchTypeInUse(const char* a_szType, const CDbSortString* a_pAskingId) const {
  return IsInUse(&CDbSortPatchRule::GetSortPatchType, a_szType, a_pAskingId);
}

EOSSTS CDbSortPatch::MovePatchTypeAllRuleToLast() {
  SortRuleList<CDbSortPatchRule>& rules = Rules();
  int iAll = -1;
  for (int i = 0; i < rules.iCount && iAll < 0; i++)
    if (!strcmp(rules.ap[i]->GetSortPatchType(), "all")) iAll = i;
  if (iAll < 0) return DB_STS_SUCCESS;
  CDbSortPatchRule* prule = rules.ap[iAll];
  // The rules behind "all" move up one place and keep their order: all, patchtype1, patchtype2
  // becomes patchtype1, patchtype2, all. Renumbering follows because positions have changed; it
  // also runs when "all" was last already.
  for (int k = iAll; k + 1 < rules.iCount; k++) rules.ap[k] = rules.ap[k + 1];
  rules.ap[rules.iCount - 1] = prule;
  rules.Renumber();
  return DB_STS_SUCCESS;
}

// ---- Handlers -----------------------------------------------------------------------

#define DB_SORT_HANDLER(Name, Step, Setter)             \
  EOSSTS CDbSortPatch::CDbSortPatch_##Name(OsXmlCallback* a_p) { \
    return DB_SORTRULE_STEP_##Step(a_p, #Name, CDbSortPatchRule::Setter); \
  }
#include "db_cdbsortpatch_handlers.inc"
#undef DB_SORT_HANDLER
