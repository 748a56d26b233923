// db_cdbsortsizerule.h: one size sorting rule (CDbSortSizeRule): sheets
// shorter than, longer than or between lengths go to a pocket. Its lengths
// stay within the pocket's range and, while it is parsed, within the room
// the other rule of its feature leaves.
#pragma once

#include "db_cdbsorter.h"

class CDbSortRange;
class CDbSortSize;
class CDbSortString;
class SortText;

class CDbSortSizeRule {
 public:
  // A rule at that index: "uppertray", "lessthan", lengths 7200 and 18000
  // fitted into their limits.
  CDbSortSizeRule(int a_iIndex, CDbSorter* a_pdbsorter, CDbSortSize* a_pfeature);
  // A copy of the rule (values, limits, access levels) for the backup slot.
  explicit CDbSortSizeRule(const CDbSortSizeRule* a_psource);
  ~CDbSortSizeRule();
  CDbSortSizeRule(const CDbSortSizeRule&) = delete;
  CDbSortSizeRule& operator=(const CDbSortSizeRule&) = delete;

  EOSSTS SetSortMgrId(int a_iIndex);
  // Pocket and mode: 0 stored (the lengths re-fitted), 1 refused, 2 no holder.
  EOSSTS SetSortSizePaperDestination(const char* a_szValue);
  EOSSTS SetSortSizeLengthMode(const char* a_szValue);
  // Decimal digits, clamped into the limits (in "between" length 2 never
  // below length 1): 0, or 1 (logged) for another text.
  EOSSTS SetSortSizeLength1(const char* a_szValue);
  EOSSTS SetSortSizeLength2(const char* a_szValue);
  // The pocket's range limits; -1 (logged) for a pocket without a range.
  int GetCurrentPaperDestinationMinValue();
  int GetCurrentPaperDestinationMaxValue();
  // The lengths' limits from the pocket's range and the other-rule constraints.
  EOSSTS UpdateMinMax();
  void SetAccessValues(EDBACCESS a_eChange, EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown, EDBACCESS a_eDelete);
  void ClearModifiedFlags();
  // Values against the lists and the pocket's range, then access: 0 or 1 (logged).
  EOSSTS Validate();
  // Appends the rule in the plain or the report form; false when a text
  // could not be had.
  bool ReconstructXML(SortText* a_ptext, bool a_blReport);
  void Dump();

  const char* GetSortMgrId() const;
  const char* GetSortSizeLengthMode() const;
  int GetLength1() const;
  int GetLength2() const;

 private:
  void Initialize(int a_iIndex);
  EOSSTS Refit(bool a_blRaiseLength2);
  const char* PocketRange(bool a_blLog) const;
  char* ReportModeEnum(bool a_blLeaveOutUsed, char* a_szTaken, size_t a_sizetTaken);

  CDbSorter* m_pdbsorter;
  CDbSortSize* m_pfeature;
  CDbSortString* m_pSortMgrId;
  CDbSortString* m_pPaperDestination;
  CDbSortString* m_pLengthMode;
  CDbSortRange* m_pLength1;
  CDbSortRange* m_pLength2;
  EDBACCESS m_eAccessChange;
  EDBACCESS m_eAccessMoveDown;
  EDBACCESS m_eAccessMoveUp;
  EDBACCESS m_eAccessDelete;
  bool m_blCleanedUp;
};
