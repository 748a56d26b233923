// db_cdbsortbarcoderulegroup.h: one group of barcode sorting rules
// (CDbSortBarcodeRuleGroup): where a sheet that meets the group's rules goes,
// what happens to the sheets that follow it, and the ordered list of its
// rules, numbered by their place. It validates itself and its rules, sets the
// access words the user interface obeys, and writes itself in the plain and
// the report form.
#pragma once

#include "db_cdbsorter.h"

class CDbSortBarcode;
class CDbSortBarcodeRule;
class CDbSortRange;
class CDbSortString;
class SortText;
template <class TRule>
struct SortRuleList;

class CDbSortBarcodeRuleGroup {
 public:
  // A group at a position with its defaults and no rule; it holds at most
  // a_iMaxRules rules.
  CDbSortBarcodeRuleGroup(int a_iPosition, int a_iMaxRules, CDbSorter* a_pdbsorter, CDbSortBarcode* a_pfeature);
  // A deep copy (values, limits, access words, rules) for the backup slot.
  explicit CDbSortBarcodeRuleGroup(const CDbSortBarcodeRuleGroup* a_psource);
  ~CDbSortBarcodeRuleGroup();
  CDbSortBarcodeRuleGroup(const CDbSortBarcodeRuleGroup&) = delete;
  CDbSortBarcodeRuleGroup& operator=(const CDbSortBarcodeRuleGroup&) = delete;

  // Creates missing holders with their defaults, numbers the group, no rule.
  void Initialize(int a_iPosition);
  // Writes the position as the group's hexadecimal sortmgrid: 0, or 1 (logged).
  EOSSTS SetSortMgrId(int a_iIndex);
  // The group's sortmgrid text ("" without one).
  const char* GetSortMgrId() const;
  // The selected rule's id: 0, 1 refused, 2 no holder (logged).
  EOSSTS SetSelectedRule(const char* a_szValue);
  // A later inquiry may allow more rules (the list keeps its rules).
  void SetMaxRules(int a_iMaxRules) { m_iMaxRules = a_iMaxRules; }

  // Values stored unchecked (Validate checks them against the lists): 0, 1, 2.
  EOSSTS SetSortBarcodePaperDestination(const char* a_szValue);
  EOSSTS SetSortBarcodeFollowingMode(const char* a_szValue);
  EOSSTS SetSortBarcodeFollowingPaperDestination(const char* a_szValue);
  // Digits within the following count range: 0; else 1 (logged).
  EOSSTS SetSortBarcodeFollowingCount(const char* a_szValue);
  void SetAccessValues(EDBACCESS a_eChange, EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown, EDBACCESS a_eDelete);

  // Takes the rule as the last one (numbered): 0; 1 (logged, not taken) when full.
  EOSSTS AddRule(CDbSortBarcodeRule* a_prule);
  // Deletes the rule at a place and renumbers the rest: 0; 1 outside the list.
  EOSSTS DeleteRule(int a_iIndex);
  // A copy of the rule at a place (the caller's), or null.
  CDbSortBarcodeRule* CopyRule(int a_iIndex) const;
  // Puts a_prule (taken over on success) in the place the hexadecimal id
  // names: 0; 1 (logged, not taken) outside the list.
  EOSSTS RestoreBackupRule(const char* a_szId, CDbSortBarcodeRule* a_prule);
  // The rule whose sortmgrid is the id, or null.
  CDbSortBarcodeRule* GetRule(const char* a_szId) const;
  CDbSortBarcodeRule* GetRuleAt(int a_iIndex) const;
  CDbSortBarcodeRule* GetLatestRule() const;
  int GetRuleCount() const;
  bool HasRule(const CDbSortBarcodeRule* a_prule) const;

  void ClearModifiedFlags();
  // Checks the values against the lists, sets access levels and words of
  // the group and its rules: 0, or 1 (logged) at the first bad value.
  EOSSTS Validate(const char* a_szRequest);
  // Appends the group and its rules (a running command's report may narrow
  // them to the edited rule); false when a text could not be had.
  bool ReconstructXML(SortText* a_ptext, bool a_blReport);
  void Dump();

 private:
  // Whether a running command's report shows the rule at a place.
  bool Reports(int a_iIndex, const char* a_szEditedRule) const;

  CDbSorter* m_pdbsorter;
  CDbSortBarcode* m_pfeature;
  int m_iFollowingCountMin;
  int m_iFollowingCountMax;
  int m_iMaxRules;
  CDbSortString* m_pSortMgrId;
  CDbSortString* m_pPaperDestination;
  CDbSortString* m_pFollowingMode;
  CDbSortRange* m_pFollowingCount;
  CDbSortString* m_pFollowingPaperDestination;
  EDBACCESS m_eAccessChange;
  EDBACCESS m_eAccessMoveDown;
  EDBACCESS m_eAccessMoveUp;
  EDBACCESS m_eAccessDelete;
  CDbSortString* m_pSelectedRule;
  EDBACCESS m_eAccessAdd;
  EDBACCESS m_eAccessMove;
  EDBACCESS m_eAccessList;
  SortRuleList<CDbSortBarcodeRule>* m_prules;  // never null once constructed
  bool m_blCleanedUp;
};
