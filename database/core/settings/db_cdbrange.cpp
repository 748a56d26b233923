// db_cdbrange.cpp: the range-setting container.
#include "db_cdbrange.h"

#include "db_cdbchanges.h"
#include "db_cdbnotify.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

// Keeps an integer setting together with two sets of limits: the current ones, which Validate
// tests against, and the default ones, which bound them. SetCurrent accepts only limits inside the
// defaults, so widening a range means calling SetDefault before SetCurrent. Reset and
// FixDefaultReset copy the default limits over the current ones. Code here that changes the
// current limits first calls dbchanges::Note, which lets a snapshot following the table's stores
// put them back.
CDbRange::CDbRange() : CDbDatum() {
  CDbRange::InitRangeLong(DB_ID_UNDEFINED, DB_BIN_SEARCH, DB_ACCESS_UNDEFINED, DB_DEVICEDATA_NONE, 0, 0, 0, 0, 0, 0, 0,
                          0);
}

CDbRange::CDbRange(EDBID a_edbid, EDBBIN a_edbbin) : CDbDatum(a_edbid, a_edbbin) {
  CDbRange::InitRangeLong(DB_ID_UNDEFINED, DB_BIN_SEARCH, DB_ACCESS_UNDEFINED, DB_DEVICEDATA_NONE, 0, 0, 0, 0, 0, 0, 0,
                          0);
}

CDbRange::~CDbRange() {}

int CDbRange::Compare(long a_lCurrent, long a_lCandidate) { return a_lCurrent != a_lCandidate; }

// Takes the limits and steps exactly as given, without the checks of SetCurrent and SetDefault and
// without StoredStep. A step of 0 between different limits therefore stays 0, and Validate then
// accepts only the two ends.
void CDbRange::InitRangeLong(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess, EDBDEVICEDATA a_edbdevicedata,
                             int a_iCurrent, int a_iMin, int a_iMax, int a_iStep, int a_iDefault, int a_iDefaultMin,
                             int a_iDefaultMax, int a_iDefaultStep) {
  m_iContainerType = DB_CONTAINERTYPE_RANGE;
  InitDatumLong(a_edbid, a_edbbin, a_edbaccess, a_edbdevicedata, a_iCurrent, a_iDefault);
  dbchanges::Note(this);
  m_iMin = a_iMin;
  m_iMax = a_iMax;
  m_iStep = a_iStep;
  m_iDefaultMin = a_iDefaultMin;
  m_iDefaultMax = a_iDefaultMax;
  m_iDefaultStep = a_iDefaultStep;
}

int CDbRange::GetMin() { return m_iMin; }
int CDbRange::GetMax() { return m_iMax; }
int CDbRange::GetStep() { return m_iStep; }
int CDbRange::GetDefaultMin() { return m_iDefaultMin; }
int CDbRange::GetDefaultMax() { return m_iDefaultMax; }
int CDbRange::GetDefaultStep() { return m_iDefaultStep; }

// The stored step: 0 for a single value, at least 1 otherwise.
static int StoredStep(int a_iMin, int a_iMax, int a_iStep) {
  if (a_iMin == a_iMax) return 0;
  // A step of 0 over a real span becomes 1: limits 0 to 10 with step 0 are stored with step 1, so
  // Validate takes each integer between them.
  return a_iStep == 0 ? 1 : a_iStep;
}

// max - min below the step, in 64 bits so that wide ranges cannot overflow.
static bool StepTooLarge(int a_iMin, int a_iMax, int a_iStep) {
  // For limits 0 to 10, step 10 passes (10 < 10 is false) and step 11 fails. Equal limits skip the
  // test because StoredStep turns their step into 0.
  return a_iMin != a_iMax && (long long)a_iMax - (long long)a_iMin < (long long)a_iStep;
}

EOSSTS CDbRange::Reset() {
  CDbDatum::SetCurrentLong(m_iDefault);
  dbchanges::Note(this);
  m_iMin = m_iDefaultMin;
  m_iMax = m_iDefaultMax;
  m_iStep = m_iDefaultStep;
  if (GetDbNotify()) GetDbNotify()->Set(DB_NOTIFY_CONSTRAINT, this);
  return OS_STS_SUCCESS;
}

EOSSTS CDbRange::SetCurrent(int a_iValue, int a_iMin, int a_iMax, int a_iStep) {
  const char* szBroken = nullptr;
  // The tests run in order and the first broken rule is the one logged. Nothing has been stored by
  // then, so a refused call leaves value, limits and marks as they were.
  if (a_iMin > a_iMax) szBroken = "min is greater than max...";
  else if (a_iMin < m_iDefaultMin) szBroken = "min is less than default minimum...";
  else if (a_iMax > m_iDefaultMax) szBroken = "max is greater than default maximum...";
  else if (StepTooLarge(a_iMin, a_iMax, a_iStep)) szBroken = "step size is too large...";
  else if (a_iValue < a_iMin) szBroken = "current is less than minimum...";
  else if (a_iValue > a_iMax) szBroken = "current is greater than maximum...";
  if (szBroken) {
    OSLOG(OS_LOG_ERROR, "%s", szBroken);
    return DB_STS_BADARG;
  }
  CDbDatum::SetCurrentLong(a_iValue);
  // Must come before the limits are written: a snapshot that saves on the first store copies
  // m_iMin, m_iMax and m_iStep as they stand at that moment.
  dbchanges::Note(this);
  m_iMin = a_iMin;
  m_iMax = a_iMax;
  m_iStep = StoredStep(a_iMin, a_iMax, a_iStep);
  if (GetDbNotify()) GetDbNotify()->Set(DB_NOTIFY_CONSTRAINT, this);
  return OS_STS_SUCCESS;
}

