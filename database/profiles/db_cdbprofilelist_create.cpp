// db_cdbprofilelist_create.cpp: creating a profile from the current
// settings, saving the current profile and giving it a new name or picture.
// Supplied profiles (installed ones and Default) are never written: a user
// copy with the same id takes their place and they are hidden.
#include <stdio.h>
#include <string.h>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbprofilelist_impl.h"
#include "db_profilechecks.h"
#include "db_profileini.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_costime.h"

namespace {

constexpr size_t DB_PROFILE_NAMECHARS = 60;
// Counts attempts, not repeats: three looks for a free file name with two waits between them.
constexpr int DB_IDTRIES = 3;

// Names are compared in this displayed form throughout, because a translated profile may show a
// text other than its stored name.
const char* Shown(const CDbProfileItem* a_p) { return a_p->GetLocaleText(nullptr); }

// A profile id becomes a file name: only a plain token may.
bool IdIsToken(const char* a_sz) {
  // An empty id would give the file name ".profile". The test below works on ASCII ranges, so it
  // does not depend on the locale, and it refuses the slash and the dot: "../a" fails at its first
  // character.
  if (!a_sz[0]) return false;
  for (const char* p = a_sz; *p; p++)
    if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '_' || *p == '-'))
      return false;
  return true;
}

// Characters of a UTF-8 text, whatever the process locale: the bytes that
// do not continue a character.
size_t Utf8Chars(const char* a_sz) {
  // The two bytes C3 A9 form one character: C3 masked with C0 is C0 and counts, A9 masked with C0
  // is 80 and does not, so n ends at 1. The bytes are read as unsigned to keep the masking
  // independent of the sign of char.
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)a_sz; *p; p++)
    if ((*p & 0xc0) != 0x80) n++;
  return n;
}

// The checks every new name passes: 0, or DB_STS_REFUSED logged.
EOSSTS CheckName(const char* a_szName) {
  // Both limits are needed, since 60 characters of four bytes each take 240 bytes. Exactly 60
  // characters pass; the byte test uses >= to leave room for the terminating null.
  if (Utf8Chars(a_szName) > DB_PROFILE_NAMECHARS || strlen(a_szName) >= DB_PROFILE_NAMESIZE) {
    OSLOG(OS_LOG_ERROR, "Profile name is greater 60 chars %s", a_szName);
    return DB_STS_REFUSED;
  }
  return DB_STS_SUCCESS;
}

// Whether a setting marked as changed belongs to the profile rather than to
// the shared settings.
bool CountsForProfile(CDatabase* a_pdb, CDbDatum* a_p) {
  switch ((int)a_p->GetId()) {
    case DB_ID_ADFTIMEOUTENABLED:
    case DB_ID_TRANSPORTAUTOSTART:
    case DB_ID_TRANSPORTTIMEOUT:
    case DB_ID_TRANSPORTTIMEOUTRESPONSE:
      // While ADFUNIQUE is FALSE these four settings are shared by all profiles, so a change to
      // them does not make the profile itself differ. The low-power settings below follow the same
      // rule with their own switch.
      return a_pdb->GetCurrentLongFromId(DB_ID_ADFUNIQUE) != DB_ID_ADFUNIQUE_ENUM_FALSE;
    case DB_ID_ENERGYSTAR:
    case DB_ID_POWEROFFTIMEOUT:
    case DB_ID_POWEROFFTIMEOUTENABLED:
      return a_pdb->GetCurrentLongFromId(DB_ID_LOWPOWERMODEUNIQUE) != DB_ID_LOWPOWERMODEUNIQUE_ENUM_FALSE;
    default:
      return a_p->GetLookup() && (a_p->GetTwainGroup() & DB_GROUPMASK_PROFILES);
  }
}

// Stops at the first change that belongs to the profile. An empty list answers true as well, so
// Create first makes sure that something is marked as changed.
bool OnlySharedChanged(CDatabase* a_pdb) {
  for (CDbDatum* p = a_pdb->NotifyGetFirst(DB_NOTIFY_PROFILES); p; p = a_pdb->NotifyGetNext(DB_NOTIFY_PROFILES, p))
    if (CountsForProfile(a_pdb, p)) return false;
  return true;
}

}  // namespace

