// db_cdbprofilelist_report.cpp: the profile list and the current profile
// reported to the caller, and data files of the current profile.
#include <sys/stat.h>
#include <unistd.h>

#include "db_cdbprofilelist_impl.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"
#include "os_fs.h"

// Answers the caller's questions about the loaded profiles as XML and passes data file work to the
// current profile's item. The list report and the empty item answer are both built in the one
// shared m_posxmltask, which each clears before writing. Without a current profile, the other
// calls answer null or a failure.
const char* CDbProfileListImpl::ReportProfileList() {
  if (!m_posxmltask) return nullptr;
  m_posxmltask->Clear();
  m_posxmltask->StartNonTask("reportprofilelist", 1);
  // A user copy of a supplied profile, or a share file, means the supplied
  // profiles were changed.
  bool blSuppliedModified = false;
  // Loading marks a user profile as installed too when its id matches an installed one, so both
  // flags on one item mean an override.
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS && !blSuppliedModified; u++) {
    const CDbProfileItem* p = m_apdbprofilelist[u];
    blSuppliedModified = p && p->IsProfileInstalled() && p->IsProfileUser();
  }
  if (!blSuppliedModified && m_folders.szUser[0]) {
    // A folder that cannot be opened gives a negative descriptor and leaves the answer false.
    const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, m_folders.szUser, 0, 0);
    struct stat st;
    blSuppliedModified = iDir >= 0 && OsFsStatAt(iDir, "profile.share", &st) == 0;
    if (iDir >= 0) close(iDir);
  }
  m_posxmltask->AddArgument("suppliedmodified", blSuppliedModified ? "true" : "false", false);
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) {
    CDbProfileItem* p = m_apdbprofilelist[u];
    // An overridden installed profile is hidden, so only the user's copy is reported.
    if (!p || p->IsProfileHidden()) continue;
    // Room for the item (and the list's closing tag) before it is written.
    if (!m_posxmltask->Reserve(DB_PROFILE_REPORTENTRYSIZE)) {
      m_posxmltask->IsError(true);
      return nullptr;
    }
    p->ProfileItem(u == m_u32Current, 2, false);
  }
  m_posxmltask->FinalizeNonTask("reportprofilelist");
  return m_posxmltask->IsError(true) ? nullptr : m_posxmltask->GetTaskBuffer();
}

const char* CDbProfileListImpl::ProfileItem(int a_iLevel) {
  CDbProfileItem* p = GetCurrentProfile();
  // A negative level is refused before the cast below, where -1 would become 4294967295.
  if (!m_posxmltask || !p || a_iLevel < 0) return nullptr;
  if (!p->IsProfileHidden()) return p->ProfileItem(true, a_iLevel, true);
  // The current profile can be hidden: loading falls back to slot 0 when no profile is visible.
  // The answer is then an item with an empty value, not null.
  m_posxmltask->Clear();
  m_posxmltask->StartNonTask("profileitem", (unsigned)a_iLevel);
  m_posxmltask->AddArgumentSafe("value", "");
  m_posxmltask->FinalizeNonTask("profileitem");
  return m_posxmltask->GetTaskBuffer();
}

const char* CDbProfileListImpl::ReportProfileItem(int a_iLevel) {
  CDbProfileItem* p = GetCurrentProfile();
  return p ? p->ReportProfileItem(a_iLevel) : nullptr;
}

const char* CDbProfileListImpl::ReportDataFile(const char* a_szGroup) {
  if (!a_szGroup) {
    OSLOG(OS_LOG_ASSERT, "a_szGroup is null...");
    return nullptr;
  }
  CDbProfileItem* p = GetCurrentProfile();
  return p ? p->ReportDataFile(a_szGroup) : nullptr;
}

EOSSTS CDbProfileListImpl::Save(const char* a_szGroup, char* a_szFileName, unsigned a_uFileNameSize,
                                unsigned* a_puLength) {
  CDbProfileItem* p = GetCurrentProfile();
  EOSSTS eossts = p ? p->Save(a_szGroup, a_szFileName, a_uFileNameSize, a_puLength) : DB_STS_FAIL;
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Save failed...");
    return eossts;
  }
  // Reached only after a successful save, so a failed one leaves the change mark as it was.
  m_blChanged = true;
  return DB_STS_SUCCESS;
}
