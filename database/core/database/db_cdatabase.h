// db_cdatabase.h: the settings database (CDatabase): owns the lookup, label
// and model-configuration tables and the notifier, fills the setting table
// with every setting object, and offers finding, reading and changing.
//
// One database per process at a time: a second one while another lives is
// refused (its constructor logs and leaves it without a table; every finder
// then answers null). No lock of its own: callers hold the driver's interface
// lock. Statuses are the database's (db_types.h): DB_STS_SUCCESS,
// DB_STS_FAIL, DB_STS_REFUSED (by list, range or length),
// DB_STS_WRONGCONTAINER, DB_STS_BADARG, DB_STS_NOTMODIFIABLE, DB_STS_OFFLINE.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db_types.h"

class CDbDatum;
class CDbLookup;
class CDbLabel;
class CDbConfig;
class CDbNotify;
class CDbMakeXml;
class CDbIa;
class COsXmlTask;
class CDbVersion;
class CDev;
class CDbProfileList;
class CDbSorter;
class CDbStamps;
class CDbFrame;
struct CDatabaseState;
struct DbDeviceSimulation;
struct DbDebug;

class CDatabase {
 public:
  CDatabase();
  ~CDatabase();
  CDatabase(const CDatabase&) = delete;
  CDatabase& operator=(const CDatabase&) = delete;

  // True when construction got its table and objects.
  bool IsValid() const;

  // ---- Loading ------------------------------------------------------------------
  // API 1: the lookup table of a_szModule, then the profiles (whose failure
  // they log themselves): DB_STS_SUCCESS, or the lookup's failure status;
  // DB_STS_BADARG for another API.
  EOSSTS Load(EDBAPI a_edbapi, EDBLOADMETHOD a_edbloadmethod, const char* a_szModule, bool a_blUnused);
  EOSSTS LoadLookup(EDBAPI a_edbapi, EDBLOADMETHOD a_edbloadmethod, const char* a_szModule);

  // ---- Finding (null and a log line for bad arguments) -----------------------------
  CDbDatum* Find(int a_iId);
  CDbDatum* FindInBin(int a_iBin, int a_iId);
  CDbDatum* FindMachineOrBin(int a_iBin, int a_iId);
  CDbDatum* FindInWindowBin(EDBID_WINDOWBIN a_edbidwindowbin, int a_iId);
  CDbDatum* FindInWindowBin(EDBID_WINDOW a_edbidwindow, int a_iBin, int a_iId);
  CDbDatum* FindDirect(int a_iBin, int a_iId);
  CDbDatum* FindFromName(int a_iBin, const char* a_szName);

  // ---- Windows and bins -------------------------------------------------------------
  int GetWindow();
  int GetWindow(CDbDatum* a_pdbdatum);
  int GetWindowBin();
  EOSSTS SetWindow(int a_iWindow);
  int GetWindowMax();
  // window * 4 + bin - 2 for bins 2-5; -1 for bins 0, 1; bin 6: 0 (-1 for
  // window 10); -1 for arguments outside the table.
  static int ComposeWindowBin(int a_iWindow, int a_iBin);
  // false (outputs 0) for a window bin outside 0-43.
  static bool DecomposeWindowBin(int a_iWindowBin, int* a_piWindow, int* a_piBin);
  // window bin % 4 + 2; "bad a_edbidwindowbin..." and 0 outside 0-43.
  static int GetBinFromWindowBin(int a_iWindowBin);
  // Chooses the window bin of the current window from the enabled cameras:
  // a side's bitonal bin, or its colour bin when that is enabled too and the
  // window bin list starts with a colour bin; bin 6 when none is enabled.
  void SetCurrentWindowBin();
  void DeleteAllWindows();
  // Moves every window above the current one down by one and disables the
  // cameras of window 10: DB_STS_SUCCESS, or DB_STS_NOTMODIFIABLE when window
  // 1 has no enabled camera.
  EOSSTS DeleteCurrentWindow(int a_iWindowBin);
  static int GetBinOtherSide(int a_iBin);
  static int GetBinSameSide(int a_iBin);
  static int GetBinOppositeImageSide(int a_iBin);
  static const char* GetContextTag(int a_iBin);
  static const char* GetAccessTag(int a_iAccess);

  // ---- Object facts (null object: "Bad a_hdbdatum..." and 0 / null) --------------------
  int GetId(CDbDatum* a_pdbdatum);
  int GetBin(CDbDatum* a_pdbdatum);
  int GetDataType(CDbDatum* a_pdbdatum);
  int GetContainerType(CDbDatum* a_pdbdatum);
  const char* GetName(CDbDatum* a_pdbdatum);
  int GetContainerTypeFromId(int a_iId);
  int GetAccessFromId(int a_iId, int a_iBin);

  // ---- State word ---------------------------------------------------------------------
  void SetDbState(EDBSTATE a_edbstate);
  void ClearDbState(EDBSTATE a_edbstate);
  bool TestDbState(EDBSTATE a_edbstate);

