// db_cdbsortsize.h: the sheet-length sorting feature (CDbSortSize): an
// enable switch and an ordered list of size rules whose length ranges are
// kept apart while they are edited, with the access words of the list and
// its rules.
#pragma once

#include "db_sortrulefeature.h"
#include "os_def.h"

class CDbSortSizeRule;
class CSortSizeDispatch;

// The room the other rule of the list leaves a rule being parsed (-1: none).
struct SortSizeConstraints {
  int iGreaterThanLower;
  int iGreaterThanUpper;
  int iLessThanLower;
  int iLessThanUpper;
};

class CDbSortSize : public SortRuleFeature<CDbSortSizeRule, CSortSizeDispatch, CDbSortSize> {
 public:
  explicit CDbSortSize(CDbSorter* a_pdbsorter);
  ~CDbSortSize() override;

  // Whether a rule other than the asking one (by its sortmgrid holder) has the mode.
  bool IsLengthModeInUse(const char* a_szMode, const CDbSortString* a_pAskingId) const;
  // The room the first other rule of the list leaves the rule: 0, or 1
  // (logged) when that rule's mode is none of the three.
  EOSSTS GetOtherRuleConstraints(const CDbSortSizeRule* a_prule);
  void ClearOtherRuleConstraints();
  const SortSizeConstraints& GetConstraints() const { return m_constraints; }
  const char* GetSortSizeEnable() const { return GetEnable(); }
  EOSSTS SetSortSizeEnable(const char* a_szValue) { return SetEnable(a_szValue); }

  // Handler forwarders of the loader's template (bound by name).
#define DB_SORT_HANDLER(Name, Step, Setter) OS_EXPORT static EOSSTS CDbSortSize_##Name(OsXmlCallback* a_p);
#include "db_cdbsortsize_handlers.inc"
#undef DB_SORT_HANDLER

 protected:
  // The rule under parse gets the room the other rule leaves it.
  EOSSTS RuleEntered(CDbSortSizeRule* a_prule) override;
  void RuleLeft() override { ClearOtherRuleConstraints(); }
  void Reset() override;

 private:
  CDbSortString* m_pOtherLengthMode;
  SortSizeConstraints m_constraints;
};
