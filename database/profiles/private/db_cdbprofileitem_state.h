// db_cdbprofileitem_state.h: the state block of a CDbProfileItem (calloc'd,
// so every field starts zeroed), shared by the profile sources only.
#pragma once

#include <cstdint>

#include "db_cdbprofileitem.h"

class CDatabase;
class COsXmlTask;

// One entry of the locale table.
struct DbProfileLocale {
  char szKey[DB_PROFILE_LOCALEKEYSIZE];
  char szText[DB_PROFILE_NAMESIZE];
};
static_assert(sizeof(DbProfileLocale) == DB_PROFILE_LOCALEENTRYSIZE, "locale entry of 197 bytes");
static_assert(DB_PROFILE_LOCALES * DB_PROFILE_LOCALEENTRYSIZE < DB_PROFILE_LOCALETABLESIZE, "table in its block");

struct CDbProfileItemState {
  bool m_blIsProfileDatabaseResource;
  bool m_blIsProfileHidden;
  bool m_blIsProfileDefault;
  bool m_blIsProfileInstalled;
  bool m_blIsProfileReadonly;
  bool m_blIsProfileUser;
  bool m_blIsProfileFiltered;
  CDatabase* pdatabase;
  // Null, or a block of DB_PROFILE_LOCALETABLESIZE bytes (g_posmem).
  DbProfileLocale* pdbprofilelocale;
  // Null, or DB_PROFILESHARE_COUNT values (g_posmem; the Default item only).
  uint32_t* pu32Share;
  COsXmlTask* posxmltask;
  char m_szVersion[DB_PROFILE_VERSIONSIZE];
  char m_szFamily[DB_PROFILE_FAMILYSIZE];
  char m_szFilename[DB_PROFILE_PATHSIZE];
  char m_szGraphicFilename[DB_PROFILE_PATHSIZE];
  char m_szGroup[DB_PROFILE_GROUPSIZE];
  char m_szId[DB_PROFILE_IDSIZE];
  char m_szType[DB_PROFILE_TYPESIZE];
  char m_szName[DB_PROFILE_NAMESIZE];
  // The list's folders (not owned); null when none was given.
  const char* szInstalledFolder;
  const char* szInstalledGraphicsFolder;
  const char* szUserFolder;
  const char* szUserGraphicsFolder;
};
