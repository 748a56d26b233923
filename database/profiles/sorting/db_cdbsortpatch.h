// db_cdbsortpatch.h: the patch-code sorting feature (CDbSortPatch): an
// enable switch and an ordered list of patch rules (the rule for every
// type, "all", kept last), with the access words of the list and its rules.
#pragma once

#include "db_cdbsortfeature.h"
#include "os_def.h"

class CDbSortString;
class CDbSortPatchRule;
template <class TRule>
struct SortRuleList;
class CSortPatchDispatch;
struct OsXmlCallback;

class CDbSortPatch : public CDbSortFeature {
 public:
  explicit CDbSortPatch(CDbSorter* a_pdbsorter);
  ~CDbSortPatch() override;
  CDbSortPatch(const CDbSortPatch&) = delete;
  CDbSortPatch& operator=(const CDbSortPatch&) = delete;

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
  EOSSTS AfterEditEnd() override { return MovePatchTypeAllRuleToLast(); }

  // The maximum rule count of the inquiry's "sortpatchrulecount" range; 0 without.
  int GetMaxRules();
  int GetRuleCount() const;
  CDbSortPatchRule* GetRule(int a_iIndex) const;
  EOSSTS ParseCurrent(const char* a_szText);
  // Deletes the rule named by the text's sortmgrid and renumbers: 0 or 1.
  EOSSTS DeleteRule(const char* a_szText);
  // The rule of type "all" to the end of the list, every rule renumbered: 0.
  EOSSTS MovePatchTypeAllRuleToLast();
  // Whether a rule other than the asking one (by its sortmgrid holder) has the type.
  bool IsPatchTypeInUse(const char* a_szType, const CDbSortString* a_pAskingId) const;
  const char* GetSortPatchEnable() const;
  EOSSTS SetSortPatchEnable(const char* a_szValue);
  EOSSTS SetSelectedRule(const char* a_szValue);

  // Handler forwarders of the loader's template (bound by name).
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfig(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_ExitSortpatchconfig(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchenable(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchrule(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_ExitSortpatchconfigSortpatchrule(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortmgrid(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchtype(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchdeleteimage(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchpaperdestination(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchfollowingmode(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchfollowingcount(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchfollowingpaperdestination(
      OsXmlCallback* a_p);

 private:
  EOSSTS EnterRule();
  EOSSTS ExitRule();
  // During a change, the rule under parse follows the id just read.
  EOSSTS FollowEditedRule();
  EOSSTS NewRule();
  void DeleteAllRules();

  FeatureTexts m_texts;
  CDbSorter* m_pdbsorter;
  CSortPatchDispatch* m_pdispatch;
  int m_iMaxRules;
  CDbSortString* m_pEnable;
  CDbSortString* m_pSelected;
  EDBACCESS m_eAccessAdd;
  EDBACCESS m_eAccessMove;
  EDBACCESS m_eAccessList;
  CDbSortPatchRule* m_pruleParse;
  CDbSortPatchRule* m_pruleBackup;
  SortRuleList<CDbSortPatchRule>* m_prules;  // never null once constructed
};