  // ---- Parked values --------------------------------------------------------------------
  void SetTaskId(int a_i);
  int GetTaskId();
  // The caller's id of the task being answered, whole (64 bits).
  void SetReplyId(unsigned long a_u64);
  unsigned long GetReplyId();
  void SetScanSource(EDBSCANSOURCE a_edbscansource);
  EDBSCANSOURCE GetScanSource();
  void SetCopyImages(int a_i);
  int GetCopyImages();
  void SetEdbidFirmwareForceDownload(int a_iFirmware);
  int GetEdbidFirmwareForceDownload();
  // The whole text, bounded to the 32-byte slot in one copy; a text that
  // does not fit or a firmware outside 0-4 is refused (logged, slot kept):
  // DB_STS_SUCCESS; DB_STS_BADARG for the firmware, DB_STS_REFUSED for the
  // text.
  EOSSTS SetModelName(int a_iFirmware, const char* a_szText);
  EOSSTS SetWire(int a_iFirmware, const char* a_szText);
  // "" for a firmware outside 0-4.
  const char* GetModelName(int a_iFirmware);
  const char* GetWire(int a_iFirmware);
  void SetEncryptionProfile(const char* a_szText);
  const char* GetEncryptionProfile();
  // DB_STS_SUCCESS, or DB_STS_FAIL when the buffer cannot be had.
  EOSSTS SetData(const char* a_szText, bool a_blIndex);
  const char* GetData(bool a_blIndex);
  uint32_t* GetOverride();
  void* GetEcdoCustomSettings();
  void* DeviceGetColorTableHeader();
  void* DeviceGetEcdoHeader();
  void* DeviceGetEcdoCustomHeader();
  bool GetForceSetAlwaysSets();

  // ---- Sub-objects --------------------------------------------------------------------------
  CDbConfig* GetDbConfig();
  CDbNotify* GetDbNotify();
  CDbLookup* GetDbLookup();
  CDbLabel* GetDbLabel();
  COsXmlTask* GetXmlTask();
  CDbMakeXml* GetDbMakeXml();

  // ---- Profiles, sorter, stamps ---------------------------------------------------------
  // Each forwards to the profile list, the sort manager or the stamp
  // graphics and answers the callee's result; without the object (a failed
  // construction) it logs "... not available..." and answers DB_STS_FAIL,
  // 0, false or null. The profile list has only its Default profile
  // (DB_STS_FAIL or null, see db_cdbprofilelist.h); the sort
  // manager has no rule family (DB_STS_NOTMODIFIABLE for texts, see
  // db_cdbsorter.h).
  EOSSTS ProfileSetCurrent(const char* a_szName);
  EOSSTS ProfileSetCurrent(const char* a_szGroup, const char* a_szFile, unsigned a_uSize);
  EOSSTS ProfileRestoreInstalledProfiles(bool a_blShare);
  EOSSTS ProfileUpdateShare(EDBID a_edbid);
  EOSSTS ProfileReset(bool a_blAll);
  const char* ProfileReportProfileList();
  const char* ProfileItem(int a_iLevel);
  const char* ProfileReportProfileItem(int a_iLevel);
  const char* ProfileReportDataFile(const char* a_szGroup);
  // A non-empty name creates that profile from the current settings; a null
  // or empty name saves the current profile.
  EOSSTS ProfileCreate(const char* a_szName, const char* a_szGraphicFile);
  EOSSTS ProfileRename(const char* a_szName, const char* a_szGraphicFile);
  EOSSTS ProfileDelete(const char* a_szNext);
  EOSSTS ProfileExport(const char* a_szPackageFile, const char* a_szUser);
  EOSSTS ProfileImport(const char* a_szPackageFile, bool a_blKeep, const char* a_szUser);
  void ProfileFree();
  void FilterProfilesByType(const char* a_szType);
  const char* ProfileGetUserProfileGraphicsDirectory();
  const char* ProfileGetUserProfileDirectory();
  const char* ProfileGetInstalledProfileGraphicsDirectory();
  const char* ProfileGetCurrentProfileDirectory();
  // Clear(kind): 1 done, else 0 with "Error Resetting Current Sorter data from Defaults...%d".
  int SorterResetXml(int a_iKind);
  // With a text: Set(kind, current) and, with a_blBoth, Set(kind, backup);
  // without: Clear(kind). 1 done, else 0 (logged).
  int SorterSetXml(int a_iKind, const char* a_szXml, bool a_blBoth);
  // The barcode family's current text for 0x10000000, else all families';
  // from g_posmem, the caller frees it; null when there is none.
  char* SorterGetXml(int a_iKind, bool a_bl);
  EOSSTS SorterSaveProfile();
  bool SorterIsProfileModified();
  // 393,216: the size of the database's XML task.
  static int SorterGetMaxBufferSize();
  int IsStampGraphicSizeValid(const char* a_szPath);
  EOSSTS StampGraphicAdd(const char* a_szTask);
  EOSSTS StampGraphicDelete(const char* a_szTask);
  CDbSorter* GetDbSorter();
  CDbStamps* GetDbStamps();

  // ---- Lookup and labels ----------------------------------------------------------------------
  DbLookup2* LookupEdbid(int a_iId);
  DbLookup2* LookupLexicon(const char* a_szLexicon);
  DbLookup2* LookupDriverLexicon(const char* a_szTwainLexicon);
  DbLookup2Enum* LookupDbEnum(const DbLookup2* a_p, int a_iValue);
  DbLookup2Enum* LookupDbEnumIndex(const DbLookup2* a_p, int a_iIndex);
  DbLookup2Enum* LookupLexiconEnum(const DbLookup2* a_p, const char* a_szLexicon);
  // The item of a setting's value by its lexicon: setting lexicon + value lexicon.
  int LookupLexiconEnumValue(const char* a_szLexicon, const char* a_szValue);
  void LookupDump(const char* a_szName);
  DbLookup2* LookupGet(CDbDatum* a_pdbdatum);
  const char* LabelGet(const char* a_szKey, const char* a_szFallback, int a_iIndex);
  EOSSTS UpdateLabels();

