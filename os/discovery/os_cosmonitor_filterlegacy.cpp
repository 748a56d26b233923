// os_cosmonitor_filterlegacy.cpp: the legacy filters folder moved into the
// service's filters folder once, with the avatars beside it; the legacy
// lists and ping folders go. Everything is read, made and removed through
// folders held by the chain of trust, never through a link: another user's
// folder, link or file in the legacy tree is passed over, never copied.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmonitor_filter.h"
#include "os_coslog_refusal.h"
#include "os_cosusb_folders.h"
#include "os_fs.h"

namespace {

constexpr int kLegacyDepth = 16;
constexpr int kLegacyLockMs = 1000;
constexpr mode_t kLegacyCopyFolderMode = 01777;

bool SameHeldFolder(int a_iA, int a_iB) {
  struct stat stA, stB;
  return fstat(a_iA, &stA) == 0 && fstat(a_iB, &stB) == 0 && stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

// Calls a_fn(name, stat) for each entry of the held folder (not followed).
template <typename F>
bool ForEachEntry(int a_iDir, F a_fn) {
  std::vector<OsFsEntry> vec;
  if (!OsUsbServiceListAt(a_iDir, &vec)) return false;
  for (const OsFsEntry& entry : vec)
    if (!a_fn(entry.strName.c_str(), entry.st)) break;
  return true;
}

// The folder a_szName of the held a_iDir that was looked at as a_st (a
// link at the name never followed), held when it passes the chain of
// trust; -1 otherwise.
int HoldLookedAt(int a_iDir, const char* a_szName, const struct stat& a_st) {
  if (!S_ISDIR(a_st.st_mode)) return -1;
  const int iFd = OsFsOpenDir(a_iDir, a_szName, 0, 0);
  struct stat st;
  if (iFd >= 0 && (fstat(iFd, &st) != 0 || st.st_dev != a_st.st_dev || st.st_ino != a_st.st_ino)) {
    close(iFd);
    return -1;
  }
  return iFd >= 0 ? iFd : -1;
}

// True when the held filters folder holds a file other than "pcid.txt".
bool HoldsFilters(int a_iFilters) {
  bool blOther = false;
  ForEachEntry(a_iFilters, [&](const char* a_szName, const struct stat& a_st) {
    blOther = S_ISREG(a_st.st_mode) && strcmp(a_szName, "pcid.txt") != 0;
    return !blOther;
  });
  return blOther;
}

// The subfolder a_szName of the held a_iTo, made when missing; -1 when the
// name holds anything that fails the chain of trust.
int TargetFolder(int a_iTo, const char* a_szName) {
  const int iFd = OsFsOpenDir(a_iTo, a_szName, OS_FSDIR_MAKE | OS_FSDIR_NEW, kLegacyCopyFolderMode);
  if (iFd >= 0) return iFd;
  struct stat st;
  return iFd == -EEXIST && OsFsStatAt(a_iTo, a_szName, &st) == 0 ? HoldLookedAt(a_iTo, a_szName, st) : -1;
}

// Copies the tree of the held a_iFrom into the held a_iTo: files only when
// they are regular files of root or this user that nobody else can write
// (anything else may be another user's and is passed over, said once),
// folders only when they are root's or this user's; links are never
// followed. False when a copy of a file that was taken failed.
bool CopyTree(int a_iFrom, int a_iTo, const std::string& a_strFrom, int a_iDepth) {
  bool blOk = a_iDepth < kLegacyDepth;
  if (!blOk) return false;
  ForEachEntry(a_iFrom, [&](const char* a_szName, const struct stat& a_st) {
    const std::string strPath = a_strFrom + "/" + a_szName;
    if (S_ISDIR(a_st.st_mode) && OsFsOwnerCounts(a_st.st_uid)) {
      const int iFrom = HoldLookedAt(a_iFrom, a_szName, a_st);
      const int iTo = iFrom >= 0 ? TargetFolder(a_iTo, a_szName) : -1;
      blOk = iTo >= 0 && CopyTree(iFrom, iTo, strPath, a_iDepth + 1) && blOk;
      if (iFrom >= 0) close(iFrom);
      if (iTo >= 0) close(iTo);
      return true;
    }
    size_t sizet = 0;
    char* sz = S_ISREG(a_st.st_mode) ? OsUsbServiceReadTrustedAt(a_iFrom, a_szName, kLegacyLockMs, &sizet) : nullptr;
    if (!sz) {
      OsTrustLogOnce("usbpnp>>> COsMonitor::FilterLoad: legacy entry not copied", "not a trusted file",
                     strPath.c_str());
      return true;
    }
    if (OsUsbServiceWriteBytesAt(a_iTo, a_szName, sz, sizet, true) != OS_STS_SUCCESS) blOk = false;
    OSMEMFREE(sz);
    return true;
  });
  return blOk;
}

// The folders of one root: "<root>/zpscannerservice" and its "filters".
struct ServiceFolders {
  int iService = -1;
  int iFilters = -1;
  ~ServiceFolders() {
    if (iService >= 0) close(iService);
    if (iFilters >= 0) close(iFilters);
  }
  bool Hold(const char* a_szRoot, bool a_blCreate) {
    iService = OsUsbServiceHoldBelow(a_szRoot, "zpscannerservice", a_blCreate);
    if (iService >= 0) iFilters = OsUsbServiceHoldBelow(a_szRoot, "zpscannerservice/filters", a_blCreate);
    return iFilters >= 0;
  }
};

}  // namespace

void OsMonitorMoveLegacyFilters(const char* a_szSharedRoot, const char* a_szLegacyRoot) {
  if (!COsCfg::UseUsersFolder(false) || !a_szLegacyRoot || a_szLegacyRoot[0] != '/' || COsCfg::PcIsServerSystem())
    return;
  ServiceFolders legacy, own;
  // A legacy folder that is missing, or not root's or this user's, moves
  // nothing; one that is the filters folder itself (the same root
  // configured twice, or a link to it) is left alone.
  if (!legacy.Hold(a_szLegacyRoot, false) || !own.Hold(a_szSharedRoot, true) ||
      SameHeldFolder(legacy.iFilters, own.iFilters) || HoldsFilters(own.iFilters))
    return;
  OSLOG(OS_LOG_DEBUG,
        "usbpnp>>> COsMonitor::FilterLoad: copying legacy filter folder to the user's filters folder...");
  // This PC's identity stays the one the filters folder had (only one of
  // root or this user counts).
  size_t sizetPcid = 0;
  char* szPcid = OsUsbServiceReadTrustedAt(own.iFilters, "pcid.txt", kLegacyLockMs, &sizetPcid);
  const std::string strLegacy = std::string(a_szLegacyRoot) + "/zpscannerservice";
  const bool blCopied = CopyTree(legacy.iFilters, own.iFilters, strLegacy + "/filters", 0);
  if (szPcid) OsUsbServiceWriteBytesAt(own.iFilters, "pcid.txt", szPcid, sizetPcid, true);
  OSMEMFREE(szPcid);
  if (!blCopied) {
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: copy failed...%d", (int)OS_STS_FAIL);
    return;
  }
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsMonitor::FilterLoad: deleting the legacy filters folder...");
  OsFsRemoveAt(legacy.iService, "filters", OS_FSREMOVE_TREE);
  // The sibling folders: avatars move along, lists and ping go.
  struct stat st;
  const int iFrom =
      OsFsStatAt(legacy.iService, "avatars", &st) == 0 ? HoldLookedAt(legacy.iService, "avatars", st) : -1;
  if (iFrom >= 0 && OsFsOwnerCounts(st.st_uid)) {
    const int iTo = TargetFolder(own.iService, "avatars");
    if (iTo >= 0 && CopyTree(iFrom, iTo, strLegacy + "/avatars", 0)) OsFsRemoveAt(legacy.iService, "avatars", OS_FSREMOVE_TREE);
    if (iTo >= 0) close(iTo);
  }
  if (iFrom >= 0) close(iFrom);
  for (const char* sz : {"lists", "ping"}) OsFsRemoveAt(legacy.iService, sz, OS_FSREMOVE_TREE);
}
