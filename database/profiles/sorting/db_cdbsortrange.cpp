// db_cdbsortrange.cpp: the number holder of the sorting rules.
#include "db_cdbsortrange.h"

#include "os_coslog.h"

// Keeps one bounded integer for the rules. SetCurrent and SetCurrentConstraints pass the value
// through Fit, which yields the value, its nearest limit or a refusal before any field is changed.
// InitRangeLong and the setters for a single limit do no checking, so after them the current value
// may lie outside the limits until it is stored again. SetCurrent does not look at the step; the
// step grid is tested in Validate alone.
CDbSortRange::CDbSortRange(EDBACCESS a_edbaccess, int a_iCurrent, int a_iMin, int a_iMax, int a_iStep)
    : m_iCurrent(0), m_iMin(0), m_iMax(0), m_iStep(0), m_edbaccess((EDBACCESS)0), m_blModified(false) {
  InitRangeLong(a_edbaccess, a_iCurrent, a_iMin, a_iMax, a_iStep);
}

CDbSortRange::CDbSortRange()
    : m_iCurrent(0), m_iMin(0), m_iMax(0), m_iStep(0), m_edbaccess((EDBACCESS)0), m_blModified(false) {}

void CDbSortRange::InitRangeLong(EDBACCESS a_edbaccess, int a_iCurrent, int a_iMin, int a_iMax, int a_iStep) {
  m_edbaccess = a_edbaccess;
  m_iCurrent = a_iCurrent;
  m_iMin = a_iMin;
  m_iMax = a_iMax;
  m_iStep = a_iStep;
}

EDBACCESS CDbSortRange::SetAccess(EDBACCESS a_edbaccess) {
  const EDBACCESS edbaccessOld = m_edbaccess;
  m_edbaccess = a_edbaccess;
  return edbaccessOld;
}

// The value to store within [a_iMin, a_iMax]: the value itself, or the
// limit it passes when clamping; false (logged) when it is refused.
static bool Fit(int a_iValue, int a_iMin, int a_iMax, bool a_blClamp, int* a_piOut) {
  if (a_iValue < a_iMin) {
    if (!a_blClamp) {
      OSLOG(OS_LOG_ERROR, "current is less than minimum...");
      return false;
    }
    *a_piOut = a_iMin;
  } else if (a_iValue > a_iMax) {
    if (!a_blClamp) {
      OSLOG(OS_LOG_ERROR, "current is greater than maximum...");
      return false;
    }
    *a_piOut = a_iMax;
  } else {
    *a_piOut = a_iValue;
  }
  return true;
}

EOSSTS CDbSortRange::SetCurrent(int a_iValue, bool a_blClamp) {
  int i = 0;
  if (!Fit(a_iValue, m_iMin, m_iMax, a_blClamp, &i)) return DB_STS_CONFLICT;
  m_iCurrent = i;
  m_blModified = true;
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortRange::SetCurrentConstraints(int a_iCurrent, int a_iMin, int a_iMax, int a_iStep, bool a_blClamp) {
  if (a_iMin > a_iMax) {
    OSLOG(OS_LOG_ERROR, "min is greater than max...");
    return DB_STS_CONFLICT;
  }
  // In 64 bits: the span of two ints may not fit one.
  if (a_iMin != a_iMax && (long long)a_iMax - (long long)a_iMin < (long long)a_iStep) {
    OSLOG(OS_LOG_ERROR, "step size is too large...");
    return DB_STS_CONFLICT;
  }
  int i = 0;
  if (!Fit(a_iCurrent, a_iMin, a_iMax, a_blClamp, &i)) return DB_STS_CONFLICT;
  // Reached only after all checks, so a refusal leaves the old set whole. The modified flag stays
  // as it was, unlike in SetCurrent.
  m_iCurrent = i;
  m_iMin = a_iMin;
  m_iMax = a_iMax;
  m_iStep = a_iMin == a_iMax ? 0 : (a_iStep ? a_iStep : 1);
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortRange::Validate(int, int a_iValue) const {
  if (a_iValue == m_iMin || a_iValue == m_iMax) return DB_STS_SUCCESS;
  // Step 0 has to be ruled out here, before it becomes the divisor below.
  if (m_iStep == 0 || a_iValue < m_iMin || a_iValue > m_iMax) return DB_STS_REFUSED;
  // The grid starts at the minimum, not at 0. With 12 to 120 in steps of 12, 24 passes (12 % 12 is
  // 0) and 30 is refused (18 % 12 is 6).
  if (((long long)a_iValue - (long long)m_iMin) % m_iStep != 0) return DB_STS_REFUSED;
  return DB_STS_SUCCESS;
}
