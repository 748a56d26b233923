// db_cdbprofileitem.cpp: the profile item's handle: its state block, header
// texts and flags, the names in several languages and the dumps.
#include "db_cdbprofileitem.h"

#include <cstdlib>
#include <cstring>

#include "db_cdbprofileitem_state.h"
#include "db_cdbprofilelist.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

// Holds one profile's texts, flags and translated names in a single zeroed heap block behind m_p,
// and the methods that work on an item test that pointer first, so an item without a block answers
// failure, false, null or empty text. The setters fill the block, and GetLocaleText picks the name
// to show from an optional table of languages, falling back to the plain name. AddLocaleEntry
// builds that table, CopyDbProfileLocale replaces it and FixLocale decides whether a user copy
// keeps it. The array below must follow the order of EDBPROFILESHARE, since its positions are the
// share record's indexes.
const EDBID g_aedbidProfileShare[DB_PROFILESHARE_COUNT] = {
    DB_ID_ENERGYSTAR,        DB_ID_POWEROFFTIMEOUT,         DB_ID_POWEROFFTIMEOUTENABLED, DB_ID_ADFTIMEOUTENABLED,
    DB_ID_TRANSPORTTIMEOUT, DB_ID_TRANSPORTTIMEOUTRESPONSE, DB_ID_TRANSPORTAUTOSTART};

// The state comes from calloc, so no constructor runs on it: flags start false, texts empty, and
// the locale table and share record null until something needs them.
CDbProfileItem::CDbProfileItem(const char* a_szFilename, const char* a_szGraphicFilename,
                               const char* a_szInstalledFolder, const char* a_szInstalledGraphicsFolder,
                               const char* a_szUserFolder, const char* a_szUserGraphicsFolder, CDatabase* a_pdatabase,
                               COsXmlTask* a_posxmltask)
    : m_p((CDbProfileItemState*)calloc(1, sizeof(CDbProfileItemState))) {
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  COsString::SStrCpy(m_p->m_szFilename, sizeof m_p->m_szFilename, a_szFilename ? a_szFilename : "");
  COsString::SStrCpy(m_p->m_szGraphicFilename, sizeof m_p->m_szGraphicFilename,
                     a_szGraphicFilename ? a_szGraphicFilename : "");
  // Unlike the two file names, the folders are kept as pointers and not copied, so the caller's
  // strings must outlive this item. The database and task are borrowed in the same way.
  m_p->szInstalledFolder = a_szInstalledFolder;
  m_p->szInstalledGraphicsFolder = a_szInstalledGraphicsFolder;
  m_p->szUserFolder = a_szUserFolder;
  m_p->szUserGraphicsFolder = a_szUserGraphicsFolder;
  m_p->pdatabase = a_pdatabase;
  m_p->posxmltask = a_posxmltask;
}

CDbProfileItem::CDbProfileItem(CDatabase* a_pdatabase)
    : CDbProfileItem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, a_pdatabase, nullptr) {}

// Frees only what the item owns. The table and share record go back through OSMEMFREE and the
// state through free, matching how the table and the state were allocated; they must go first,
// because their pointers live in the state.
CDbProfileItem::~CDbProfileItem() {
  if (!m_p) return;
  OSMEMFREE(m_p->pdbprofilelocale);
  OSMEMFREE(m_p->pu32Share);
  free(m_p);
}

// ---- Header texts and flags ---------------------------------------------------------

#define ITEM_TEXT(Set, Get, field)                                                  \
  void CDbProfileItem::Set(const char* a_sz) {                                      \
    if (m_p && a_sz) COsString::SStrCpy(m_p->field, sizeof m_p->field, a_sz);     \
  }                                                                                 \
  const char* CDbProfileItem::Get() const { return m_p ? m_p->field : ""; }
// A null text is ignored, so a field is cleared by passing an empty string. The getters return the
// field itself, and a later set changes what an earlier returned pointer shows.
ITEM_TEXT(SetName, GetName, m_szName)
ITEM_TEXT(SetId, GetId, m_szId)
ITEM_TEXT(SetGroup, GetGroup, m_szGroup)
ITEM_TEXT(SetGraphicFilename, GetGraphicFilename, m_szGraphicFilename)
ITEM_TEXT(SetFamily, GetFamily, m_szFamily)
ITEM_TEXT(SetDriverVersion, GetDriverVersion, m_szVersion)
ITEM_TEXT(SetProfileType, GetProfileType, m_szType)
ITEM_TEXT(SetFilename, GetFilename, m_szFilename)
#undef ITEM_TEXT

