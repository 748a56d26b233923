// db_cdbprofileitem.h: one profile of the profile list (CDbProfileItem): a
// named, saved set of settings kept as an XML file, or the built-in Default
// profile (the DATABASE entry of the library's resource directory, which
// gives every setting of the model its access, device-data mask, values and
// list or range per bin).
//
// A handle over a zeroed state block; a handle whose block could not be had
// ("Nope nope nope..." logged) answers failure, null or false everywhere.
// Statuses are database statuses: DB_STS_SUCCESS, DB_STS_FAIL, DB_STS_REFUSED
// (bad or duplicate name, bad graphic file, file not found) and
// DB_STS_NOTMODIFIABLE (denied by the restriction mask or a modified profile).
// No lock: callers hold the driver's interface lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db_types.h"

class CDatabase;
class CDbDatum;
class COsXml;
class COsXmlTask;
struct CDbProfileItemState;
struct DbProfileApply;
class DbProfileText;

// Sizes of an item's texts, terminator included.
constexpr size_t DB_PROFILE_NAMESIZE = 181;
constexpr size_t DB_PROFILE_IDSIZE = 32;
constexpr size_t DB_PROFILE_PATHSIZE = 512;
constexpr size_t DB_PROFILE_VERSIONSIZE = 16;
constexpr size_t DB_PROFILE_FAMILYSIZE = 32;
constexpr size_t DB_PROFILE_GROUPSIZE = 16;
constexpr size_t DB_PROFILE_TYPESIZE = 32;
// The locale table: 32 entries of a 16-byte key ("l_en_usa") and a 181-byte
// name, in a block of 6,305 bytes; a key whose first byte is 0 is free.
constexpr int DB_PROFILE_LOCALES = 32;
constexpr size_t DB_PROFILE_LOCALEKEYSIZE = 16;
constexpr size_t DB_PROFILE_LOCALEENTRYSIZE = DB_PROFILE_LOCALEKEYSIZE + DB_PROFILE_NAMESIZE;
constexpr size_t DB_PROFILE_LOCALETABLESIZE = 6305;
// The id of the built-in Default profile and the version written into every file.
constexpr const char* DB_PROFILE_DEFAULTID = "20060526175022900";
constexpr const char* DB_PROFILE_DRIVERVERSION = "01000000";
// Profile texts of 15 bytes or less are no profiles.
constexpr unsigned DB_PROFILE_MINSIZE = 16;
// Task sizes: a saved profile, the share file and data files; the list's report task.
constexpr unsigned DB_PROFILE_SAVETASKSIZE = 0x10000;
constexpr unsigned DB_PROFILE_REPORTTASKSIZE = 0x40000;
// The longest profileitem of the list's report: its lines' own text (under
// 320 characters) and its values in CDATA, each at its longest with every
// three characters a "]]>" (which takes 15): name, shown name, id and
// picture path. The report task grows by such an entry as it fills, so it
// holds every profile of the list's slots.
constexpr unsigned DB_PROFILE_REPORTENTRYSIZE =
    320 + 5 * (2 * (DB_PROFILE_NAMESIZE - 1) + (DB_PROFILE_IDSIZE - 1) + (DB_PROFILE_PATHSIZE - 1));

// The share record: one value per setting shared by all profiles, in this order.
enum EDBPROFILESHARE : int {
  DB_PROFILESHARE_ENERGYSTAR = 0,
  DB_PROFILESHARE_POWEROFFTIMEOUT = 1,
  DB_PROFILESHARE_POWEROFFTIMEOUTENABLED = 2,
  DB_PROFILESHARE_ADFTIMEOUTENABLED = 3,
  DB_PROFILESHARE_TRANSPORTTIMEOUT = 4,
  DB_PROFILESHARE_TRANSPORTTIMEOUTRESPONSE = 5,
  DB_PROFILESHARE_TRANSPORTAUTOSTART = 6,
  DB_PROFILESHARE_COUNT = 7,
};
// The setting of each share record entry.
extern const EDBID g_aedbidProfileShare[DB_PROFILESHARE_COUNT];

class CDbProfileItem {
 public:
  // An item of file a_szFilename (null: the Default profile) with its picture,
  // the list's four folders (kept as pointers), database and report task.
  CDbProfileItem(const char* a_szFilename, const char* a_szGraphicFilename, const char* a_szInstalledFolder,
                 const char* a_szInstalledGraphicsFolder, const char* a_szUserFolder,
                 const char* a_szUserGraphicsFolder, CDatabase* a_pdatabase, COsXmlTask* a_posxmltask);
  // An item without file, folders or task (the built-in entry alone).
  explicit CDbProfileItem(CDatabase* a_pdatabase);
  // Frees the locale table, the share record and the state.
  ~CDbProfileItem();
  CDbProfileItem(const CDbProfileItem&) = delete;
  CDbProfileItem& operator=(const CDbProfileItem&) = delete;
  // False when the state block could not be had.
  bool IsValid() const { return m_p != nullptr; }