  // ---- Model configuration (forwarders) ---------------------------------------------------------
  void ConfigAdd(const char* a_szId, EDBCONFIGTARGET a_e);
  void ConfigDelete(const char* a_szId, EDBCONFIGTARGET a_e);
  bool ConfigExists(const char* a_szId, EDBCONFIGTARGET a_e);
  const char* ConfigGetString(const char* a_szId, EDBCONFIGTARGET a_e);
  uint64_t ConfigGetNumber(const char* a_szId, EDBCONFIGTARGET a_e);
  void ConfigSetString(const char* a_szId, const char* a_szText, EDBCONFIGTARGET a_e);
  void ConfigSetNumber(const char* a_szId, uint64_t a_u64, EDBCONFIGTARGET a_e);
  uint64_t ConfigRangeGetMin(const char* a_szId, EDBCONFIGTARGET a_e);
  uint64_t ConfigRangeGetMax(const char* a_szId, EDBCONFIGTARGET a_e);
  void ConfigRangeSetMin(const char* a_szId, uint64_t a_u64, EDBCONFIGTARGET a_e);
  void ConfigRangeSetMax(const char* a_szId, uint64_t a_u64, EDBCONFIGTARGET a_e);
  void ConfigEnumAdd(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_e);
  void ConfigEnumDelete(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_e);
  bool ConfigEnumExists(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_e);
  const char* ConfigEnumGetFirst(const char* a_szId, EDBCONFIGTARGET a_e);
  const char* ConfigEnumGetNext(const char* a_szId, const char* a_szPrev, EDBCONFIGTARGET a_e);
  void ConfigDump();

  // ---- Model configuration loading and versions (forwarders; false, or
  //      "en_usa", without a store) ------------------------------------------------------------------
  bool ConfigLoadReportInquiry(const char* a_szText, uint32_t a_u32Length, bool a_blInterfaceOpen,
                               bool a_blImageComponent, int a_iFirmware);
  bool ConfigProcessReportInquiry(const char* a_szModel, CDev* a_pdev);
  // True once the model configuration has been applied to this database.
  bool ConfigIsReportInquiryProcessed();
  bool ConfigProcessReportInquiryXml(const char* a_szPrefix, const char* a_szText, int a_iFirmware);
  const char* ConfigUseLanguage(bool a_blDevice, int a_iFirmware);
  // The version texts of this database (null when it could not be made).
  CDbVersion* GetDbVersion();

  // ---- Notification (forwarders) ------------------------------------------------------------------
  void NotifySet(int a_iMask, CDbDatum* a_pdbdatum);
  void NotifyReset(int a_iMask, CDbDatum* a_pdbdatum);
  CDbDatum* NotifyGet(int a_iMask, int a_iWindow, int a_iBin, int a_iId);
  CDbDatum* NotifyGetFirst(int a_iMask);
  CDbDatum* NotifyGetNext(int a_iMask, CDbDatum* a_pdbdatum);
  int NotifyGetSidesCount();
  int NotifyGetImagesCount();
  void NotifyResetAll();
  void NotifyResetProfiles();

  // ---- Reading and changing long values ------------------------------------------------------------
  // Validates with the window-0 object, stores through the datum, then lets
  // every setting react (FixCurrentAll; only the setting's own FixCurrent
  // with a_blForce). ENERGYSTAR and POWEROFFTIMEOUT are snapped into their
  // range when writable and answer Validate's status.
  EOSSTS SetCurrentLong(CDbDatum* a_pdbdatum, int a_iValue, bool a_blForce);
  EOSSTS SetCurrentLongFromId(int a_iId, int a_iValue, bool a_blForce);
  EOSSTS SetCurrentLongFromIdBin(int a_iId, int a_iBin, int a_iValue);
  EOSSTS SetCurrentLongIgnoreAccess(CDbDatum* a_pdbdatum, int a_iValue);
  EOSSTS ForceCurrentLong(CDbDatum* a_pdbdatum, int a_iValue);
  EOSSTS ForceCurrentLongFromId(int a_iId, int a_iValue);
  EOSSTS ResetCurrent(CDbDatum* a_pdbdatum);
  EOSSTS ResetCurrentFromId(int a_iId);
  EOSSTS ValidateLongFromId(int a_iId, int a_iValue);
  EOSSTS SetProfilesLong(CDbDatum* a_pdbdatum, int a_iValue);
  int GetCurrentLong(CDbDatum* a_pdbdatum);
  int GetCurrentLongNoCallback(CDbDatum* a_pdbdatum);
  int GetDefaultLong(CDbDatum* a_pdbdatum);
  int GetRestoreLong(CDbDatum* a_pdbdatum);
  int GetPreviousLong(CDbDatum* a_pdbdatum);
  int GetProfileLong(CDbDatum* a_pdbdatum);
  int GetCurrentLongFromId(int a_iId);
  int GetDefaultLongFromId(int a_iId);
  int GetRestoreLongFromId(int a_iId);
  int GetCurrentLongFromIdBin(int a_iId, int a_iBin);
  int IsValueMatch(CDbDatum* a_pdbdatumA, CDbDatum* a_pdbdatumB);
  // IsValueMatch with the same setting on the other side / in the other image
  // kind of the same side (current window).
  int IsCurrentOtherSideMatch(CDbDatum* a_pdbdatum);
  int IsCurrentOtherStreamMatch(CDbDatum* a_pdbdatum);
  CDbDatum* IsAnyWasModified(int a_iId);
  int GetAccess(CDbDatum* a_pdbdatum);
  EOSSTS SetAccess(CDbDatum* a_pdbdatum, EDBACCESS a_edbaccess);
  EOSSTS SetAccessFromId(int a_iId, EDBACCESS a_edbaccess);
  void Remember(CDbDatum* a_pdbdatum);
  void RememberAll();
  void RestoreAll();
  // Copies every setting's changeable state (values, access, current lists
  // and ranges, change marks) for RestoreSnapshot; a transaction takes it
  // after RememberAll.
  void TakeSnapshot();
  // Forgets the copy (a transaction that succeeded, or one whose changes a
  // copy of the settings does not cover).
  void DropSnapshot();
  // Puts back the state TakeSnapshot copied, when there is a copy and the
  // current profile is still the remembered one, then gives each setting
  // with a set callback its remembered value again and runs the access
  // rules: the state RestoreAll reaches, without replaying the profile.
  // False, nothing done, when it cannot (RestoreAll then does the work).
  bool RestoreSnapshot();
  EOSSTS RegisterCallback(EDBCALLBACK a_edbcallback, int a_iId, int a_iBin, PFNDBCALLBACK a_pfn, void* a_pvContext);

