// db_cdbprofilelist_load.cpp: filling the list from the built-in entry and
// the profile folders (taking over the INI profiles of an older family's
// installation on the way) and choosing the current profile.
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbprofilelist_impl.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_costime.h"
#include "db_profilefolder.h"
#include "os_fs.h"
#include "os_coslog_refusal.h"

namespace {

// The older model families whose installations kept INI profiles: a log
// folder inside one of their folders means such an installation is present.
constexpr const char* s_aszLegacyFamily[] = {"zunarA", "zunarB", "zunarC", "zunarD", "zunarE"};

// The entries of the folder held at a_iDir (a_szFolder its path) matching
// a_szPattern that are regular files (a_blFolders: folders), links left
// out, as full paths by name, so that the order does not depend on the file
// system's; *a_pi64Newest (when given) gets the latest modification time
// among them (seconds, -1 without any).
std::vector<std::string> EntriesAt(int a_iDir, const char* a_szFolder, const char* a_szPattern, bool a_blFolders,
                                   int64_t* a_pi64Newest) {
  std::vector<std::string> v;
  std::vector<OsFsEntry> vecEntry;
  const int iListed = OsFsListAt(a_iDir, kDbProfileFolderEntriesMax, &vecEntry);
  if (iListed == -E2BIG)
    OSLOG(OS_LOG_ERROR, "profile folder holds more than %u entries, the first listed...<%s>",
          (unsigned)kDbProfileFolderEntriesMax, a_szFolder);
  for (const OsFsEntry& ent : vecEntry) {
    if (!(a_blFolders ? S_ISDIR(ent.st.st_mode) : S_ISREG(ent.st.st_mode)) ||
        fnmatch(a_szPattern, ent.strName.c_str(), 0) != 0)
      continue;
    v.push_back(std::string(a_szFolder) + "/" + ent.strName);
    if (a_pi64Newest) *a_pi64Newest = std::max(*a_pi64Newest, (int64_t)ent.st.st_mtim.tv_sec);
  }
  return v;
}

// The same for the folder a_szFolder, held through the chain of trust (a
// refused folder logged).
std::vector<std::string> FolderEntries(const char* a_szFolder, const char* a_szPattern, bool a_blFolders,
                                       int64_t* a_pi64Newest = nullptr) {
  if (a_pi64Newest) *a_pi64Newest = -1;
  if (!a_szFolder[0]) return {};
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  if (iDir == -EACCES) OsTrustLogRefusal("profile folder not ours to trust, not read", a_szFolder);
  if (iDir < 0) return {};
  std::vector<std::string> v = EntriesAt(iDir, a_szFolder, a_szPattern, a_blFolders, a_pi64Newest);
  close(iDir);
  return v;
}

// The "*.profile" files of a folder, by name.
std::vector<std::string> ProfileFiles(const char* a_szFolder, int64_t* a_pi64Newest = nullptr) {
  return FolderEntries(a_szFolder, "*.profile", false, a_pi64Newest);
}

// The profile subfolder of an older family's installation whose newest
// "*.profile" file is the most recent ("" without one): its "profiles"
// folder lies two levels above a log folder inside one of the family folders.
std::string LegacyProfileFolder() {
  const char* szLog = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  if (!szLog || !std::any_of(std::begin(s_aszLegacyFamily), std::end(s_aszLegacyFamily),
                             [szLog](const char* a_sz) { return strstr(szLog, a_sz) != nullptr; }))
    return "";
  char szTop[DB_PROFILE_PATHSIZE];
  COsFile::PathSet(szTop, sizeof szTop, szLog);
  COsFile::PathAppend(szTop, sizeof szTop, "../../profiles");
  if (!szTop[0]) return "";
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, szTop, 0, 0);
  if (iDir == -EACCES) OsTrustLogRefusal("profile folder not ours to trust, not read", szTop);
  if (iDir < 0) return "";
  // The folder's own path, as the walk reached it.
  std::string strProfiles;
  const long lRead = OsFsReadSystem(("/proc/self/fd/" + std::to_string(iDir)).c_str(), DB_PROFILE_PATHSIZE - 1,
                                    &strProfiles, OS_FSSYS_LINK);
  std::vector<std::string> vecFolder;
  if (lRead > 0 && strProfiles[0] == '/') vecFolder = EntriesAt(iDir, strProfiles.c_str(), "*", true, nullptr);
  close(iDir);
  std::string strNewest;
  int64_t i64Newest = -1;
  for (const std::string& str : vecFolder) {
    int64_t i64 = -1;
    ProfileFiles(str.c_str(), &i64);
    if (i64 > i64Newest) {
      i64Newest = i64;
      strNewest = str;
    }
  }
  OSLOG(OS_LOG_DEBUG, "Legacy profiles: <%s> <%s>", strProfiles.c_str(), strNewest.c_str());
  return strNewest;
}