#define ITEM_FLAG(Set, Is, field)                                   \
  void CDbProfileItem::Set(bool a_bl) {                             \
    if (m_p) m_p->field = a_bl;                                     \
  }                                                                 \
  bool CDbProfileItem::Is() const { return m_p && m_p->field; }
ITEM_FLAG(SetProfileDatabaseResource, IsProfileDatabaseResource, m_blIsProfileDatabaseResource)
ITEM_FLAG(SetProfileDefault, IsProfileDefault, m_blIsProfileDefault)
ITEM_FLAG(SetProfileInstalled, IsProfileInstalled, m_blIsProfileInstalled)
ITEM_FLAG(SetProfileReadonly, IsProfileReadonly, m_blIsProfileReadonly)
ITEM_FLAG(SetProfileUser, IsProfileUser, m_blIsProfileUser)
ITEM_FLAG(SetProfileFiltered, IsProfileFiltered, m_blIsProfileFiltered)
#undef ITEM_FLAG

void CDbProfileItem::SetProfileHidden(bool a_bl) {
  if (!m_p) return;
  // The id decides the override, so it must be set before this call: with the id still empty, the
  // Default profile would take the flag as asked. The restriction is read only here, not when the
  // flag is queried.
  if (CDbProfileList::CheckConfig(DB_PROFILECONFIG_HIDEDEFAULT) && !strcmp(m_p->m_szId, DB_PROFILE_DEFAULTID))
    a_bl = true;
  m_p->m_blIsProfileHidden = a_bl;
}
bool CDbProfileItem::IsProfileHidden() const { return m_p && m_p->m_blIsProfileHidden; }

static const char* OrEmpty(const char* a_sz) { return a_sz ? a_sz : ""; }
const char* CDbProfileItem::GetInstalledFolder() const { return m_p ? OrEmpty(m_p->szInstalledFolder) : ""; }
const char* CDbProfileItem::GetInstalledGraphicsFolder() const {
  return m_p ? OrEmpty(m_p->szInstalledGraphicsFolder) : "";
}
const char* CDbProfileItem::GetUserFolder() const { return m_p ? OrEmpty(m_p->szUserFolder) : ""; }
const char* CDbProfileItem::GetUserGraphicsFolder() const { return m_p ? OrEmpty(m_p->szUserGraphicsFolder) : ""; }
CDatabase* CDbProfileItem::GetDatabase() const { return m_p ? m_p->pdatabase : nullptr; }
COsXmlTask* CDbProfileItem::GetTask() const { return m_p ? m_p->posxmltask : nullptr; }
// Hands out the record itself, not a copy, so writes through the pointer change the item even
// though the method is const.
uint32_t* CDbProfileItem::GetShare() const { return m_p ? m_p->pu32Share : nullptr; }

// ---- Names in several languages ---------------------------------------------------------

// The key without its "l_" (any first two characters).
static const char* KeyLanguage(const char* a_szKey) { return strlen(a_szKey) >= 2 ? a_szKey + 2 : ""; }

// Tries the wanted language, then the locale's languages, then the plain name. The result points
// into the table or the state, so it must not be used after the table is dropped or replaced.
const char* CDbProfileItem::GetLocaleText(const char* a_szLanguage) const {
  if (!m_p) return "";
  const DbProfileLocale* plocale = m_p->pdbprofilelocale;
  if (!plocale) return m_p->m_szName;
  if (a_szLanguage && a_szLanguage[0]) {
    // Accepts both spellings: "l_de_deu" loses its prefix and "de_deu" stays, and both are
    // compared without regard to case with the "de_deu" left of the key "l_de_deu".
    const char* szWanted = strncmp(a_szLanguage, "l_", 2) ? a_szLanguage : a_szLanguage + 2;
    for (int i = 0; i < DB_PROFILE_LOCALES; i++)
      if (plocale[i].szKey[0] && !strcasecmp(KeyLanguage(plocale[i].szKey), szWanted)) return plocale[i].szText;
  }
  if (g_poslocale) {
    // The languages form the outer loop, so the locale's order decides which name wins, not the
    // order of the table. A null language name ends the list.
    for (int iIndex = 0;; iIndex++) {
      const char* szLanguage = g_poslocale->FindLanguageName(iIndex, OS_LANGFIND_DEFAULT);
      if (!szLanguage) break;
      for (int i = 0; i < DB_PROFILE_LOCALES; i++)
        if (plocale[i].szKey[0] && !strcasecmp(KeyLanguage(plocale[i].szKey), szLanguage)) return plocale[i].szText;
    }
  }
  return m_p->m_szName;
}

