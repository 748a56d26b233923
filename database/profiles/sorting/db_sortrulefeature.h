// db_sortrulefeature.h: a sorting feature made of an enable switch and one
// ordered list of rules (SortRuleFeature<TRule, TLoader>), as the patch and
// size features are (TFeature is the feature itself, the type its rules
// and loader know): its texts, the rule list and its numbering, the
// document steps of its loader, checks, access words, forms, backups and
// dumps. A feature names its texts in SortRuleFeatureNames and adds what is
// its own through the hooks; its loader's forwarders stay in the feature.
#pragma once

#include "db_cdbsortfeature.h"

class CDbSortString;
template <class TRule>
struct SortRuleList;
struct OsXmlCallback;

// What tells one rule feature from another.
struct SortRuleFeatureNames {
  EDB_SORTER_FEATURE edbsorterfeature;
  const char* szDefault;          // the built-in default document
  const char* szBegin;            // "<sortpatchconfig>"
  const char* szEnd;              // "</sortpatchconfig>"
  const char* szInquiryEntry;     // "sortpatch"
  const char* szRuleCountId;      // ">sortpatchrulecount<"
  const char* szEnableId;         // "sortpatchenable"
  const char* szTitle;            // "Patch" in the log lines
  const char* szName;             // "patch" in the log lines
  const char* szRuleIdMessage;    // the refusal of a rule id that names no rule ("...Rule XML = %s...")
  const char* szDumpConfig;       // "Sort Patch Config......"
  const char* szDumpEnable;       // "   SortPatchEnable......<%s>"
};

template <class TRule, class TLoader, class TFeature>
class SortRuleFeature : public CDbSortFeature {
 public:
  SortRuleFeature(CDbSorter* a_pdbsorter, const SortRuleFeatureNames& a_names);
  ~SortRuleFeature() override;
  SortRuleFeature(const SortRuleFeature&) = delete;
  SortRuleFeature& operator=(const SortRuleFeature&) = delete;

  // Back to the built-in default: no rules, enable "false", no profile
  // copy (the profile comparison is then with the default). Cleanup is
  // Initialize.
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
  // Rules of these features are not moved: refused (logged), 1.
  EOSSTS MoveRuleGroup(const char* a_szText, E_SORTER_CMD_ACTION a_action) override;
  EOSSTS DeleteRuleOrGroup(const char* a_szText) override { return DeleteRule(a_szText); }
  E_SORTER_REPORTCONTEXT ReportContextOf(const char*) override { return SORTER_REPORTCONTEXT_NONE; }

  // The maximum rule count of the inquiry's rule count range; 0 without.
  int GetMaxRules();
  int GetRuleCount() const;
  TRule* GetRule(int a_iIndex) const;
  EOSSTS ParseCurrent(const char* a_szText);
  // Deletes the rule named by the text's sortmgrid and renumbers: 0 or 1.
  EOSSTS DeleteRule(const char* a_szText);
  const char* GetEnable() const;
  EOSSTS SetEnable(const char* a_szValue);
  EOSSTS SetSelectedRule(const char* a_szValue);

 protected:
  // Hooks: a rule became the one under parse (0, else the load stops); the
  // rule under parse was left; the feature went back to its default.
  virtual EOSSTS RuleEntered(TRule*) { return DB_STS_SUCCESS; }
  virtual void RuleLeft() {}
  virtual void Reset() {}
  // Whether a rule other than the asking one (by its sortmgrid holder) has
  // the value a_pfnGet reads.
  bool IsInUse(const char* (TRule::*a_pfnGet)() const, const char* a_szValue, const CDbSortString* a_pAskingId) const;
  SortRuleList<TRule>& Rules() const { return *m_prules; }

  // The steps of the loader's handlers (each returns the handler's status).
  static EOSSTS EnterConfig(const char* a_szHandler);
  static EOSSTS EnterEnable(OsXmlCallback* a_p, const char* a_szHandler);
  static EOSSTS EnterRule(OsXmlCallback* a_p, const char* a_szHandler);
  static EOSSTS ExitRule(OsXmlCallback* a_p, const char* a_szHandler);
  static EOSSTS EnterRuleId(OsXmlCallback* a_p, const char* a_szHandler);
  // The rule under parse takes the element's content through the setter.
  static EOSSTS EnterRuleValue(OsXmlCallback* a_p, const char* a_szHandler, EOSSTS (TRule::*a_pfnSet)(const char*));

 private:
  static SortRuleFeature* FeatureOf(OsXmlCallback* a_p);
  EOSSTS StepEnterRule();
  EOSSTS StepExitRule();
  // During a change, the rule under parse follows the id just read.
  EOSSTS FollowEditedRule();
  EOSSTS NewRule();
  void DeleteAllRules();
  // A cancelled add: the rule the add appended goes again.
  EOSSTS RemoveAddedRule();

  const SortRuleFeatureNames& m_names;
  FeatureTexts m_texts;
  CDbSorter* m_pdbsorter;
  TLoader* m_ploader;
  int m_iMaxRules;
  CDbSortString* m_pEnable;
  CDbSortString* m_pSelected;
  EDBACCESS m_eAccessAdd;
  EDBACCESS m_eAccessMove;
  EDBACCESS m_eAccessList;
  TRule* m_pruleParse;
  TRule* m_pruleBackup;
  SortRuleList<TRule>* m_prules;  // never null once constructed
};