EOSSTS CDbProfileListImpl::ResetAllProfileNotifications() {
  // The item's method walks the whole database and not data of that one item, so a single call
  // covers every setting.
  CDbProfileItem* p = GetDatabaseResourceProfile();
  EOSSTS eossts = p ? p->ResetAllProfileNotifications() : DB_STS_FAIL;
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "ResetAllProfileNotifications failed...");
  return eossts;
}

// Steps of Create from the id on: the new item in a_uSlot becomes current and
// is saved; on failure the list is as it was.
static EOSSTS CreateInSlot(CDbProfileListImpl* a_pl, unsigned a_uSlot, const char* a_szName,
                           const char* a_szGraphicFile, CDbProfileItem* a_pSource, CDbProfileItem* a_pCopy,
                           const char* a_szType, bool a_blNoTranslations, bool a_blUseGivenName) {
  // The id: the copied profile's (its user copy replaces it), else the time.
  char szId[DB_PROFILE_IDSIZE] = "";
  char szFile[DB_PROFILE_PATHSIZE] = "";
  // Checked before the id is put into a path. Ids made from the time do not pass through this
  // test.
  if (a_pCopy && !IdIsToken(a_pCopy->GetId())) {
    OSLOG(OS_LOG_ASSERT, "Bad profile id...<%s>", a_pCopy->GetId());
    return DB_STS_FAIL;
  }
  // A time id is made anew on each turn, so the 10 ms sleep can yield another name. A copied id
  // stays the same, and waiting helps just when the existing file disappears. Turns 0 and 1 sleep;
  // turn 2 finds i + 1 = 3 and fails.
  for (int i = 0;; i++) {
    if (a_pCopy) {
      snprintf(szId, sizeof(szId), "%s", a_pCopy->GetId());
    } else {
      OsTimeRecord ostime;
      memset(&ostime, 0, sizeof(ostime));
      COsTime::GetSystemTime(&ostime);
      COsTime::GetStringTime(&ostime, szId, sizeof(szId));
    }
    int n = snprintf(szFile, sizeof(szFile), "%s/%s.profile", a_pl->m_folders.szUser, szId);
    if (n < 0 || (size_t)n >= sizeof(szFile)) return DB_STS_FAIL;
    // The file must not exist yet: Save would replace it, and the cleanup after a failed save
    // removes it.
    if (!ProfilePathIsFile(szFile)) break;
    if (i + 1 >= DB_IDTRIES) {
      OSLOG(OS_LOG_ASSERT, "File already exists...%u <%s> <%s>", a_uSlot, a_szName, szFile);
      return DB_STS_FAIL;
    }
    COsTime::Sleep(10);
  }
  CDbProfileItem* pNew = a_pl->NewItem(szFile, a_szGraphicFile, false);
  if (!pNew) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...%u <%s>", a_uSlot, a_szName);
    return DB_STS_FAIL;
  }
  a_pl->m_apdbprofilelist[a_uSlot] = pNew;
  // The old index is kept for the rollback, as the new item is made current before it has been
  // saved.
  const uint32_t u32Remembered = a_pl->m_u32Current;
  a_pl->m_u32Current = a_uSlot;
  pNew->SetId(szId);
  pNew->SetName(a_szName);
  pNew->SetProfileHidden(false);
  pNew->SetProfileUser(true);
  pNew->SetDriverVersion(DB_PROFILE_DRIVERVERSION);
  pNew->SetFamily(g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY) : "");
  pNew->SetGroup("profileall");
  if (a_szGraphicFile) pNew->SetGraphicFilename(a_szGraphicFile);
  pNew->SetProfileType(a_szType);
  if (a_pCopy) {
    if (!a_szGraphicFile) pNew->SetGraphicFilename(a_pCopy->GetGraphicFilename());
    // The copy inherits these marks from the supplied profile it stands for; Rename later relies
    // on the installed mark and the equal id to find that counterpart.
    pNew->SetProfileInstalled(a_pCopy->IsProfileInstalled());
    pNew->SetProfileDatabaseResource(a_pCopy->IsProfileDatabaseResource());
    if (!a_blNoTranslations) pNew->CopyDbProfileLocale(a_pCopy);
    // Overrides the name set above. Save uses this to keep the profile's stored name, since it
    // passes in the displayed text, which may be a translation.
    if (!a_blUseGivenName) pNew->SetName(a_pCopy->GetName());
  }
  if (a_pSource) pNew->FixLocale(a_pSource, false);
  // The Default item goes along as share owner, so the shared settings are written in the same
  // step.
  EOSSTS eossts = pNew->Save(a_pl->GetDatabaseResourceProfile());
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Save failed...%u <%s>", a_uSlot, a_szName);
    // Undoes the steps above: file, item, slot and current index. Removing the file is harmless to
    // other profiles because the loop found no file of that name.
    DbProfileRemoveFile(szFile);
    OSMEMDELETE(a_pl->m_apdbprofilelist[a_uSlot]);
    a_pl->m_apdbprofilelist[a_uSlot] = nullptr;
    a_pl->m_u32Current = u32Remembered;
    return DB_STS_FAIL;
  }
  // Without a source, the replaced profile is hidden here. With one, hiding is left to the callers
  // Save and Rename, which noted its slot.
  if (!a_pSource && a_pCopy) a_pCopy->SetProfileHidden(true);
  if ((eossts = a_pl->ResetAllProfileNotifications()) != DB_STS_SUCCESS) return eossts;
  a_pl->m_blChanged = true;
  return DB_STS_SUCCESS;
}

