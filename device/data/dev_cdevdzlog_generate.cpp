// dev_cdevdzlog_generate.cpp: step 3 of a diagnostic-log package: the
// driver's folders in their order, written by the package writer under a
// temporary name beside the caller's file and renamed over it, so that a
// failed or cancelled build never leaves a cut package nor loses an older
// one.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dev_cdevdzlog_state.h"
#include "dev_datadebug.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_fs.h"

namespace {

// The maker's folders under RootPathShared, and the two of them kept under
// RootPathLegacy too.
const char* const aszFolders[] = {"common",          "zpscannerservice", "flatbedaccessory1", "flatbedaccessory2",
                                  "flatbedaccessory3", "flatbedaccessory4", "flatbedaccessory5"};
const char* const aszFoldersLegacy[] = {"common", "zpscannerservice"};
// The user folders of the maker's companion tools under RootPathUser.
const char* const s_aszUserFolders[] = {"scanprobe", "companiontool1", "companiontool2",
                                        "companiontool3", "companiontool4", "companiontool5"};

bool IsFolder(const std::string& a_str) {
  const int iFd = a_str.empty() ? -1 : OsFsOpenDir(OS_FSBASE_CALLER, a_str.c_str(), 0, 0);
  if (iFd < 0) return false;
  close(iFd);
  return true;
}

// A data folder holds a folder per scanner: past this many names the rest
// is not looked at.
constexpr size_t kDataFolderListed = 4096;

// The names of the folders (not links) in the folder a_str, held through
// the chain of trust, by name.
std::vector<std::string> FoldersIn(const std::string& a_str) {
  std::vector<std::string> vecNames;
  const int iFd = OsFsOpenDir(OS_FSBASE_CALLER, a_str.c_str(), 0, 0);
  if (iFd < 0) return vecNames;
  std::vector<OsFsEntry> vec;
  OsFsListAt(iFd, kDataFolderListed, &vec);
  close(iFd);
  for (const OsFsEntry& entry : vec)
    if (S_ISDIR(entry.st.st_mode)) vecNames.push_back(entry.strName);
  return vecNames;
}

// True when a_strPath is a_strFolder or lies below it.
bool Holds(const std::string& a_strFolder, const std::string& a_strPath) {
  return a_strPath.compare(0, a_strFolder.size(), a_strFolder) == 0 &&
         (a_strPath.size() == a_strFolder.size() || a_strPath[a_strFolder.size()] == '/');
}

EOSSTS PackageLogCallback(OsFilePackageProgress* a_pprogress) {
  DevDzlogState* p = a_pprogress ? (DevDzlogState*)a_pprogress->pvContext : nullptr;
  if (!p) {
    OSLOG(OS_LOG_ERROR, "NULL progress pointer");
    return OS_STS_FAIL;
  }
  COsSync::SpinLock(&p->lLock);
  DevDzlogRun& run = p->run;
  if (run.u32ItemCountTotal == 0) {
    run.u32ItemCountTotal = a_pprogress->u32PlannedItems;
    run.u64ItemSizeTotal = a_pprogress->u64PlannedBytes;
  }
  run.u32ItemCountSoFar = a_pprogress->u32ItemsDone;
  run.u64ItemSizeSoFar = a_pprogress->u64BytesDone;
  COsString::SStrCpy(run.szItem, sizeof(run.szItem), a_pprogress->szName);
  const bool blCancel = run.blCancel;
  COsSync::SpinUnlock(&p->lLock);
  if (blCancel) {
    OSLOG(OS_LOG_DEBUG, "DZLOG: callback saw cancel");
    return OS_STS_CANCEL;
  }
  return OS_STS_SUCCESS;
}

// The list of the package's items, in their order.
class Adder {
 public:
  Adder(COsFile* a_posfile, OsFilePackageDetails* a_pdetails) : m_posfile(a_posfile), m_pdetails(a_pdetails) {}
  // A fatal add's failure ends the step ("Package failed...%d").
  EOSSTS Add(const std::string& a_strPath, const char* a_szFolder, bool a_blFatal, const char* a_szWhat = "") {
    const EOSSTS eossts = m_posfile->PackageAdd(m_pdetails, a_strPath.c_str(), a_szFolder, true, false);
    if (eossts != OS_STS_SUCCESS) {
      if (a_szWhat[0]) OSLOG(OS_LOG_ERROR, "Package failed (%s)...%d", a_szWhat, (int)eossts);
      else OSLOG(OS_LOG_ERROR, "Package failed...%d", (int)eossts);
      return a_blFatal ? eossts : OS_STS_SUCCESS;
    }
    m_vecAdded.push_back({a_strPath, a_szFolder ? a_szFolder : ""});
    return OS_STS_SUCCESS;
  }
  // The package folder in which an item added earlier stores the folder
  // that holds a_strPath ("" at the top of the package); false when no
  // item added holds a_strPath.
  bool StoredFolderOf(const std::string& a_strPath, std::string* a_pstrFolder) const {
    for (const Added& added : m_vecAdded) {
      if (!Holds(added.strPath, a_strPath) || added.strPath == a_strPath) continue;
      // An item is stored under its own name, in its package folder if any.
      const size_t sizetLeaf = added.strPath.rfind('/');
      std::string str = added.strFolder.empty() ? "" : added.strFolder + "/";
      str += added.strPath.substr(sizetLeaf == std::string::npos ? 0 : sizetLeaf + 1);
      const size_t sizetParent = a_strPath.rfind('/');
      if (sizetParent > added.strPath.size()) str += a_strPath.substr(added.strPath.size(), sizetParent - added.strPath.size());
      *a_pstrFolder = str;
      return true;
    }
    return false;
  }

