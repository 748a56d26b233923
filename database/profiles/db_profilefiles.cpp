// db_profilefiles.cpp: profile files by path, reached through the held
// profile folder they lie in or a trusted folder (see db_profilefolder.h).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "db_profilecopy.h"
#include "db_profilefolder.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_fs.h"

namespace {

// The test seam (tests/support/db_profilefolder_seam.h): run between the
// folder's check and the write below it.
void (*s_pfnBeforeWrite)(const char*) = nullptr;

// A regular file of root or this user that group and others cannot write
// (as a trusted file is read).
bool IsReadable(const struct stat& a_st) {
  return S_ISREG(a_st.st_mode) && OsFsOwnerCounts(a_st.st_uid) &&
         (a_st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder a file lies in, open, and its last name. Below a held folder
// (directly, or in one subfolder of the user's own, made owner-only when
// a_blWrite: DbProfileSubfolderAt); elsewhere, for reading only, in a
// trusted folder.
class Place {
 public:
  Place(const char* a_szPath, bool a_blWrite) {
    const char* szRest = nullptr;
    bool blUsers = false;
    const int iHeld = DbProfileHeldFolderOf(a_szPath, &szRest, &blUsers);
    if (iHeld >= 0) {
      const char* szSlash = strchr(szRest, '/');
      if (!szSlash) {
        m_iFd = iHeld;
        m_strLeaf = szRest;
      } else if (!strchr(szSlash + 1, '/') && szSlash[1]) {
        const std::string strSub(szRest, (size_t)(szSlash - szRest));
        const std::string strFolder(a_szPath, (size_t)(szSlash - a_szPath));
        m_iFd = DbProfileSubfolderAt(iHeld, blUsers, strSub.c_str(), a_blWrite, strFolder.c_str());
        m_strLeaf = szSlash + 1;
        close(iHeld);
      } else {
        close(iHeld);
      }
      return;
    }
    if (a_blWrite || !a_szPath) return;
    const char* szSlash = strrchr(a_szPath, '/');
    if (!szSlash || !szSlash[1]) return;
    const std::string strFolder(a_szPath, szSlash == a_szPath ? 1 : (size_t)(szSlash - a_szPath));
    m_iFd = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), 0, 0);
    m_strLeaf = szSlash + 1;
  }
  ~Place() {
    if (m_iFd >= 0) close(m_iFd);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  int Fd() const { return m_strLeaf.empty() || m_strLeaf == "." || m_strLeaf == ".." ? -1 : m_iFd; }
  const char* Leaf() const { return m_strLeaf.c_str(); }

 private:
  int m_iFd = -1;
  std::string m_strLeaf;
};

// Says (error level) when the held folder a_szPath lies below is no longer
// the folder its name reaches: what is written still goes into the held
// folder, never into what took its name.
void SayWhenNotNamed(const char* a_szPath) {
  const char* szRest = nullptr;
  const int iHeld = DbProfileHeldFolderOf(a_szPath, &szRest);
  if (iHeld < 0) return;
  const std::string strFolder(a_szPath, (size_t)(szRest - a_szPath) - (szRest > a_szPath ? 1 : 0));
  const int iNamed = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), 0, 0);
  struct stat stHeld, stNamed;
  const bool blSame = iNamed >= 0 && fstat(iHeld, &stHeld) == 0 && fstat(iNamed, &stNamed) == 0 &&
                      stHeld.st_dev == stNamed.st_dev && stHeld.st_ino == stNamed.st_ino;
  if (!blSame) OSLOG(OS_LOG_ERROR, "profile folder vanished or was replaced...<%s>", strFolder.c_str());
  if (iNamed >= 0) close(iNamed);
  close(iHeld);
}

