// db_cdbprofilelist_package.cpp: exporting a profile folder as one package
// and importing a package in place of a profile folder.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db_cdatabase.h"
#include "db_cdbprofilelist_impl.h"
#include "db_profilepackage.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"

namespace {

// The "profiles" folder of a named user into a_szOut; false for a name the
// configuration does not accept as a user's (it never becomes a path part),
// and for a folder whose chain another user could change: a folder another
// user holds is never read into a package nor replaced.
bool OtherUsersFolder(const char* a_szUser, char* a_szOut) {
  char szHome[DB_PROFILE_PATHSIZE];
  if (!COsCfg::GetUsersFolder(a_szUser, szHome, sizeof(szHome), true, true)) {
    OSLOG(OS_LOG_ERROR, "Refused user...<%s>", a_szUser);
    return false;
  }
  int n = snprintf(a_szOut, DB_PROFILE_PATHSIZE, "%s/profiles", szHome);
  if (n <= 0 || (size_t)n >= DB_PROFILE_PATHSIZE) return false;
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szOut, 0, 0);
  if (iFd < 0) {
    OsTrustLogRefusal("Refused user, his profile folder is not ours to trust", a_szOut);
    return false;
  }
  close(iFd);
  return true;
}

// The package's descriptor, closed when the import returns.
struct PackageFd {
  explicit PackageFd(int a_iFd) : iFd(a_iFd) {}
  ~PackageFd() {
    if (iFd >= 0) close(iFd);
  }
  PackageFd(const PackageFd&) = delete;
  PackageFd& operator=(const PackageFd&) = delete;
  const int iFd;
};

}  // namespace

EOSSTS CDbProfileListImpl::Export(const char* a_szPackageFile, const char* a_szFolder, int, const char* a_szUser) {
  if (!a_szPackageFile) {
    OSLOG(OS_LOG_ASSERT, "a_szPackageFile is null...");
    return DB_STS_FAIL;
  }
  if (IsProfileModified()) {
    OSLOG(OS_LOG_DEBUG, "Export denied, profile has been modified...");
    return DB_STS_NOTMODIFIABLE;
  }
  if (CDbProfileList::CheckConfig(DB_PROFILECONFIG_NOEXPORT)) {
    OSLOG(OS_LOG_DEBUG, "Export denied by ProfileConfig...");
    return DB_STS_NOTMODIFIABLE;
  }
  const char* szFolder = a_szFolder;
  if (!szFolder && a_szUser && a_szUser[0]) {
    if (!OtherUsersFolder(a_szUser, m_folders.szOtherUser)) return DB_STS_FAIL;
    szFolder = m_folders.szOtherUser;
  } else if (!szFolder) {
    szFolder = m_folders.szUser;
    // The package is of the user's own folder only, as the list holds it
    // (one not made yet gives an empty package).
    if (!szFolder[0] || (m_heldUser.IsHeld() && !m_heldUser.StillNamed())) return DB_STS_FAIL;
  }
  if (DbProfilePackageExport(szFolder, a_szPackageFile) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "Export failed...<%s>", szFolder);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbProfileListImpl::Import(const char* a_szPackageFile, bool a_blKeep, const char* a_szUser) {
  if (!a_szPackageFile) {
    OSLOG(OS_LOG_ASSERT, "a_szPackageFile is null...");
    return DB_STS_FAIL;
  }
  if (IsProfileModified()) {
    OSLOG(OS_LOG_DEBUG, "Import denied, profile has been modified...");
    return DB_STS_NOTMODIFIABLE;
  }
  // The package is opened once here and read through that descriptor only.
  const PackageFd package(DbProfilePackageOpen(a_szPackageFile));
  if (package.iFd < 0) return errno == ENOENT ? DB_STS_REFUSED : DB_STS_FAIL;
  if (CDbProfileList::CheckConfig(DB_PROFILECONFIG_NOCHANGE)) {
    OSLOG(OS_LOG_DEBUG, "Import denied by ProfileConfig...");
    return DB_STS_NOTMODIFIABLE;
  }
  const char* szTarget = m_folders.szUser;
  if (a_szUser && a_szUser[0]) {
    if (!OtherUsersFolder(a_szUser, m_folders.szOtherUser)) return DB_STS_FAIL;
    szTarget = m_folders.szOtherUser;
  } else if (!UserFolderForWriting() || !m_heldUser.StillNamed()) {
    // A folder renamed away or replaced since it was checked is not replaced.
    return DB_STS_FAIL;
  }
  EOSSTS eossts = DbProfilePackageImportFrom(package.iFd, szTarget);
  if (eossts != DB_STS_SUCCESS) return DB_STS_FAIL;
  // The import put a new folder in place of the held one: that is held now.
  m_heldUser.Release();
  FindFolders();
  if (a_blKeep) {
    m_blChanged = true;
    if (COsCfg::UseUsersFolder(true) & 3) m_blCopyWithoutUserFolders = true;
    return DB_STS_SUCCESS;
  }
  eossts = Load(true);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Load failed...");
    return eossts;
  }
  m_blLoadedButNotSet = false;
  eossts = SetCurrent(nullptr);
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ASSERT, "Set current failed...");
  // The default profile of the new folder, or its first one, is in force.
  unsigned uChosen = DB_PROFILELIST_SLOTS;
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS && uChosen == DB_PROFILELIST_SLOTS; u++) {
    CDbProfileItem* p = m_apdbprofilelist[u];
    if (p && !p->IsProfileHidden() && p->IsProfileDefault()) uChosen = u;
  }
  if (uChosen == DB_PROFILELIST_SLOTS) uChosen = FindVisible(nullptr);
  if (uChosen != DB_PROFILELIST_SLOTS && m_pdatabase)
    eossts = m_pdatabase->ProfileSetCurrent(m_apdbprofilelist[uChosen]->GetLocaleText(nullptr));
  if (eossts == DB_STS_SUCCESS) m_blChanged = true;
  return eossts;
}