 private:
  struct Added {
    std::string strPath;
    std::string strFolder;
  };
  COsFile* m_posfile;
  OsFilePackageDetails* m_pdetails;
  std::vector<Added> m_vecAdded;
};

// The RODA driver's folders of this model (its name from the model
// configuration, a plain name): its settings and its presets, under the
// shared program data.
EOSSTS AddRodaFolders(Adder* a_padder) {
  char szName[32], szProgramData[512];
  if (DevDataRodaName(szName, sizeof(szName)) != 0 ||
      COsCfg::GetEnv("PROGRAMDATA", "", sizeof(szProgramData), szProgramData) != OS_STS_SUCCESS)
    return OS_STS_SUCCESS;
  const std::string strRoda = std::string(szProgramData) + "/RODA Drivers";
  EOSSTS eossts = OS_STS_SUCCESS;
  if (IsFolder(strRoda + "/" + szName)) eossts = a_padder->Add(strRoda + "/" + szName, "RODA Drivers", true);
  if (eossts == OS_STS_SUCCESS && IsFolder(strRoda + "/Presets/" + szName))
    eossts = a_padder->Add(strRoda + "/Presets/" + szName, "RODA Drivers/Presets", true);
  return eossts;
}

// Items 1-9 of the add order.
EOSSTS AddItems(DevDzlogState* a_p, Adder* a_padder, OsFilePackageDetails* a_pdetails) {
  const std::string strModel = a_p->run.szModel;
  const std::string strRoot = std::string(devdzlog::Key(OS_CFGTAG_ROOTPATH)) + "/" + strModel;
  const std::string strLegacy = std::string(devdzlog::Key(OS_CFGTAG_ROOTPATHLEGACY)) + "/" + strModel;
  const bool blLegacy = strcasecmp(strRoot.c_str(), strLegacy.c_str()) != 0 && IsFolder(strLegacy);
  OsFilePackageExclusion& exclusion = a_pdetails->aexclusion[0];
  if (blLegacy) {
    exclusion.i32Depth = -1;
    COsString::SStrCpy(exclusion.szName, sizeof(exclusion.szName), "data");
  }
  // The build's own folder is stored once, as the work folder (below).
  OsFilePackageExclusion& exclusionWork = a_pdetails->aexclusion[1];
  exclusionWork.i32Depth = -1;
  const char* szOwn = strrchr(a_p->run.szWorkParent, '/');
  COsString::SStrCpy(exclusionWork.szName, sizeof(exclusionWork.szName), szOwn ? szOwn + 1 : "");
  EOSSTS eossts = a_padder->Add(strRoot, nullptr, true);
  if (eossts != OS_STS_SUCCESS) return eossts;
  if (blLegacy) {
    if ((eossts = a_padder->Add(strLegacy, "LegacyFolders", true)) != OS_STS_SUCCESS) return eossts;
    memset(&exclusion, 0, sizeof(exclusion));
    const std::string strData = strModel + "/data";
    for (const std::string& strName : FoldersIn(strRoot + "/data")) {
      const std::string strOld = strLegacy + "/data/" + strName;
      if (IsFolder(strOld) && (eossts = a_padder->Add(strOld, strData.c_str(), true)) != OS_STS_SUCCESS) break;
    }
    if (eossts != OS_STS_SUCCESS) return eossts;
  } else if (!strcasecmp(strRoot.c_str(), strLegacy.c_str())) {
    for (const char* sz : s_aszUserFolders) {
      const std::string str = std::string(devdzlog::Key(OS_CFGTAG_ROOTPATHUSER)) + "/" + sz;
      if (IsFolder(str) && (eossts = a_padder->Add(str, "UserFolders", true)) != OS_STS_SUCCESS) return eossts;
    }
  }
  // The collected files go in from the folder this build made (one put in
  // its place is not read), stored where the work folder of old would have
  // been: inside the folder of an item that holds that place, else at the
  // top.
  if (!devdzlog::WorkStillHeld(a_p->run)) {
    OSLOG(OS_LOG_ERROR, "work folder replaced (%s)", a_p->run.szWork);
    return OS_STS_FAIL;
  }
  std::string strStored;
  const bool blInside = a_padder->StoredFolderOf(a_p->run.szWorkNominal, &strStored);
  if ((eossts = a_padder->Add(a_p->run.szWork, blInside && !strStored.empty() ? strStored.c_str() : nullptr, true)) !=
      OS_STS_SUCCESS)
    return eossts;
  if ((eossts = AddRodaFolders(a_padder)) != OS_STS_SUCCESS) return eossts;
  const std::string strInstall = std::string(devdzlog::Key(OS_CFGTAG_SYSTEMDIRECTORY)) + "/" + strModel + "/install";
  if (IsFolder(strInstall)) a_padder->Add(strInstall, nullptr, false, "install logs");
  for (const char* sz : aszFolders) {
    const std::string str = std::string(devdzlog::Key(OS_CFGTAG_ROOTPATHSHARED)) + "/" + sz;
    if (IsFolder(str)) a_padder->Add(str, nullptr, false);
  }
  if (COsCfg::UseUsersFolder(false)) {
    for (const char* sz : aszFoldersLegacy) {
      const std::string str = std::string(devdzlog::Key(OS_CFGTAG_ROOTPATHLEGACY)) + "/" + sz;
      if (IsFolder(str)) a_padder->Add(str, "LegacyFolders", false);
    }
  }
  return OS_STS_SUCCESS;
}

// Writes the package into a new owner-only folder of a name nobody can
// foresee in the caller's folder, held through the chain of trust, under
// the file's own name (so the writer names its entries as for the file),
// then renames it over the file there: a link at the name is replaced,
// never followed, and a folder another user could change is refused.
EOSSTS CreatePackage(COsFile* a_posfile, OsFilePackageDetails* a_pdetails, const char* a_szPackage) {
  char szTempDir[NAME_MAX + 1];
  OsFsCallerDir cd;
  const int iRc = OsFsOpenCallerDir(a_szPackage, 0, &cd);
  if (iRc == -EACCES) OsTrustLogRefusal("Package refused, its folder is not ours to trust", a_szPackage);
  const int iTempDir = iRc != 0 ? -1 : OsFsOpenDir(cd.iDir, ".dzlog", OS_FSDIR_FRESH, 0700, szTempDir, sizeof(szTempDir));
  if (iTempDir < 0) {
    OSLOG(OS_LOG_ERROR, "Package creation failed...%d", (int)OS_STS_FAIL);
    if (cd.iDir >= 0) close(cd.iDir);
    return OS_STS_FAIL;
  }
  const char* szName = cd.szName;
  const std::string strTemp = "/proc/self/fd/" + std::to_string(iTempDir) + "/" + szName;
  EOSSTS eossts = a_posfile->PackageCreate(a_pdetails, strTemp.c_str(), true);
  // The package holds this user's logs, histories and reports: owner-only
  // (made in the owner-only folder, so nobody else opened it meanwhile).
  if (eossts == OS_STS_SUCCESS) {
    const int iFd = OsFsOpenAt(iTempDir, szName, O_RDONLY, OS_FSFILE_OWN);
    if (iFd < 0 || fchmod(iFd, 0600) != 0) eossts = OS_STS_FAIL;
    if (iFd >= 0) close(iFd);
  }
  if (eossts == OS_STS_SUCCESS && OsFsRenameAt(iTempDir, szName, cd.iDir, szName) != 0) eossts = OS_STS_FAIL;
  if (eossts == OS_STS_CANCEL) OSLOG(OS_LOG_DEBUG, "Package creation cancelled");
  else if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Package creation failed...%d", (int)eossts);
  close(iTempDir);
  OsFsRemoveAt(cd.iDir, szTempDir, OS_FSREMOVE_TREE);
  close(cd.iDir);
  return eossts;
}

}  // namespace

namespace devdzlog {

EOSSTS Generate(DevDzlogState* a_p) {
  COsFile* posfile = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsFile);
  if (!posfile) return OS_STS_FAIL;
  if (OSLOGDEBUG()) OSLOG(OS_LOG_MILESTONE, "DZLOG: Gather");
  OsFilePackageDetails details;
  memset(&details, 0, sizeof(details));
  details.u64Size = sizeof(details);
  EOSSTS eossts = posfile->PackageBegin(&details, a_p->run.blSaveImages, PackageLogCallback, a_p);
  if (eossts == OS_STS_SUCCESS) {
    Adder adder(posfile, &details);
    eossts = AddItems(a_p, &adder, &details);
  }
  if (eossts == OS_STS_SUCCESS && CancelRequested(a_p)) eossts = OS_STS_CANCEL;
  if (eossts == OS_STS_SUCCESS) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_MILESTONE, "DZLOG: create");
    eossts = CreatePackage(posfile, &details, a_p->run.szPackage);
    if (!CancelRequested(a_p)) Pause(a_p);
  }
  posfile->PackageEnd(&details);
  OSMEMDELETE(posfile);
  return eossts;
}

}  // namespace devdzlog
