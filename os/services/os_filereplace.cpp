// os_filereplace.cpp: the older entry points of replacing a file, over the
// seam's one replace helper (os_fs.h) until their callers use it.
#include "os_filereplace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

// a_szPath's folder (below the held log folder through its descriptor),
// opened, and its last name into a_pstrName; -errno.
int OpenFolderOf(const char* a_szPath, std::string* a_pstrName) {
  char szReach[PATH_MAX];
  // A null or empty path is refused before OsLogFolderReach sees it. From here on only szReach is
  // split, so folder and name come from the same rewritten path.
  if (!a_szPath || !*a_szPath || !OsLogFolderReach(a_szPath, szReach, sizeof(szReach))) return -EINVAL;
  const char* szSlash = strrchr(szReach, '/');
  // "a/b.txt" gives folder "a" and name "b.txt"; "/b.txt" gives "/", since the text before the
  // slash would be empty; "b.txt" gives ".".
  const std::string strFolder = !szSlash ? "." : szSlash == szReach ? "/" : std::string(szReach, szSlash - szReach);
  *a_pstrName = szSlash ? szSlash + 1 : szReach;
  // A path ending in '/' leaves an empty name and stops here with -EINVAL, as do "." and "..",
  // before a descriptor is opened that would need closing.
  if (!OsFsIsPlainName(a_pstrName->c_str())) return -EINVAL;
  const int iDir = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return iDir < 0 ? -errno : iDir;
}

}  // namespace

EOSSTS OsFileWriteReplace(const char* a_szPath, const void* a_pv, size_t a_sz) {
  // A null buffer is accepted with a size of 0, which replaces the file with an empty one.
  if (!a_szPath || !a_szPath[0] || (!a_pv && a_sz)) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_BADARG;
  }
  COsFileReplace osfilereplace(a_szPath);
  // With nothing to write, Commit alone puts the empty file in place. On a failed Write the early
  // return destroys the object uncommitted, which leaves the old file as it was.
  if (a_sz && !osfilereplace.Write(a_pv, a_sz)) return OS_STS_FAIL;
  return osfilereplace.Commit();
}

EOSSTS OsFileWriteReplaceAt(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz) {
  if (a_iDir < 0 || !OsFsIsPlainName(a_szName) || (!a_pv && a_sz)) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return OS_STS_BADARG;
  }
  COsFileReplace osfilereplace(a_iDir, a_szName);
  if (a_sz && !osfilereplace.Write(a_pv, a_sz)) return OS_STS_FAIL;
  return osfilereplace.Commit();
}

COsFileReplace::COsFileReplace(const char* a_szPath, bool a_blDurable) : m_preplace(nullptr), m_szPath() {
  std::string strName;
  const int iDir = OpenFolderOf(a_szPath, &strName);
  // This copy serves only the log lines; the file is reached through iDir and strName, so a path
  // cut to fit here does no harm to the replacement.
  snprintf(m_szPath, sizeof(m_szPath), "%s", a_szPath ? a_szPath : "");
  if (iDir < 0) {
    // -EINVAL means the path itself was unusable and is logged as an assert; other codes come from
    // opening the folder.
    OSLOG(iDir == -EINVAL ? OS_LOG_ASSERT : OS_LOG_ERROR, "Write failed...<%s> (%s)", m_szPath, strerror(-iDir));
    return;
  }
  // If the allocation fails, m_preplace stays null, Ok() is false, and Write and Commit fail
  // without touching it.
  m_preplace = new (std::nothrow) COsFsReplace(iDir, strName.c_str(), a_blDurable ? 0u : OS_FSREPLACE_NOSYNC);
  // This constructor opened the folder, so it closes it; the one taking a_iDir leaves the
  // descriptor to its caller.
  close(iDir);
  if (m_preplace && m_preplace->Error())
    OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", m_szPath, strerror(-m_preplace->Error()));
}

COsFileReplace::COsFileReplace(int a_iDir, const char* a_szName, bool a_blDurable) : m_preplace(nullptr), m_szPath() {
  if (a_iDir < 0 || !OsFsIsPlainName(a_szName)) {
    OSLOG(OS_LOG_ASSERT, "bad argument...");
    return;
  }
  snprintf(m_szPath, sizeof(m_szPath), "%s", a_szName);
  m_preplace = new (std::nothrow) COsFsReplace(a_iDir, a_szName, a_blDurable ? 0u : OS_FSREPLACE_NOSYNC);
  if (m_preplace && m_preplace->Error())
    OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", m_szPath, strerror(-m_preplace->Error()));
}

COsFileReplace::~COsFileReplace() { delete m_preplace; }

bool COsFileReplace::Ok() const { return m_preplace && !m_preplace->Error(); }

bool COsFileReplace::Write(const void* a_pv, size_t a_sz) {
  // Once a piece has failed, later calls end here without logging the same error again.
  if (!Ok()) return false;
  const int iRc = m_preplace->Write(a_pv, a_sz);
  if (iRc) OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", m_szPath, strerror(-iRc));
  return !iRc;
}

EOSSTS COsFileReplace::Commit() {
  if (!Ok()) return OS_STS_FAIL;
  const int iRc = m_preplace->Commit();
  if (iRc) OSLOG(OS_LOG_ERROR, "Write failed...<%s> (%s)", m_szPath, strerror(-iRc));
  return iRc ? OS_STS_FAIL : OS_STS_SUCCESS;
}

EOSSTS OsFileCopyReplace(const char* a_szSource, const char* a_szPath) {
  if (!a_szSource || !a_szSource[0] || !a_szPath || !a_szPath[0]) return OS_STS_BADARG;
  char* pb = nullptr;
  size_t sizetRead = 0;
  // The source is read whole before the target is touched, so a failed read leaves the target
  // unchanged.
  if (COsFile::ReadFile(a_szSource, &pb, true, 0, &sizetRead, -1) != OS_STS_SUCCESS) return OS_STS_FAIL;
  // Every failure of the write becomes OS_STS_FAIL, and the result is kept so that pb is freed
  // either way.
  const EOSSTS eossts = OsFileWriteReplace(a_szPath, pb, sizetRead) == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
  OSMEMFREE(pb);
  return eossts;
}
