// dev_cdevdzlog_collect.cpp: step 1 of a diagnostic-log package: the
// comment, and the system reports that six generated shell scripts write
// into the work folder. Values reach the scripts through their environment,
// never through the script text.
#include <errno.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "db_devicesimulation.h"
#include "dev_cdevdzlog_state.h"
#include "dev_cfgkeys.h"
#include "dev_datadebug.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_coszip.h"
#include "os_fs.h"
#include "os_logscripts.h"

namespace {

constexpr uint32_t kScriptItems = 8;
constexpr int kScriptTick = 250;
constexpr size_t kScriptBuffer = 65536;

int TimeoutSeconds() {
  const char* sz = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEDZLOGTIMEOUTSECONDS) : nullptr;
  const int i = sz && sz[0] ? atoi(sz) : 90;
  return i > 0 ? i : 90;
}

// Writes a new script a_szName in the held work folder a_iWork, owner-only:
// nothing at the name (a link included) is ever opened or followed.
bool WriteScript(int a_iWork, const char* a_szName, const std::string& a_str) {
  const int iFd = OsFsOpenAt(a_iWork, a_szName, O_WRONLY, OS_FSFILE_NEW, 0700);
  if (iFd < 0) return false;
  const bool blWritten = OsFileWriteFully(iFd, a_str.data(), a_str.size());
  return close(iFd) == 0 && blWritten;
}

// Runs one script (SaveLogProcessCollectViaBatch): OS_STS_SUCCESS,
// OS_STS_FAIL, OS_STS_CANCEL; always counts its kScriptItems items.
EOSSTS RunScript(DevDzlogState* a_p, COsThread* a_posthread, const OsLogScript& a_script) {
  const DevDzlogRun& run = a_p->run;
  std::string strOut = std::string(run.szWorkHeld) + "/" + a_script.szName;
  std::string strScript = strOut + ".sh";
  const std::string strScriptName = std::string(a_script.szName) + ".sh";
  uint32_t u32Counted = 0;
  auto finish = [&](EOSSTS a_eossts) {
    OsFsRemoveAt(run.iWorkFd, strScriptName.c_str());
    const EOSSTS eosstsCount = devdzlog::ItemCompleted(a_p, kScriptItems - u32Counted, kScriptItems - u32Counted);
    return eosstsCount == OS_STS_CANCEL ? OS_STS_CANCEL : a_eossts;
  };
  for (const std::string& str : {std::string(a_script.szName), strScriptName}) {
    if (OsFsRemoveAt(run.iWorkFd, str.c_str()) != 0) {
      OSLOG(OS_LOG_ERROR, "Unable to delete (%s/%s)", run.szWorkHeld, str.c_str());
      return finish(OS_STS_FAIL);
    }
  }
  std::string str = OsLogScriptHeader() + a_script.pfnBody();
  if (str.size() >= kScriptBuffer) return finish(OS_STS_FAIL);
  OsLogScriptFillInTimeout(&str, std::to_string(TimeoutSeconds()).c_str());
  if (!WriteScript(run.iWorkFd, strScriptName.c_str(), str)) {
    OSLOG(OS_LOG_ERROR, "Unable to write (%s)", strScript.c_str());
    return finish(OS_STS_FAIL);
  }
  char szCompany[128];
  devdzlog::CompanyShort(szCompany, sizeof(szCompany));
  const std::string strCompany = std::string("QVM_COMPANYNAMESHORT=") + szCompany;
  const std::string strFiles = std::string("QVM_LOG_FILES=") + run.szWorkHeld + "/files";
  const std::string strOutput = "QVM_DZLOG_OUTPUT=" + strOut;
  // Given to the script's own process (no env program started before each).
  const char* const apszEnvironment[] = {strCompany.c_str(), strFiles.c_str(), strOutput.c_str(), nullptr};
  EOSSTS eosstsSpawn = a_posthread->SpawnSetEnvironment(apszEnvironment);
  if (eosstsSpawn == OS_STS_SUCCESS) eosstsSpawn = a_posthread->Spawn(0, strScript.c_str(), strScript.c_str(), nullptr);
  a_posthread->SpawnSetEnvironment(nullptr);
  if (eosstsSpawn != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Unable to run (%s)", strScript.c_str());
    return finish(OS_STS_FAIL);
  }
  // A script that hangs is stopped after the key's time.
  const int iTicksMax = TimeoutSeconds() * (1000 / kScriptTick);
  EOSSTS eossts = OS_STS_SUCCESS;
  for (int iTick = 0; a_posthread->SpawnWait(kScriptTick) == OS_STS_TIMEOUT; iTick++) {
    if (u32Counted < kScriptItems) {
      devdzlog::ItemCompleted(a_p, 1, 1);
      u32Counted++;
    }
    if (devdzlog::CancelRequested(a_p)) {
      a_posthread->SpawnStop(1000);
      finish(OS_STS_CANCEL);
      return OS_STS_CANCEL;
    }
    if (iTick >= iTicksMax) {
      OSLOG(OS_LOG_ERROR, "Script time-out (%s)", strScript.c_str());
      a_posthread->SpawnStop(1000);
      eossts = OS_STS_FAIL;
      break;
    }
  }
  if (!strcmp(a_script.szName, "env.txt"))
    OsLogScriptMaskEnvironmentAt(run.iWorkFd, a_script.szName, strOut.c_str());
  return finish(devdzlog::CancelRequested(a_p) ? OS_STS_CANCEL : eossts);
}

