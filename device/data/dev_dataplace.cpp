// dev_dataplace.cpp: a user's place in the data directory of a model: the
// shared folder of a scanner where it is his to share, his own folders
// otherwise, all held.
#include "dev_dataplace.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "dev_datafiles.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosstring.h"
#include "os_fs.h"

namespace {

// The data directory and a scanner's shared folder: every user makes names
// there (his own folder, his history folder), nobody renames another's.
constexpr mode_t kSharedMode = 01777;
const char s_szOwnStem[] = ".user";

// The folder a_szName of the held a_iParent, made kSharedMode when missing
// and a_blMake, held by the chain of trust (a folder another process makes
// at the same moment is taken): the descriptor or -errno.
int SharedFolderAt(int a_iParent, const char* a_szName, bool a_blMake) {
  return OsFsOpenDir(a_iParent, a_szName, a_blMake ? OS_FSDIR_MAKE : 0, kSharedMode);
}

// Whether the scanner folder open at a_iFd in the data directory open at
// a_iDataDir is this user's to share: both are his (root's in an
// installation laid out by root); the chain of trust held it.
bool IsOursToShare(int a_iDataDir, int a_iFd) {
  struct stat stData, st;
  return OsFsStatAt(a_iDataDir, nullptr, &stData) == 0 && OsFsStatAt(a_iFd, nullptr, &st) == 0 &&
         S_ISDIR(st.st_mode) && stData.st_uid == geteuid() && st.st_uid == geteuid();
}

// The shared folder of the scanner when it is this user's to share (made
// when missing and a_blCreate where the data directory is his); else -1.
int SharedOfOurs(int a_iDataDir, const char* a_szSerial, bool a_blCreate) {
  struct stat stData;
  const bool blOursData = OsFsStatAt(a_iDataDir, nullptr, &stData) == 0 && stData.st_uid == geteuid();
  const int iFd = SharedFolderAt(a_iDataDir, a_szSerial, a_blCreate && blOursData);
  if (iFd < 0) return -1;
  if (IsOursToShare(a_iDataDir, iFd)) return iFd;
  close(iFd);
  return -1;
}

void ClearPlace(DevDataPlace* a_pplace) {
  a_pplace->iOwn = a_pplace->iScanner = -1;
  a_pplace->blShared = false;
  a_pplace->szOwn[0] = a_pplace->szScanner[0] = '\0';
}

// a_szRoot/model/data into a_szOut; false when a part is missing or too long.
bool DataFolder(char* a_szOut, size_t a_sizetOut, unsigned a_uRootTag, const char* a_szModel) {
  const char* szRoot = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uRootTag) : nullptr;
  if (!szRoot || !szRoot[0]) return false;
  return COsString::SStrPrintf(a_szOut, a_sizetOut, "%s/%s/data", szRoot, a_szModel) > 0;
}

}  // namespace

bool DevDataDirectoryName(char* a_szDir, size_t a_sizetDir, EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase) {
  if (!a_szDir || !a_sizetDir) return false;
  a_szDir[0] = '\0';
  char szModel[128];
  return DevDataModelDir(a_edbidfirmware, a_pdatabase, szModel, sizeof(szModel)) &&
         DataFolder(a_szDir, a_sizetDir, OS_CFGTAG_ROOTPATHLEGACY, szModel);
}

