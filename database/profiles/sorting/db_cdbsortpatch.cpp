// db_cdbsortpatch.cpp: the patch sorting feature: what a rule feature does,
// with the rule for every type ("all") kept last, and its handlers.
#include "db_cdbsortpatch.h"

#include <cstring>

#include "db_cdbsortpatchrule.h"
#include "db_csortpatchdispatch.h"
#include "db_sortrulefeature_impl.h"

template class SortRuleFeature<CDbSortPatchRule, CSortPatchDispatch, CDbSortPatch>;

namespace {

const SortRuleFeatureNames s_names = {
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

CDbSortPatch::CDbSortPatch(CDbSorter* a_pdbsorter) : SortRuleFeature(a_pdbsorter, s_names) {}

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
  for (int k = iAll; k + 1 < rules.iCount; k++) rules.ap[k] = rules.ap[k + 1];
  rules.ap[rules.iCount - 1] = prule;
  rules.Renumber();
  return DB_STS_SUCCESS;
}

// ---- Handlers -----------------------------------------------------------------------

#define SORTPATCH_HANDLER(Method, Step) \
  EOSSTS CDbSortPatch::CDbSortPatch_##Method(OsXmlCallback* a_p) { return Step; }
SORTPATCH_HANDLER(EnterSortpatchconfig, ((void)a_p, EnterConfig("EnterSortpatchconfig")))
SORTPATCH_HANDLER(ExitSortpatchconfig, ((void)a_p, EnterConfig("ExitSortpatchconfig")))
SORTPATCH_HANDLER(EnterSortpatchconfigSortpatchenable, EnterEnable(a_p, "EnterSortpatchconfigSortpatchenable"))
SORTPATCH_HANDLER(EnterSortpatchconfigSortpatchrule, EnterRule(a_p, "EnterSortpatchconfigSortpatchrule"))
SORTPATCH_HANDLER(ExitSortpatchconfigSortpatchrule, ExitRule(a_p, "ExitSortpatchconfigSortpatchrule"))
SORTPATCH_HANDLER(EnterSortpatchconfigSortpatchruleSortmgrid,
                  EnterRuleId(a_p, "EnterSortpatchconfigSortpatchruleSortmgrid"))
#undef SORTPATCH_HANDLER

// The value handlers: the rule under parse takes the element's content.
#define SORTPATCH_VALUE_HANDLER(Element, Setter)                                                     \
  EOSSTS CDbSortPatch::CDbSortPatch_EnterSortpatchconfigSortpatchrule##Element(OsXmlCallback* a_p) { \
    return EnterRuleValue(a_p, "EnterSortpatchconfigSortpatchrule" #Element, &CDbSortPatchRule::Setter); \
  }
SORTPATCH_VALUE_HANDLER(Sortpatchtype, SetSortPatchType)
SORTPATCH_VALUE_HANDLER(Sortpatchdeleteimage, SetSortPatchDeleteImage)
SORTPATCH_VALUE_HANDLER(Sortpatchpaperdestination, SetSortPatchPaperDestination)
SORTPATCH_VALUE_HANDLER(Sortpatchfollowingmode, SetSortPatchFollowingMode)
SORTPATCH_VALUE_HANDLER(Sortpatchfollowingcount, SetSortPatchFollowingCount)
SORTPATCH_VALUE_HANDLER(Sortpatchfollowingpaperdestination, SetSortPatchFollowingPaperDestination)
#undef SORTPATCH_VALUE_HANDLER
