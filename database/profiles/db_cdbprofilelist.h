// db_cdbprofilelist.h: the profile list (CDbProfileList) the settings
// database owns: every profile the user can choose (the built-in Default in
// slot 0, then the installed, user and shared profiles), which one is
// current, and the folders in which profiles and their pictures live.
//
// A handle over its implementation. Without one (a failed construction)
// every operation logs "m_pdbprofilelistimpl is null" at level 64 and
// answers DB_STS_FAIL, null, false or nothing. Statuses are database
// statuses: DB_STS_SUCCESS, DB_STS_FAIL, DB_STS_REFUSED (bad or duplicate
// name, bad graphic file, file not found) and DB_STS_NOTMODIFIABLE (denied by
// the restriction mask, or the current profile is modified).
// No lock: callers hold the driver's interface lock (or DataEntry's).
#pragma once

#include "db_types.h"

class CDatabase;
class CDbProfileListImpl;

// The restriction mask of the driver key ForceProfileConfig: a set bit denies.
enum EDBPROFILECONFIG : int {
  DB_PROFILECONFIG_HIDEDEFAULT = 0x1,  // the Default profile is hidden
  DB_PROFILECONFIG_2 = 0x2,            // kept for the UI program
  DB_PROFILECONFIG_4 = 0x4,            // kept for the UI program
  DB_PROFILECONFIG_NOCHANGE = 0x8,     // no create, save, rename, delete, import
  DB_PROFILECONFIG_NOEXPORT = 0x10,    // no export
  DB_PROFILECONFIG_32 = 0x20,          // kept for the UI program
  DB_PROFILECONFIG_ALL = 0x3f,
};

// Slots of the list: loading never fills more.
constexpr unsigned DB_PROFILELIST_SLOTS = 2048;

class CDbProfileList {
 public:
  // Finds the folders and makes the first-use copy; the list stays empty
  // until Load. Room is always 2,048 profiles (a_uCount above 2047 is logged).
  CDbProfileList(CDatabase* a_pdatabase, unsigned a_uCount);
  // Copies the user folder back to the legacy one when due, frees every item.
  ~CDbProfileList();
  CDbProfileList(const CDbProfileList&) = delete;
  CDbProfileList& operator=(const CDbProfileList&) = delete;

  // Non-zero when any of a_edbprofileconfig's bits is set in the mask (read
  // once per process).
  static int CheckConfig(int a_edbprofileconfig);

  // ---- Loading, choosing, applying ------------------------------------------------
  // Fills the list from the built-in entry and the folders and chooses the
  // current profile (applied by the next SetCurrent(null)): 0, else a failure status.
  EOSSTS Load();
  // Makes the visible profile of that name current and applies it; null or
  // "" re-applies the current one (right after Load: settles the choice).
  // 0, else a failure status.
  EOSSTS SetCurrent(const char* a_szName);
  // Applies the group ("profileall", "profileiaprinter", "profilenoiaprinter",
  // "profilesortbarcode") of the a_uSize-byte data file a_szFile onto the
  // settings; the current profile stays. 0, else a failure status.
  EOSSTS SetCurrent(const char* a_szGroup, const char* a_szFile, unsigned a_uSize);
  // SetCurrent of the remembered name.
  EOSSTS Restore();
  // Notes the current profile's name for Restore.
  void Remember();
  // a_blAll false: SetCurrent(null); true: back to the built-in defaults.
  EOSSTS Reset(bool a_blAll);
  // Whether the current profile's settings were changed since it was applied or saved.
  bool IsProfileModified();
  // Whether the current profile is the one Remember noted.
  bool IsRemembered();

  // ---- Deleting, restoring --------------------------------------------------------
  // Deletes (an installed one: hides) the current profile and makes the
  // visible profile a_szNext (empty: the first visible) current.
  EOSSTS Delete(const char* a_szNext);
  // Back to the installed profiles (a_blShare: the share file too); Default current.
  EOSSTS RestoreInstalledProfiles(bool a_blShare);

  // ---- Creating, saving, renaming, sharing -----------------------------------------
  EOSSTS Create(const char* a_szName, const char* a_szGraphicFile);
  EOSSTS Save();
  EOSSTS Rename(const char* a_szName, const char* a_szGraphicFile);
  // Takes a shared value back into the setting after its list was rebuilt.
  EOSSTS UpdateShare(EDBID a_edbid);
  // Current values become the profile values (through the Default item).
  EOSSTS ResetAllProfileNotifications();

  // ---- Export and import -----------------------------------------------------------
  EOSSTS Export(const char* a_szPackageFile, const char* a_szUser);
  EOSSTS Import(const char* a_szPackageFile, bool a_blKeep, const char* a_szUser);

  // ---- Reports: texts owned by the list, valid until Free or the next report --------
  const char* ReportProfileList();
  const char* ProfileItem(int a_iLevel);
  const char* ReportProfileItem(int a_iLevel);
  const char* ReportDataFile(const char* a_szGroup);
  // Empties the report task; the items stay.
  void Free();

  // ---- Small services ---------------------------------------------------------------
  // Hides (and marks filtered) every profile of that type; "" changes nothing.
  void FilterProfilesByType(const char* a_szType);
  // Logs the list at level 1.
  void Dump();
  // Folder texts; null on failure.
  const char* GetUserProfileGraphicsDirectory();
  const char* GetUserProfileDirectory();
  const char* GetInstalledProfileGraphicsDirectory();
  // The user folder for a user profile, else the installed folder.
  const char* GetCurrentProfileDirectory();

  // The implementation, for the profile sources and their tests.
  CDbProfileListImpl* GetImpl() { return m_pdbprofilelistimpl; }

 private:
  CDbProfileListImpl* m_pdbprofilelistimpl;
};