bool DevDataSerialFolderMake(char* a_szDir, size_t a_sizetDir, const char* a_szSerial, EDBID_FIRMWARE a_edbidfirmware,
                             CDatabase* a_pdatabase) {
  if (!a_szDir || !a_sizetDir) return false;
  a_szDir[0] = '\0';
  if (!DevDataSerialNumberIsSafe(a_szSerial)) {
    OSLOG(OS_LOG_ERROR, "refused serial number <%s>...", a_szSerial ? a_szSerial : "");
    return false;
  }
  char szDataDir[1024];
  if (!DevDataDirectoryName(szDataDir, sizeof(szDataDir), a_edbidfirmware, a_pdatabase)) {
    OSLOG(OS_LOG_ERROR, "no model folder for the data directory...");
    return false;
  }
  if (COsString::SStrPrintf(a_szDir, a_sizetDir, "%s/%s", szDataDir, a_szSerial) <= 0) {
    a_szDir[0] = '\0';
    return false;
  }
  // Made where it can be; a folder that cannot be had (the data directory's
  // chain fails, a link or a file at the name) is passed over by its users.
  const int iDataDir = OsFsOpenDir(OS_FSBASE_CALLER, szDataDir, OS_FSDIR_MAKE, kSharedMode);
  const int iFd = iDataDir >= 0 ? SharedFolderAt(iDataDir, a_szSerial, true) : iDataDir;
  if (iFd < 0) OSLOG(OS_LOG_ERROR, "Create failed...<%s> %d", a_szDir, -iFd);
  if (iFd >= 0) close(iFd);
  if (iDataDir >= 0) close(iDataDir);
  return true;
}

bool DevDataPlaceOpen(const char* a_szDataDir, const char* a_szSerial, bool a_blCreate, DevDataPlace* a_pplace) {
  if (!a_pplace) return false;
  ClearPlace(a_pplace);
  if (!a_szDataDir || !a_szDataDir[0] || (a_szSerial && !DevDataSerialNumberIsSafe(a_szSerial))) return false;
  // Where the data directory's chain of trust fails for this user, nothing
  // is shared with him: his own folder goes to his home place.
  const int iDataDir = OsFsOpenDir(OS_FSBASE_CALLER, a_szDataDir, a_blCreate ? OS_FSDIR_MAKE : 0, kSharedMode);
  if (iDataDir == -ENOENT && !a_blCreate) return false;
  if (iDataDir < 0) OsTrustLogRefusal("data directory not shared with us", a_szDataDir);
  if (iDataDir >= 0 && a_szSerial) {
    a_pplace->iScanner = SharedOfOurs(iDataDir, a_szSerial, a_blCreate);
    a_pplace->blShared = a_pplace->iScanner >= 0;
    if (a_pplace->blShared)
      COsString::SStrPrintf(a_pplace->szScanner, sizeof(a_pplace->szScanner), "%s/%s", a_szDataDir, a_szSerial);
  }
  if (iDataDir >= 0) close(iDataDir);
  char szName[64];
  const int iOwn = COsString::SStrPrintf(szName, sizeof(szName), "%s.%u", s_szOwnStem, (unsigned)geteuid()) > 0
                       ? OsFsOpenUserDir(a_szDataDir, szName, a_blCreate ? OS_FSDIR_MAKE : 0, a_pplace->szOwn,
                                         sizeof(a_pplace->szOwn))
                       : -ENAMETOOLONG;
  if (iOwn < 0) {
    if (a_blCreate) OSLOG(OS_LOG_ERROR, "no data folder of our own...<%s>", a_szDataDir);
    DevDataPlaceClose(a_pplace);
    return false;
  }
  if (iDataDir >= 0 && OsFsRefusedFolder()[0])
    OsTrustLogRefusal("shared folder passed over for a place of our own below the home", a_szDataDir);
  a_pplace->iOwn = iOwn;
  if (!a_szSerial || a_pplace->blShared) return true;
  a_pplace->iScanner = OsFsOpenDir(iOwn, a_szSerial, OS_FSDIR_OWN | (a_blCreate ? OS_FSDIR_MAKE : 0), 0700);
  if (a_pplace->iScanner >= 0) {
    COsString::SStrPrintf(a_pplace->szScanner, sizeof(a_pplace->szScanner), "%s/%s", a_pplace->szOwn, a_szSerial);
    return true;
  }
  if (a_blCreate || a_pplace->iScanner != -ENOENT)
    OSLOG(OS_LOG_ERROR, "no device data folder of our own...<%s/%s> %d", a_pplace->szOwn, a_szSerial,
          -a_pplace->iScanner);
  a_pplace->iScanner = -1;
  DevDataPlaceClose(a_pplace);
  return false;
}