  // ---- Lists, ranges and texts ------------------------------------------------------------------------
  int EnumGetCurrentItemCount(CDbDatum* a_pdbdatum);
  int EnumGetCurrentItem(CDbDatum* a_pdbdatum, int a_iIndex);
  int EnumGetDefaultItemCount(CDbDatum* a_pdbdatum);
  int EnumGetDefaultItem(CDbDatum* a_pdbdatum, int a_iIndex);
  // The current (a_blDefault: default) items of an enumerated setting (its
  // window-0 object's) in their order, and their count in *a_piCount; valid
  // until the list changes. Null and 0 for any other object.
  const int* EnumGetItems(CDbDatum* a_pdbdatum, bool a_blDefault, int* a_piCount);
  int EnumHasCurrentItem(CDbDatum* a_pdbdatum, int a_iValue);
  EOSSTS EnumAddItem(CDbDatum* a_pdbdatum, int a_iValue);
  // The current list of an enumerated setting (its window-0 object's)
  // becomes the a_iCount values of a_piItems, as EnumDeleteAllItems and an
  // EnumAddItem of each leave it (CDbEnum::SetCurrentItems); OS_STS_FAIL for
  // a null object, DB_STS_WRONGCONTAINER for no enumeration (silently).
  EOSSTS EnumSetItems(CDbDatum* a_pdbdatum, const int* a_piItems, int a_iCount);
  EOSSTS EnumDeleteItem(CDbDatum* a_pdbdatum, int a_iValue);
  EOSSTS EnumDeleteAllItems(CDbDatum* a_pdbdatum);
  EOSSTS EnumAddDefaultItem(CDbDatum* a_pdbdatum, int a_iValue);
  EOSSTS EnumDeleteDefaultItem(CDbDatum* a_pdbdatum, int a_iValue);
  // DB_STS_BADARG for a null datum, DB_STS_WRONGCONTAINER for no list, else
  // DB_STS_SUCCESS with the default list emptied.
  EOSSTS EnumDeleteAllDefaultItems(CDbDatum* a_pdbdatum);
  // The window-0 current list, checked: 0 (logged with the setting's name)
  // for a null datum, no list or a setting without access.
  int EnumGetItemCount(CDbDatum* a_pdbdatum);
  int EnumGetCurrentItemCount(int a_iId);
  int EnumHasDefaultItem(CDbDatum* a_pdbdatum, int a_iValue);
  // The window-0 current item, unchecked; 0 for no list.
  int EnumGetItem(CDbDatum* a_pdbdatum, int a_iIndex);
  int EnumIsSelectionList(CDbDatum* a_pdbdatum);
  // 1 when the camera bins' lists are alike (and for anything not a list).
  int EnumMatchAcrossBins(CDbDatum* a_pdbdatum);
  int RangeGetCurrentMin(CDbDatum* a_pdbdatum);
  int RangeGetCurrentMax(CDbDatum* a_pdbdatum);
  int RangeGetCurrentStep(CDbDatum* a_pdbdatum);
  int RangeGetDefaultMin(CDbDatum* a_pdbdatum);
  int RangeGetDefaultMax(CDbDatum* a_pdbdatum);
  int RangeGetDefaultStep(CDbDatum* a_pdbdatum);
  // 1 when the camera bins' ranges are alike (and for anything not a range).
  int RangeMatchAcrossBins(CDbDatum* a_pdbdatum);
  EOSSTS RangeSetCurrent(CDbDatum* a_pdbdatum, int a_iValue, int a_iMin, int a_iMax, int a_iStep);
  EOSSTS RangeSetDefault(CDbDatum* a_pdbdatum, int a_iValue, int a_iMin, int a_iMax, int a_iStep);
  const char* GetCurrentString(CDbDatum* a_pdbdatum);
  const char* GetDefaultString(CDbDatum* a_pdbdatum);
  const char* GetProfilesString(CDbDatum* a_pdbdatum);
  // Copies the current text into the profile text: DB_STS_SUCCESS, or
  // DB_STS_FAIL for a null datum.
  EOSSTS UpdateProfilesString(CDbDatum* a_pdbdatum);
  // A read-only text answers DB_STS_NOTMODIFIABLE and keeps its value;
  // DB_STS_REFUSED refused; DB_STS_SUCCESS stored.
  EOSSTS SetCurrentString(CDbDatum* a_pdbdatum, const char* a_szText);
  EOSSTS ForceCurrentString(CDbDatum* a_pdbdatum, const char* a_szText);
  // By id, without Validate: DB_STS_FAIL when not found, else the store's status.
  EOSSTS SetCurrentStringFromId(int a_iId, const char* a_szText);
  EOSSTS ForceCurrentStringFromId(int a_iId, const char* a_szText);
  const char* GetCurrentStringFromId(int a_iId);
  const char* GetCurrentStringNoCallback(int a_iId);
  // The maximum length of a text setting; 0 (logged) for anything else.
  int StringGetMaxLength(int a_iId);
  int StringGetMaxLength(CDbDatum* a_pdbdatum);
  // Bytes equal to a_c among the first a_iLength bytes (never past the NUL).
  static int StringContains(const char* a_szText, int a_iLength, char a_c);
  // Marks PROFILES while the current list differs from the profile container's.
  void CompareProfileContainer(CDbDatum* a_pdbdatum);
  // 1 when both lists have the same length and each value of one is in the other.
  static int IsSameList(const long* a_plA, long a_lA, const long* a_plB, long a_lB);

