// db_cdbprofilelist_delete.cpp: deleting the current profile (an installed
// one is only hidden, behind a hidden user copy) and bringing the installed
// profiles back.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbprofilelist_impl.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

// The refusals of a delete, in their order; DB_STS_SUCCESS when it may go on.
EOSSTS MayDelete(CDbProfileListImpl* a_p) {
  // Each test only reads, so a refusal leaves the list, the files and the current slot as they
  // were. Delete relies on success here to use the current profile without testing it for null.
  if (a_p->IsProfileModified()) {
    OSLOG(OS_LOG_DEBUG, "Delete denied, profile has been modified...");
    return DB_STS_NOTMODIFIABLE;
  }
  if (a_p->m_u32Current >= DB_PROFILELIST_SLOTS) {
    OSLOG(OS_LOG_ASSERT, "m_u32Current is too large...%u", (unsigned)a_p->m_u32Current);
    return DB_STS_FAIL;
  }
  CDbProfileItem* pCurrent = a_p->GetCurrentProfile();
  if (!pCurrent) {
    OSLOG(OS_LOG_ASSERT, "m_u32Current isn't pointing to a valid profile object...%u", (unsigned)a_p->m_u32Current);
    return DB_STS_FAIL;
  }
  if (CDbProfileList::CheckConfig(DB_PROFILECONFIG_NOCHANGE)) {
    OSLOG(OS_LOG_DEBUG, "Delete denied by ProfileConfig...");
    return DB_STS_NOTMODIFIABLE;
  }
  // A hidden profile gets DB_STS_REFUSED, whereas a modified, locked or read-only one gets
  // DB_STS_NOTMODIFIABLE, so a caller can tell the cases apart.
  if (pCurrent->IsProfileHidden()) {
    OSLOG(OS_LOG_ERROR, "profile is hidden...%u", (unsigned)a_p->m_u32Current);
    return DB_STS_REFUSED;
  }
  if (pCurrent->IsProfileReadonly()) {
    OSLOG(OS_LOG_ERROR, "profile is readonly...%u", (unsigned)a_p->m_u32Current);
    return DB_STS_NOTMODIFIABLE;
  }
  return DB_STS_SUCCESS;
}

// An installed profile is hidden behind a hidden user copy, so that it stays
// hidden at the next load.
void HideInstalled(CDbProfileListImpl* a_p, CDbProfileItem* a_pCurrent) {
  // A profile that already counts as a user one needs no second copy: the hidden flag is saved in
  // its own file.
  if (a_pCurrent->IsProfileUser()) {
    a_pCurrent->SetProfileHidden(true);
    a_pCurrent->Save(nullptr);
    return;
  }
  char szName[DB_PROFILE_NAMESIZE];
  strcpy(szName, a_pCurrent->GetLocaleText(nullptr));
  if (a_p->Create(szName, nullptr, nullptr, false, true, false) != DB_STS_SUCCESS)
    OSLOG(OS_LOG_ASSERT, "Create failed...<%s>", a_pCurrent->GetName());
  // Runs even when Create failed, so the profile still disappears from this list, though no saved
  // copy then records it.
  a_pCurrent->SetProfileHidden(true);
  CDbProfileItem* pCopy = a_p->GetCurrentProfile();
  // If Create left the current slot unchanged, this is still the installed profile, which must not
  // be marked as a user one and saved.
  if (pCopy && pCopy != a_pCurrent) {
    pCopy->SetProfileUser(true);
    pCopy->SetProfileHidden(true);
    pCopy->Save(nullptr);
  }
}

// Applies the profile now current and lets the dependent settings follow.
EOSSTS ApplyCurrent(CDbProfileListImpl* a_p) {
  // Slot 0 is handed to SetCurrent along with the chosen profile; an empty current slot yields
  // DB_STS_FAIL.
  CDbProfileItem* pCurrent = a_p->GetCurrentProfile();
  EOSSTS eossts =
      pCurrent ? pCurrent->SetCurrent(a_p->GetDatabaseResourceProfile(), nullptr, nullptr, 0, false) : DB_STS_FAIL;
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ASSERT, "SetCurrent failed...");
  return eossts;
}

}  // namespace