// The comment: a simulation mark first when the scanner is simulated.
EOSSTS WriteComment(DevDzlogState* a_p) {
  char szComment[1200] = "";
  CDatabase* pdatabase = a_p->pdatabase;
  const DbDeviceSimulation* psimulation = pdatabase ? pdatabase->GetDeviceSimulation(false) : nullptr;
  if (psimulation && (!strcasecmp(psimulation->szSimulation, "true") || !strcasecmp(psimulation->szSimulation, "once")))
    COsString::SStrCpy(szComment, sizeof(szComment), "***SIMULATION***\r\n");
  COsString::SStrCat(szComment, sizeof(szComment), a_p->run.szText);
  const std::string strLog = std::string(a_p->run.szWorkHeld) + "/text.log";
  if (OsFsReplaceAt(a_p->run.iWorkFd, "text.log", szComment, strlen(szComment)) != 0)
    OSLOG(OS_LOG_ERROR, "Unable to write (%s)", strLog.c_str());
  COsZip::SetComment(szComment);
  return devdzlog::ItemCompleted(a_p, 1, 1);
}

// The RODA front end's debug file (when its setscan.ini turns logging on),
// copied over an old copy; without a file, or when the old copy stays, there
// is none. A failed copy is logged and the collection goes on.
EOSSTS CopyRodaDebug(DevDzlogState* a_p) {
  static const char s_szCopy[] = "roda_dbg_copy.log";
  const std::string strCopy = std::string(a_p->run.szWorkHeld) + "/" + s_szCopy;
  char szLog[1024] = "";
  OsFsCallerDir cd;
  if (OsFsRemoveAt(a_p->run.iWorkFd, s_szCopy) != 0) {
    OSLOG(OS_LOG_ERROR, "Unable to delete (%s)", strCopy.c_str());
  } else if (DevDataSetScanIniLogFile(szLog, sizeof(szLog)) == 0 && OsFsOpenCallerDir(szLog, 0, &cd) == 0) {
    // Copied from its folder held by the chain of trust, never through a
    // link at its name; a file that is not there is none.
    const int iRc = OsFsCopyAt(cd.iDir, cd.szName, 0, a_p->run.iWorkFd, s_szCopy, OS_FSREPLACE_NOSYNC);
    close(cd.iDir);
    if (iRc != 0 && iRc != -ENOENT) OSLOG(OS_LOG_ERROR, "Unable to copy setscan.ini <%s> <%s>", szLog, strCopy.c_str());
  }
  return devdzlog::ItemCompleted(a_p, 1, 1);
}

// The installation files, into "files" (the last script lists them).
void CopyInstallFiles(DevDzlogState* a_p) {
  char szCompany[128];
  devdzlog::CompanyShort(szCompany, sizeof(szCompany));
  const std::string strFiles = std::string(a_p->run.szWorkHeld) + "/files";
  const int iFiles = OsFsOpenDir(a_p->run.iWorkFd, "files", OS_FSDIR_MAKE, 0700);
  OsLogCopyInstallFiles(iFiles, strFiles.c_str(), szCompany);
  if (iFiles >= 0) close(iFiles);
}

}  // namespace

namespace devdzlog {

EOSSTS Collect(DevDzlogState* a_p, bool a_blCounting) {
  if (!a_p->run.szWork[0] || !a_p->run.szWorkHeld[0]) {
    OSLOG(OS_LOG_DEBUG, "no place to put collected files");
    return OS_STS_SUCCESS;
  }
  COsZip::SetComment("");
  if (a_blCounting) {
    if (CancelRequested(a_p)) return OS_STS_CANCEL;
    COsSync::SpinLock(&a_p->lLock);
    size_t sizetScripts = 0;
    OsLogScripts(&sizetScripts);
    a_p->run.u32ItemCountTotal = 2 + kScriptItems * (uint32_t)sizetScripts;
    a_p->run.u64ItemSizeTotal = a_p->run.u32ItemCountTotal;
    COsSync::SpinUnlock(&a_p->lLock);
    return OS_STS_SUCCESS;
  }
  COsThread* posthread = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsThread);
  if (!posthread) return OS_STS_FAIL;
  EOSSTS eossts = WriteComment(a_p);
  if (eossts == OS_STS_SUCCESS) eossts = CopyRodaDebug(a_p);
  CopyInstallFiles(a_p);
  size_t sizetScripts = 0;
  const OsLogScript* poslogscript = OsLogScripts(&sizetScripts);
  for (size_t i = 0; i < sizetScripts; i++) {
    if (eossts == OS_STS_CANCEL) break;
    eossts = RunScript(a_p, posthread, poslogscript[i]);
  }
  OSMEMDELETE(posthread);
  if (eossts == OS_STS_CANCEL || CancelRequested(a_p)) return OS_STS_CANCEL;
  Pause(a_p);
  return eossts;
}

}  // namespace devdzlog