  // ---- Passes over all settings ------------------------------------------------------------------------
  void FixCurrentAll(CDbDatum* a_pdbdatumChanged);
  void FixAccessAll();
  void FixDefaultReset(CDbDatum* a_pdbdatum);
  int IsIdSupported(int a_iId);

  // ---- Model defaults and access ---------------------------------------------------------------------
  // The whole default pass for the connected model: the model's override
  // text, the image-address rules (made when "indexingformat" lists "none",
  // kept on a repeated call, freed when no longer listed; without them the
  // pass goes on), the sheet height, every setting's FixDefault, the
  // current profile, FixAccessAll, and the two dumps in dump mode.
  void FixDefaultAll();
  // Applies the model's override text (CDbConfig::GetModelDb); the first
  // badly formed element, an over-long id, bin name, value or element, or an
  // unknown setting stops the pass with a log line; earlier stores stay.
  void FixDefaultUsingModelDb();
  // Removes the default-list values that the configured enumeration (the
  // lookup's TWAIN lexicon or lexicon, with "prefix_" when given) does not
  // list for the target, then FixDefaultReset.
  void FixDefaultEnumFromDbConfig(CDbDatum* a_pdbdatum, EDBCONFIGTARGET a_edbconfigtarget, const char* a_szPrefix);
  // Rebuilds the default list from the configured enumeration (feeder
  // target); an empty result makes the setting inaccessible.
  void BuildDefaultEnumFromDbConfig(CDbDatum* a_pdbdatum, const char* a_szPrefix, bool a_blSkipNone);
  // The values first..last whose lexicon a_szName lists for the target
  // become the default list: DB_STS_SUCCESS, or DB_STS_FAIL for a null
  // setting or one without lookup record.
  EOSSTS BuildOrderedListFromDbConfig(CDbDatum* a_pdbdatum, int a_iFirst, int a_iLast, const char* a_szName,
                                      EDBCONFIGTARGET a_edbconfigtarget);
  // Removes from a paper-size default list every size (but "none") that has
  // no width or height or is wider or taller than the configured sheet
  // (common target). DB_STS_SUCCESS.
  EOSSTS EnumSizeConstrainDefaultList(CDbDatum* a_pdbdatum);
  // 1 when accessible in some bin and neither disabled (1) nor hidden (2).
  int IsIdSupportedAndNotHidden(int a_iId);
  // 1 when the colour (bitonal) front or rear window-0 object is accessible.
  int IsIdColor(int a_iId);
  int IsIdBitonal(int a_iId);
  // A4 (18) where the locale measures in metric, else US letter (2).
  int GetDefaultSupportedSizes();
  // Access DB_ACCESS_READWRITE or DB_ACCESS_HIDDEN from the configured item
  // a_szEnabled and enumeration a_szType for the current side (flatbed when
  // GetFirmware is 2): the result of SetAccess.
  EOSSTS SetAccessMetersAndCals(CDbDatum* a_pdbdatum, const char* a_szValue, bool a_blHideOnFlatbed,
                                const char* a_szEnabled, const char* a_szType);
  EOSSTS SetAccessMeters(CDbDatum* a_pdbdatum, const char* a_szValue, bool a_blHideOnFlatbed);
  // Access DB_ACCESS_READWRITE when "diagnostictype" lists the value for the
  // current side, else DB_ACCESS_HIDDEN: the result of SetAccess.
  EOSSTS SetAccessDiag(CDbDatum* a_pdbdatum, const char* a_szValue);
  // The access of an edge-fill setting once IMAGEEDGEFILL and the
  // configured "edgefill" have been considered (0 for a null setting).
  EDBACCESS FixAccessEdgeFill(CDbDatum* a_pdbdatum);
  // Lets the ECDO rule of bins 2-5 rebuild its list as after a change of
  // LANGUAGE (only when both are supported).
  void ReloadEcdo();
  // 1 when the first ECDO header entry of the value carries the
  // multiple-colour algorithm name (DB_ECDO_ALGORITHM_MULTIPLECOLOR).
  int IsEcdoMultipleColor(int a_iEcdo);