// The successor is looked up before anything is removed, so an unknown name is refused with
// nothing changed. It is kept as a pointer because RemoveSlot moves later slots down: deleting
// slot 2 with the successor in slot 5 leaves it in slot 4, which the search by pointer finds.
EOSSTS CDbProfileListImpl::Delete(const char* a_szNext) {
  EOSSTS eossts = MayDelete(this);
  if (eossts != DB_STS_SUCCESS) return eossts;
  CDbProfileItem* pCurrent = GetCurrentProfile();
  const bool blNext = a_szNext && a_szNext[0];
  CDbProfileItem* pNext = nullptr;
  if (blNext) {
    for (CDbProfileItem* p : m_apdbprofilelist) {
      if (!p || p->IsProfileHidden() || strcmp(p->GetLocaleText(nullptr), a_szNext)) continue;
      // A profile showing the same name as the one being deleted cannot succeed it, so naming the
      // current profile itself ends in DB_STS_REFUSED.
      if (!strcmp(p->GetLocaleText(nullptr), pCurrent->GetLocaleText(nullptr))) continue;
      pNext = p;
      break;
    }
    if (!pNext) {
      OSLOG(OS_LOG_ERROR, "profile not found...<%s>", a_szNext);
      return DB_STS_REFUSED;
    }
  }
  bool blDeleteFailed = false;
  if (pCurrent->IsProfileInstalled()) {
    HideInstalled(this, pCurrent);
  } else {
    char szFile[DB_PROFILE_PATHSIZE];
    // RemoveSlot destroys the item, so its file name is copied first and pCurrent must not be used
    // afterwards.
    strcpy(szFile, pCurrent->GetFilename());
    RemoveSlot(m_u32Current);
    if (szFile[0] && !DbProfileRemoveFile(szFile)) {
      OSLOG(OS_LOG_ASSERT, "failed to delete file...<%s>", szFile);
      // The slot is already gone, so the failure is only noted; a new current profile is still
      // applied before DB_STS_FAIL is returned.
      blDeleteFailed = true;
    }
  }
  m_u32Current = 0;
  if (pNext) {
    for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++)
      if (m_apdbprofilelist[u] == pNext) m_u32Current = u;
  } else {
    const unsigned u = FindVisible(nullptr);
    // FindVisible returns DB_PROFILELIST_SLOTS when everything is hidden; slot 0 is then the
    // fallback.
    m_u32Current = u < DB_PROFILELIST_SLOTS ? u : 0;
  }
  eossts = ApplyCurrent(this);
  if (eossts != DB_STS_SUCCESS) return eossts;
  if (m_pdatabase) {
    m_pdatabase->SetCurrentWindowBin();
    m_pdatabase->FixImagesDifferent(true);
  }
  FixCurrentValueRange(DB_ID_PHYSICALHEIGHTADJUST);
  if (blDeleteFailed) return DB_STS_FAIL;
  // Sync copies the user folder back to the legacy one only when this flag is set.
  m_blChanged = true;
  return DB_STS_SUCCESS;
}

EOSSTS CDbProfileListImpl::RestoreInstalledProfiles(bool a_blShare) {
  if (IsProfileModified()) {
    OSLOG(OS_LOG_DEBUG, "RestoreInstalledProfiles denied, profile has been modified...");
    return DB_STS_NOTMODIFIABLE;
  }
  // The index advances only when a slot is kept: after slot 3 is removed, the former slot 4 sits
  // at 3 and must be looked at too.
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS;) {
    CDbProfileItem* p = m_apdbprofilelist[u];
    if (p && p->IsProfileInstalled() && p->IsProfileUser()) {
      if (p->GetFilename()[0]) DbProfileRemoveFile(p->GetFilename());
      RemoveSlot(u);
      continue;
    }
    // Profiles hidden by FilterProfilesByType also carry the filtered flag and therefore stay
    // hidden.
    if (p && p->IsProfileInstalled() && p->IsProfileHidden() && !p->IsProfileFiltered()) p->SetProfileHidden(false);
    u++;
  }
  CDbProfileItem* pDefault = GetDatabaseResourceProfile();
  if (a_blShare && pDefault) {
    char szShare[DB_PROFILE_PATHSIZE] = "";
    if (m_folders.szUser[0]) {
      COsFile::PathSet(szShare, sizeof szShare, m_folders.szUser);
      COsFile::PathAppend(szShare, sizeof szShare, "profile.share");
    }
    // Without a user folder szShare stays empty and no file is touched. A failed removal is only
    // logged, while a failing LoadShare ends the call.
    if (szShare[0] && DbProfileIsFile(szShare) && !DbProfileRemoveFile(szShare))
      OSLOG(OS_LOG_ERROR, "OsFileDelete failed...<%s>", szShare);
    if (pDefault->LoadShare(true) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "LoadShare failed...");
      return DB_STS_FAIL;
    }
  }
  RestoreStamps(false, false);
  // Removals may have shifted the slots, so the old index could name another profile.
  m_u32Current = 0;
  EOSSTS eossts = ApplyCurrent(this);
  if (eossts != DB_STS_SUCCESS) return eossts;
  m_blChanged = true;
  return DB_STS_SUCCESS;
}