// Runs from cheap refusals to the real work: check name and picture, return early if nothing would
// change, rule out names in use, store purely shared changes without a copy, then choose the
// profile to copy and a slot. No item is created before CreateInSlot.
EOSSTS CDbProfileListImpl::Create(const char* a_szName, const char* a_szGraphicFile, CDbProfileItem* a_pSource,
                                  bool a_blNoTranslations, bool a_blUnconditional, bool a_blUseGivenName) {
  if (!a_szName || !a_szName[0]) {
    OSLOG(OS_LOG_ERROR, "must specify a name when creating a profile...");
    return DB_STS_REFUSED;
  }
  if (CheckName(a_szName) != DB_STS_SUCCESS) return DB_STS_REFUSED;
  // An empty picture name is let through like a null one; a name that is given must be an existing
  // file.
  if (a_szGraphicFile && a_szGraphicFile[0] && !ProfilePathIsFile(a_szGraphicFile)) {
    OSLOG(OS_LOG_ERROR, "Invalid graphic filename...");
    return DB_STS_REFUSED;
  }
  CDbProfileItem* pCurrent = GetCurrentProfile();
  CDbProfileItem* pDefault = GetDatabaseResourceProfile();
  if (!pCurrent || !pDefault || !UserFolderForWriting()) return DB_STS_FAIL;
  char szType[DB_PROFILE_TYPESIZE];
  snprintf(szType, sizeof(szType), "%s", pCurrent->GetProfileType());

  // Asking for the current profile under its own displayed name, with no changes, succeeds without
  // creating anything.
  if (!a_blUnconditional && !pCurrent->IsProfileModified() && !pCurrent->IsProfileHidden() &&
      !strcmp(Shown(pCurrent), a_szName)) {
    const char* szPicture = a_szGraphicFile && a_szGraphicFile[0] ? a_szGraphicFile : pCurrent->GetGraphicFilename();
    // Just the file names are compared, because Save keeps pictures in the user's graphics folder
    // under their file name: "/tmp/logo.png" matches a kept "logo.png".
    if (!strcmp(DbProfileNameOf(szPicture), DbProfileNameOf(pCurrent->GetGraphicFilename())))
      return DB_STS_SUCCESS;
  }
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) {
    const CDbProfileItem* p = m_apdbprofilelist[u];
    if (!p || strcmp(Shown(p), a_szName)) continue;
    // A visible user profile blocks its name even when it is the current one. A hidden user
    // profile does not, so its name can be used again.
    if (p->IsProfileUser() && !p->IsProfileHidden()) {
      OSLOG(OS_LOG_ERROR, "Name is inuse...<%s>", a_szName);
      return DB_STS_REFUSED;
    }
    // A supplied profile reserves its name even while hidden. The current one is exempt, or its
    // changes could not be saved under its own name.
    if (u != m_u32Current && !p->IsProfileUser()) {
      OSLOG(OS_LOG_ERROR, "Name is reserved, and can't be used...<%s>", a_szName);
      return DB_STS_REFUSED;
    }
  }
  if (!a_blUnconditional && m_pdatabase && m_pdatabase->NotifyGetFirst(DB_NOTIFY_PROFILES)) {
    for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) {
      const CDbProfileItem* p = m_apdbprofilelist[u];
      if (!p || !p->IsProfileInstalled() || p->IsProfileHidden() || p->IsProfileUser() || strcmp(Shown(p), a_szName))
        continue;
      // One change that belongs to the profile is enough to need a user copy, so the search ends
      // and creation goes on. Otherwise writing the share file and clearing the change marks is
      // all that is needed.
      if (!OnlySharedChanged(m_pdatabase)) break;
      EOSSTS eossts = pDefault->SaveShare();
      if (eossts != DB_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "SaveShare failed...");
        return eossts;
      }
      eossts = pDefault->ResetAllProfileNotifications();
      if (eossts != DB_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "ResetAllProfileNotifications failed...");
        return eossts;
      }
      m_blChanged = true;
      return DB_STS_SUCCESS;
    }
  }
  // A source from the caller is taken as it is. Otherwise an installed profile of that name is
  // used if it is current; if none is found pCopy stays null and the new profile gets an id from
  // the time.
  CDbProfileItem* pCopy = a_pSource;
  if (!pCopy) {
    for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) {
      CDbProfileItem* p = m_apdbprofilelist[u];
      if (!p || !p->IsProfileInstalled() || strcmp(Shown(p), a_szName)) continue;
      if (u == m_u32Current) {
        pCopy = p;
        break;
      }
      if (!(p->IsProfileUser() && p->IsProfileHidden())) {
        OSLOG(OS_LOG_ERROR, "Name is inuse...<%s>", a_szName);
        return DB_STS_REFUSED;
      }
    }
  }
  if (pCopy && pCopy->IsProfileReadonly()) {
    OSLOG(OS_LOG_ERROR, "profile is readonly...%s", a_szName);
    return DB_STS_NOTMODIFIABLE;
  }
  // A full list refuses the create as not available (the caller may delete
  // a profile first), not as a failure.
  const unsigned uSlot = FreeSlot();
  if (uSlot == DB_PROFILELIST_SLOTS) {
    OSLOG(OS_LOG_ERROR, "Can't create profile, the list is full...%u <%s>", uSlot, a_szName);
    return DB_STS_NOTMODIFIABLE;
  }
  return CreateInSlot(this, uSlot, a_szName, a_szGraphicFile, a_pSource, pCopy, szType, a_blNoTranslations,
                      a_blUseGivenName);
}

