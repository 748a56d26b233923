// dev_cdevdzlog.cpp: the diagnostic-log package's state, begin, progress
// actions and the build's three steps in order, on the caller's thread or on
// the thread "SaveLogProgress".
#include "dev_cdevdzlog.h"

#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dev_cdevdzlog_state.h"
#include "dev_cdevimpl.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "os_cosxmltask.h"
#include "os_fs.h"

namespace {

std::atomic<int> s_iPauseMs{1000};

const char* const s_aszLogPkgProgStepLexicon[] = {"undefined", "pcinfo", "scannerlogs", "generate", ""};

const char s_szWorkName[] = "dzlog_data";
const char s_szWorkPrefix[] = ".dzlog.";

class Locked {
 public:
  explicit Locked(DevDzlogState* a_p) : m_p(a_p) { COsSync::SpinLock(&m_p->lLock); }
  ~Locked() { COsSync::SpinUnlock(&m_p->lLock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  DevDzlogState* m_p;
};

// A model folder name given by a caller: a plain name (letters, digits, '.',
// '_', '-'; not "." or "..") of a real folder below RootPath. Anything else
// could steer the collection, or the clean-up, outside the driver's folders.
bool ModeldirIsPlainFolder(const char* a_szModeldir) {
  if (!a_szModeldir[0] || !strcmp(a_szModeldir, ".") || !strcmp(a_szModeldir, "..") || strlen(a_szModeldir) > 127)
    return false;
  for (const char* pc = a_szModeldir; *pc; pc++)
    if (!isalnum((unsigned char)*pc) && *pc != '.' && *pc != '_' && *pc != '-') return false;
  const char* szRoot = devdzlog::Key(OS_CFGTAG_ROOTPATH);
  const int iRoot = szRoot[0] ? OsFsOpenDir(OS_FSBASE_CALLER, szRoot, 0, 0) : -1;
  if (iRoot < 0) return false;
  struct stat st;
  const bool blFolder = OsFsStatAt(iRoot, a_szModeldir, &st) == 0 && S_ISDIR(st.st_mode);
  close(iRoot);
  return blFolder;
}

// A new folder a_szPrefix + six letters or digits nobody can foresee, 0700,
// in the work base a_szBase (made 01777, as the file layer made folders,
// where missing), or in the user's own place for it where its chain of
// trust fails or no name can be made there; held, with its path and the
// folder it was made in, into the build's run. False, logged, otherwise.
bool MakeFreshIn(const char* a_szBase, const char* a_szPrefix, DevDzlogRun* a_prun) {
  char szMade[NAME_MAX + 1];
  std::string strParent = a_szBase;
  int iBase = OsFsOpenDir(OS_FSBASE_CALLER, a_szBase, OS_FSDIR_MAKE, 01777);
  int iFd = iBase >= 0 ? OsFsOpenDir(iBase, a_szPrefix, OS_FSDIR_FRESH, 0700, szMade, sizeof(szMade)) : iBase;
  if (iFd == -EACCES || iFd == -EPERM || iFd == -EROFS) {
    if (iBase >= 0) close(iBase);
    OsTrustLogRefusal("shared folder passed over for a place of our own below the home", a_szBase);
    iBase = OsFsOpenDir(OS_FSBASE_OWN, a_szBase + strspn(a_szBase, "/"), OS_FSDIR_MAKE, 0700);
    const long lPath = iBase >= 0 ? OsFsReadSystem(("/proc/self/fd/" + std::to_string(iBase)).c_str(), PATH_MAX,
                                                   &strParent, OS_FSSYS_LINK)
                                  : iBase;
    iFd = lPath > 0 ? OsFsOpenDir(iBase, a_szPrefix, OS_FSDIR_FRESH, 0700, szMade, sizeof(szMade)) : (int)lPath;
  }
  if (iFd < 0 || COsString::SStrPrintf(a_prun->szWorkParent, sizeof(a_prun->szWorkParent), "%s/%s", strParent.c_str(),
                                       szMade) <= 0) {
    OSLOG(OS_LOG_ERROR, "Unable to create a folder of our own...<%s> %d", a_szBase, iFd < 0 ? -iFd : ENAMETOOLONG);
    if (iFd >= 0) close(iFd);
    if (iBase >= 0) close(iBase);
    a_prun->szWorkParent[0] = '\0';
    return false;
  }
  a_prun->iWorkParentFd = iFd;
  a_prun->iWorkParentBaseFd = iBase;
  return true;
}

// Removes the build's own folder with everything in it, through the held
// descriptors (a link in it removed as a link): its name only while it
// still names the folder held; then gives both back.
void RemoveWorkParent(DevDzlogRun* a_prun) {
  struct stat st;
  const char* szName = strrchr(a_prun->szWorkParent, '/');
  if (OsFsRemoveAt(a_prun->iWorkParentFd, nullptr, OS_FSREMOVE_TREE) == 0 && fstat(a_prun->iWorkParentFd, &st) == 0 &&
      szName)
    OsFsRemoveAt(a_prun->iWorkParentBaseFd, szName + 1, 0, &st);
}

// Gives back the build's own folder and the folder it was made in.
void CloseWorkParent(DevDzlogRun* a_prun) {
  if (a_prun->iWorkParentFd >= 0) close(a_prun->iWorkParentFd);
  if (a_prun->iWorkParentBaseFd >= 0) close(a_prun->iWorkParentBaseFd);
  a_prun->iWorkParentFd = a_prun->iWorkParentBaseFd = -1;
  a_prun->szWorkParent[0] = '\0';
}

// The work folder's place: its name of old, a_szOldParent + "dzlog_data"
// (where the package stores it), and a_szBase, the folder that holds the
// build's own folder. False when they do not fit or a_szBase is empty.
bool SetWorkPlace(DevDzlogRun* a_prun, const char* a_szBase, const char* a_szOldParent) {
  return a_szBase[0] &&
         COsString::SStrPrintf(a_prun->szWorkNominal, sizeof(a_prun->szWorkNominal), "%s/%s", a_szOldParent,
                               s_szWorkName) > 0 &&
         COsString::SStrPrintf(a_prun->szWorkBase, sizeof(a_prun->szWorkBase), "%s", a_szBase) > 0;
}

// Below the root path: the old place RootPath + model + "dzlog_data", the
// build's own folder in RootPath (beside the model's folder, never inside
// what the package walks).
bool WorkBelowRoot(DevDzlogRun* a_prun) {
  const char* szRoot = devdzlog::Key(OS_CFGTAG_ROOTPATH);
  char szModelFolder[DEV_DZLOG_PATHSIZE];
  return COsString::SStrPrintf(szModelFolder, sizeof(szModelFolder), "%s/%s", szRoot, a_prun->szModel) > 0 &&
         SetWorkPlace(a_prun, szRoot, szModelFolder);
}

// Makes the build's work folder: "dzlog_data" in a new folder of this
// user's own with a name nobody can foresee (".dzlog.XXXXXX" in the work
// base), so that no folder another user made or left (an earlier build's
// among them) is ever used or stands in the way; then holds it open.
bool MakeWorkFolder(DevDzlogRun* a_prun) {
  if (!MakeFreshIn(a_prun->szWorkBase, s_szWorkPrefix, a_prun)) return false;
  struct stat st;
  const int iFd = OsFsOpenDir(a_prun->iWorkParentFd, s_szWorkName, OS_FSDIR_NEW | OS_FSDIR_OWN, 0700);
  // Not closed at exec: the scripts reach the folder through it.
  if (iFd < 0 || fcntl(iFd, F_SETFD, 0) != 0 || fstat(iFd, &st) != 0 ||
      COsString::SStrPrintf(a_prun->szWork, sizeof(a_prun->szWork), "%s/%s", a_prun->szWorkParent, s_szWorkName) <=
          0) {
    OSLOG(OS_LOG_ERROR, "Unable to create (%s/%s) %d", a_prun->szWorkParent, s_szWorkName, iFd < 0 ? -iFd : errno);
    if (iFd >= 0) close(iFd);
    RemoveWorkParent(a_prun);
    CloseWorkParent(a_prun);
    return false;
  }
  a_prun->iWorkFd = iFd;
  a_prun->u64WorkDev = (uint64_t)st.st_dev;
  a_prun->u64WorkIno = (uint64_t)st.st_ino;
  COsString::SStrPrintf(a_prun->szWorkHeld, sizeof(a_prun->szWorkHeld), "/proc/self/fd/%d", iFd);
  return true;
}

// Ends the build's hold of its work folder. A build that only collects
// leaves the collected files for the caller (their place logged); any other
// removes its own folder with everything in it.
void ReleaseWorkFolder(DevDzlogRun* a_prun) {
  if (a_prun->iWorkFd >= 0) close(a_prun->iWorkFd);
  a_prun->iWorkFd = -1;
  a_prun->szWorkHeld[0] = '\0';
  if (a_prun->iWorkParentFd < 0) return;
  if (a_prun->blGenerate)
    RemoveWorkParent(a_prun);
  else
    OSLOG(OS_LOG_MILESTONE, "DZLOG: collected files in <%s>", a_prun->szWork);
  CloseWorkParent(a_prun);
}

// Step 4 of a begin: the model name, the work folder and whether scanner
// logs are fetched. DEV_STS_SUCCESS or DEV_STS_FAIL (logged).
EDEVSTS ChooseFolders(const DevDzlogArgs& a_args, DevDzlogRun* a_prun, bool* a_pblLogs) {
  const char* szModeldir = a_args.szModeldir ? a_args.szModeldir : "";
  const char* szOwn = devdzlog::Key(OS_CFGTAG_MODELDIRECTORY);
  const bool blOwn = !szModeldir[0] || !strcasecmp(szModeldir, szOwn);
  if (a_args.blWithDevice && blOwn && !strstr(devdzlog::Key(OS_CFGTAG_APPLICATION), "scanprobe")) {
    COsString::SStrCpy(a_prun->szModel, sizeof(a_prun->szModel), szOwn);
    *a_pblLogs = true;
    // Never a work folder at the top of the file system.
    const char* szLog = devdzlog::Key(OS_CFGTAG_LOGDIRECTORY);
    return SetWorkPlace(a_prun, szLog, szLog) ? DEV_STS_SUCCESS : DEV_STS_FAIL;
  }
  if (szModeldir[0]) {
    if (!ModeldirIsPlainFolder(szModeldir)) {
      OSLOG(OS_LOG_ERROR, "SaveLog: no such model folder...<%s>", szModeldir);
      return DEV_STS_FAIL;
    }
    COsString::SStrCpy(a_prun->szModel, sizeof(a_prun->szModel), szModeldir);
    *a_pblLogs = a_args.blWithDevice && blOwn;
    return WorkBelowRoot(a_prun) ? DEV_STS_SUCCESS : DEV_STS_FAIL;
  }
  // The driver library lies in <model>/lib.
  char szHome[DEV_DZLOG_PATHSIZE];
  COsString::SStrCpy(szHome, sizeof(szHome), devdzlog::Key(OS_CFGTAG_HOMEDIRECTORY));
  size_t sizet = strlen(szHome);
  while (sizet > 1 && szHome[sizet - 1] == '/') szHome[--sizet] = '\0';
  char* szLeaf = strrchr(szHome, '/');
  if (!szLeaf || strcmp(szLeaf + 1, "lib") != 0) {
    OSLOG(OS_LOG_ERROR, "SaveLog: we don't know where we are...<%s>", szHome);
    return DEV_STS_FAIL;
  }
  *szLeaf = '\0';
  char* szModel = strrchr(szHome, '/');
  COsString::SStrCpy(a_prun->szModel, sizeof(a_prun->szModel), szModel ? szModel + 1 : szHome);
  *a_pblLogs = a_args.blWithDevice;
  return a_prun->szModel[0] && WorkBelowRoot(a_prun) ? DEV_STS_SUCCESS : DEV_STS_FAIL;
}

EOSSTS Process(DevDzlogState* a_p) {
  DevDzlogRun* prun = &a_p->run;
  if (OSLOGDEBUG()) OSLOG(OS_LOG_MILESTONE, "DZLOG: start...<%s, %d>", prun->szPackage, (int)prun->blSaveImages);
  {
    Locked locked(a_p);
    prun->iStepsTotal = 3;
    prun->iStepsSoFar = -1;
  }
  devdzlog::BeginStep(a_p, DEV_DZLOGSTEP_PCINFO, 1, 1);
  EOSSTS eossts = devdzlog::Collect(a_p, true);
  if (eossts == OS_STS_SUCCESS) eossts = devdzlog::Collect(a_p, false);
  if (eossts != OS_STS_SUCCESS && eossts != OS_STS_CANCEL) OSLOG(OS_LOG_ERROR, "unable to collect files for log");
  if (eossts == OS_STS_SUCCESS) {
    devdzlog::BeginStep(a_p, DEV_DZLOGSTEP_SCANNERLOGS, 1, 1);
    if (prun->blGenerate) eossts = devdzlog::ScannerLogs(a_p, false);
    if (eossts != OS_STS_SUCCESS && eossts != OS_STS_CANCEL) OSLOG(OS_LOG_ERROR, "unable to get scanner logs");
  }
  if (eossts == OS_STS_SUCCESS) {
    devdzlog::BeginStep(a_p, DEV_DZLOGSTEP_GENERATE, 0, 0);
    if (prun->blGenerate) eossts = devdzlog::Generate(a_p);
    if (eossts != OS_STS_SUCCESS && eossts != OS_STS_CANCEL) OSLOG(OS_LOG_ERROR, "unable to generate log");
  }
  devdzlog::ScannerLogs(a_p, true);
  ReleaseWorkFolder(prun);
  if (eossts == OS_STS_SUCCESS) {
    Locked locked(a_p);
    prun->iStep = DEV_DZLOGSTEP_FINISHED;
    prun->iStepsSoFar = prun->iStepsTotal;
    prun->u32ItemCountSoFar = prun->u32ItemCountTotal;
    prun->u64ItemSizeSoFar = prun->u64ItemSizeTotal;
  }
  if (eossts == OS_STS_SUCCESS) {
    OSLOG(OS_LOG_MILESTONE, "DZLOG: completed");
    return OS_STS_SUCCESS;
  }
  if (eossts == OS_STS_CANCEL) {
    OSLOG(OS_LOG_MILESTONE, "DZLOG: cancelled");
    return OS_STS_CANCEL;
  }
  OSLOG(OS_LOG_MILESTONE, "DZLOG: failed (%d)", (int)eossts);
  return OS_STS_FAIL;
}

EDEVSTS DevStatusOf(EOSSTS a_eossts) {
  return a_eossts == OS_STS_SUCCESS ? DEV_STS_SUCCESS : a_eossts == OS_STS_CANCEL ? DEV_STS_CANCEL : DEV_STS_FAIL;
}

void* SaveLogThreadProc(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  DevDzlogState* p = posthread ? (DevDzlogState*)posthread->GetArg() : nullptr;
  if (!p) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is NULL...");
    return nullptr;
  }
  const EDEVSTS edevsts = DevStatusOf(Process(p));
  Locked locked(p);
  p->run.edevstsStatus = edevsts;
  if (p->run.blResourceLocked && p->pdevimpl) p->pdevimpl->ResourceUnlock();
  p->run.blResourceLocked = false;
  return nullptr;
}

// Begin (SaveLogBegin): DEV_STS_SUCCESS when the thread started, or for a
// build without a thread its result; DEV_STS_BUSY; DEV_STS_FAIL.
EDEVSTS Begin(DevDzlogState* a_p, const DevDzlogArgs& a_args, bool a_blThread) {
  DevDzlogRun* prun = &a_p->run;
  if (OSLOGDEBUG())
    OSLOG(OS_LOG_MILESTONE, "DZLOG: start...<%s, %d>", a_args.szFilename ? a_args.szFilename : "",
          (int)a_args.blSaveImages);
  {
    Locked locked(a_p);
    if (prun->edevstsStatus == DEV_STS_NOTCOMPLETE) {
      OSLOG(OS_LOG_ERROR, "Already creating a package");
      return DEV_STS_BUSY;
    }
    // Claimed now: a second begin meanwhile answers busy.
    prun->edevstsStatus = DEV_STS_NOTCOMPLETE;
  }
  // The thread of an earlier build has stored its result: let it end.
  if (a_p->posthread) a_p->posthread->ThreadWait(-1);
  if (a_blThread && !a_p->posthread) {
    a_p->posthread = OSMEMNEW(COsThread);
    if (!a_p->posthread) {
      OSLOG(OS_LOG_ERROR, "No memory for thread");
      Locked locked(a_p);
      prun->edevstsStatus = DEV_STS_FAIL;
      return DEV_STS_FAIL;
    }
  }
  bool blLogs = false;
  DevDzlogRun run;
  memset(&run, 0, sizeof(run));
  run.edevstsStatus = DEV_STS_NOTCOMPLETE;
  run.blGenerate = !a_args.blSkipCreation;
  run.blDesktopCopy = a_args.blDesktopCopy;
  COsString::SStrCpy(run.szPackage, sizeof(run.szPackage), a_args.szFilename ? a_args.szFilename : "");
  COsString::SStrCpy(run.szText, sizeof(run.szText), a_args.szText ? a_args.szText : "");
  run.blSaveImages = a_args.blSaveImages;
  run.iWorkFd = -1;
  run.iWorkParentFd = run.iWorkParentBaseFd = -1;
  EDEVSTS edevsts = ChooseFolders(a_args, &run, &blLogs);
  if (edevsts == DEV_STS_SUCCESS && run.blGenerate && !run.szPackage[0]) {
    OSLOG(OS_LOG_ERROR, "SaveLog: no package file given");
    edevsts = DEV_STS_FAIL;
  }
  if (edevsts == DEV_STS_SUCCESS && !MakeWorkFolder(&run)) edevsts = DEV_STS_FAIL;
  run.pdatabaseLogs = blLogs && a_args.blWithDevice ? a_p->pdatabase : nullptr;
  run.blOwnThread = a_blThread;
  if (edevsts != DEV_STS_SUCCESS) run.edevstsStatus = DEV_STS_FAIL;
  {
    Locked locked(a_p);
    a_p->run = run;
  }
  if (edevsts != DEV_STS_SUCCESS) return edevsts;
  if (!a_blThread) {
    edevsts = DevStatusOf(Process(a_p));
    Locked locked(a_p);
    prun->edevstsStatus = edevsts;
    return edevsts;
  }
  if (a_args.blWithDevice && a_p->pdevimpl) {
    const EDEVSTS edevstsLock = a_p->pdevimpl->ResourceLock();
    if (edevstsLock != DEV_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Unable to lock scanner %d", (int)edevstsLock);
      Locked locked(a_p);
      ReleaseWorkFolder(prun);
      prun->edevstsStatus = DEV_STS_FAIL;
      return DEV_STS_FAIL;
    }
    Locked locked(a_p);
    prun->blResourceLocked = true;
  }
  const EOSSTS eossts = a_p->posthread->Start("SaveLogProgress", SaveLogThreadProc, a_p);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Unable to start thread %d", (int)eossts);
    Locked locked(a_p);
    ReleaseWorkFolder(prun);
    if (prun->blResourceLocked && a_p->pdevimpl) a_p->pdevimpl->ResourceUnlock();
    prun->blResourceLocked = false;
    prun->edevstsStatus = DEV_STS_FAIL;
    return DEV_STS_FAIL;
  }
  return DEV_STS_SUCCESS;
}

uint64_t FileSize(const char* a_szPath) {
  OsFsCallerDir cd;
  if (OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &cd) != 0) return 0;
  struct stat st;
  const uint64_t u64 = OsFsStatAt(cd.iDir, cd.szName, &st) == 0 ? (uint64_t)st.st_size : 0;
  close(cd.iDir);
  return u64;
}