// Removes the file a_szName of the held folder a_iDir: true when it was
// there and is gone (a folder is left alone).
bool RemoveAt(int a_iDir, const char* a_szName) {
  struct stat st;
  if (OsFsStatAt(a_iDir, a_szName, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return OsFsRemoveAt(a_iDir, a_szName, 0, &st) == 0;
}

}  // namespace

void DbProfileFolderSetBeforeWrite(void (*a_pfn)(const char*)) { s_pfnBeforeWrite = a_pfn; }

int DbProfileOpenFile(const char* a_szPath) {
  Place place(a_szPath, false);
  if (place.Fd() < 0) {
    errno = ENOENT;
    return -1;
  }
  const int iFd = OsFsOpenAt(place.Fd(), place.Leaf(), O_RDONLY, OS_FSFILE_TRUSTED);
  if (iFd >= 0) return iFd;
  errno = -iFd;
  return -1;
}

bool DbProfileIsFile(const char* a_szPath) {
  const int iFd = DbProfileOpenFile(a_szPath);
  if (iFd < 0) return false;
  close(iFd);
  return true;
}

std::vector<std::string> DbProfileListFiles(const char* a_szFolder) {
  std::vector<std::string> vec;
  if (!a_szFolder || !a_szFolder[0]) return vec;
  const char* szRest = nullptr;
  int iFd = DbProfileHeldFolderOf(a_szFolder, &szRest);
  if (iFd >= 0 && szRest[0]) {
    close(iFd);
    iFd = -1;
  }
  if (iFd < 0) iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  if (iFd < 0) return vec;
  std::vector<OsFsEntry> vecEntry;
  const int iListed = OsFsListAt(iFd, kDbProfileFolderEntriesMax, &vecEntry);
  close(iFd);
  if (iListed == -E2BIG)
    OSLOG(OS_LOG_ERROR, "profile folder holds more than %u entries, the first listed...<%s>",
          (unsigned)kDbProfileFolderEntriesMax, a_szFolder);
  for (const OsFsEntry& ent : vecEntry) {
    const size_t n = ent.strName.size();
    if (n <= 8 || ent.strName.compare(n - 8, 8, ".profile") != 0) continue;
    if (!IsReadable(ent.st)) {
      OSLOG(OS_LOG_ERROR, "profile another user could write, not listed...<%s/%s>", a_szFolder,
            ent.strName.c_str());
      continue;
    }
    vec.push_back(std::string(a_szFolder) + "/" + ent.strName);
  }
  return vec;
}

EOSSTS DbProfileReplaceFile(const char* a_szPath, const void* a_pv, size_t a_sizet) {
  Place place(a_szPath, true);
  if (place.Fd() < 0) {
    OSLOG(OS_LOG_ERROR, "not in the user's profile folder, not written...<%s>", a_szPath ? a_szPath : "");
    return DB_STS_FAIL;
  }
  SayWhenNotNamed(a_szPath);
  if (s_pfnBeforeWrite) s_pfnBeforeWrite(a_szPath);
  const int iRc = OsFsReplaceAt(place.Fd(), place.Leaf(), a_pv, a_sizet);
  if (iRc == 0) return DB_STS_SUCCESS;
  OSLOG(OS_LOG_ERROR, "profile file not written...<%s> %d", a_szPath, -iRc);
  return DB_STS_FAIL;
}

bool DbProfileRemoveFile(const char* a_szPath) {
  Place place(a_szPath, false);
  const char* szRest = nullptr;
  const int iHeld = DbProfileHeldFolderOf(a_szPath, &szRest);
  if (iHeld >= 0) close(iHeld);
  // Only below a held folder: a trusted folder of root's is not the user's to change.
  return iHeld >= 0 && place.Fd() >= 0 && RemoveAt(place.Fd(), place.Leaf());
}

bool DbProfileMoveFile(const char* a_szFrom, const char* a_szTo) {
  const char* szFromRest = nullptr;
  const char* szToRest = nullptr;
  const int iFrom = DbProfileHeldFolderOf(a_szFrom, &szFromRest);
  const int iTo = DbProfileHeldFolderOf(a_szTo, &szToRest);
  const bool blOk = iFrom >= 0 && iTo >= 0 && !strchr(szFromRest, '/') && !strchr(szToRest, '/') &&
                    szFromRest[0] && szToRest[0] && (size_t)(szFromRest - a_szFrom) == (size_t)(szToRest - a_szTo) &&
                    !strncmp(a_szFrom, a_szTo, (size_t)(szToRest - a_szTo)) &&
                    OsFsRenameAt(iFrom, szFromRest, iFrom, szToRest) == 0;
  if (iFrom >= 0) close(iFrom);
  if (iTo >= 0) close(iTo);
  return blOk;
}

namespace {

constexpr size_t kCopyMaxBytes = 64u * 1024u * 1024u;

// a_szPath's folder held through the chain of trust (made 01777 with
// a_blMake when missing) and its last name. -1 when none.
int TrustedFolderOf(const char* a_szPath, bool a_blMake, std::string* a_pstrLeaf) {
  const char* szSlash = a_szPath ? strrchr(a_szPath, '/') : nullptr;
  if (!szSlash || szSlash == a_szPath || !OsFsIsPlainName(szSlash + 1)) return -1;
  *a_pstrLeaf = szSlash + 1;
  const std::string strFolder(a_szPath, (size_t)(szSlash - a_szPath));
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), a_blMake ? OS_FSDIR_MAKE : 0, 01777);
  if (iFd < 0 && iFd != -ENOENT) OsTrustLogRefusal("folder not ours to trust, not used", strFolder.c_str());
  return iFd < 0 ? -1 : iFd;
}

}  // namespace