  // ---- Feed and scan source ---------------------------------------------------------------------------
  // Whether the coming scan uses the flatbed (a_blHasFlatbed: the model is
  // known to have one).
  bool NeedScanFromFlatbed(bool a_blHasFlatbed);
  bool IsPapersourceADFSpecific();
  // FIRMWARE's current value (1 feeder, 2 flatbed, 3 both); others logged.
  int GetFirmware();
  // "adf", "flatbedviaadf", the configured "devicetypeflatbed" or "".
  const char* GetCurrentDeviceType();
  // FEEDERLOADED, read through its callback at most once every 2 seconds
  // of the monotonic clock (a process-wide cache, no lock: callers hold
  // the interface lock).
  int GetFeederLoaded();
  // Sets SLEEVEDOCUMENT back from FOLDED when the other settings forbid it.
  void ValidateSleeveDocument();

  // ---- Image address ------------------------------------------------------------------------------------
  // The image-address rules, null until FixDefaultAll made them.
  CDbIa* GetDbIa();
  // Stores the label of the key (or "???") as the last image-address
  // error, bounded to its 1024 bytes; null or "" clears it.
  void SetLastImageAddressError(const char* a_szKey);
  const char* GetLastImageAddressError();

  // ---- Camera partners ------------------------------------------------------------------------------------
  // The same id in the other-side / same-side bin of the current window (a
  // machine datum yields itself); null, logged, for a null datum.
  CDbDatum* GetDatumOtherSide(CDbDatum* a_pdbdatum);
  CDbDatum* GetDatumSameSide(CDbDatum* a_pdbdatum);
  // True when CAMERAENABLE of that bin in the current window is 2 (enabled).
  bool GetCameraEnable(int a_iBin);

  // ---- Catalogue ------------------------------------------------------------------------------------------
  void NewMachine();
  void NewCamera();
  void NewWindow();
  void DeleteMachine();
  void DeleteCamera();
  void DeleteWindow();
  // True when the class of setting a_iId has a FixCurrent of its own (or of
  // a base with rules); false for a class whose FixCurrent is its
  // container's, which does nothing, and for an id outside the catalogue.
  static bool HasOwnFixCurrent(int a_iId);
  // True when setting a_iId is of machine scope (its objects sit in the
  // machine bin only); false for camera and window settings and for an id
  // outside the catalogue.
  static bool IsMachineSetting(int a_iId);
  // The slots (id * DB_BINS + bin) a FixCurrentAll pass visits, in its
  // order: every bin of each setting whose class has a FixCurrent of its
  // own (the machine bin of a machine setting, bins 2-5 of the others), ids
  // ascending; *a_piCount gets their number. Constant data.
  static const int16_t* FixCurrentSlots(int* a_piCount);
  // Per slot of FixCurrentSlots, in its order: -1 where the class's
  // FixCurrent may act on a change of any setting, else the number n
  // (0-63) of the list of settings whose change it acts on, as the class
  // declares them (db_follows.h): after another setting's change it does
  // nothing. (*a_ppu64Followers)[id] has bit n set for each list n that
  // names setting id (DB_IDS words). Constant data.
  static const int8_t* FixCurrentFollows(const uint64_t** a_ppu64Followers);

  // ---- Device simulation records ---------------------------------------------------------------------
  // The simulation the driver asks the device library for (false) or the
  // one a simulated device offers (true, written by the report parser);
  // null without state. Layout in db_devicesimulation.h.
  DbDeviceSimulation* GetDeviceSimulation(bool a_blOffered);
  // The caller's debug record (zeroed with the database); null without state.
  DbDebug* GetDebug();

  // ---- Device configuration XML -------------------------------------------------------------------
  // Sends the task of GetDbMakeXml to the device library or to the image
  // processor: OS_STS_SUCCESS; the device callback answers OS_STS_DISCONNECTED
  // when the device is disconnected, anything else non-zero for other failures.
  typedef int (*PFNDBSENDTASK)(void* a_pvContext);
  // Builds setconfig (once, or for the feeder and then the flatbed), the
  // sorter tasks, stampconfig, createcamera, windowadd and setwindoworder in
  // the task of GetDbMakeXml and hands each to the callbacks (either may be
  // null), on the caller's thread. DB_STS_SUCCESS; DB_STS_OFFLINE when the
  // device callback answers OS_STS_DISCONNECTED for setconfig, a sorter task or
  // stampconfig; DB_STS_FAIL for any other failure.
  // The forced firmware is back at its value from before the call on return.
  EOSSTS MakeXmlAll(PFNDBSENDTASK a_pfnTapir, PFNDBSENDTASK a_pfnDevice, void* a_pvContext);
  // Sub-commands of createcamera for "front", "flatbed" or "rear":
  // DB_STS_SUCCESS (also when nothing is to be said), DB_STS_FAIL after a
  // failure, with the elements closed.
  EOSSTS MakeXmlBarCodeSubCommand(COsXmlTask* a_posxmltask, const char* a_szCamera);
  EOSSTS MakeXmlImageRotateOrthogonalCharSetSubCommand(COsXmlTask* a_posxmltask, const char* a_szCamera);
  // One argument of the window-0 setting (id, bin), named a_szName or its
  // lexicon: DB_STS_SUCCESS (nothing added for a missing or inaccessible
  // setting), DB_STS_FAIL for a failure (no lookup record or value entry, not
  // a list or range).
  EOSSTS MakeXmlAddArgument(COsXmlTask* a_posxmltask, int a_iId, int a_iBin, const char* a_szName);
  // 1 when the camera bin of that window is to be sent, else 0 (bins outside
  // 2-5 and windows outside the table logged). The text is not written.
  int GetNeedSendWindowAdd(int a_iBin, int a_iWindow, EDBDEVICEDATA a_edbdevicedata, char* a_szText,
                           size_t a_sizetText);
  // Empties a_posxmltask (null: GetXmlTask), starts it with the parked task
  // and reply ids and a reportstatus of a_szStatus, and finalizes it when
  // asked: DB_STS_SUCCESS, or DB_STS_FAIL when the builder latched an error
  // or there is no task.
  EOSSTS CreateTaskReportStatus(const char* a_szStatus, COsXmlTask* a_posxmltask, bool a_blFinalize);
  // The device-data mask of an accessible setting; 0 otherwise ("Bad
  // a_hdbdatum..." for null).
  EDBDEVICEDATA GetDeviceData(CDbDatum* a_pdbdatum);
  // Calls the after-store callback of every machine setting with device data.
  void DeviceUpdateAll();

