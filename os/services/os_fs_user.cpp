// os_fs_user.cpp: the user's own folder, and a new log folder of his, in a
// folder others share, held through the seam's calls alone; his own place
// below the home where the shared folder cannot give it.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "os_fs.h"
#include "os_fs_impl.h"

namespace {

// Names listed at most, and folders of the fresh shape beside a name
// someone else holds examined at most: past either the shared folder counts
// as crowded, so names planted there cost a session a short listing at most.
constexpr size_t kUserDirListedMax = 4096;
constexpr int kUserDirCandidatesMax = 64;

// The mode of the user's own folders (and of his place below the home).
constexpr mode_t kOwnMode = 0700;

// The names a log folder's stamp can take (its last three digits).
constexpr int kLogNames = 1000;

// Not here: the user's folder is looked for in his own place instead.
constexpr int kElsewhere = INT_MIN;

bool MayNotMake(int a_iRc) { return a_iRc == -EACCES || a_iRc == -EPERM || a_iRc == -EROFS; }

// a_str is a_strPrefix and six letters or digits (the seam's fresh names).
bool HasFreshShape(const std::string& a_str, const std::string& a_strPrefix) {
  if (a_str.size() != a_strPrefix.size() + 6 || a_str.compare(0, a_strPrefix.size(), a_strPrefix) != 0) return false;
  for (size_t i = a_strPrefix.size(); i < a_str.size(); i++) {
    const char c = a_str[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The first by name of the user's own folders a_strPrefix + six letters or
// digits in the held a_iParent (so that all his processes take the same):
// its descriptor and name, -ENOENT none, kElsewhere crowded.
int UserDirHoldFirstOwn(int a_iParent, const std::string& a_strPrefix, std::string* a_pstrName) {
  std::vector<OsFsEntry> vec;
  const int iCount = OsFsListAt(a_iParent, kUserDirListedMax, &vec);
  if (iCount == -E2BIG) return kElsewhere;
  if (iCount < 0) return iCount;
  int iCandidates = 0;
  for (const OsFsEntry& entry : vec) {
    // Files and links of the shape are passed by their entry: only folders
    // count towards the bound.
    if (!S_ISDIR(entry.st.st_mode) || !HasFreshShape(entry.strName, a_strPrefix)) continue;
    if (++iCandidates > kUserDirCandidatesMax) return kElsewhere;
    if (!a_pstrName->empty() || !OsFsIsOwnFolder(entry.st)) continue;
    *a_pstrName = entry.strName;
  }
  if (a_pstrName->empty()) return -ENOENT;
  return OsFsOpenDir(a_iParent, a_pstrName->c_str(), OS_FSDIR_OWN, 0);
}

// The user's folder a_szName in the held a_iParent, or the first of his own
// beside it: the descriptor and its name, -errno, or kElsewhere.
int OpenIn(int a_iParent, const char* a_szName, bool a_blMake, std::string* a_pstrName) {
  *a_pstrName = a_szName;
  struct stat st;
  // A link at the name is never taken, not even one of his.
  int iFd = OsFsStatAt(a_iParent, a_szName, &st) == 0 && !S_ISDIR(st.st_mode)
                ? -EACCES
                : OsFsOpenDir(a_iParent, a_szName, OS_FSDIR_OWN | (a_blMake ? OS_FSDIR_MAKE : 0), kOwnMode);
  if (iFd >= 0 || (iFd != -EACCES && iFd != -ENOENT && iFd != -ENOTDIR && iFd != -ELOOP && !MayNotMake(iFd)))
    return iFd;
  // The name missing still after a make: no name can be made here.
  if (a_blMake && OsFsStatAt(a_iParent, a_szName, &st) == -ENOENT && MayNotMake(iFd)) return kElsewhere;
  const std::string strPrefix = std::string(a_szName) + ".";
  a_pstrName->clear();
  int iRc = UserDirHoldFirstOwn(a_iParent, strPrefix, a_pstrName);
  if (iRc != -ENOENT || !a_blMake) return iRc;
  char szMade[NAME_MAX + 1];
  iRc = OsFsOpenDir(a_iParent, strPrefix.c_str(), OS_FSDIR_FRESH, kOwnMode, szMade, sizeof(szMade));
  if (MayNotMake(iRc)) return kElsewhere;
  if (iRc < 0) return iRc;
  close(iRc);
  // Two of this user's processes that each made one take the same: the first.
  a_pstrName->clear();
  return UserDirHoldFirstOwn(a_iParent, strPrefix, a_pstrName);
}

// a_str's names without "." and doubled '/' (".." is refused by the walk).
std::string UserDirNormal(const char* a_sz) {
  std::string str;
  for (const char* p = a_sz; *p;) {
    const char* pEnd = strchr(p, '/');
    const std::string strPart(p, pEnd ? (size_t)(pEnd - p) : strlen(p));
    p += strPart.size() + (pEnd ? 1 : 0);
    if (!strPart.empty() && strPart != ".") str += (str.empty() ? "" : "/") + strPart;
  }
  return str;
}

// The path of the held folder a_iDir, for messages.
std::string HeldPath(int a_iDir) {
  std::string str;
  return OsFsReadSystem(("/proc/self/fd/" + std::to_string(a_iDir)).c_str(), PATH_MAX, &str, OS_FSSYS_LINK) > 0
             ? str
             : std::string();
}

// a_iFd with its path a_strFolder/a_strName into a_szPath.
int Answer(int a_iFd, const std::string& a_strFolder, const std::string& a_strName, char* a_szPath, size_t a_sizetPath) {
  if (a_iFd < 0) return a_iFd;
  const std::string strPath = a_strFolder + (!a_strFolder.empty() && a_strFolder.back() == '/' ? "" : "/") + a_strName;
  if (strPath.size() >= a_sizetPath) {
    close(a_iFd);
    return -ENAMETOOLONG;
  }
  memcpy(a_szPath, strPath.c_str(), strPath.size() + 1);
  return a_iFd;
}

// A new folder "log." + a_szStamp in the held a_iParent, the stamp's last
// three digits counted up while the name is taken: its descriptor and
// name, or -errno.
int MakeLogIn(int a_iParent, const char* a_szStamp, std::string* a_pstrName) {
  std::string strStamp = a_szStamp;
  int iRc = -EEXIST;
  for (int i = 0; i < kLogNames && iRc == -EEXIST; i++) {
    char szDigits[16];
    snprintf(szDigits, sizeof(szDigits), "%03d", i);
    strStamp.replace(strStamp.size() - 3, 3, szDigits);
    *a_pstrName = "log." + strStamp;
    iRc = OsFsOpenDir(a_iParent, a_pstrName->c_str(), OS_FSDIR_NEW, kOwnMode);
  }
  return iRc;
}

}  // namespace

int OsFsMakeLogDir(const char* a_szParent, const char* a_szStamp, char* a_szPath, size_t a_sizetPath) {
  OsFsRefuseClear();
  if (!a_szParent || a_szParent[0] != '/' || !a_szStamp || strlen(a_szStamp) < 3 || strlen(a_szStamp) > 32 ||
      strchr(a_szStamp, '/') || !a_szPath || !a_sizetPath)
    return -EINVAL;
  a_szPath[0] = '\0';
  std::string strParent = a_szParent;
  while (strParent.size() > 1 && strParent.back() == '/') strParent.pop_back();
  std::string strName, strFolder;
  const char* szWhy = "";
  const int iParent = OsFsOpenDir(OS_FSBASE_CALLER, strParent.c_str(), 0, 0);
  if (iParent >= 0) {
    const int iRc = MakeLogIn(iParent, a_szStamp, &strName);
    close(iParent);
    if (!MayNotMake(iRc)) return Answer(iRc, strParent, strName, a_szPath, a_sizetPath);
    strFolder = strParent;
    szWhy = "no name can be made in it";
  } else if (iParent == -EACCES) {
    strFolder = OsFsRefusedFolder();
    szWhy = OsFsRefusedWhy();
  } else {
    return iParent;
  }
  const int iHome = OsFsOpenDir(OS_FSBASE_OWN, UserDirNormal(strParent.c_str()).c_str(), OS_FSDIR_MAKE, kOwnMode);
  if (iHome < 0) return iHome;
  int iRc = MakeLogIn(iHome, a_szStamp, &strName);
  iRc = Answer(iRc, HeldPath(iHome), strName, a_szPath, a_sizetPath);
  close(iHome);
  if (iRc >= 0) OsFsRefuse(strFolder.c_str(), szWhy, 0);
  return iRc;
}

int OsFsOpenUserDir(const char* a_szParent, const char* a_szName, unsigned a_uFlags, char* a_szPath,
                    size_t a_sizetPath) {
  OsFsRefuseClear();
  if (!a_szParent || a_szParent[0] != '/' || !OsFsIsPlainName(a_szName) || strlen(a_szName) > NAME_MAX - 8 ||
      !a_szPath || !a_sizetPath || (a_uFlags & ~OS_FSDIR_MAKE))
    return -EINVAL;
  a_szPath[0] = '\0';
  const bool blMake = (a_uFlags & OS_FSDIR_MAKE) != 0;
  std::string strName, strFolder;
  const char* szWhy = "";
  const int iParent = OsFsOpenDir(OS_FSBASE_CALLER, a_szParent, 0, 0);
  if (iParent >= 0) {
    const int iRc = OpenIn(iParent, a_szName, blMake, &strName);
    close(iParent);
    if (iRc != kElsewhere) return Answer(iRc, a_szParent, strName, a_szPath, a_sizetPath);
    strFolder = a_szParent;
    szWhy = "no folder of our own can be had in it";
  } else if (iParent == -EACCES) {
    strFolder = OsFsRefusedFolder();
    szWhy = OsFsRefusedWhy();
  } else {
    return iParent;
  }
  // The walks below clear the refusal: it is recorded again for the
  // caller's log line once his own place holds the folder.
  const int iHome = OsFsOpenDir(OS_FSBASE_OWN, UserDirNormal(a_szParent).c_str(), a_uFlags & OS_FSDIR_MAKE, kOwnMode);
  if (iHome < 0) return iHome;
  int iRc = OpenIn(iHome, a_szName, blMake, &strName);
  if (iRc == kElsewhere) iRc = -EACCES;
  iRc = Answer(iRc, HeldPath(iHome), strName, a_szPath, a_sizetPath);
  close(iHome);
  if (iRc >= 0) OsFsRefuse(strFolder.c_str(), szWhy, 0);
  return iRc;
}