bool DbProfileMakeSubfolder(const char* a_szPath) {
  const char* szRest = nullptr;
  bool blUsers = false;
  const int iHeld = DbProfileHeldFolderOf(a_szPath, &szRest, &blUsers);
  // Not below a held folder: nothing is made by the name.
  if (iHeld < 0) return false;
  const int iSub =
      szRest && OsFsIsPlainName(szRest) ? DbProfileSubfolderAt(iHeld, blUsers, szRest, true, a_szPath) : -1;
  close(iHeld);
  if (iSub < 0) {
    OSLOG(OS_LOG_ERROR, "no folder of the user's own at the name, not used...<%s> %d", a_szPath, errno);
    return false;
  }
  close(iSub);
  return true;
}

EOSSTS DbProfileCopyFile(const char* a_szSource, const char* a_szTarget) {
  const int iFd = DbProfileOpenFile(a_szSource);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "file not ours to trust, not copied...<%s> %d", a_szSource ? a_szSource : "", errno);
    return DB_STS_FAIL;
  }
  std::string str;
  const bool blRead = OsFileReadBounded(iFd, kCopyMaxBytes, &str);
  close(iFd);
  if (!blRead) {
    OSLOG(OS_LOG_ERROR, "file not read, not copied...<%s>", a_szSource);
    return DB_STS_FAIL;
  }
  return DbProfileReplaceFile(a_szTarget, str.data(), str.size());
}

EOSSTS DbProfileWriteShared(const char* a_szTarget, const void* a_pv, size_t a_sizet) {
  const char* szRest = nullptr;
  const int iHeld = DbProfileHeldFolderOf(a_szTarget, &szRest);
  if (iHeld >= 0) {
    close(iHeld);
    return DbProfileReplaceFile(a_szTarget, a_pv, a_sizet);
  }
  std::string strLeaf;
  const int iDir = TrustedFolderOf(a_szTarget, true, &strLeaf);
  const bool blOk = iDir >= 0 && OsFsReplaceAt(iDir, strLeaf.c_str(), a_pv, a_sizet) == 0;
  if (iDir >= 0) close(iDir);
  if (!blOk) OSLOG(OS_LOG_ERROR, "file not written...<%s>", a_szTarget ? a_szTarget : "");
  return blOk ? DB_STS_SUCCESS : DB_STS_FAIL;
}

bool DbProfileRemoveShared(const char* a_szPath) {
  const char* szRest = nullptr;
  const int iHeld = DbProfileHeldFolderOf(a_szPath, &szRest);
  if (iHeld >= 0) {
    close(iHeld);
    return DbProfileRemoveFile(a_szPath);
  }
  std::string strLeaf;
  const int iDir = TrustedFolderOf(a_szPath, false, &strLeaf);
  const bool blGone = iDir >= 0 && RemoveAt(iDir, strLeaf.c_str());
  if (iDir >= 0) close(iDir);
  return blGone;
}

