// db_profilefolder.cpp: the user's own profile folder found through the
// chain of trust and held (see db_profilefolder.h).
#include "db_profilefolder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"

namespace {

// ---- The held folders of this process -------------------------------------------------

struct Held {
  std::string strPath;
  int iFd;
  bool blUsers;  // the user's own folder or one he named, not a shared one
};
std::mutex s_mutex;
std::vector<Held> s_vecHeld;

void Register(const char* a_szPath, int a_iFd, bool a_blUsers) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_vecHeld.push_back({a_szPath, a_iFd, a_blUsers});
}

void Unregister(int a_iFd) {
  std::lock_guard<std::mutex> lock(s_mutex);
  for (auto it = s_vecHeld.begin(); it != s_vecHeld.end(); ++it) {
    if (it->iFd != a_iFd) continue;
    s_vecHeld.erase(it);
    return;
  }
}

// The model's profile folder a_szName in the held a_iParent when it is the
// user's: an owner-only folder of his, or one of his that group and others
// may read but not write (an older version made it so; it keeps the user's
// profiles) holding nothing of another user's; one open to others' writes,
// or a readable one holding another user's entries, is passed over, never
// narrowed; made 0700 when missing.
int OwnProfilesAt(int a_iParent, const char* a_szName) {
  const int iFd = OsFsOpenDir(a_iParent, a_szName, OS_FSDIR_BELOW, 0);
  if (iFd == -ENOENT) {
    const int iMade = OsFsOpenDir(a_iParent, a_szName, OS_FSDIR_MAKE | OS_FSDIR_OWN | OS_FSDIR_BELOW, 0700);
    return iMade >= 0 ? iMade : -1;
  }
  if (iFd < 0) return -1;
  struct stat st;
  if (fstat(iFd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
      ((st.st_mode & 077) == 0 || DbProfileFolderHoldsOnlyOwn(iFd)))
    return iFd;
  close(iFd);
  return -1;
}

}  // namespace

bool DbProfileFolderHoldsOnlyOwn(int a_iDir) {
  std::vector<OsFsEntry> vec;
  if (OsFsListAt(a_iDir, kDbProfileFolderEntriesMax, &vec) < 0) return false;
  for (const OsFsEntry& entry : vec)
    if (entry.st.st_uid != geteuid()) return false;
  return true;
}

int DbProfileHeldFolderOf(const char* a_szPath, const char** a_pszRest, bool* a_pblUsers) {
  if (!a_szPath) return -1;
  std::lock_guard<std::mutex> lock(s_mutex);
  // The latest holder of a name is the one that checked it last.
  for (auto it = s_vecHeld.rbegin(); it != s_vecHeld.rend(); ++it) {
    const size_t n = it->strPath.size();
    if (n && !strncmp(a_szPath, it->strPath.c_str(), n) && (a_szPath[n] == '/' || !a_szPath[n])) {
      if (a_pszRest) *a_pszRest = a_szPath + n + (a_szPath[n] ? 1 : 0);
      if (a_pblUsers) *a_pblUsers = it->blUsers;
      return fcntl(it->iFd, F_DUPFD_CLOEXEC, 0);
    }
  }
  return -1;
}

// ---- The user's own folder ------------------------------------------------------------

bool DbProfileFolder::HoldAt(int a_iFd, const char* a_szPath) {
  struct stat st;
  if (a_iFd < 0) return false;
  if (fstat(a_iFd, &st) != 0 || snprintf(m_szPath, sizeof(m_szPath), "%s", a_szPath) >= (int)sizeof(m_szPath)) {
    close(a_iFd);
    m_szPath[0] = '\0';
    return false;
  }
  m_iFd = a_iFd;
  m_dev = st.st_dev;
  m_ino = st.st_ino;
  Register(m_szPath, m_iFd, m_ehold != DB_PROFILEHOLD_SHARED);
  return true;
}

bool DbProfileFolder::Hold(const char* a_szConfigured, EDbProfileHold a_ehold) {
  // A folder held before and no longer reached by its name lost the user's
  // profiles from the list: that is said, not passed over in silence.
  if (IsHeld()) StillNamed();
  Release();
  m_ehold = a_ehold;
  if (!a_szConfigured || a_szConfigured[0] != '/') return false;
  if (a_ehold != DB_PROFILEHOLD_USER) {
    int iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szConfigured, 0, 0);
    if (iFd == -ENOENT && a_ehold == DB_PROFILEHOLD_SHARED) return false;
    // A named folder not made yet is made owner-only below its trusted parents.
    if (iFd == -ENOENT) iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szConfigured, OS_FSDIR_MAKE, 0700);
    if (iFd < 0) OsTrustLogRefusal("profile folder not trusted, not used", a_szConfigured);
    return HoldAt(iFd, a_szConfigured);
  }
  std::string strParent = a_szConfigured;
  const size_t at = strParent.rfind('/');
  const std::string strLeaf = strParent.substr(at + 1);
  strParent.erase(at ? at : 1);
  if (!OsFsIsPlainName(strLeaf.c_str())) return false;
  const int iParent = OsFsOpenDir(OS_FSBASE_CALLER, strParent.c_str(), 0, 0);
  // Nothing is made before the first write: a missing folder stays missing.
  if (iParent == -ENOENT) return false;
  if (iParent >= 0) {
    const bool blHeld = HoldAt(OwnProfilesAt(iParent, strLeaf.c_str()), a_szConfigured);
    close(iParent);
    if (blHeld) return true;
    // Another user made the shared name his: this user keeps his own beside it.
    OSLOG(OS_LOG_ERROR, "not our own folder, not used...<%s>", a_szConfigured);
  }
  // His ".user.<uid>" beside it, or, where the chain fails, in his home place.
  char szUser[64], szUserPath[1024];
  const int iUser = snprintf(szUser, sizeof(szUser), ".user.%u", (unsigned)geteuid()) < (int)sizeof(szUser)
                        ? OsFsOpenUserDir(strParent.c_str(), szUser, OS_FSDIR_MAKE, szUserPath, sizeof(szUserPath))
                        : -ENAMETOOLONG;
  if (iUser >= 0 && OsFsRefusedFolder()[0])
    OsTrustLogRefusal("shared folder passed over for a place of our own below the home", strParent.c_str());
  if (iUser < 0) {
    OSLOG(OS_LOG_ERROR, "no profile folder of our own...<%s>", a_szConfigured);
    return false;
  }
  const std::string strPath = std::string(szUserPath) + "/" + strLeaf;
  const int iLeaf = OsFsOpenDir(iUser, strLeaf.c_str(), OS_FSDIR_MAKE | OS_FSDIR_OWN | OS_FSDIR_BELOW, 0700);
  const bool blHeld = HoldAt(iLeaf >= 0 ? iLeaf : -1, strPath.c_str());
  close(iUser);
  if (!blHeld) OSLOG(OS_LOG_ERROR, "no profile folder of our own...<%s>", strPath.c_str());
  return blHeld;
}

void DbProfileFolder::Release() {
  if (m_iFd < 0) return;
  Unregister(m_iFd);
  close(m_iFd);
  m_iFd = -1;
  m_szPath[0] = '\0';
}

bool DbProfileFolder::StillNamed() const {
  if (m_iFd < 0) return false;
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, m_szPath, 0, 0);
  struct stat st;
  const bool blSame = iFd >= 0 && fstat(iFd, &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
  if (iFd >= 0) close(iFd);
  if (!blSame) OSLOG(OS_LOG_ERROR, "profile folder vanished or was replaced...<%s>", m_szPath);
  return blSame;
}