// The "status" action's reports, under the lock.
void ReportStatus(DevDzlogState* a_p, COsXmlTask* a_posxmltask) {
  Locked locked(a_p);
  const DevDzlogRun& run = a_p->run;
  a_posxmltask->AddStatus("success");
  a_posxmltask->StartCommand("reportdzlogprogress", 1);
  a_posxmltask->AddArgument("proressstatus", CDevImpl::GetLexiconStatus(run.edevstsStatus), false);
  const int iStep = run.iStep >= 0 && run.iStep <= DEV_DZLOGSTEP_FINISHED ? run.iStep : 0;
  a_posxmltask->AddArgument("proressstep", s_aszLogPkgProgStepLexicon[iStep], false);
  a_posxmltask->AddArgument("proressstepstotal", run.iStepsTotal, false);
  a_posxmltask->AddArgument("progressstepssofar", run.iStepsSoFar, false);
  a_posxmltask->AddArgument("progressitemcounttotal", (unsigned int)run.u32ItemCountTotal, false);
  a_posxmltask->AddArgument("progressitemcountsofar", (unsigned int)run.u32ItemCountSoFar, false);
  a_posxmltask->AddArgument("progressitemsizetotal", (unsigned long)run.u64ItemSizeTotal, false);
  a_posxmltask->AddArgument("progressitemsizesofar", (unsigned long)run.u64ItemSizeSoFar, false);
  a_posxmltask->AddArgumentSafe("filename", run.szItem);
  a_posxmltask->FinalizeCommand("reportdzlogprogress");
  if (iStep != DEV_DZLOGSTEP_FINISHED || !run.szPackage[0]) return;
  a_posxmltask->StartCommand("reportdatafile", 1);
  a_posxmltask->AddArgument("id", "dzlog", false);
  a_posxmltask->AddArgumentSafe("filename", run.szPackage);
  a_posxmltask->AddArgument("size", (unsigned long)FileSize(run.szPackage), false);
  a_posxmltask->FinalizeCommand("reportdatafile");
}

}  // namespace

