// db_cdbdatum.h: the setting object base (CDbDatum) and the process-wide
// setting table [11 windows][DB_IDS ids][6 bins] with its header objects.
//
// One table exists per live CDatabase; a second database is refused while
// one lives (CDatabase). The header objects (notifier, device-XML holder,
// fallback datum) are made with the first object registered in a table and
// freed with it by Shutdown. No lock: callers serialise (driver interface lock).
#pragma once

#include <cstddef>
#include <cstdint>

#include "db_types.h"

class CDbNotify;
class CDbMakeXml;
class COsXmlTask;

constexpr size_t DB_STRINGSIZE = 1024;

class CDbDatum {
  // The snapshot copies the changeable members as they are.
  friend class CDbSnapshotAccess;

 public:
  // Zeroed objects; every form runs InitStatic(false).
  CDbDatum();
  // Registers this object (or a_pdbdatumRegistered) in window 0 at (id, bin).
  CDbDatum(EDBID a_edbid, EDBBIN a_edbbin);
  CDbDatum(EDBID a_edbid, EDBBIN a_edbbin, CDbDatum* a_pdbdatumRegistered);
  // Window copy: stores itself at (window, id, bin) and takes name, data
  // type, container type and device data from the window-0 object (if any).
  CDbDatum(EDBID_WINDOW a_edbidwindow, EDBID a_edbid, EDBBIN a_edbbin);
  virtual ~CDbDatum();
  // Nonzero when value a differs from b in the sense of the setting; the
  // base logs "Should never called this virtual function in dbdatum..." and answers 0.
  virtual int Compare(long a_lA, long a_lB);

  CDbDatum(const CDbDatum&) = delete;
  CDbDatum& operator=(const CDbDatum&) = delete;

  // ---- Registration and initialisation ------------------------------------
  // Stores a_pdbdatum (or this) in window 0 at (id, bin); ids and bins out of
  // the table are refused with a log line.
  void InitCDbDatum(EDBID a_edbid, EDBBIN a_edbbin, CDbDatum* a_pdbdatum);
  void InitDatumLong(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess, EDBDEVICEDATA a_edbdevicedata,
                     int a_iCurrent, int a_iDefault);
  // DB_STS_SUCCESS, or DB_STS_BADARG with the first failed check logged.
  EOSSTS InitDatumString(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess, EDBDEVICEDATA a_edbdevicedata,
                         size_t a_sizetMax, char* a_szCurrent, char* a_szDefault, char* a_szRestore,
                         char* a_szPrevious, char* a_szProfile);
  // Creates the header objects of the current table once per table.
  static void InitStatic(bool a_blArm);
  // Allocates a new zeroed table; OS_STS_FAIL when one exists already or the
  // allocation fails.
  static EOSSTS CreateTable();
  static bool TableExists();
  static void SetDatabase(CDatabase* a_pdatabase);
  static CDatabase* GetDatabase();
  // Deletes the header objects and frees the table (nothing without a table).
  static void Shutdown();

  // ---- Identity -------------------------------------------------------------
  int GetWindow() const { return m_iWindow; }
  EDBID GetId() const { return (EDBID)m_iId; }
  EDBBIN GetBin() const { return (EDBBIN)m_iBin; }
  const char* GetClassName() const { return m_szName; }
  EDBDATATYPE GetDataType() const { return (EDBDATATYPE)m_iDataType; }
  EDBCONTAINERTYPE GetContainerType() const { return (EDBCONTAINERTYPE)m_iContainerType; }
  void SetIdentity(EDBID a_edbid, EDBBIN a_edbbin, const char* a_szName);
  DbLookup2* GetLookup() const { return m_pdblookup2; }
  void SetLookup(DbLookup2* a_pdblookup2) { m_pdblookup2 = a_pdblookup2; }
  // The lookup name without "DB_ID_"; "???" (and a log line) without a record.
  const char* GetName() const;
  // The TWAIN group of the lookup record, 0 without one.
  uint32_t GetTwainGroup() const;

