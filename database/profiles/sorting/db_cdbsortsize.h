// db_cdbsortsize.h: the sheet-length sorting feature (CDbSortSize): an
// enable switch and an ordered list of size rules whose length ranges are
// kept apart while they are edited, with the access words of the list and
// its rules.
#pragma once

#include "db_cdbsortfeature.h"
#include "os_def.h"

class CDbSortString;
class CDbSortSizeRule;
template <class TRule>
struct SortRuleList;
class CSortSizeDispatch;
struct OsXmlCallback;

// The room the other rule of the list leaves a rule being parsed (-1: none).
struct SortSizeConstraints {
  int iGreaterThanLower;
  int iGreaterThanUpper;
  int iLessThanLower;
  int iLessThanUpper;
};

class CDbSortSize : public CDbSortFeature {
 public:
  explicit CDbSortSize(CDbSorter* a_pdbsorter);
  ~CDbSortSize() override;
  CDbSortSize(const CDbSortSize&) = delete;
  CDbSortSize& operator=(const CDbSortSize&) = delete;

  // Back to the built-in default: no rules, enable "false"; the profile
  // copy is kept. Cleanup is Initialize.
  EOSSTS Initialize();

  EOSSTS Set(EDB_SORTER_DATATYPE a_edt, const char* a_szText) override;
  const char* Get(EDB_SORTER_DATATYPE a_edt) override;
  EOSSTS Validate(const char* a_szText, bool a_blValidateOnly) override;
  EOSSTS Cleanup() override { return Initialize(); }
  EOSSTS SaveBackupCopy(EDB_SORTER_DATATYPE a_edt) override;
  EOSSTS RestoreBackupCopy(EDB_SORTER_DATATYPE a_edt) override;
  void DropBackupCopy() override;
  char* ReconstructXML(bool a_blReport) override;
  bool IsProfileModified() override;
  void ClearModifiedFlags() override;
  EOSSTS Dump(EDB_SORTER_DATATYPE a_edt) override;
  // The rule named by the text's sortmgrid (a hexadecimal index within the
  // list; anything else is refused, logged, 1).
  EOSSTS BackupRule(const char* a_szText) override;
  EOSSTS RestoreBackupRule(const char* a_szText) override;
  EOSSTS ClearBackupRule(const char* a_szText) override;
  EOSSTS MoveRuleGroup(const char* a_szText, E_SORTER_CMD_ACTION a_action) override;
  EOSSTS DeleteRuleOrGroup(const char* a_szText) override { return DeleteRule(a_szText); }
  E_SORTER_REPORTCONTEXT ReportContextOf(const char*) override { return SORTER_REPORTCONTEXT_NONE; }

  // The maximum rule count of the inquiry's "sortsizerulecount" range; 0 without.
  int GetMaxRules();
  int GetRuleCount() const;
  CDbSortSizeRule* GetRule(int a_iIndex) const;
  EOSSTS ParseCurrent(const char* a_szText);
  // Deletes the rule named by the text's sortmgrid and renumbers: 0 or 1.
  EOSSTS DeleteRule(const char* a_szText);
  // Whether a rule other than the asking one (by its sortmgrid holder) has the mode.
  bool IsLengthModeInUse(const char* a_szMode, const CDbSortString* a_pAskingId) const;
  // The room the first other rule of the list leaves the rule: 0, or 1
  // (logged) when that rule's mode is none of the three.
  EOSSTS GetOtherRuleConstraints(const CDbSortSizeRule* a_prule);
  void ClearOtherRuleConstraints();
  const SortSizeConstraints& GetConstraints() const { return m_constraints; }
  const char* GetSortSizeEnable() const;
  EOSSTS SetSortSizeEnable(const char* a_szValue);
  EOSSTS SetSelectedRule(const char* a_szValue);

  // Handler forwarders of the loader's template (bound by name).
  OS_EXPORT static EOSSTS CDbSortSize_EnterSortsizeconfig(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortSize_ExitSortsizeconfig(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortSize_EnterSortsizeconfigSortsizeenable(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortSize_EnterSortsizeconfigSortsizerule(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortSize_ExitSortsizeconfigSortsizerule(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortSize_EnterSortsizeconfigSortsizeruleSortmgrid(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortSize_EnterSortsizeconfigSortsizeruleSortsizepaperdestination(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortSize_EnterSortsizeconfigSortsizeruleSortsizelengthmode(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortSize_EnterSortsizeconfigSortsizeruleSortsizelength1(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortSize_EnterSortsizeconfigSortsizeruleSortsizelength2(OsXmlCallback* a_p);

 private:
  EOSSTS EnterRule();
  EOSSTS ExitRule();
  // During a change, the rule under parse follows the id just read.
  EOSSTS FollowEditedRule();
  EOSSTS NewRule();
  void DeleteAllRules();

  FeatureTexts m_texts;
  CDbSorter* m_pdbsorter;
  CSortSizeDispatch* m_pdispatch;
  int m_iMaxRules;
  CDbSortString* m_pEnable;
  CDbSortString* m_pSelected;
  EDBACCESS m_eAccessAdd;
  EDBACCESS m_eAccessMove;
  EDBACCESS m_eAccessList;
  CDbSortSizeRule* m_pruleParse;
  CDbSortSizeRule* m_pruleBackup;
  SortRuleList<CDbSortSizeRule>* m_prules;  // never null once constructed
  CDbSortString* m_pOtherLengthMode;
  SortSizeConstraints m_constraints;
};
