// db_cdbenum.h: the enumerated-setting container (CDbEnum): a current and a
// default list of values beside the long value, a saved default list for
// selection lists and an owned profile container. Setting classes override
// the virtual slots; callers always go through them.
#pragma once

#include "db_cdbdatum.h"

constexpr int DB_ENUM_INLINE = 16;
constexpr int DB_ENUM_GROWTH = 256;
// What GetCurrentItem/GetDefaultItem answer for an index outside the list:
// no enumeration counts this low, so it is never taken for a real value.
constexpr int DB_ENUM_NOITEM = -0x7fffffff;

class CDbEnum : public CDbDatum {
  // The snapshot copies the changeable members as they are.
  friend class CDbSnapshotAccess;

 public:
  explicit CDbEnum(bool a_blSelection = false);
  CDbEnum(EDBID a_edbid, EDBBIN a_edbbin, bool a_blSelection);
  ~CDbEnum() override;

  // 0 when equal; 1 when the candidate is in the current list, else 0.
  int Compare(long a_lCurrent, long a_lCandidate) override;
  virtual void InitEnumLong(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess, EDBDEVICEDATA a_edbdevicedata,
                            int a_iCurrent, int a_iDefault);
  // DB_STS_SUCCESS added or present; DB_STS_FAIL when the list could not grow
  // (unchanged).
  virtual EOSSTS AddCurrentItem(int a_iValue);
  // 0; the current value follows a removed current item.
  virtual EOSSTS DeleteCurrentItem(int a_iValue);
  virtual EOSSTS DeleteAllCurrentItems();
  // The current list becomes the a_iCount values of a_pi in their order, each
  // once, as DeleteAllCurrentItems and an AddCurrentItem of each value leave
  // it (one mark of the changed list stands for theirs); DB_STS_FAIL when the
  // list could not grow (the values that fit stay).
  EOSSTS SetCurrentItems(const int* a_pi, int a_iCount);
  // The current (a_blDefault: default) list's values in their order, and
  // their count in *a_piCount; valid until the list changes.
  const int* GetItems(bool a_blDefault, int* a_piCount) const;
  virtual int GetCurrentItemCount();
  // The value at the index, DB_ENUM_NOITEM outside the list.
  virtual int GetCurrentItem(int a_iIndex);
  virtual EOSSTS AddDefaultItem(int a_iValue);
  virtual EOSSTS DeleteDefaultItem(int a_iValue);
  virtual EOSSTS DeleteAllDefaultItems();
  virtual int GetDefaultItemCount();
  virtual int GetDefaultItem(int a_iIndex);
  virtual int HasCurrentItem(int a_iValue);
  virtual int HasDefaultItem(int a_iValue);
  virtual EOSSTS Reset();
  virtual EOSSTS ResetDefaultList();
  virtual int Copy(long a_lValue);
  virtual EOSSTS FixDefaultReset();
  // DB_STS_NOTMODIFIABLE, DB_STS_REFUSED not in the current list, else
  // DB_STS_SUCCESS.
  virtual EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue);
  virtual EOSSTS FixAccess();
  virtual EOSSTS FixCurrent();
  // Application rules of the model configuration, then side gating.
  virtual EOSSTS FixDefault();
  virtual EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata);

  bool IsSelectionList() const { return m_blSelection; }
  void SetSelectionList(bool a_blSelection);
  CDbEnum* GetProfileContainer() const { return m_pdbenumProfile; }
  CDbEnum* NewProfileContainer();
  int MatchAcrossBins();

 private:
  struct List {
    int iCapacity;
    int iCount;
    int aiInline[DB_ENUM_INLINE];
    int* pi;
  };
  static int Find(const List& a_list, int a_iValue);
  static EOSSTS Add(List& a_list, int a_iValue);
  static void Remove(List& a_list, int a_iIndex);
  static bool Reserve(List& a_list, int a_iCapacity);
  static void FreeStorage(List& a_list);
  void CopyDefaultToCurrent();
  void InitLists();

  List m_listCurrent;
  List m_listDefault;
  int m_iSavedCount;
  int* m_piSaved;
  CDbEnum* m_pdbenumProfile;
  bool m_blSelection;
};