  // ---- Reading ----------------------------------------------------------------
  // A window copy with access 0 answers its window-0 object's access.
  EDBACCESS GetAccess() const;
  EDBACCESS GetOwnAccess() const { return (EDBACCESS)m_iAccess; }
  EDBDEVICEDATA GetDeviceData() const;
  void SetDeviceData(EDBDEVICEDATA a_edbdevicedata) { m_iDeviceData = a_edbdevicedata; }
  // Access 4, 5, 6, 8; 1, 3, 7 only while EDBSTATE 3 is set.
  bool IsModifiable() const;
  // Runs the get-long callback first unless EDBSTATE 2 is set.
  int GetCurrentLong();
  int GetCurrentLongNoCallback() const { return m_iCurrent; }
  int GetDefaultLong() const { return m_iDefault; }
  int GetRestoreLong() const { return m_iRestore; }
  int GetPreviousLong() const { return m_iPrevious; }
  int GetProfileLong() const { return m_iProfile; }
  void SetProfileLong(int a_i);
  void SetDefaultLong(int a_i);
  // Text readers: null and a log line for a non-text setting.
  const char* GetCurrentString();
  const char* GetCurrentStringNoCallback() const;
  const char* GetDefaultString() const;
  const char* GetPreviousString() const;
  const char* GetProfilesString() const;
  const char* GetRestoreString() const;
  size_t GetSizetMaxString() const { return m_sizetMax; }
  size_t SetSizetMaxString(size_t a_sizet) { m_sizetMax = a_sizet; return 0; }
  int CompareCurrentWithRestoreValue() const;

  // ---- Changing ---------------------------------------------------------------
  // Unchanged value without EDBSTATE 4/5: DB_STS_SUCCESS, nothing done; else
  // ForceCurrentLong.
  EOSSTS SetCurrentLong(int a_iValue);
  // Stores with notification, callback and side/image marks: DB_STS_SUCCESS,
  // DB_STS_BADARG not long.
  EOSSTS ForceCurrentLong(int a_iValue);
  // DB_STS_SUCCESS stored or unchanged, DB_STS_REFUSED too long or not UTF-8,
  // DB_STS_BADARG bad type or null.
  EOSSTS SetCurrentString(const char* a_szCurrent);
  EOSSTS ForceCurrentString(const char* a_szCurrent);
  void SetCurrentLongSimple(int a_iValue);
  void SetCurrentStringSimple(const char* a_szCurrent);
  int CopyCurrentLong(int a_iValue);
  void CopyCurrentString(const char* a_szCurrent);
  void FixDefaultResetLong(int a_iValue);
  void FixDefaultResetString(const char* a_szCurrent);
  // DB_STS_SUCCESS, DB_STS_REFUSED too long (bytes), DB_STS_BADARG bad type or
  // null.
  EOSSTS SetDefaultString(const char* a_szDefault);
  void UpdateProfilesString();
  void Remember();
  void Restore();
  // Answers the old access; marks ACCESS, or clears all marks when set to 0.
  EDBACCESS SetAccess(EDBACCESS a_edbaccess);
  // Stores the access without any notification (model fixing).
  void SetAccessQuiet(EDBACCESS a_edbaccess);
  void SetModified();
  static void ClearModified();
  bool WasModified() const;
  static CDbDatum* GetModified();
  bool WasModifiedWindow() const;
  // DB_STS_SUCCESS, or DB_STS_BADARG for a kind outside 1-5.
  EOSSTS RegisterCallback(EDBCALLBACK a_edbcallback, PFNDBCALLBACK a_pfn, void* a_pvContext);
  // True when a get callback (long or string) is registered: reading the
  // current value asks the device.
  bool HasGetCallback() const { return m_apfn[DB_CALLBACK_GETLONG - 1] || m_apfn[DB_CALLBACK_GETSTRING - 1]; }
  bool HasSetCallback() const { return m_apfn[DB_CALLBACK_SETLONG - 1] || m_apfn[DB_CALLBACK_SETSTRING - 1]; }
  void Load();
  void DeviceUpdate();
  // Base rule of the camera bins (needs the model configuration); 0.
  EOSSTS FixDefault();
  void FreeDynamicLookup2EnumTable();
  // Appends one argument to the device-XML task; 0.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata, const char* a_szName);
  // True when the two device-data masks meet (0x78 or 0x55 on both sides).
  static bool DeviceDataMeets(int a_iMine, int a_iRequest);

