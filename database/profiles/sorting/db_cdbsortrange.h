// db_cdbsortrange.h: a number of a sorting rule (CDbSortRange) with its
// limits, step, access level and a modified flag that the change reports read.
// A plain holder: no notifications, no device XML, no lock.
#pragma once

#include "db_types.h"

class CDbSortRange {
 public:
  // Stores the five values unchecked; the modified flag starts clear.
  CDbSortRange(EDBACCESS a_edbaccess, int a_iCurrent, int a_iMin, int a_iMax, int a_iStep);
  // All values 0, access undefined.
  CDbSortRange();

  // Stores the five values unchecked; the modified flag keeps its state.
  void InitRangeLong(EDBACCESS a_edbaccess, int a_iCurrent, int a_iMin, int a_iMax, int a_iStep);
  int GetCurrent() const { return m_iCurrent; }
  int GetMin() const { return m_iMin; }
  int GetMax() const { return m_iMax; }
  int GetStep() const { return m_iStep; }
  EDBACCESS GetAccess() const { return m_edbaccess; }
  bool IsModified() const { return m_blModified; }
  void SetModified(bool a_bl) { m_blModified = a_bl; }
  // Store a limit without checks; the current value is not touched.
  void SetMin(int a_i) { m_iMin = a_i; }
  void SetMax(int a_i) { m_iMax = a_i; }
  // Stores the level; returns the previous one.
  EDBACCESS SetAccess(EDBACCESS a_edbaccess);
  // A value outside the limits is clamped (a_blClamp) or refused with
  // DB_STS_CONFLICT (logged, nothing changed); a stored value sets the flag.
  EOSSTS SetCurrent(int a_iValue, bool a_blClamp);
  // New value and limits at once: DB_STS_CONFLICT (logged, nothing changed)
  // when min > max, the step exceeds the span, or the value is outside and
  // not clamped. Step 0 when min == max, else the step (0 taken as 1).
  EOSSTS SetCurrentConstraints(int a_iCurrent, int a_iMin, int a_iMax, int a_iStep, bool a_blClamp);
  // DB_STS_SUCCESS for the limits themselves and values on the step grid
  // between them, else DB_STS_REFUSED. The window is not used.
  EOSSTS Validate(int a_iWindow, int a_iValue) const;

 private:
  int m_iCurrent;
  int m_iMin;
  int m_iMax;
  int m_iStep;
  EDBACCESS m_edbaccess;
  bool m_blModified;
};