EOSSTS CDbProfileListImpl::Save() {
  // A denied save answers success here, whereas the item's own Save answers DB_STS_NOTMODIFIABLE
  // for the same restriction.
  if (CDbProfileList::CheckConfig(DB_PROFILECONFIG_NOCHANGE)) return DB_STS_SUCCESS;
  CDbProfileItem* pCurrent = GetCurrentProfile();
  if (!pCurrent) return DB_STS_FAIL;
  EOSSTS eossts;
  if (pCurrent->IsProfileUser()) {
    eossts = pCurrent->Save(GetDatabaseResourceProfile());
  } else {
    // Create moves m_u32Current to the new slot, so the supplied profile's slot has to be noted
    // beforehand.
    const uint32_t u32Noted = m_u32Current;
    char szName[DB_PROFILE_NAMESIZE];
    snprintf(szName, sizeof(szName), "%s", Shown(pCurrent));
    eossts = Create(szName, nullptr, pCurrent, false, false, false);
    // Create can succeed without making a copy, when nothing changed or just shared settings did.
    // The supplied profile is then still current and must stay visible, hence the test for a user
    // profile.
    CDbProfileItem* pNow = GetCurrentProfile();
    if (eossts == DB_STS_SUCCESS && pNow && pNow->IsProfileUser() && m_apdbprofilelist[u32Noted])
      m_apdbprofilelist[u32Noted]->SetProfileHidden(true);
  }
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Save failed...");
    return eossts;
  }
  m_blChanged = true;
  return DB_STS_SUCCESS;
}