  // ---- Dump -------------------------------------------------------------------------------------------------
  // Writes every window-0 object, bin by bin, into the log folder:
  // DB_STS_SUCCESS, or DB_STS_FAIL when the file cannot be created.
  EOSSTS Dump(const char* a_szName);

  // ---- Printer and stamp strings ------------------------------------------------------------------------
  // Shapes of a print sequence's indexing segment of a_iLength characters
  // (a length of 0 or less matches): only 'Z'; 'E' then 'Z'; "E F" then 'Z'.
  static bool IsPrintStringEmpty(const char* a_szSegment, int a_iLength);
  static bool IsPrintStringE(const char* a_szSegment, int a_iLength);
  static bool IsPrintStringEF(const char* a_szSegment, int a_iLength);
  // Expands a print sequence into the four printer lines (one per quarter of
  // the sequence when IMAGEADDRESS is supported, else all into the first):
  // DB_STS_SUCCESS; DB_STS_REFUSED for a bad token, delimiter or format, for
  // output past the fourth line, or for a line longer than the limit (which
  // also stores the last printer error for "E_EXCEEDSMAXIMUM"). Null texts
  // append nothing.
  EOSSTS ConstructPrinterStrings(char a_aszLines[4][512], const char* a_szSequence, long a_lDelimiter,
                                 long a_lDateFormat, long a_lCounter, long a_lDigits, long a_lIndexFormat,
                                 long a_lTimeFormat, long a_lDocument, long a_lSheet, const char* a_szMessage1,
                                 const char* a_szMessage2, const char* a_szMessage3, const char* a_szMessage4,
                                 const char* a_szMessage5, const char* a_szMessage6, const char* a_szAddressA,
                                 const char* a_szAddressB, const char* a_szAddressC, const char* a_szAddressD);
  // Expands a stamp template into three lines ('N' starts the next; output
  // past the third is dropped): DB_STS_SUCCESS, or DB_STS_REFUSED for a bad
  // token, delimiter or format or for a line that does not fit its 512 bytes.
  EOSSTS ConstructStampTextStrings(char a_aszLines[3][512], const char* a_szTemplate, long a_lDelimiter,
                                   long a_lDateFormat, long a_lCounter, long a_lDigits, long a_lIndexFormat,
                                   long a_lTimeFormat, const char* a_szMessage1, const char* a_szMessage2,
                                   const char* a_szMessage3, const char* a_szMessage4, const char* a_szMessage5,
                                   const char* a_szMessage6);
  // DB_STS_FAIL without the configuration item "stamp"; DB_STS_SUCCESS while
  // EDBSTATE 3 is set; else the expansion's status, or DB_STS_REFUSED (last
  // printer error stored) for a line longer than STAMPTEXTTEMPLATE's maximum
  // length.
  EOSSTS ValidateStampTextStrings(const char* a_szTemplate, long a_lDelimiter, long a_lDateFormat, long a_lCounter,
                                  long a_lDigits, long a_lIndexFormat, long a_lTimeFormat, const char* a_szMessage1,
                                  const char* a_szMessage2, const char* a_szMessage3, const char* a_szMessage4,
                                  const char* a_szMessage5, const char* a_szMessage6);
  // The text one sequence token stands for, from the current settings, into
  // a_szSimulation (512 bytes, always terminated; a missing message or
  // address setting gives ""): DB_STS_SUCCESS; DB_STS_FAIL no output buffer,
  // no printer, or the indexing number not defined; DB_STS_REFUSED bad token
  // or format.
  EOSSTS ConvertPrinterSequenceToSimulation(char a_cToken, char* a_szSimulation);
  // Puts the indexing tokens of PRINTERWRITESEQUENCESTRING in step with the
  // indexing format and stores an edited sequence by id; always DB_STS_SUCCESS.
  EOSSTS UpdatePrintString(CDbDatum* a_pdbdatum, int a_iIndexingFormat);
  // Sets the access of a printer setting after a_iId changed to a_iValue.
  void FixAccessPrinterDatum(CDbDatum* a_pdbdatum, int a_iId, int a_iValue);
  // Switches PRINTERENABLED / PRINTONIMAGEFRONT on, or any of the three
  // printing switches off, to follow the indexing format; always
  // DB_STS_SUCCESS.
  EOSSTS TurnPrintingOnOff(int a_iId, CDbDatum* a_pdbdatum, int a_iIndexingFormat);
  bool IsPhysicalPrintingEnabled();
  bool IsDigitalPrintingEnabled();
  bool IsDigitalStampingEnabled();
  // STAMPCOUNT when supported, else PRINTERINDEX.
  long GetStampCounter();
  bool KeepStampingPreviewImageRear();
  // Writes "off", "on" or "alwayson" (bounded) into a_szText of a_iSize bytes.
  void GetPatchToggleState(int a_iBin, char* a_szText, int a_iSize);
  // Stores the label of the key (or "???") as the last printer error; a
  // null or empty key clears it.
  void SetLastPrinterError(const char* a_szKey);
  const char* GetLastPrinterError();