// ---- Shared by the steps ----

namespace devdzlog {

void BeginStep(DevDzlogState* a_p, int a_iStep, uint32_t a_u32Count, uint64_t a_u64Size) {
  Locked locked(a_p);
  DevDzlogRun& run = a_p->run;
  run.iStepsSoFar++;
  run.szItem[0] = '\0';
  run.iStep = a_iStep;
  run.u32ItemCountTotal = a_u32Count;
  run.u64ItemSizeTotal = a_u64Size;
  run.u32ItemCountSoFar = 0;
  run.u64ItemSizeSoFar = 0;
}

EOSSTS ItemCompleted(DevDzlogState* a_p, uint32_t a_u32Count, uint64_t a_u64Size) {
  Locked locked(a_p);
  a_p->run.u32ItemCountSoFar += a_u32Count;
  a_p->run.u64ItemSizeSoFar += a_u64Size;
  return a_p->run.blCancel ? OS_STS_CANCEL : OS_STS_SUCCESS;
}

bool CancelRequested(DevDzlogState* a_p) {
  Locked locked(a_p);
  return a_p->run.blCancel;
}

void Pause(DevDzlogState* a_p) {
  const int iPause = s_iPauseMs.load();
  for (int iWaited = 0; iWaited < iPause && !CancelRequested(a_p); iWaited += 50)
    COsTime::Sleep(iPause - iWaited < 50 ? iPause - iWaited : 50);
}

bool WorkStillHeld(const DevDzlogRun& a_run) {
  if (a_run.iWorkFd < 0) return false;
  // Its folder reached through the chain of trust, the name looked at there.
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(a_run.szWork, 0, &dir) != 0) return false;
  struct stat st;
  const bool blHeld = OsFsStatAt(dir.iDir, dir.szName, &st) == 0 && S_ISDIR(st.st_mode) &&
                      (uint64_t)st.st_dev == a_run.u64WorkDev && (uint64_t)st.st_ino == a_run.u64WorkIno;
  close(dir.iDir);
  return blHeld;
}

