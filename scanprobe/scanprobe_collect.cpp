// scanprobe_collect.cpp: CScanprobe's diagnostic-log package: through the driver,
// or, when the driver cannot be used or "-full" is given, by its own
// collection: the system reports of the generated scripts and the two data
// roots, each in a password-protected inner zip, gathered in one package on
// the desktop.
//
// The work folder is made fresh (mkdtemp, owner only) under the temporary
// folder; values reach the scripts only through their environment; deletes
// never follow links; the package is written under a temporary name and
// renamed.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "driverdll.h"
#include "os_copycut.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosusb.h"
#include "os_coszip.h"
#include "os_fs.h"
#include "os_logscripts.h"
#include "scanprobe.h"
#include "scanprobe_tree.h"

namespace {

constexpr size_t kScriptBuffer = 65536;
constexpr int kScriptWeight = 8;
constexpr int kScriptPoll = 250;
constexpr char kTimeoutSeconds[] = "90";
// A script still running after this many polls (the scripts' own 90 s) is stopped.
constexpr int kScriptPollsMax = 90 * (1000 / kScriptPoll);
constexpr char kInnerSuffix[] = ".dzlog.zip";

const char* Cfg(unsigned a_uSection, unsigned a_uTag) { return g_poscfg ? g_poscfg->Get(a_uSection, a_uTag) : ""; }

// The last component of RootPathLegacy in lower case ("qvm_zunar" gives
// "zunar"), kept to letters, digits, '-' and '_' so it is a plain name.
std::string ShortName() {
  char sz[512];
  COsFile::PathSet(sz, sizeof(sz), Cfg(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTPATHLEGACY));
  COsFile::PathRemoveTrailingSlash(sz);
  const char* pcSlash = strrchr(sz, '/');
  std::string str = pcSlash ? pcSlash + 1 : sz;
  if (str.size() > 63) str.resize(63);
  for (char& c : str) c = (char)tolower((unsigned char)c);
  if (str == "qvm_zunar") str = "zunar";
  std::string strSafe;
  for (char c : str)
    if (isalnum((unsigned char)c) || c == '-' || c == '_') strSafe += c;
  return strSafe;
}

// The short company name for the scripts: lower case, plain characters only.
std::string CompanyShort() {
  std::string str;
  for (const char* pc = Cfg(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT); *pc && str.size() < 127; pc++)
    if (isalnum((unsigned char)*pc) || *pc == '-' || *pc == '_') str += (char)tolower((unsigned char)*pc);
  return str;
}

// A folder held through the chain of trust is at a_sz.
bool IsFolder(const char* a_sz) {
  const int iFd = a_sz && a_sz[0] ? OsFsOpenDir(OS_FSBASE_CALLER, a_sz, 0, 0) : -1;
  if (iFd < 0) return false;
  close(iFd);
  return true;
}

// Removes the folder a_str and everything below it through its parent held
// by the chain of trust (links removed as links, nothing outside it reached).
void DeleteTree(const std::string& a_str) {
  OsFsCallerDir cd;
  if (OsFsOpenCallerDir(a_str.c_str(), 0, &cd) != 0) return;
  OsFsRemoveAt(cd.iDir, cd.szName, OS_FSREMOVE_TREE);
  close(cd.iDir);
}

// Makes the folder a_szName (0700) in the folder a_str held by the chain of
// trust: new with a_blNew, else taken when there. True when it is there.
bool MakeFolderIn(const std::string& a_str, const char* a_szName, bool a_blNew) {
  const int iParent = OsFsOpenDir(OS_FSBASE_CALLER, a_str.c_str(), 0, 0);
  const int iFd = iParent >= 0 ? OsFsOpenDir(iParent, a_szName, a_blNew ? OS_FSDIR_NEW : OS_FSDIR_MAKE, 0700) : -1;
  if (iParent >= 0) close(iParent);
  if (iFd < 0) return false;
  close(iFd);
  return true;
}

// Packs a folder tree into a new zip with the service password, as a
// collector takes it (no link, nothing of another user's); the status.
EOSSTS CompressWithPassword(COsZip* a_poszip, const std::string& a_strZip, const char* a_szFolder) {
  char szPassword[512];
  COsString::SStrCpy(szPassword, sizeof(szPassword), COsZip::GetPassword("service", nullptr, nullptr));
  const EOSSTS eossts = ScanprobeCompressTree(a_poszip, a_strZip.c_str(), szPassword, a_szFolder);
  explicit_bzero(szPassword, sizeof(szPassword));
  return eossts;
}

}  // namespace