  // ---- Header texts and flags ---------------------------------------------------
  // Setters copy bounded: a text that does not fit leaves the field unchanged.
  void SetName(const char* a_sz);
  void SetId(const char* a_sz);
  void SetGroup(const char* a_sz);
  void SetGraphicFilename(const char* a_sz);
  void SetFamily(const char* a_sz);
  void SetDriverVersion(const char* a_sz);
  void SetProfileType(const char* a_sz);
  void SetFilename(const char* a_sz);
  // Getters answer "" (never null) for texts.
  const char* GetName() const;
  const char* GetId() const;
  const char* GetGroup() const;
  const char* GetGraphicFilename() const;
  const char* GetFamily() const;
  const char* GetDriverVersion() const;
  const char* GetProfileType() const;
  const char* GetFilename() const;
  void SetProfileDatabaseResource(bool a_bl);
  void SetProfileDefault(bool a_bl);
  void SetProfileInstalled(bool a_bl);
  void SetProfileReadonly(bool a_bl);
  void SetProfileUser(bool a_bl);
  void SetProfileFiltered(bool a_bl);
  // Hidden as asked, except that the Default profile's id is hidden whatever
  // is asked while restriction bit 1 is set.
  void SetProfileHidden(bool a_bl);
  bool IsProfileDatabaseResource() const;
  bool IsProfileDefault() const;
  bool IsProfileInstalled() const;
  bool IsProfileReadonly() const;
  bool IsProfileUser() const;
  bool IsProfileFiltered() const;
  bool IsProfileHidden() const;
  // The folders given at construction ("" when none) and the database and task.
  const char* GetInstalledFolder() const;
  const char* GetInstalledGraphicsFolder() const;
  const char* GetUserFolder() const;
  const char* GetUserGraphicsFolder() const;
  CDatabase* GetDatabase() const;
  COsXmlTask* GetTask() const;
  // The share record (DB_PROFILESHARE_COUNT values), null until LoadShare made it.
  uint32_t* GetShare() const;

  // ---- Names in several languages -------------------------------------------------
  // The name to show: for a_szLanguage ("l_de_deu" or "de_deu"), else for the
  // languages of the locale in order, else the plain name.
  const char* GetLocaleText(const char* a_szLanguage) const;
  // Entry a_i of the locale table: false when free or out of range.
  bool GetLocaleEntry(int a_i, const char** a_pszKey, const char** a_pszText) const;
  // Adds one language's name (the first of a language wins; full table: ignored).
  // DB_STS_FAIL when the table cannot be had.
  EOSSTS AddLocaleEntry(const char* a_szKey, const char* a_szText);
  // This user copy keeps a_pInstalled's names unless its shown name differs
  // or a_blForce (a new name). DB_STS_FAIL when not a user copy of a_pInstalled.
  EOSSTS FixLocale(CDbProfileItem* a_pInstalled, bool a_blForce);
  // The names of a_pSource replace this item's (none when it has none).
  EOSSTS CopyDbProfileLocale(CDbProfileItem* a_pSource);

  // ---- The modified test and dumps ------------------------------------------------
  // Whether the settings differ from this profile's (never for a hidden one).
  bool IsProfileModified() const;
  // Logs a profile text at debug level (a byte-order mark skipped).
  static void DumpProfile(const char* a_szLabel, const char* a_szText, unsigned a_uLength);
  // Logs every field at level 1.
  void Dump() const;

  // ---- Profile files ----------------------------------------------------------------
  // Clears a_posxmltask and writes this profile for a_szGroup into it: 0, or
  // DB_STS_FAIL at an unknown container or when the text outgrows the task.
  EOSSTS Generate(const char* a_szGroup, COsXmlTask* a_posxmltask);
  // Reads the header element the parser stands on into the item: 0, or
  // DB_STS_FAIL when the locale table cannot be had.
  EOSSTS LoadHeader(COsXml* a_posxml);

  // ---- The built-in Default profile -----------------------------------------------
  // Loads the DATABASE entry of the library's resources: its header into
  // this item and, unless a_blHeaderOnly, every record into the database
  // (EDBSTATE 3 while it runs). 0, or 1 on any failure; records stored
  // before a malformed one stay. Blocks on file I/O only.
  EOSSTS LoadDatabaseResource(bool a_blHeaderOnly);
  // The same from a text of a_sizetText bytes (a byte-order mark is skipped).
  EOSSTS LoadDatabaseText(const char* a_szText, size_t a_sizetText, bool a_blHeaderOnly);
  // Returns every accessible profile setting to its default (a_blAll: also
  // the indicator, printer-index and stamp settings), lets the settings fix
  // themselves and records the values as the profile's. 0, or 1 at the
  // first setting of an unknown container or data type.
  EOSSTS ResetToDatabaseResource(bool a_blAll);
  // FixCurrentAll over every accessible setting, then FixAccessAll.
  void FixCurrentAccessAll();