EOSSTS CDbRange::SetDefault(int a_iValue, int a_iMin, int a_iMax, int a_iStep) {
  const char* szBroken = nullptr;
  if (a_iMin > a_iMax) szBroken = "min is greater than max...";
  else if (StepTooLarge(a_iMin, a_iMax, a_iStep)) szBroken = "step size is too large...";
  else if (a_iMin > a_iValue) szBroken = "default is less than minimum...";
  else if (a_iValue > a_iMax) szBroken = "default is greater than maximum...";
  if (szBroken) {
    OSLOG(OS_LOG_ERROR, "%s", szBroken);
    return DB_STS_BADARG;
  }
  SetDefaultLong(a_iValue);
  // The current limits stay as they are until SetCurrent, Reset or FixDefaultReset replaces them.
  // Snapshots do not copy the default limits, so a restore does not undo this change.
  m_iDefaultMin = a_iMin;
  m_iDefaultMax = a_iMax;
  m_iDefaultStep = StoredStep(a_iMin, a_iMax, a_iStep);
  return OS_STS_SUCCESS;
}

EOSSTS CDbRange::Validate(EDBID_WINDOW, int a_iValue) {
  if (!IsModifiable()) return DB_STS_NOTMODIFIABLE;
  const int iMin = GetMin(), iMax = GetMax(), iStep = GetStep();
  // Both ends pass before the grid is looked at, so the maximum need not lie on it: 0 to 10 with
  // step 4 accepts 0, 4, 8 and 10.
  if (a_iValue == iMin || a_iValue == iMax) return OS_STS_SUCCESS;
  // Refusing a step of 0 here also keeps the remainder below from dividing by zero.
  if (iStep == 0 || a_iValue < iMin || a_iValue > iMax) return DB_STS_REFUSED;
  // The grid starts at the minimum, not at zero: with minimum 3 and step 5, 8 passes (5 % 5 = 0)
  // and 10 is refused (7 % 5 = 2).
  if (((long long)a_iValue - iMin) % iStep != 0) return DB_STS_REFUSED;
  return OS_STS_SUCCESS;
}

EOSSTS CDbRange::FixAccess() { return OS_STS_SUCCESS; }
EOSSTS CDbRange::FixCurrent() { return OS_STS_SUCCESS; }
EOSSTS CDbRange::FixDefault() { return CDbDatum::FixDefault(); }

EOSSTS CDbRange::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  if (!m_pdblookup2) {
    OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL...");
    return OS_STS_SUCCESS;
  }
  // A setting whose device data does not meet the requested kind is left out, which counts as
  // success.
  if (!DeviceDataMeets(GetDeviceData(), a_edbdevicedata)) return OS_STS_SUCCESS;
  CDbMakeXml* pdbmakexml = GetDbMakeXml();
  if (pdbmakexml && pdbmakexml->GetTask()) pdbmakexml->GetTask()->AddArgument(m_pdblookup2->szLexicon, (int)a_lValue, false);
  return OS_STS_SUCCESS;
}

int CDbRange::Copy(long a_lValue) { return CopyCurrentLong((int)a_lValue); }

// Puts value and limits back to the defaults as Reset does, but sets no CONSTRAINT mark itself.
EOSSTS CDbRange::FixDefaultReset() {
  FixDefaultResetLong(m_iDefault);
  dbchanges::Note(this);
  m_iMin = m_iDefaultMin;
  m_iMax = m_iDefaultMax;
  m_iStep = m_iDefaultStep;
  return OS_STS_SUCCESS;
}

// Camera bins whose access is not 0 take part, as for the enumerations.
int CDbRange::MatchAcrossBins() {
  if (m_iBin == DB_BIN_MACHINE) return 1;
  CDbRange* pFirst = nullptr;
  for (int b = 2; b <= 5; b++) {
    CDbDatum* p = DbDatumFind(0, m_iId, b);
    // Bins without an object, without access or with another container type are skipped; if none
    // is left, the result is 1. The type test is also what makes the cast below valid.
    if (!p || p->GetAccess() == 0 || p->GetContainerType() != DB_CONTAINERTYPE_RANGE) continue;
    CDbRange* pr = static_cast<CDbRange*>(p);
    if (!pFirst) {
      pFirst = pr;
      // The first bin taking part must have its current limits at its own defaults. Later bins are
      // compared with that first one, not with their own defaults, so one bin at 0 to 8 beside a
      // first bin at 0 to 10 gives 0.
      if (pr->GetMin() != pr->GetDefaultMin() || pr->GetMax() != pr->GetDefaultMax() ||
          pr->GetStep() != pr->GetDefaultStep())
        return 0;
    } else if (pr->GetMin() != pFirst->GetMin() || pr->GetMax() != pFirst->GetMax() ||
               pr->GetStep() != pFirst->GetStep()) {
      return 0;
    }
  }
  return 1;
}