// Moves a user profile that cannot be read aside (name + "." + time + ".bad"):
// the user keeps the file, and the next load does not meet it again.
void MoveAside(const char* a_szPath) {
  OsTimeRecord ostimerecord = {};
  char szTime[32] = "";
  COsTime::GetSystemTime(&ostimerecord);
  COsTime::GetStringTime(&ostimerecord, szTime, sizeof szTime);
  const std::string strBad = std::string(a_szPath) + "." + szTime + ".bad";
  if (strBad.size() >= DB_PROFILE_PATHSIZE || !DbProfileMoveFile(a_szPath, strBad.c_str()))
    OSLOG(OS_LOG_ASSERT, "failed to move aside...<%s>", a_szPath);
  else
    OSLOG(OS_LOG_ERROR, "profile moved aside...<%s>", strBad.c_str());
}

}  // namespace

// What LoadOne answers besides a slot.
constexpr long LOAD_UNREADABLE = DB_PROFILELIST_SLOTS;  // the file could not be read; the slot stays free
constexpr long LOAD_NOITEM = -1;                         // no item could be made: the load fails
constexpr long LOAD_FULL = -2;                           // every slot is taken: no further file is read

// Reads one profile file into the next free slot.
static long LoadOne(CDbProfileListImpl* a_p, const char* a_szPath, bool a_blShared, bool a_blConvert) {
  const unsigned uSlot = a_p->FreeSlot();
  if (uSlot >= DB_PROFILELIST_SLOTS) {
    OSLOG(OS_LOG_ASSERT, "Increase the size of m_apdbprofilelist...<%s>", a_szPath);
    return LOAD_FULL;
  }
  CDbProfileItem* pItem = a_p->NewItem(a_szPath, nullptr, a_blShared);
  if (!pItem) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return LOAD_NOITEM;
  }
  a_p->m_apdbprofilelist[uSlot] = pItem;
  if (pItem->Load(false, true, a_blConvert, false) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Load failed...<%s>", a_szPath);
    OSMEMDELETE(a_p->m_apdbprofilelist[uSlot]);
    return LOAD_UNREADABLE;
  }
  return uSlot;
}

// The INI profiles of an older family's installation, converted into the
// user folder (once: a converted file of the same time is left alone); the
// temporary items are not listed. DB_STS_FAIL when no item could be made.
static EOSSTS ConvertLegacy(CDbProfileListImpl* a_p) {
  const std::string strFolder = LegacyProfileFolder();
  const std::vector<std::string> vec = ProfileFiles(strFolder.c_str());
  if (!vec.empty() && !a_p->UserFolderForWriting()) return DB_STS_SUCCESS;
  for (const std::string& str : vec) {
    CDbProfileItem* pItem = a_p->NewItem(str.c_str(), nullptr, false);
    if (!pItem) {
      OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
      return DB_STS_FAIL;
    }
    if (pItem->Load(false, true, true, true) != DB_STS_SUCCESS) OSLOG(OS_LOG_ASSERT, "Load failed...<%s>", str.c_str());
    OSMEMDELETE(pItem);
  }
  return DB_STS_SUCCESS;
}

// A user profile overrides the first installed profile of its id: that one
// is hidden, and the user's copy takes its marks and names.
static void OverrideInstalled(CDbProfileListImpl* a_p, CDbProfileItem* a_pUser, unsigned a_uInstalledEnd) {
  for (unsigned u = 0; u < a_uInstalledEnd; u++) {
    CDbProfileItem* pInstalled = a_p->m_apdbprofilelist[u];
    if (!pInstalled || strcmp(pInstalled->GetId(), a_pUser->GetId())) continue;
    if (pInstalled->IsProfileDatabaseResource()) a_pUser->SetProfileDatabaseResource(true);
    a_pUser->SetProfileInstalled(true);
    a_pUser->FixLocale(pInstalled, false);
    pInstalled->SetProfileHidden(true);
    return;
  }
}

