// db_cdbsortsize.cpp: the size sorting feature: what a rule feature does,
// with the room one rule leaves the other, and its handlers.
#include "db_cdbsortsize.h"

#include <cstring>

#include "db_cdbsortsizerule.h"
#include "db_csortsizedispatch.h"
#include "db_sortrulefeature_impl.h"

// Adds the size-specific parts to the shared rule feature: its XML names and texts, and the room
// one rule leaves another. On entry to a rule, RuleEntered turns the mode and lengths of the first
// other rule into m_constraints, then has the entered rule take its limits from them. The rules
// read these constraints through GetConstraints, so they must be filled before UpdateMinMax runs,
// and they are cleared again when the rule is left.
template class SortRuleFeature<CDbSortSizeRule, CSortSizeDispatch, CDbSortSize>;

namespace {

const SortRuleFeatureNames s_sizeNames = {
    DB_SORTER_FEATURE_SIZE,
    "<sortsizeconfig>\n\t<sortsizeenable>false</sortsizeenable>\n</sortsizeconfig>",
    "<sortsizeconfig>",
    "</sortsizeconfig>",
    "sortsize",
    ">sortsizerulecount<",
    "sortsizeenable",
    "Size",
    "size",
    "Couldn't find the <sortmgrid> for the embedded Rule. Rule XML = %s...",
    "Sort Size Config.................................",
    "   SortSizeEnable............................<%s>"};

}  // namespace

CDbSortSize::CDbSortSize(CDbSorter* a_pdbsorter)
    : SortRuleFeature(a_pdbsorter, s_sizeNames), m_pOtherLengthMode(nullptr), m_constraints{-1, -1, -1, -1} {
  // A virtual call in a constructor binds to this class's own Reset, which allocates the mode
  // holder once and keeps it on later calls.
  Reset();
}

CDbSortSize::~CDbSortSize() { OSMEMDELETE(m_pOtherLengthMode); }

void CDbSortSize::Reset() {
  if (!m_pOtherLengthMode) m_pOtherLengthMode = OSMEMNEW(CDbSortString);
  ClearOtherRuleConstraints();
}

bool CDbSortSize::IsLengthModeInUse(const char* a_szMode, const CDbSortString* a_pAskingId) const {
  return IsInUse(&CDbSortSizeRule::GetSortSizeLengthMode, a_szMode, a_pAskingId);
}

void CDbSortSize::ClearOtherRuleConstraints() {
  m_constraints = {-1, -1, -1, -1};
  if (m_pOtherLengthMode) m_pOtherLengthMode->SetCurrentString("");
}

EOSSTS CDbSortSize::GetOtherRuleConstraints(const CDbSortSizeRule* a_prule) {
  ClearOtherRuleConstraints();
  const CDbSortSizeRule* pOther = nullptr;
  // Rules are told apart by address, so a rule that is not in the list gets the first entry as its
  // neighbour.
  for (int i = 0; i < Rules().iCount && !pOther; i++)
    if (Rules().ap[i] != a_prule) pOther = Rules().ap[i];
  if (!pOther) return DB_STS_SUCCESS;
  const char* szMode = pOther->GetSortSizeLengthMode();
  if (m_pOtherLengthMode) m_pOtherLengthMode->SetCurrentString(szMode);
  if (!strcmp(szMode, "lessthan")) {
    m_constraints.iGreaterThanLower = pOther->GetLength1();
  } else if (!strcmp(szMode, "greaterthan")) {
    m_constraints.iLessThanUpper = pOther->GetLength1();
  } else if (!strcmp(szMode, "between")) {
    // A neighbour between 7200 and 18000 makes a "lessthan" rule end at 7200 and a "greaterthan"
    // rule start at 18000.
    m_constraints.iLessThanUpper = pOther->GetLength1();
    m_constraints.iGreaterThanLower = pOther->GetLength2();
  } else {
    OSLOG(OS_LOG_ASSERT, "We don't have a valid length mode...<%s>", szMode);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortSize::RuleEntered(CDbSortSizeRule* a_prule) {
  if (GetOtherRuleConstraints(a_prule) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Failed to get 'other' Rule's constraint data...");
    return DB_STS_FAIL;
  }
  a_prule->UpdateMinMax();
  return DB_STS_SUCCESS;
}

// ---- Handlers -----------------------------------------------------------------------

#define DB_SORT_HANDLER(Name, Step, Setter)             \
  EOSSTS CDbSortSize::CDbSortSize_##Name(OsXmlCallback* a_p) { \
    return DB_SORTRULE_STEP_##Step(a_p, #Name, CDbSortSizeRule::Setter); \
  }
#include "db_cdbsortsize_handlers.inc"
#undef DB_SORT_HANDLER
