// db_cdbrange.h: the range-setting container (CDbRange): a value on a grid
// between a minimum and a maximum, with current and default limits.
#pragma once

#include "db_cdbdatum.h"

class CDbRange : public CDbDatum {
  // The snapshot copies the changeable members as they are.
  friend class CDbSnapshotAccess;

 public:
  CDbRange();
  CDbRange(EDBID a_edbid, EDBBIN a_edbbin);
  ~CDbRange() override;

  // 1 when the two values differ, else 0.
  int Compare(long a_lCurrent, long a_lCandidate) override;
  virtual void InitRangeLong(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess, EDBDEVICEDATA a_edbdevicedata,
                             int a_iCurrent, int a_iMin, int a_iMax, int a_iStep, int a_iDefault, int a_iDefaultMin,
                             int a_iDefaultMax, int a_iDefaultStep);
  virtual int GetMin();
  virtual int GetMax();
  virtual int GetStep();
  virtual int GetDefaultMin();
  virtual int GetDefaultMax();
  virtual int GetDefaultStep();
  virtual EOSSTS Reset();
  // DB_STS_BADARG with the broken rule logged, else DB_STS_SUCCESS (value
  // stored, CONSTRAINT marked).
  virtual EOSSTS SetCurrent(int a_iValue, int a_iMin, int a_iMax, int a_iStep);
  // DB_STS_BADARG with the broken rule logged, else DB_STS_SUCCESS; marks
  // nothing.
  virtual EOSSTS SetDefault(int a_iValue, int a_iMin, int a_iMax, int a_iStep);
  // DB_STS_NOTMODIFIABLE, DB_STS_REFUSED off the range or its grid, else
  // DB_STS_SUCCESS.
  virtual EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue);
  virtual EOSSTS FixAccess();
  virtual EOSSTS FixCurrent();
  virtual EOSSTS FixDefault();
  virtual EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata);
  virtual int Copy(long a_lValue);
  virtual EOSSTS FixDefaultReset();

  int MatchAcrossBins();

 private:
  int m_iMin, m_iMax, m_iStep;
  int m_iDefaultMin, m_iDefaultMax, m_iDefaultStep;
};