EOSSTS CDbProfileListImpl::Rename(const char* a_szName, const char* a_szGraphicFile) {
  // Renaming goes through a full save, which would write unsaved setting changes along with the
  // new name.
  if (IsProfileModified()) {
    OSLOG(OS_LOG_DEBUG, "Rename denied, profile has been modified...");
    return DB_STS_NOTMODIFIABLE;
  }
  if (CDbProfileList::CheckConfig(DB_PROFILECONFIG_NOCHANGE)) {
    OSLOG(OS_LOG_DEBUG, "Rename denied by ProfileConfig...");
    return DB_STS_NOTMODIFIABLE;
  }
  const bool blNoName = !a_szName || !a_szName[0], blNoPicture = !a_szGraphicFile || !a_szGraphicFile[0];
  if (blNoName && blNoPicture) {
    OSLOG(OS_LOG_DEBUG, "Rename failed, no new name or graphic is specified...");
    return DB_STS_REFUSED;
  }
  if (!blNoName && CheckName(a_szName) != DB_STS_SUCCESS) return DB_STS_REFUSED;
  CDbProfileItem* pCurrent = GetCurrentProfile();
  if (!pCurrent) return DB_STS_FAIL;
  if (pCurrent->IsProfileHidden()) {
    OSLOG(OS_LOG_DEBUG, "All profiles have been deleted, rename isn't allowed...");
    return DB_STS_REFUSED;
  }
  char szName[DB_PROFILE_NAMESIZE];
  // With just a picture given, the displayed name is carried on, so the checks below run the same
  // way in both cases.
  snprintf(szName, sizeof(szName), "%s", blNoName ? Shown(pCurrent) : a_szName);
  if (!blNoPicture && !ProfilePathIsFile(a_szGraphicFile)) {
    OSLOG(OS_LOG_ERROR, "Rename failed, invalid graphic filename...");
    return DB_STS_REFUSED;
  }
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) {
    const CDbProfileItem* p = m_apdbprofilelist[u];
    if (!p || u == m_u32Current || strcmp(Shown(p), szName)) continue;
    if (!strcmp(p->GetId(), pCurrent->GetId())) break;  // the installed counterpart of this copy
    // Of the profiles with another id, just a hidden user profile leaves its name free; visible
    // ones and hidden supplied ones refuse it.
    if (!p->IsProfileHidden()) {
      OSLOG(OS_LOG_ERROR, "Name is already in use...<%s>", szName);
      return DB_STS_REFUSED;
    }
    if (!p->IsProfileUser()) {
      OSLOG(OS_LOG_ERROR, "Name is already in use......<%s>", szName);
      return DB_STS_REFUSED;
    }
  }
  EOSSTS eossts;
  if (pCurrent->IsProfileUser()) {
    CDbProfileItem* pInstalled = nullptr;
    // Searched when the user profile carries the installed mark; the supplied counterpart has the
    // same id and is not a user profile. It stays null if there is none, and the item's Rename
    // then leaves the translations alone.
    for (unsigned u = 0; pCurrent->IsProfileInstalled() && u < DB_PROFILELIST_SLOTS && !pInstalled; u++) {
      CDbProfileItem* p = m_apdbprofilelist[u];
      if (p && !p->IsProfileUser() && !strcmp(p->GetId(), pCurrent->GetId())) pInstalled = p;
    }
    eossts = pCurrent->Rename(szName, a_szGraphicFile, pInstalled);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Rename failed...<%s>", szName);
      return eossts;
    }
  } else {
    const bool blChanged = strcmp(szName, Shown(pCurrent)) != 0;
    // A supplied profile that keeps both name and picture needs no user copy.
    if (blNoPicture && !blChanged) return DB_STS_SUCCESS;
    const uint32_t u32Noted = m_u32Current;
    // blChanged is used twice: a new name drops the old translations and is stored as given, while
    // a mere picture change keeps the translations and the stored name.
    eossts = Create(szName, a_szGraphicFile, pCurrent, blChanged, false, blChanged);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "Save failed...");
      return eossts;
    }
    if (m_apdbprofilelist[u32Noted]) m_apdbprofilelist[u32Noted]->SetProfileHidden(true);
  }
  m_blChanged = true;
  return DB_STS_SUCCESS;
}