const char* Key(unsigned int a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? sz : "";
}

void CompanyShort(char* a_sz, size_t a_sizet) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT) : nullptr;
  COsString::SStrCpy(a_sz, a_sizet < 128 ? a_sizet : 128, sz ? sz : "");
  for (char* pc = a_sz; *pc; pc++) *pc = (char)tolower((unsigned char)*pc);
}

}  // namespace devdzlog

// The test seam (tests/support/dev_dzlog_seam.h): the pause after each step.
void DevDzlogSetPauseMs(int a_iMs) { s_iPauseMs = a_iMs < 0 ? 0 : a_iMs; }

// ---- The object ----

CDevDzlog::CDevDzlog(CDevImpl* a_pdevimpl, CDatabase* a_pdatabase, CDevData* a_pdevdata)
    : m_p((DevDzlogState*)calloc(1, sizeof(DevDzlogState))) {
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return;
  }
  m_p->pdevimpl = a_pdevimpl;
  m_p->pdatabase = a_pdatabase;
  m_p->pdevdata = a_pdevdata;
}

CDevDzlog::~CDevDzlog() {
  if (!m_p) return;
  if (m_p->posthread) {
    {
      Locked locked(m_p);
      m_p->run.blCancel = true;
    }
    m_p->posthread->ThreadWait(-1);
    OSMEMDELETE(m_p->posthread);
  }
  free(m_p);
}