int CScanprobe::SaveLogUpdateItemCompleted(int /*a_iCount*/, int /*a_iTotal*/) { return 0; }

int CScanprobe::GetDzlog() {
  const ScanprobeState& s = m_state;
  if (!s.blFull) {
    char* szDevice = COsUsb::DeviceConfigOnline(s.szDevicePath, nullptr, nullptr);
    CDriverDll* pdriverdll = OSMEMNEW(CDriverDll);
    if (!pdriverdll) {
      OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
      OSMEMFREE(szDevice);
      return SCANPROBE_EXIT_NOOBJECT;
    }
    if (pdriverdll->Open(s.szDriverPath)) {
      int iExitCode = 0;
      const int iResult = pdriverdll->GetDzlog(szDevice, s.iSimulation, s.szModelName, s.szPackage, s.szComment,
                                               s.blSaveImages, s.blProgress, &iExitCode);
      pdriverdll->Close();
      OSMEMDELETE(pdriverdll);
      if (iResult == 0) {
        OSMEMFREE(szDevice);
        if (iExitCode == SCANPROBE_EXIT_DRIVERFAILED)
          fprintf(stderr, "scanprobe: the driver did not build the package (%s)\n",
                  s.szPackage[0] ? s.szPackage : "desktop");
        return iExitCode;
      }
      OSLOG(OS_LOG_ERROR, "GetDzlog failed...<%s>", s.szDriverPath);
    } else {
      if (s.blProgress) printf("Error accessing driver, using alternate collection method...\n");
      OSLOG(OS_LOG_ERROR, "LoadDll failed...<%s>", s.szDriverPath);
      OSMEMDELETE(pdriverdll);
    }
    OSMEMFREE(szDevice);
  } else if (s.blProgress) {
    printf("Using alternate collection method...\n");
  }
  fflush(stdout);
  return OwnPackage();
}