  // ---- Loading ----------------------------------------------------------------------
  // Reads this profile's header (the Default profile: the built-in entry and
  // the share record). a_blResetFlags: flags to their first state;
  // a_blConvert: an INI profile may be converted; a_blConvertOnly: stop after
  // converting. 0 or DB_STS_FAIL.
  EOSSTS Load(bool a_blHeaderOnly, bool a_blResetFlags, bool a_blConvert, bool a_blConvertOnly);
  // Share record = the defaults; with a_blReadFile overridden from
  // "profile.share" of the user folder and applied. 0 or DB_STS_FAIL.
  EOSSTS LoadShare(bool a_blReadFile);

  // ---- Applying ---------------------------------------------------------------------
  // Applies this profile's file (or the data file a_szFile of a_uSize bytes
  // for a_szGroup) to the database, then a_pShared's shared settings;
  // a_blKeep: no reset first. 0 or DB_STS_FAIL; values written stay.
  EOSSTS SetCurrent(CDbProfileItem* a_pShared, const char* a_szGroup, const char* a_szFile, unsigned a_uSize,
                    bool a_blKeep);

  // ---- Saving ------------------------------------------------------------------------
  // Writes this profile's file (and, with a_pShareOwner, the share file): 0 or a failure status.
  EOSSTS Save(CDbProfileItem* a_pShareOwner);
  // New name and/or picture (an empty graphic removes it), saved: 0 or a failure status.
  EOSSTS Rename(const char* a_szName, const char* a_szGraphicFile, CDbProfileItem* a_pInstalled);
  // The current values become the profile values; PROFILES marks cleared.
  EOSSTS ResetAllProfileNotifications();
  // The current lists become the profile containers' lists.
  void SetProfileContainer();
  // Writes or deletes "profile.share" from the share record (Default item): 0 or a failure status.
  EOSSTS SaveShare();
  // Takes a shared value back into the setting after its list was rebuilt: 0.
  EOSSTS UpdateShare(EDBID a_edbid);

  // ---- Reports and data files (texts in the item's task, valid until the next) ------
  // Writes the current settings for a_szGroup into a temporary file of the
  // log folder; its name and length: 0 or DB_STS_FAIL.
  EOSSTS Save(const char* a_szGroup, char* a_szFileName, unsigned a_uFileNameSize, unsigned* a_puLength);
  const char* ProfileItem(bool a_blCurrent, int a_iLevel, bool a_blRoot);
  const char* ReportProfileItem(int a_iLevel);
  const char* ReportDataFile(const char* a_szGroup);

  // ---- INI profiles -------------------------------------------------------------------
  // Converts the INI profile a_szIniFile into an XML file of the user folder
  // (its path into a_szOutPath when given): 0, or 1 when it cannot write.
  int ConvertIni2Xml(const char* a_szIniFile, bool a_blSkipIfConverted, char* a_szOutPath, unsigned long a_ulOutSize);
  // Converts the INI text in a_ptext into XML in place (no file is written):
  // true, or false (logged) when it is no profile or the text does not fit.
  bool ConvertIniText(DbProfileText* a_ptext);
  // The value name a_aszTable (pairs, ended by a null pair) gives a_szText, or "???".
  static const char* LookupIni(const char* a_szText, const char** a_aszTable);

 private:
  // Applying: the steps of SetCurrent.
  EOSSTS ApplyText(DbProfileApply* a_papply, const char* a_szGroup, const char* a_szFile, unsigned a_uSize);
  EOSSTS ApplySetting(DbProfileApply* a_papply, const DbLookup2* a_plookup);
  bool ApplyValue(DbProfileApply* a_papply, const DbLookup2* a_plookup, CDbDatum* a_pdbdatum, const char* a_szText);
  void ApplySorter(DbProfileApply* a_papply, const char* a_szGroup);
  void ApplyShared(CDbProfileItem* a_pShared);
  EOSSTS SetCurrentEnumList(const DbLookup2* a_plookup, CDbDatum* a_pdbdatum, COsXml* a_posxml);
  EOSSTS SetCurrentWindowTag(COsXml* a_posxml);
  void SetCurrentWithinRange(CDbDatum* a_pdbdatum, int a_iValue);
  bool ValidateEcdo(CDbDatum* a_pdbdatum, const DbLookup2* a_plookup, const char* a_szText);
  bool ValidateStampGraphicFile(CDbDatum* a_pdbdatum, const DbLookup2* a_plookup, const char* a_szText);
  void HandleUnsupportedAdfTimeoutResponse();
  // The built-in entry's readers.
  bool LoadRecord(COsXml* a_posxml, char a_cKind);
  int WindowCount() const;

  CDbProfileItemState* m_p;
};