void DevDataPlaceClose(DevDataPlace* a_pplace) {
  if (!a_pplace) return;
  if (a_pplace->iOwn >= 0) close(a_pplace->iOwn);
  if (a_pplace->iScanner >= 0) close(a_pplace->iScanner);
  ClearPlace(a_pplace);
}

int DevDataPlaceSharedAt(int a_iDataDir, const char* a_szSerial) {
  if (a_iDataDir < 0 || !DevDataSerialNumberIsSafe(a_szSerial)) return -1;
  const int iFd = SharedFolderAt(a_iDataDir, a_szSerial, false);
  return iFd >= 0 ? iFd : -1;
}

namespace {

// Names looked at in a folder to find its kept files.
constexpr size_t kKeptListedMax = 4096;

std::string KeptPrefix(const char* a_szSerial) { return std::string("kept.") + a_szSerial + "."; }

// The temporary name of a kept file's writing never matches (it goes on
// past the 16 digits).
bool IsKeptName(const char* a_szName, const std::string& a_strPrefix) {
  if (strncmp(a_szName, a_strPrefix.c_str(), a_strPrefix.size()) != 0) return false;
  const char* szHex = a_szName + a_strPrefix.size();
  if (strlen(szHex) != 16) return false;
  for (const char* p = szHex; *p; p++)
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return false;
  return true;
}

}  // namespace

std::string DevDataKeptName(const char* a_szSerial, uint64_t a_u64) {
  char szHex[24];
  COsString::SStrPrintf(szHex, sizeof(szHex), "%016llx", (unsigned long long)a_u64);
  return KeptPrefix(a_szSerial) + szHex;
}

std::vector<std::string> DevDataKeptNames(int a_iDir, const char* a_szSerial, size_t a_sizetMax) {
  std::vector<std::string> vec;
  std::vector<OsFsEntry> vecListed;
  // Past the bound, the first names listed are looked at.
  if (a_iDir < 0 || (OsFsListAt(a_iDir, kKeptListedMax, &vecListed) < 0 && vecListed.empty())) return vec;
  const std::string strPrefix = KeptPrefix(a_szSerial);
  for (const OsFsEntry& entry : vecListed)
    if (IsKeptName(entry.strName.c_str(), strPrefix)) vec.push_back(entry.strName);
  std::sort(vec.begin(), vec.end());
  if (vec.size() > a_sizetMax) vec.resize(a_sizetMax);
  return vec;
}

bool DevDataPlaceRead(int a_iDir, const char* a_szName, size_t a_sizetMax, std::string* a_pstr) {
  if (!a_pstr) return false;
  a_pstr->clear();
  const long lRc = a_iDir >= 0 ? OsFsReadAt(a_iDir, a_szName, OS_FSFILE_TRUSTED, a_sizetMax, a_pstr) : -EBADF;
  if (lRc >= 0) return true;
  a_pstr->clear();
  if (a_iDir < 0 || lRc == -ENOENT) return false;
  if (lRc == -EACCES || lRc == -ELOOP)
    OSLOG(OS_LOG_ERROR, "not read, not ours to trust...<%s> %ld", a_szName, -lRc);
  else
    OSLOG(OS_LOG_ERROR, "not read%s...<%s> %ld", lRc == -EFBIG ? ", too large" : "", a_szName, -lRc);
  return false;
}

bool DevDataPlaceWrite(int a_iDir, const char* a_szName, const void* a_pv, size_t a_sz) {
  // Group and others read it, nobody else writes it, whatever stood there.
  constexpr mode_t kFileMode = 0644;
  if (OsFsReplaceAt(a_iDir, a_szName, a_pv, a_sz, 0, kFileMode) == 0) return true;
  OSLOG(OS_LOG_ERROR, "Write failed...<%s>", a_szName ? a_szName : "");
  return false;
}