int CScanprobe::OwnPackage() {
  const bool blProgress = m_state.blProgress;
  auto step = [&](int a_iStep) {
    if (blProgress) printf("step %d of 5: please wait...\n", a_iStep);
    fflush(stdout);
  };
  COsZip* poszip = OSMEMNEW(COsZip);
  if (!poszip) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return SCANPROBE_EXIT_NOOBJECT;
  }
  // A new owner-only folder of a name nobody can foresee in the temporary
  // folder, held by the chain of trust.
  char szTemp[512], szMade[64];
  std::string strBase;
  if (COsFile::GetTempDirFromOs(szTemp, sizeof(szTemp)) == OS_STS_SUCCESS) {
    const int iTemp = OsFsOpenDir(OS_FSBASE_CALLER, szTemp, 0, 0);
    const int iBase = iTemp >= 0 ? OsFsOpenDir(iTemp, "scanprobe.", OS_FSDIR_FRESH, 0700, szMade, sizeof(szMade)) : -1;
    if (iTemp >= 0) close(iTemp);
    if (iBase >= 0) {
      close(iBase);
      strBase = std::string(szTemp) + "/" + szMade;
    }
  }
  const std::string strWorkName = ShortName() + ".full";
  const std::string strWork = strBase + "/" + strWorkName;
  if (strBase.empty() || !MakeFolderIn(strBase, strWorkName.c_str(), true)) {
    OSLOG(OS_LOG_ERROR, "OsFileGetTempDirFromOs failed...");
    if (!strBase.empty()) DeleteTree(strBase);
    OSMEMDELETE(poszip);
    return SCANPROBE_EXIT_NOOBJECT;
  }

  step(1);
  const std::string strData = strWork + "/dzlog_data";
  MakeFolderIn(strWork, "dzlog_data", true);
  SaveLogProcessCollect(strData.c_str(), false, true, m_state.szComment);

  step(2);
  const std::string astrZip[] = {strWork + "/dzlog_data" + kInnerSuffix,
                                 strWork + "/scannerlegacy/scannerlegacy" + kInnerSuffix,
                                 strWork + "/scanneruser/scanneruser" + kInnerSuffix};
  const char* const aszStored[] = {"dzlog_data", "scannerlegacy/scannerlegacy", "scanneruser/scanneruser"};
  bool blAny = false;
  if (IsFolder(strData.c_str())) {
    blAny = CompressWithPassword(poszip, astrZip[0], strData.c_str()) == OS_STS_SUCCESS;
    DeleteTree(strData);
  }
  // Steps 3 and 4: the legacy and the user data roots.
  const struct {
    unsigned uTag;
    const char* szFolder;
  } aroot[] = {{OS_CFGTAG_ROOTPATHLEGACY, "scannerlegacy"}, {OS_CFGTAG_ROOTPATHUSER, "scanneruser"}};
  for (int i = 0; i < 2; i++) {
    step(3 + i);
    const char* szRoot = Cfg(OS_CFGSECTION_MAIN, aroot[i].uTag);
    if (!IsFolder(szRoot)) continue;
    MakeFolderIn(strWork, aroot[i].szFolder, false);
    if (CompressWithPassword(poszip, astrZip[1 + i], szRoot) == OS_STS_SUCCESS) blAny = true;
  }
  if (!blAny) {
    OSLOG(OS_LOG_ERROR, "couldn't get any data...");
    DeleteTree(strBase);
    OSMEMDELETE(poszip);
    return SCANPROBE_EXIT_NODRIVER;
  }

  step(5);
  char szPackage[512];
  COsFile::PathSet(szPackage, sizeof(szPackage), Cfg(OS_CFGSECTION_MAIN, OS_CFGTAG_DESKTOPDIRECTORY));
  COsFile::PathAppend(szPackage, sizeof(szPackage), (strWorkName + kInnerSuffix).c_str());
  const EOSSTS eossts = WritePackage(poszip, szPackage, strWorkName, astrZip, aszStored, 3);
  DeleteTree(strBase);
  OSMEMDELETE(poszip);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "couldn't create the final zip...");
    return SCANPROBE_EXIT_NODRIVER;
  }
  if (blProgress) printf("File is: %s\n", szPackage);
  fflush(stdout);
  return SCANPROBE_EXIT_SUCCESS;
}

