// db_cdbsortpatchrule.h: one patch sorting rule (CDbSortPatchRule): the
// pocket of a sheet with a given patch code, whether its image is deleted,
// and where how many following sheets go. It checks itself against the
// model's lists, decides which values may be edited, and writes itself in
// the plain and the report form.
#pragma once

#include "db_cdbsorter.h"

class CDbSortPatch;
class CDbSortRange;
class CDbSortString;
class SortText;

class CDbSortPatchRule {
 public:
  // A rule at that index with its defaults; "all" unless another rule has it.
  CDbSortPatchRule(int a_iIndex, CDbSorter* a_pdbsorter, CDbSortPatch* a_pfeature);
  // A copy of the rule (values, limits, access levels) for the backup slot.
  explicit CDbSortPatchRule(const CDbSortPatchRule* a_psource);
  ~CDbSortPatchRule();
  CDbSortPatchRule(const CDbSortPatchRule&) = delete;
  CDbSortPatchRule& operator=(const CDbSortPatchRule&) = delete;

  // Writes the index as the rule's sortmgrid: 0, or 1 (logged).
  EOSSTS SetSortMgrId(int a_iIndex);
  // Setters: 0 stored, 1 refused, 2 no holder. The type marks the following
  // values changed, the following mode the count and its pocket.
  EOSSTS SetSortPatchType(const char* a_szValue);
  EOSSTS SetSortPatchDeleteImage(const char* a_szValue);
  EOSSTS SetSortPatchPaperDestination(const char* a_szValue);
  EOSSTS SetSortPatchFollowingMode(const char* a_szValue);
  EOSSTS SetSortPatchFollowingPaperDestination(const char* a_szValue);
  // Decimal digits within the model's range: 0, else 1 (logged, unchanged).
  EOSSTS SetSortPatchFollowingCount(const char* a_szValue);
  void SetAccessValues(EDBACCESS a_eChange, EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown, EDBACCESS a_eDelete);
  void ClearModifiedFlags();
  // Values against the model's lists (the count clamped into its range),
  // then the access levels: 0, else 1 or the failing check's status (logged).
  EOSSTS Validate();
  // Appends the rule in the plain or the report form; false when a text
  // could not be had.
  bool ReconstructXML(SortText* a_ptext, bool a_blReport);
  void Dump();

  // The rule's sortmgrid text ("" without one) and patch type ("" without one).
  const char* GetSortMgrId() const;
  const char* GetSortPatchType() const;
  CDbSortString* GetSortMgrIdHolder() { return m_pSortMgrId; }

 private:
  void Initialize(int a_iIndex);
  char* ReportTypeEnum(bool a_blLeaveOutUsed);
  int FollowingCountMin();
  int FollowingCountMax();

  CDbSorter* m_pdbsorter;
  CDbSortPatch* m_pfeature;
  CDbSortString* m_pSortMgrId;
  CDbSortString* m_pSortPatchType;
  CDbSortString* m_pSortPatchDeleteImage;
  CDbSortString* m_pSortPatchPaperDestination;
  CDbSortString* m_pSortPatchFollowingMode;
  CDbSortString* m_pSortPatchFollowingPaperDestination;
  CDbSortRange* m_pSortPatchFollowingCount;
  EDBACCESS m_eAccessChange;
  EDBACCESS m_eAccessMoveDown;
  EDBACCESS m_eAccessMoveUp;
  EDBACCESS m_eAccessDelete;
  bool m_blCleanedUp;
};