// On false the outputs are left untouched; on true they point into the table. Either output may be
// null when the caller does not want it.
bool CDbProfileItem::GetLocaleEntry(int a_i, const char** a_pszKey, const char** a_pszText) const {
  if (!m_p || !m_p->pdbprofilelocale || a_i < 0 || a_i >= DB_PROFILE_LOCALES) return false;
  const DbProfileLocale& locale = m_p->pdbprofilelocale[a_i];
  if (!locale.szKey[0]) return false;
  if (a_pszKey) *a_pszKey = locale.szKey;
  if (a_pszText) *a_pszText = locale.szText;
  return true;
}

EOSSTS CDbProfileItem::AddLocaleEntry(const char* a_szKey, const char* a_szText) {
  if (!m_p || !a_szKey || !a_szText) return DB_STS_FAIL;
  // A key or name that does not fit its field is not stored.
  if (strlen(a_szKey) >= DB_PROFILE_LOCALEKEYSIZE || strlen(a_szText) >= DB_PROFILE_NAMESIZE) return DB_STS_SUCCESS;
  // The table is made at the first entry, so an item without translations carries none, and a null
  // table tells GetLocaleText to use the plain name at once.
  if (!m_p->pdbprofilelocale) {
    m_p->pdbprofilelocale = (DbProfileLocale*)OSMEMALLOC(DB_PROFILE_LOCALETABLESIZE, "DbProfileLocale");
    if (!m_p->pdbprofilelocale) {
      OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
      return DB_STS_FAIL;
    }
    // The zeroes mark every entry as free. An entry takes 16 + 181 = 197 bytes, so 32 of them use
    // 6,304 of the 6,305 bytes.
    memset(m_p->pdbprofilelocale, 0, DB_PROFILE_LOCALETABLESIZE);
  }
  // Entries fill from the front and are not removed singly, so the first free one also ends the
  // search for a duplicate key.
  for (int i = 0; i < DB_PROFILE_LOCALES; i++) {
    DbProfileLocale& locale = m_p->pdbprofilelocale[i];
    if (!locale.szKey[0]) {
      COsString::SStrCpy(locale.szKey, sizeof locale.szKey, a_szKey);
      COsString::SStrCpy(locale.szText, sizeof locale.szText, a_szText);
      return DB_STS_SUCCESS;
    }
    // The earlier name stays. This comparison respects case, while the lookup in GetLocaleText
    // does not.
    if (!strcmp(locale.szKey, a_szKey)) return DB_STS_SUCCESS;
  }
  // With all 32 entries taken the new name is dropped, yet the answer is success, so a caller
  // cannot tell from the status that it was stored.
  return DB_STS_SUCCESS;
}

EOSSTS CDbProfileItem::CopyDbProfileLocale(CDbProfileItem* a_pSource) {
  if (!m_p) return DB_STS_FAIL;
  OSMEMFREE(m_p->pdbprofilelocale);
  // The pointer must be cleared at once: the early return and the failed allocation below would
  // otherwise leave the destructor a freed block to free again.
  m_p->pdbprofilelocale = nullptr;
  if (!a_pSource || !a_pSource->m_p || !a_pSource->m_p->pdbprofilelocale) return DB_STS_SUCCESS;
  m_p->pdbprofilelocale = (DbProfileLocale*)OSMEMALLOC(DB_PROFILE_LOCALETABLESIZE, "DbProfileLocale");
  if (!m_p->pdbprofilelocale) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return DB_STS_FAIL;
  }
  // The whole block is copied, so each item owns its own table and either can be destroyed first.
  memcpy(m_p->pdbprofilelocale, a_pSource->m_p->pdbprofilelocale, DB_PROFILE_LOCALETABLESIZE);
  return DB_STS_SUCCESS;
}