bool CDevDzlog::IsValid() const { return m_p != nullptr; }

EDEVSTS CDevDzlog::SaveLog(const DevDzlogArgs& a_args) {
  if (!m_p) return DEV_STS_FAIL;
  const EDEVSTS edevsts = Begin(m_p, a_args, false);
  if (OSLOGDEBUG()) OSLOG(OS_LOG_MILESTONE, "DZLOG: completed (%d)", (int)edevsts);
  return edevsts;
}

EDEVSTS CDevDzlog::SaveLogProgress(const char* a_szAction, COsXmlTask* a_posxmltask, const DevDzlogArgs& a_args) {
  if (!m_p || !a_posxmltask) return DEV_STS_FAIL;
  const char* szAction = a_szAction ? a_szAction : "";
  if (!strcmp(szAction, "begin")) {
    const EDEVSTS edevsts = Begin(m_p, a_args, true);
    a_posxmltask->AddStatus(CDevImpl::GetLexiconStatus(edevsts));
    return edevsts;
  }
  if (!strcmp(szAction, "status")) {
    ReportStatus(m_p, a_posxmltask);
    return DEV_STS_SUCCESS;
  }
  if (!strcmp(szAction, "cancel")) {
    {
      Locked locked(m_p);
      if (m_p->run.edevstsStatus == DEV_STS_NOTCOMPLETE) {
        OSLOG(OS_LOG_DEBUG, "DZLOG: request cancel");
        m_p->run.blCancel = true;
      } else {
        OSLOG(OS_LOG_DEBUG, "DZLOG: cancel request ignored, not running");
      }
    }
    a_posxmltask->AddStatus("success");
    return DEV_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ASSERT, "Unsupported action for export %s...", szAction);
  a_posxmltask->AddStatus("fail");
  return DEV_STS_FAIL;
}
