// db_cdbprofilelist.h: the profile list (CDbProfileList) as the settings
// database uses it: a handle over its implementation, made once by the
// database with room for its profiles.
//
// The list holds only the built-in Default profile: Load reads it into the
// database, SetCurrent("Default"), SetCurrent(null), Reset apply it. Every
// other operation logs "Profile operation not available..." at level 64
// (OS_LOG_ASSERT) and answers 1, or null for texts. Without an
// implementation (a failed construction) every operation logs
// "m_pdbprofilelistimpl is null" at level 64 and answers the same.
// No lock: callers hold the driver's interface lock.
#pragma once

#include "db_types.h"

class CDatabase;
struct CDbProfileListImpl;

class CDbProfileList {
 public:
  // Room for a_uCount profiles (the database passes 64).
  CDbProfileList(CDatabase* a_pdatabase, unsigned a_uCount);
  ~CDbProfileList();
  CDbProfileList(const CDbProfileList&) = delete;
  CDbProfileList& operator=(const CDbProfileList&) = delete;

  // Loads the Default profile into the database (records read before a
  // damaged one stay): 0, else 1 ("Load failed..." logged).
  EOSSTS Load();
  // Makes the named profile current and applies it; null re-applies the
  // current one: 0, else a failure status (1 for a name other than "Default").
  EOSSTS SetCurrent(const char* a_szName);
  // Applies the group ("profileall", ...) of the a_uSize-byte profile data
  // file a_szFile onto the settings: 0, else a failure status.
  EOSSTS SetCurrent(const char* a_szGroup, const char* a_szFile, unsigned a_uSize);
  // Back to the installed profiles (a_blShare: the share file too): 0, 14
  // while the current profile is modified, else a failure status.
  EOSSTS RestoreInstalledProfiles(bool a_blShare);
  // Copies one shared setting into the share record: 0, else a failure status.
  EOSSTS UpdateShare(EDBID a_edbid);
  // Resets the current profile (a_blAll: to the built-in defaults): 0, else a failure status.
  EOSSTS Reset(bool a_blAll);
  // Report texts owned by the list (valid until Free or the next report); null on failure.
  const char* ReportProfileList();
  const char* ProfileItem(int a_iLevel);
  const char* ReportProfileItem(int a_iLevel);
  const char* ReportDataFile(const char* a_szGroup);
  // A new profile from the current settings / the current profile saved: 0, 4, 14, else a failure status.
  EOSSTS Create(const char* a_szName, const char* a_szGraphicFile);
  EOSSTS Save();
  EOSSTS Rename(const char* a_szName, const char* a_szGraphicFile);
  // Deletes the current profile and makes a_szNext current: 0, 4, 14, else a failure status.
  EOSSTS Delete(const char* a_szNext);
  EOSSTS Export(const char* a_szPackageFile, const char* a_szUser);
  EOSSTS Import(const char* a_szPackageFile, bool a_blKeep, const char* a_szUser);
  // Hides every profile of that type.
  void FilterProfilesByType(const char* a_szType);
  // Frees what the list holds for its reports.
  void Free();
  // Folder texts; null on failure.
  const char* GetUserProfileGraphicsDirectory();
  const char* GetUserProfileDirectory();
  const char* GetInstalledProfileGraphicsDirectory();
  const char* GetCurrentProfileDirectory();

 private:
  CDbProfileListImpl* m_pdbprofilelistimpl;
};