EOSSTS CDbProfileItem::FixLocale(CDbProfileItem* a_pInstalled, bool a_blForce) {
  // The ids must match because a user copy carries the id of the installed profile it stems from;
  // that is how the pair is recognised here.
  if (!m_p || !a_pInstalled || !a_pInstalled->m_p || !m_p->m_blIsProfileUser ||
      strcmp(m_p->m_szId, a_pInstalled->m_p->m_szId)) {
    OSLOG(OS_LOG_ASSERT, "FixLocale wasn't called properly...");
    return DB_STS_FAIL;
  }
  if (!a_pInstalled->m_p->pdbprofilelocale) {
    OSLOG(OS_LOG_DEBUG, "Installed profile doesn't have locale information...");
    OSMEMFREE(m_p->pdbprofilelocale);
    m_p->pdbprofilelocale = nullptr;
    return DB_STS_SUCCESS;
  }
  // A table entry wins over the plain name, so a renamed copy must lose its table for the new name
  // to show. If the installed profile shows "Color" and the copy "My Color", the table goes and
  // GetLocaleText answers m_szName.
  if (a_blForce || strcmp(GetLocaleText(nullptr), a_pInstalled->GetLocaleText(nullptr))) {
    OSMEMFREE(m_p->pdbprofilelocale);
    m_p->pdbprofilelocale = nullptr;
    return DB_STS_SUCCESS;
  }
  if (!m_p->pdbprofilelocale) {
    if (CopyDbProfileLocale(a_pInstalled) != DB_STS_SUCCESS) return DB_STS_FAIL;
    // The copy shows the same name but had no table, so it takes the installed one. The plain name
    // then becomes the en_usa text, or whatever GetLocaleText falls back to when there is no such
    // entry.
    SetName(GetLocaleText("l_en_usa"));
  }
  return DB_STS_SUCCESS;
}

// ---- Dumps ------------------------------------------------------------------------------

void CDbProfileItem::DumpProfile(const char* a_szLabel, const char* a_szText, unsigned a_uLength) {
  if (!OSLOGDEBUG() || !a_szText) return;
  // Only the first byte of the three-byte UTF-8 mark is tested. The cast matters where char is
  // signed, since 0xEF would then read as -17 and never match.
  if (a_uLength >= 3 && (unsigned char)a_szText[0] == 0xEF) {
    a_szText += 3;
    a_uLength -= 3;
  }
  // The precision limits the output to a_uLength bytes, so the text needs no terminator.
  OSLOG(OS_LOG_DEBUG, "%s Profile>>> %.*s", a_szLabel ? a_szLabel : "", (int)a_uLength, a_szText);
}

void CDbProfileItem::Dump() const {
  if (!m_p) return;
  struct Text {
    const char* szFormat;
    const char* sz;
  } const atext[] = {
      {"dmp>>> m_szId..........................<%s>", m_p->m_szId},
      {"dmp>>> m_szName........................<%s>", m_p->m_szName},
      {"dmp>>> m_szVersion.....................<%s>", m_p->m_szVersion},
      {"dmp>>> m_szFamily......................<%s>", m_p->m_szFamily},
      {"dmp>>> m_szGroup.......................<%s>", m_p->m_szGroup},
      {"dmp>>> m_szFilename....................<%s>", m_p->m_szFilename},
      {"dmp>>> m_szType........................<%s>", m_p->m_szType},
      {"dmp>>> m_szGraphicFilename................<%s>", m_p->m_szGraphicFilename},
  };
  for (const Text& t : atext) OSLOG(OS_LOG_ERROR, t.szFormat, t.sz);
  struct Flag {
    const char* szFormat;
    bool bl;
  } const aflag[] = {
      {"dmp>>> m_blIsProfileDatabaseResource...<%s>", m_p->m_blIsProfileDatabaseResource},
      {"dmp>>> m_blIsProfileDefault............<%s>", m_p->m_blIsProfileDefault},
      {"dmp>>> m_blIsProfileHidden.............<%s>", m_p->m_blIsProfileHidden},
      {"dmp>>> m_blIsProfileInstalled..........<%s>", m_p->m_blIsProfileInstalled},
      {"dmp>>> m_blIsProfileReadonly...........<%s>", m_p->m_blIsProfileReadonly},
      {"dmp>>> m_blIsProfileUser...............<%s>", m_p->m_blIsProfileUser},
      {"dmp>>> m_blIsProfileFiltered...........<%s>", m_p->m_blIsProfileFiltered},
  };
  for (const Flag& f : aflag) OSLOG(OS_LOG_ERROR, f.szFormat, f.bl ? "true" : "false");
  const char* szKey = nullptr;
  const char* szText = nullptr;
  // Free entries answer false and are skipped, so the two pointers are read only after
  // GetLocaleEntry has set them.
  for (int i = 0; i < DB_PROFILE_LOCALES; i++)
    if (GetLocaleEntry(i, &szKey, &szText)) OSLOG(OS_LOG_ERROR, "dmp>>> %s........................<%s>", szKey, szText);
}
