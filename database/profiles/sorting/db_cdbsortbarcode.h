// db_cdbsortbarcode.h: the barcode sorting feature (CDbSortBarcode): the
// switches sortbarcodeenable and sortbarcodeuserotatedimage and the ordered
// list of rule groups with their rules. It rebuilds its groups from
// <sortbarcodeconfig> documents through its loader, validates them, sets the
// access words of the list, and carries out the edits of the sortmgr
// commands (add, change with a backup group or rule, delete, move).
#pragma once

#include "db_cdbsortfeature.h"
#include "os_def.h"

class CDbSortString;
class CDbSortBarcodeRule;
class CDbSortBarcodeRuleGroup;
template <class TRule>
struct SortRuleList;
class CSortBarcodeDispatch;
struct OsXmlCallback;

class CDbSortBarcode : public CDbSortFeature {
 public:
  explicit CDbSortBarcode(CDbSorter* a_pdbsorter);
  ~CDbSortBarcode() override;
  CDbSortBarcode(const CDbSortBarcode&) = delete;
  CDbSortBarcode& operator=(const CDbSortBarcode&) = delete;

  // Back to the built-in default: no group, both switches "false", group
  // "0" selected, no backup group or rule, no profile copy (the profile
  // comparison is then with the default).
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
  // A text holding <sortbarcoderule> names a rule (its group by the group's
  // sortmgrid, else the last group; the rule by the rule's sortmgrid), any
  // other text a group. Ids are hexadecimal places within their lists;
  // anything else is refused (logged, 1).
  EOSSTS BackupRule(const char* a_szText) override;
  EOSSTS RestoreBackupRule(const char* a_szText) override;
  EOSSTS ClearBackupRule(const char* a_szText) override;
  // The group named by the text's sortmgrid swapped with the one before (8)
  // or after (9) it: 0, else 1 (logged).
  EOSSTS MoveRuleGroup(const char* a_szText, E_SORTER_CMD_ACTION a_action) override;
  EOSSTS DeleteRuleOrGroup(const char* a_szText) override;
  E_SORTER_REPORTCONTEXT ReportContextOf(const char* a_szText) override;

  // The inquiry's "sortbarcoderulegroupcount" / "sortbarcoderulecount" maxima; 0 without.
  int GetMaxRuleGroups();
  int GetMaxRulesPerGroup();
  int GetRuleGroupCount() const;
  CDbSortBarcodeRuleGroup* GetRuleGroup(int a_iIndex) const;
  EOSSTS ParseCurrent(const char* a_szText);
  // Deletes the group whose sortmgrid is the id and renumbers: 0 or 1.
  EOSSTS DeleteGroup(const char* a_szId);
  // Stored unchecked (Validate checks the enable switch): 0, 1, 2.
  EOSSTS SetSortBarcodeEnable(const char* a_szValue);
  EOSSTS SetSortBarcodeUseRotatedImage(const char* a_szValue);
  EOSSTS SetSelectedRuleGroup(const char* a_szValue);
  const char* GetSortBarcodeEnable() const;
  const char* GetSortBarcodeUseRotatedImage() const;
  void DumpCurrent();

  // Handler forwarders of the loader's template (bound by name).
#define DB_SORT_HANDLER(Name, Step, Member) OS_EXPORT static EOSSTS CDbSortBarcode_##Name(OsXmlCallback* a_p);
#include "db_cdbsortbarcode_handlers.inc"
#undef DB_SORT_HANDLER

 private:
  // The steps of the structural handlers, each given the element's content.
  EOSSTS EnterGroup(const char* a_szContent);
  EOSSTS ExitGroup(const char* a_szContent);
  EOSSTS EnterRule(const char* a_szContent);
  EOSSTS ExitRule(const char* a_szContent);
  EOSSTS GroupId(const char* a_szId);
  EOSSTS RuleId(const char* a_szId);
  EOSSTS NewGroup();
  // Whether the running command finds its group or rule instead of making one.
  bool Finds() const;
  // The group a text names (its group sortmgrid, else the last group), or -1.
  int GroupIndexOf(const char* a_szText) const;
  // The rule a text's <sortbarcoderule> block names within a group, or -1 (logged).
  int RuleIndexOf(const char* a_szText, const CDbSortBarcodeRuleGroup* a_pgroup) const;
  // Forgets the load cursors, deleting an item a document made but did not finish.
  void DropCursors();
  void DeleteAllGroups();
  EOSSTS ValidateAfterEdit();

  FeatureTexts m_texts;
  CDbSorter* m_pdbsorter;
  CSortBarcodeDispatch* m_pdispatch;
  int m_iMaxGroups;
  int m_iMaxRules;
  CDbSortString* m_pEnable;
  CDbSortString* m_pRotated;
  CDbSortString* m_pSelected;
  EDBACCESS m_eAccessAdd;
  EDBACCESS m_eAccessMove;
  EDBACCESS m_eAccessList;
  CDbSortBarcodeRuleGroup* m_pgroupParse;
  CDbSortBarcodeRule* m_pruleParse;
  bool m_blGroupNew;  // the group under parse was made by its element and is not in the list yet
  bool m_blRuleNew;   // the same for the rule
  CDbSortBarcodeRuleGroup* m_pgroupBackup;
  CDbSortBarcodeRule* m_pruleBackup;
  SortRuleList<CDbSortBarcodeRuleGroup>* m_pgroups;  // never null once constructed
};