  // ---- Sides and image kinds ------------------------------------------------------------------------------
  // Copies one setting's value between the two image kinds of one side /
  // the two sides of one image kind: DB_STS_SUCCESS (also when nothing is to
  // be copied), DB_STS_BADARG for bad arguments, else the setter's status.
  EOSSTS CopyImageToImage(CDbDatum* a_pdbdatumDst, CDbDatum* a_pdbdatumSrc);
  EOSSTS CopySideToSide(CDbDatum* a_pdbdatumDst, CDbDatum* a_pdbdatumSrc);
  // Copies every differing camera setting of window 0 that the destination
  // accepts (a pair of sides only on a duplex model); a selection list that
  // cannot go between image kinds is logged and left as it is.
  void CopyFromSrcBinToDstBin(int a_iBinSrc, int a_iBinDst);
  // Carries the enabled image kind over to the disabled one (once per
  // change of IMAGESDIFFERENT to false, or always with a_blForce).
  void CopyImagesDifferent(bool a_blForce);
  // With SIDESDIFFERENT false, carries the active side over to the other.
  void CopySidesDifferent();
  // Sets IMAGESDIFFERENT from the cameras, colour detection and toggle
  // patch: the store's status, DB_STS_SUCCESS when the setting is not found.
  EOSSTS FixImagesDifferent(bool a_blNoCopy);
  // True when every long setting of the bin's front equals its rear.
  bool IsFrontAndRearIdentical(int a_iBin);
  // The partner that a change must be carried to, or null.
  CDbDatum* GetLinkedImage(CDbDatum* a_pdbdatum);
  CDbDatum* GetLinkedSide(CDbDatum* a_pdbdatum);
  // Enabled camera bins (all four for two-sided input, else the fronts).
  int GetNumCameraEnable();
  // 0-3 from the bin of the current window bin.
  int GetCameraIndex();

  // ---- Frame geometry (frames of window bins, presets, crop boxes) ---------------------------
  // Forwarders to the frame geometry (db_cdbframe.h).
  int IsValidFrame(int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iAngle, int a_iMinWidth, int a_iMinHeight,
                   int a_iPhysicalWidth, int a_iPhysicalHeight);
  int ConvertWindowSizeFromFrame(int a_iX, int a_iY, int a_iWidth, int a_iHeight);
  int Convert1200FromSupportedSizes(int a_iSize, bool a_blCentre, int a_iWidth, int a_iHeight, int a_iId);
  // The preset every window frame of bins 2-5 matches (no skew, y offset 0,
  // one width and one height among the non-zero ones), else 1 (NONE).
  int ConvertSupportedSizesFromCurrentFrame();
  // Stores x, y, width, height and skew angle of one window bin with each
  // object's own setter, then one FixCurrentAll: DB_STS_SUCCESS, or
  // DB_STS_BADARG (logged) for a window outside 0-10 or a bin outside 2-5.
  EOSSTS SetFrameAngle(int a_iWindow, int a_iBin, int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iAngle);
  // Stores the barcode search region of one window bin, a FixCurrentAll
  // after each value: DB_STS_SUCCESS, or DB_STS_BADARG as SetFrameAngle.
  EOSSTS SetBarcodeSearchRegion(int a_iWindow, int a_iBin, int a_iX, int a_iY, int a_iWidth, int a_iHeight);
  // The frame value of a_pdbdatum (FRAMEWIDTH, FRAMEHEIGHT, FRAMEXOFFSET,
  // FRAMEYOFFSET) clipped to the sheet of the source the coming scan uses
  // (flatbed or feeder): offsets on the sheet, extents ending on it and not
  // below their range minimum. The current value (logged) when the bin
  // lacks a frame setting or for another setting.
  int GetAdjustedFrame(CDbDatum* a_pdbdatum);
  // Reloads the custom page sizes USER0-USER9 from the configuration.
  void ConvertLoadCustomSupportedSizes();
  // Lowers a range setting's maximum (and current value) to the physical
  // height (PHYSICALHEIGHTADJUST, else the configured sheet height); with
  // a_blOnlyLower nothing changes while its maximum is below that height.
  // Frame y offset and height keep the rotated frame on the page.
  void FixRangeFromPhysicalHeightAdjust(CDbDatum* a_pdbdatum, bool a_blOnlyLower);
  // Keeps in a preset list only the presets no taller than the physical
  // height; the first kept one becomes current when the current one went.
  void FixImagePresetFromPhysicalHeightAdjust(CDbDatum* a_pdbdatum);
  // The tallest y offset + height over the counted crop boxes of every
  // window (by preset for SUPPORTEDSIZES and WINDOWSIZE); 0 for other settings.
  int GetHeightMax(CDbDatum* a_pdbdatum);
  // 1 when the crop box of that bin (current window) counts, else 0.
  int IsDefinedCropbox(int a_iBin);
  static int IsCroppingBoxAllow(int a_iCroppingMode);
  int IsCroppingBoxAlignmentCenter(int a_iCroppingMode);
  // The cropping mode of a preview scan; 0 (logged) outside preview.
  int GetCroppingForPreview(int a_iCroppingMode);
  // Images that a_iPages pages produce with the enabled cameras; 0 for no
  // pages or a configured sheet count; 1 for one merged page.
  int GetOutputImageCountGivenPageCount(int a_iPages);

 private:
  CDatabaseState* m_p;
};