EOSSTS CScanprobe::WritePackage(COsZip* a_poszip, const char* a_szPackage, const std::string& a_strWorkName,
                                const std::string* a_astrZip, const char* const* a_aszStored, int a_iZips) {
  char szFolder[512];
  COsString::SStrCpy(szFolder, sizeof(szFolder), a_szPackage);
  char* pcSlash = strrchr(szFolder, '/');
  if (!pcSlash) return OS_STS_FAIL;
  *pcSlash = '\0';
  const char* szPackageName = a_szPackage + (pcSlash + 1 - szFolder);
  // The package's folder (made as the file layer made folders) is held by
  // the chain of trust; the package is written under a fresh name there and
  // renamed over its name.
  const int iFolder = OsFsOpenDir(OS_FSBASE_CALLER, szFolder, OS_FSDIR_MAKE, 01777);
  char szMade[64];
  const int iMade = iFolder >= 0 ? OsFsOpenFreshAt(iFolder, "scanprobe", O_RDWR, 0600, szMade, sizeof(szMade)) : -1;
  if (iMade < 0) {
    if (iFolder >= 0) close(iFolder);
    return OS_STS_FAIL;
  }
  close(iMade);
  const std::string strTemporary = std::string(szFolder) + "/" + szMade;
  EOSSTS eossts = a_poszip->CompressStart(strTemporary.c_str(), "", false, false);
  for (int i = 0; i < a_iZips && eossts == OS_STS_SUCCESS; i++) {
    OsFsCallerDir cd;
    if (OsFsOpenCallerDir(a_astrZip[i].c_str(), 0, &cd) != 0) continue;
    const int iZip = OsFsOpenAt(cd.iDir, cd.szName, O_RDONLY, OS_FSFILE_OWN);
    close(cd.iDir);
    OsFileInfo osfileinfo;
    if (iZip >= 0 && ScanprobeHeldInfo(iZip, &osfileinfo)) {
      const std::string strStored = a_strWorkName + "/" + a_aszStored[i] + kInnerSuffix;
      eossts = a_poszip->CompressItem(&osfileinfo, false, nullptr, nullptr, nullptr, nullptr, strStored.c_str(), "5");
    }
    if (iZip >= 0) close(iZip);
  }
  // The user's comment, else the collection's default comment.
  const EOSSTS eosstsFinal = a_poszip->CompressFinalize(eossts, m_state.szComment);
  if (eossts == OS_STS_SUCCESS && eosstsFinal == OS_STS_SUCCESS &&
      OsFsRenameAt(iFolder, szMade, iFolder, szPackageName) == 0) {
    close(iFolder);
    return OS_STS_SUCCESS;
  }
  OsFsRemoveAt(iFolder, szMade);
  close(iFolder);
  return eossts != OS_STS_SUCCESS ? eossts : OS_STS_FAIL;
}

int CScanprobe::SaveLogProcessCollect(const char* a_szFolder, bool a_blSkip, bool a_blSimulation,
                                      const char* a_szComment) {
  // The folder held through the chain of trust, named as given.
  const int iFolder = a_szFolder && a_szFolder[0] ? OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0) : -1;
  if (iFolder < 0) {
    OSLOG(OS_LOG_DEBUG, "no place to put collected files");
    return 0;
  }
  const char* szFolder = a_szFolder;
  COsZip::SetComment("");
  if (a_blSkip) {
    close(iFolder);
    return 0;
  }
  COsThread* posthread = OSMEMNEW(COsThread);
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    close(iFolder);
    return OS_STS_FAIL;
  }
  // The comment, cut to 1199 characters.
  char szComment[1200];
  const std::string strComment = std::string(a_blSimulation ? "***SIMULATION***\r\n" : "") + (a_szComment ? a_szComment : "");
  OsCopyCut(szComment, sizeof(szComment), strComment.c_str());
  const std::string strLog = std::string(szFolder) + "/text.log";
  if (OsFsReplaceAt(iFolder, "text.log", szComment, strlen(szComment)) != 0)
    OSLOG(OS_LOG_ERROR, "Unable to write (%s)", strLog.c_str());
  COsZip::SetComment(szComment);
  int iStatus = SaveLogUpdateItemCompleted(1, 1);
  const int iFiles = OsFsOpenDir(iFolder, "files", OS_FSDIR_MAKE, 0700);
  OsLogCopyInstallFiles(iFiles, (std::string(szFolder) + "/files").c_str(), CompanyShort().c_str());
  if (iFiles >= 0) close(iFiles);
  close(iFolder);
  size_t sizetScripts = 0;
  const OsLogScript* poslogscript = OsLogScripts(&sizetScripts);
  for (size_t i = 0; i < sizetScripts && iStatus != OS_STS_CANCEL; i++)
    iStatus = SaveLogProcessCollectViaBatch(szFolder, poslogscript[i].szName, posthread,
                                            poslogscript[i].pfnBody().c_str(), kScriptWeight);
  OSMEMDELETE(posthread);
  return iStatus;
}