  // ---- The table ------------------------------------------------------------
  // Indexes are not checked here: callers check what arrives from outside.
  static CDbDatum* DbDatumFind(int a_iWindow, int a_iId, int a_iBin);
  static CDbDatum* DbDatumFindQuick(int a_iWindow, int a_iId, int a_iBin);
  static CDbDatum* DbDatumFindFirst();
  static CDbDatum* DbDatumFindFirstInBin(int a_iBin);
  static CDbDatum* DbDatumFindFirstIgnoreAccess();
  static CDbDatum* DbDatumFindNext(CDbDatum* a_pdbdatum);
  static CDbDatum* DbDatumFindNextInBin(CDbDatum* a_pdbdatum);
  static CDbDatum* DbDatumFindNextIgnoreAccess(CDbDatum* a_pdbdatum);
  // The slot itself (null when empty or without a table).
  static CDbDatum* Slot(int a_iWindow, int a_iId, int a_iBin);
  // The table's window-0 slots themselves, DB_BINS per id in id order (the
  // slot of id i and bin b at [i * DB_BINS + b]), for a walk that reads
  // them without a call each; null without a table.
  static CDbDatum* const* Window0Slots();
  // Calls a_pfn once for every object of the table (at its own slot), in
  // slot order; nothing without a table.
  static void ForEachObject(void (*a_pfn)(CDbDatum* a_pdbdatum, void* a_pv), void* a_pv);
  static void SetSlot(int a_iWindow, int a_iId, int a_iBin, CDbDatum* a_pdbdatum);
  static EDBBIN GetBinOtherSide(EDBBIN a_edbbin);
  static EDBBIN GetBinSameSide(EDBBIN a_edbbin);

  // ---- Header objects --------------------------------------------------------
  static CDbNotify* GetDbNotify();
  static CDbMakeXml* GetDbMakeXml();
  static CDbDatum* GetFallback();
  static void SetDbState(EDBSTATE a_edbstate);
  static void ClearDbState(EDBSTATE a_edbstate);
  static bool TestDbState(EDBSTATE a_edbstate);
  static uint32_t GetDbStateWord();
  static int GetWindowCount();
  static void SetWindowCount(int a_iCount);

 protected:
  void CallCallback(int a_iKind);
  void MarkSidesAndImages(bool a_blString);
  void MarkPartner(int a_iFlag, int a_iPartnerBin, bool a_blString);
  EOSSTS CheckCurrentString(const char* a_szCurrent) const;

  int m_iWindow;
  int m_iId;
  int m_iBin;
  const char* m_szName;
  int m_iDataType;
  int m_iContainerType;
  int m_iDeviceData;
  int m_iAccess;
  DbLookup2* m_pdblookup2;
  // Long form.
  int m_iCurrent, m_iDefault, m_iRestore, m_iPrevious, m_iProfile;
  // Text form (buffers owned by the derived object).
  size_t m_sizetMax;
  char* m_szCurrent;
  char* m_szDefault;
  char* m_szRestore;
  char* m_szPrevious;
  char* m_szProfile;
  PFNDBCALLBACK m_apfn[DB_CALLBACKS];
  void* m_apvContext[DB_CALLBACKS];

 private:
  void Zero();
};

// The buffer size of the device-configuration task: a task never grows beyond it.
constexpr unsigned int DB_MAKEXMLTASKSIZE = 65536u;

// Holder of the task into which settings write their device configuration.
class CDbMakeXml {
 public:
  CDbMakeXml();
  ~CDbMakeXml();
  COsXmlTask* GetTask() const { return m_posxmltask; }
  // The window whose windowadd is being written (0 outside one), so that a
  // window-0 object writing a copy's value finds the copy's window.
  int GetWindow() const { return m_iWindow; }
  void SetWindow(int a_iWindow) { m_iWindow = a_iWindow; }
  CDbMakeXml(const CDbMakeXml&) = delete;
  CDbMakeXml& operator=(const CDbMakeXml&) = delete;

 private:
  COsXmlTask* m_posxmltask;
  int m_iWindow = 0;
};

// The end marks of ids 0 and DB_ID_LAST.
class CUNDEFINED : public CDbDatum {
 public:
  CUNDEFINED() = default;
  ~CUNDEFINED() override = default;
};
class CLAST : public CDbDatum {
 public:
  CLAST() = default;
  ~CLAST() override = default;
};