// The profile current after loading: the Default while visible, else the
// first visible user copy of it, else the first visible profile, else slot 0.
static unsigned ChooseCurrent(CDbProfileListImpl* a_p) {
  CDbProfileItem* pDefault = a_p->m_apdbprofilelist[0];
  if (!pDefault->IsProfileHidden()) return 0;
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) {
    CDbProfileItem* p = a_p->m_apdbprofilelist[u];
    if (p && !p->IsProfileHidden() && p->IsProfileUser() && !strcmp(p->GetId(), pDefault->GetId())) return u;
  }
  const unsigned u = a_p->FindVisible(nullptr);
  return u < DB_PROFILELIST_SLOTS ? u : 0;
}

// A profile the user cannot select by its name is not listed: one without
// a name, or with the name of a profile listed before it (the built-in
// Default comes first, then the installed, user and shared profiles).
static void HideUnselectable(CDbProfileListImpl* a_p) {
  for (unsigned u = 0; u < DB_PROFILELIST_SLOTS; u++) {
    CDbProfileItem* p = a_p->m_apdbprofilelist[u];
    if (!p || p->IsProfileHidden()) continue;
    const char* szName = p->GetLocaleText(nullptr);
    if (!szName || !szName[0]) {
      OSLOG(OS_LOG_ERROR, "profile without a name is not listed...<%s>", p->GetId());
      p->SetProfileHidden(true);
      continue;
    }
    const unsigned uFirst = a_p->FindVisible(szName);
    if (uFirst < u) {
      OSLOG(OS_LOG_ERROR, "profile of a name listed before is not listed...<%.64s> <%s>", szName, p->GetId());
      p->SetProfileHidden(true);
    }
  }
}

EOSSTS CDbProfileListImpl::Load(bool a_blHeaderOnly) {
  // The configuration may have learned its folders since the list was made.
  FindFolders();
  m_u32Current = 0;
  DeleteAll();
  m_apdbprofilelist[0] = NewItem(nullptr, nullptr, false);
  if (!m_apdbprofilelist[0]) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return DB_STS_FAIL;
  }
  EOSSTS eossts = m_apdbprofilelist[0]->Load(a_blHeaderOnly, true, false, false);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Load failed...");
    return eossts;
  }
  // Installed profiles: one that cannot be read is left out.
  bool blFull = false;
  for (const std::string& str : DbProfileListFiles(m_folders.szInstalled)) {
    const long lSlot = LoadOne(this, str.c_str(), false, false);
    if (lSlot == LOAD_NOITEM) return DB_STS_FAIL;
    if (lSlot == LOAD_FULL) {
      blFull = true;
      break;
    }
    if (lSlot != LOAD_UNREADABLE) m_apdbprofilelist[lSlot]->SetProfileInstalled(true);
  }
  const unsigned uInstalledEnd = FreeSlot();
  if (ConvertLegacy(this) != DB_STS_SUCCESS) return DB_STS_FAIL;
  // The user's profiles (INI profiles converted in place): one that cannot
  // be read is left out and moved aside.
  for (const std::string& str : blFull ? std::vector<std::string>() : DbProfileListFiles(m_folders.szShared)) {
    const long lSlot = LoadOne(this, str.c_str(), true, true);
    if (lSlot == LOAD_NOITEM) return DB_STS_FAIL;
    if (lSlot == LOAD_FULL) {
      blFull = true;
      break;
    }
    if (lSlot == LOAD_UNREADABLE) {
      MoveAside(str.c_str());
      continue;
    }
    CDbProfileItem* pUser = m_apdbprofilelist[lSlot];
    pUser->SetProfileUser(true);
    OverrideInstalled(this, pUser, uInstalledEnd);
  }
  char szShared[DB_PROFILE_PATHSIZE] = "";
  if (m_folders.szUser[0]) {
    COsFile::PathSet(szShared, sizeof szShared, m_folders.szUser);
    COsFile::PathAppend(szShared, sizeof szShared, "profile.shared");
  }
  if (!blFull && szShared[0] && DbProfileIsFile(szShared) && LoadOne(this, szShared, false, false) == LOAD_NOITEM)
    return DB_STS_FAIL;
  HideUnselectable(this);
  m_u32Current = ChooseCurrent(this);
  if (m_pdatabase) m_pdatabase->NotifyResetProfiles();
  m_blLoadedButNotSet = true;
  return DB_STS_SUCCESS;
}