int CScanprobe::SaveLogProcessCollectViaBatch(const char* a_szFolder, const char* a_szOutput,
                                              COsThread* a_posthread, const char* a_szBody, int a_iWeight) {
  const std::string strOut = std::string(a_szFolder) + "/" + a_szOutput;
  const std::string strScript = strOut + ".sh";
  const std::string strScriptName = std::string(a_szOutput) + ".sh";
  // Through the folder held by the chain of trust: nothing at a name (a link
  // included) is followed; the script is made new, owner-only.
  const int iFolder = OsFsOpenDir(OS_FSBASE_CALLER, a_szFolder, 0, 0);
  for (const std::string& str : {std::string(a_szOutput), strScriptName}) {
    if (iFolder < 0 || OsFsRemoveAt(iFolder, str.c_str()) != 0) {
      OSLOG(OS_LOG_ERROR, "Unable to delete (%s/%s)", a_szFolder, str.c_str());
      if (iFolder >= 0) close(iFolder);
      return OS_STS_FAIL;
    }
  }
  std::string strText = std::string(OsLogScriptHeader()) + a_szBody;
  OsLogScriptFillInTimeout(&strText, kTimeoutSeconds);
  const int iScript =
      strText.size() < kScriptBuffer ? OsFsOpenAt(iFolder, strScriptName.c_str(), O_WRONLY, OS_FSFILE_NEW, 0700) : -1;
  // Runnable by its owner whatever the creation mask took.
  bool blWritten =
      iScript >= 0 && fchmod(iScript, 0700) == 0 && OsFileWriteFully(iScript, strText.c_str(), strText.size());
  if (iScript >= 0 && close(iScript) != 0) blWritten = false;
  if (!blWritten) {
    if (iScript >= 0) OsFsRemoveAt(iFolder, strScriptName.c_str());
    close(iFolder);
    return OS_STS_FAIL;
  }
  // What varies reaches the script as its environment, never as its text.
  const std::string strCompany = "QVM_COMPANYNAMESHORT=" + CompanyShort();
  const std::string strFiles = std::string("QVM_LOG_FILES=") + a_szFolder + "/files";
  const std::string strOutput = "QVM_DZLOG_OUTPUT=" + strOut;
  const char* const apszEnvironment[] = {strCompany.c_str(), strFiles.c_str(), strOutput.c_str(), nullptr};
  EOSSTS eossts = a_posthread->SpawnSetEnvironment(apszEnvironment);
  if (eossts == OS_STS_SUCCESS) eossts = a_posthread->Spawn(0, strScript.c_str(), strScript.c_str(), nullptr);
  int iWeight = a_iWeight;
  int iCancel = 0;
  for (int iPoll = 0; eossts == OS_STS_SUCCESS && a_posthread->SpawnWait(kScriptPoll) == OS_STS_TIMEOUT; iPoll++) {
    if (iWeight > 0) {
      iWeight--;
      if (SaveLogUpdateItemCompleted(1, 1) == OS_STS_CANCEL) iCancel = OS_STS_CANCEL;
    }
    if (iCancel || iPoll >= kScriptPollsMax) {
      OSLOG(OS_LOG_ERROR, "Script stopped (%s)", strScript.c_str());
      a_posthread->SpawnStop(1000);
      break;
    }
  }
  a_posthread->SpawnSetEnvironment(nullptr);
  OsFsRemoveAt(iFolder, strScriptName.c_str());
  if (!strcmp(a_szOutput, "env.txt")) OsLogScriptMaskEnvironmentAt(iFolder, a_szOutput, strOut.c_str());
  close(iFolder);
  if (SaveLogUpdateItemCompleted(iWeight, iWeight) == OS_STS_CANCEL) iCancel = OS_STS_CANCEL;
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Unable to run (%s)", strScript.c_str());
  return iCancel && eossts == OS_STS_SUCCESS ? iCancel : (int)eossts;
}
