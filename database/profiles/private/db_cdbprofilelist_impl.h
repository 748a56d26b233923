// db_cdbprofilelist_impl.h: the implementation of the profile list, shared
// by the profile sources only. Every field starts zeroed.
#pragma once

#include <cstdint>

#include "db_cdbprofilelist.h"
#include "db_cdbprofileitem.h"
#include "db_profilefolder.h"
#include "db_types.h"

class CDatabase;
class COsXmlTask;

// One file collected by an export, in a list.
struct DbProfileExportFile {
  DbProfileExportFile* pNext;
  char szPath[DB_PROFILE_PATHSIZE];
  uint64_t u64Size;
};

// The folders of the list, each a 512-byte path ("" when unknown).
struct DbProfileFolders {
  char szInstalled[DB_PROFILE_PATHSIZE];
  char szInstalledGraphics[DB_PROFILE_PATHSIZE];
  char szUser[DB_PROFILE_PATHSIZE];
  char szUserGraphics[DB_PROFILE_PATHSIZE];
  char szShared[DB_PROFILE_PATHSIZE];
  char szSharedGraphics[DB_PROFILE_PATHSIZE];
  char szLegacy[DB_PROFILE_PATHSIZE];
  char szLegacyGraphics[DB_PROFILE_PATHSIZE];
  // The "profiles" folder of a named user (export and import for another user).
  char szOtherUser[DB_PROFILE_PATHSIZE];
  // QVM_PROFILESDIR, "" when unset.
  char szOverride[DB_PROFILE_PATHSIZE];
};

class CDbProfileListImpl {
 public:
  // Finds the folders, makes the report task, makes the first-use copy.
  explicit CDbProfileListImpl(CDatabase* a_pdatabase);
  // Sync(false), then every item and the report task are deleted.
  ~CDbProfileListImpl();
  CDbProfileListImpl(const CDbProfileListImpl&) = delete;
  CDbProfileListImpl& operator=(const CDbProfileListImpl&) = delete;

  // ---- Slots ---------------------------------------------------------------------
  // The item in the current slot / slot 0 (null when empty).
  CDbProfileItem* GetCurrentProfile();
  CDbProfileItem* GetDatabaseResourceProfile();
  // A new item of file a_szFilename (null: the Default) with the list's
  // installed folders and the user (a_blShared: shared) folders.
  CDbProfileItem* NewItem(const char* a_szFilename, const char* a_szGraphicFilename, bool a_blShared);
  // The first free slot, or DB_PROFILELIST_SLOTS when full.
  unsigned FreeSlot() const;
  // Deletes the item of a slot; the following slots move down by one.
  void RemoveSlot(unsigned a_uSlot);
  // The first visible item named a_szName (shown name; null: any), or DB_PROFILELIST_SLOTS.
  unsigned FindVisible(const char* a_szName) const;
  // Deletes every item.
  void DeleteAll();

  // ---- Folders -------------------------------------------------------------------
  void FindFolders();
  // Holds the user's own profile folder for the configured one (FindFolders).
  void HoldUserFolder();
  // Makes the configured user folder's parents when missing and holds the
  // user's folder: false when none is held (nothing may be written).
  bool UserFolderForWriting();
  void FirstUseCopy();
  // The installed stamp graphics in force again, on models that have stamps.
  void RestoreStamps(bool a_blRegardless, bool a_blNoRebuild);
  // Copies the user folder over the legacy folder when due (a_blSkip: never).
  void Sync(bool a_blSkip);

  // ---- Operations of the public methods ------------------------------------------
  EOSSTS Load(bool a_blHeaderOnly);
  EOSSTS SetCurrent(const char* a_szName);
  EOSSTS SetCurrent(const char* a_szGroup, const char* a_szFile, unsigned a_uSize);
  EOSSTS Restore();
  void Remember();
  EOSSTS Reset(bool a_blAll);
  EOSSTS Delete(const char* a_szNext);
  EOSSTS RestoreInstalledProfiles(bool a_blShare);
  EOSSTS Create(const char* a_szName, const char* a_szGraphicFile, CDbProfileItem* a_pSource,
                bool a_blNoTranslations, bool a_blUnconditional, bool a_blUseGivenName);
  EOSSTS Save();
  EOSSTS Rename(const char* a_szName, const char* a_szGraphicFile);
  EOSSTS Save(const char* a_szGroup, char* a_szFileName, unsigned a_uFileNameSize, unsigned* a_puLength);
  EOSSTS UpdateShare(EDBID a_edbid);
  EOSSTS ResetAllProfileNotifications();
  EOSSTS Export(const char* a_szPackageFile, const char* a_szFolder, int a_iDepth, const char* a_szUser);
  EOSSTS Import(const char* a_szPackageFile, bool a_blKeep, const char* a_szUser);
  const char* ReportProfileList();
  const char* ProfileItem(int a_iLevel);
  const char* ReportProfileItem(int a_iLevel);
  const char* ReportDataFile(const char* a_szGroup);
  void Free();
  void FilterProfilesByType(const char* a_szType);
  bool IsProfileModified();
  bool IsRemembered();
  // Lowers a range setting of the current window to its current maximum.
  void FixCurrentValueRange(EDBID a_edbid);
  void Dump();

  // ---- State (all zero at construction) --------------------------------------------
  CDatabase* m_pdatabase = nullptr;
  uint32_t m_u32Current = 0;
  CDbProfileItem* m_apdbprofilelist[DB_PROFILELIST_SLOTS] = {};
  DbProfileExportFile* m_pExportList = nullptr;
  // One task of 262,144 bytes for every report of the list and its items.
  COsXmlTask* m_posxmltask = nullptr;
  DbProfileFolders m_folders = {};
  char m_szRemembered[DB_PROFILE_PATHSIZE] = {};
  // A profile file was created, saved, renamed, deleted, restored or imported.
  bool m_blChanged = false;
  // The user's profile folder (m_folders.szUser), held while the list lives.
  DbProfileFolder m_heldUser;
  // A shared folder apart from it, held while trusted.
  DbProfileFolder m_heldShared;
  // Set by an import: Sync runs even without per-user folders.
  bool m_blCopyWithoutUserFolders = false;
  // Loaded, and the current profile not applied since.
  bool m_blLoadedButNotSet = false;
};
