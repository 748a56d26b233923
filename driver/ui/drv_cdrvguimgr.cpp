// drv_cdrvguimgr.cpp: choosing the UI program and deciding, action by
// action, whether the UI is wanted yet.
#include "drv_cdrvguimgr.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <strings.h>

#include "db_cdatabase.h"
#include "db_def.h"
#include "drv_cdrvguiimpl.h"
#include "os_costhread.h"
#include "drv_guikeys.h"
#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "drv_programfile.h"
#include "os_cosstring.h"

namespace {

// Routes UI actions to a bridge object made on the first action that wants a UI, and answers
// DRV_GUI_NOGUI while there is none. An action goes through Action to Bridge, which asks WantsUi,
// lets CreateDrvGuiImpl pick and find the program, and starts the new bridge before the action is
// passed on. Device messages enter through MessageManagerStatic, which packs its arguments into a
// record and joins the same path. Bridge tries creation once, so a failed search is not repeated.
// Creation state is kept under m_mutex, the static pointer and call count under s_mutexStatic.
CDrvGuiMgr* s_pdrvguimgr = nullptr;
// The message procedure's calls under way into s_pdrvguimgr: a manager that
// goes waits for them, so that no call runs in a deleted manager.
std::mutex s_mutexStatic;
std::condition_variable s_condStatic;
int s_iStaticCalls = 0;

// Actions whose record is needed; every action above the table counts too.
bool TakesRecord(int a_edrvguiaction) {
  switch (a_edrvguiaction) {
    case DRV_GUIACTION_AUTOCOLORLEARN:
    case DRV_GUIACTION_ECDOCUSTOMLEARN:
    case DRV_GUIACTION_ECDOCUSTOMLEARNPRESSED:
    case DRV_GUIACTION_GETMESSAGECOUNT:
    case DRV_GUIACTION_GETSHOWUI:
    case DRV_GUIACTION_GETUIVISIBLE:
    case DRV_GUIACTION_ISGUIRUNNING:
    case DRV_GUIACTION_MESSAGEMANAGERUIDESTROY:
    case DRV_GUIACTION_NOGUI:
    case DRV_GUIACTION_REQUESTCANCELPRESSED:
    case DRV_GUIACTION_RESETFLAGS:
    case DRV_GUIACTION_SETMESSAGECOUNT:
    case DRV_GUIACTION_START:
    case DRV_GUIACTION_STOP:
    case DRV_GUIACTION_UPDATEVALUES:
      return false;
    default:
      return true;
  }
}

// What the indicator settings ask to be shown.
struct Indicators {
  bool blInfo, blWarning, blError, blWarmup;
};

// Combines two independent settings: the mode list counts only while the main indicator setting is
// true, and the warmup setting adds its flags afterwards. Without a database nothing is asked for.
Indicators ReadIndicators(CDatabase* a_pdatabase) {
  Indicators indicators = {false, false, false, false};
  if (!a_pdatabase) return indicators;
  CDbDatum* pdbdatumMode = a_pdatabase->Find(DB_ID_INDICATORSMODE);
  // Find comes before the value is read, so a database without the item counts as having it off.
  if (a_pdatabase->Find(DB_ID_INDICATORS) &&
      a_pdatabase->GetCurrentLongFromId(DB_ID_INDICATORS) == DB_ID_INDICATORS_ENUM_TRUE && pdbdatumMode) {
    indicators.blInfo = a_pdatabase->EnumHasCurrentItem(pdbdatumMode, DB_ID_INDICATORSMODE_ENUM_INFO) != 0;
    indicators.blWarning = a_pdatabase->EnumHasCurrentItem(pdbdatumMode, DB_ID_INDICATORSMODE_ENUM_WARNING) != 0;
    indicators.blError = a_pdatabase->EnumHasCurrentItem(pdbdatumMode, DB_ID_INDICATORSMODE_ENUM_ERROR) != 0;
    indicators.blWarmup = a_pdatabase->EnumHasCurrentItem(pdbdatumMode, DB_ID_INDICATORSMODE_ENUM_WARMUP) != 0;
  }
  if (a_pdatabase->Find(DB_ID_INDICATORSWARMUP) &&
      a_pdatabase->GetCurrentLongFromId(DB_ID_INDICATORSWARMUP) == DB_ID_INDICATORSWARMUP_ENUM_TRUE) {
    // Warmup brings warnings with it even when the main setting is off: blInfo and blError then
    // stay false while blWarning and blWarmup become true.
    indicators.blWarning = true;
    indicators.blWarmup = true;
  }
  return indicators;
}

// Whether a device message wants the UI, and whether clearing it later
// should end a UI started for it.
bool MessageWantsUi(int a_iMessage, const Indicators& a_indicators, bool* a_pblBounceOnClear) {
  switch (a_iMessage) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 16:
      // The caller's flag is left as it was, so these messages do not undo a bounce noted earlier.
      return false;
    case 10:
    case 15:
      if (a_indicators.blInfo) *a_pblBounceOnClear = true;
      return a_indicators.blInfo;
    case 18:
      *a_pblBounceOnClear = true;
      return a_indicators.blWarning;
    case 19:
      *a_pblBounceOnClear = true;
      return a_indicators.blWarmup;
    default:  // 7-9, 11-14, 17 and everything outside 3-19
      *a_pblBounceOnClear = true;
      // With only blError set, message 12 answers true; with only blWarning set, it answers false.
      return a_indicators.blInfo || a_indicators.blError;
  }
}

// A variable that names a program to start: ignored in a process that runs
// with raised privileges, whose environment its caller controls.
void ProgramEnv(const char* a_szName, char* a_szValue, size_t a_sizetValue) {
  const char* szValue = secure_getenv(a_szName);
  // An unset or withheld variable becomes an empty string, which ChooseProgram takes as no choice
  // and moves on to the next source.
  COsString::SStrCpy(a_szValue, a_sizetValue, szValue ? szValue : "");
}

// The first non-empty choice of the UI program, in order of precedence.
void ChooseProgram(CDatabase* a_pdatabase, char* a_szPath, size_t a_sizetPath) {
  a_szPath[0] = 0;
  ProgramEnv("QVM_FORCESCANPANEL", a_szPath, a_sizetPath);
  OSLOG(OS_LOG_DEBUG, "gui>>> QVM_FORCESCANPANEL...<%s>", a_szPath);
  // The word "none" is not empty, so it ends the search here too and keeps later sources from
  // turning the UI back on.
  if (a_szPath[0]) return;
  ProgramEnv("QVM_FORCEGUI", a_szPath, a_sizetPath);
  OSLOG(OS_LOG_DEBUG, "gui>>> QVM_FORCEGUI...<%s>", a_szPath);
  if (a_szPath[0]) return;
  // The remaining sources need the configuration object, the model's "ui" entry included, because
  // "scanpanel" is resolved against the home directory stored there.
  if (!g_poscfg) return;
  COsString::SStrCpy(a_szPath, a_sizetPath, g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCESCANPANEL));
  OSLOG(OS_LOG_DEBUG, "gui>>> DRV_CFGTAGLOCAL_FORCE_SCANPANEL...<%s>", a_szPath);
  if (a_szPath[0]) return;
  COsString::SStrCpy(a_szPath, a_sizetPath, g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_GUI));
  OSLOG(OS_LOG_DEBUG, "gui>>> OS_CFGTAG_FORCE_GUI...<%s>", a_szPath);
  if (a_szPath[0]) return;
  // A substring match, so a full path to the application is recognised as well. The test comes
  // after the four forced choices, which therefore still win for this application.
  if (strstr(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION), "TwainDirect.OnTwain.exe")) {
    OSLOG(OS_LOG_DEBUG, "assistant>>> TwainDirect.OnTwain.exe detected, turning the GUI off...");
    COsString::SStrCpy(a_szPath, a_sizetPath, "none");
    return;
  }
  const char* szUi = a_pdatabase ? a_pdatabase->ConfigGetString("ui", DB_CONFIGTARGET_COMMON) : nullptr;
  if (!szUi || !szUi[0]) return;
  // "scanpanel" is a keyword that is expanded to a program in the home directory; other values are
  // handed on unchanged as the program to look for.
  if (!strcmp(szUi, "scanpanel")) {
    COsFile::PathSet(a_szPath, a_sizetPath, g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY));
    COsFile::PathAppend(a_szPath, a_sizetPath, "scanpanel");
    COsFile::PathAppendExe(a_szPath, a_sizetPath);
    OSLOG(OS_LOG_DEBUG, "gui>>> scanpanel --> <%s>", a_szPath);
  } else {
    COsString::SStrCpy(a_szPath, a_sizetPath, szUi);
    OSLOG(OS_LOG_DEBUG, "gui>>> <%s>", a_szPath);
  }
}

}  // namespace

CDrvGuiMgr::CDrvGuiMgr(CDatabase* a_pdatabase, CDev* a_pdev, CDriver* a_pdriver)
    : m_pdrvguiimpl(nullptr),
      m_pdatabase(a_pdatabase),
      m_pdev(a_pdev),
      m_pdriver(a_pdriver),
      m_blCreatePending(true),
      m_blBounceOnClear(false),
      m_u64LockWanted(0) {
  // A later manager replaces an earlier one as the target of device messages. The lock keeps
  // MessageManagerStatic from reading the pointer while it changes.
  std::lock_guard<std::mutex> lock(s_mutexStatic);
  s_pdrvguimgr = this;
}

CDrvGuiMgr::~CDrvGuiMgr() {
  // The message procedure must not reach a manager that is gone: no new
  // call gets it, and the calls under way end first.
  {
    std::unique_lock<std::mutex> lock(s_mutexStatic);
    // A newer manager may have taken the pointer over, and it must keep receiving messages when
    // this older one goes.
    if (s_pdrvguimgr == this) s_pdrvguimgr = nullptr;
    // The wait releases the mutex, so that running calls can lock it to lower the count. The count
    // is shared by all managers, so calls into a newer one are waited for too. A manager must not
    // be deleted from inside such a call, because the count could then not reach zero.
    s_condStatic.wait(lock, [] { return s_iStaticCalls == 0; });
  }
  if (m_pdrvguiimpl) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pdrvguiimpl);
  delete m_pdrvguiimpl;
}

// Works in three steps: choose a name, find the executable, make the bridge. A failure at any step
// leaves m_pdrvguiimpl unassigned or null, which Action reports as DRV_GUI_NOGUI.
void CDrvGuiMgr::CreateDrvGuiImpl() {
  char szProgram[512];
  ChooseProgram(m_pdatabase, szProgram, sizeof(szProgram));
  if (!szProgram[0] || !strcasecmp(szProgram, "none")) {
    OSLOG(OS_LOG_DEBUG, "gui>>> SCAN PANEL set to 'none'...");
    return;
  }
  // Sized like szProgram, so the path that was found fits when it is copied back.
  char szFound[sizeof(szProgram)];
  if (!DrvProgramFind(szProgram, szFound, sizeof(szFound))) {
    OSLOG(OS_LOG_ERROR, "gui>>> SCAN PANEL executable (%s) not found! GUI will not be loaded", szProgram);
    return;
  }
  COsString::SStrCpy(szProgram, sizeof(szProgram), szFound);
  CDrvGuiImpl* pdrvguiimpl = new (std::nothrow) CDrvGuiImpl(m_pdatabase, m_pdev, m_pdriver, szProgram);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pdrvguiimpl, (int)sizeof(CDrvGuiImpl), "CDrvGuiImpl");
  // A bridge without its state could do nothing: it counts as none.
  if (pdrvguiimpl && !pdrvguiimpl->IsValid()) {
    OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)pdrvguiimpl);
    delete pdrvguiimpl;
    pdrvguiimpl = nullptr;
  }
  // Stored only after the validity check, so a half-made bridge is not left behind in the member.
  m_pdrvguiimpl = pdrvguiimpl;
}

// Called under m_mutex from Bridge while creation is pending. Besides answering, it may set
// m_blBounceOnClear. The settings are read anew on each call, so a change made before the UI
// exists still counts.
bool CDrvGuiMgr::WantsUi(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase) {
  Indicators indicators = ReadIndicators(m_pdatabase);
  switch (a_edrvguiaction) {
    case DRV_GUIACTION_MESSAGEMANAGER:
      // For this action u64Slot carries the message number. The null test comes first because the
      // record is read to get it.
      return a_pdrvguibase && MessageWantsUi((int)a_pdrvguibase->u64Slot, indicators, &m_blBounceOnClear);
    case DRV_GUIACTION_SETSTATE:
      if (!a_pdrvguibase || a_pdrvguibase->i32Value != 2) return false;
      m_blBounceOnClear = true;
      return indicators.blInfo;
    case DRV_GUIACTION_INTERFACELOCK:
    case DRV_GUIACTION_INTERFACEUNLOCK:
    case DRV_GUIACTION_REQUESTCANCELPRESSED:
    case DRV_GUIACTION_GETSHOWUI:
    case DRV_GUIACTION_ECDOCUSTOMLEARNPRESSED:
    case DRV_GUIACTION_RESETFLAGS:
    case DRV_GUIACTION_MESSAGEMANAGERCLEAR:
    case DRV_GUIACTION_GETUIVISIBLE:
    case DRV_GUIACTION_STOP:
    case DRV_GUIACTION_UPDATEVALUES:
      return false;
    default:
      // An action that is not listed above starts the UI, so a new action that merely asks or
      // resets something must be added to the list.
      return true;
  }
}

CDrvGuiImpl* CDrvGuiMgr::Bridge(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase, const char* a_szName,
                                bool* a_pblStartedNow) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // After the one attempt this is the final answer, null included: a program that was not found is
  // not searched for again.
  if (!m_blCreatePending) return m_pdrvguiimpl;
  if (a_edrvguiaction == DRV_GUIACTION_MESSAGEMANAGER && !a_pdrvguibase) {
    OSLOG(OS_LOG_ASSERT, "a_pdrvguibase is null...");
    return nullptr;
  }
  bool blWanted = WantsUi(a_edrvguiaction, a_pdrvguibase);
  // DrvGuiBounceWanted is asked only once the flag is set, and can only clear it.
  if (m_blBounceOnClear && !DrvGuiBounceWanted()) m_blBounceOnClear = false;
  if (blWanted) {
    OSLOG(OS_LOG_DEBUG, "gui>>> CreateDrvGuiImpl triggered...%s", a_szName);
    // Cleared before the bridge is made and started: a nested call on this thread passes the
    // recursive mutex, and would otherwise begin a second creation.
    m_blCreatePending = false;
    CreateDrvGuiImpl();
    // A task that starts the program holds the session from then on, as any
    // task does while a program runs: the program's commands wait for it.
    if (m_pdrvguiimpl && m_u64LockWanted == COsThread::GetThreadId()) m_pdrvguiimpl->InterfaceLock(a_szName);
    // The request is used up by this attempt, whether or not a bridge came of it or the asking
    // thread was the one that made it.
    m_u64LockWanted = 0;
    // A START action is passed on by Action itself afterwards, so starting here as well would send
    // it twice.
    if (m_pdrvguiimpl && a_edrvguiaction != DRV_GUIACTION_START) {
      m_pdrvguiimpl->Action(DRV_GUIACTION_START, nullptr);
      *a_pblStartedNow = true;
    }
  }
  return m_pdrvguiimpl;
}

int CDrvGuiMgr::Action(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase) {
  const char* szName = CDrvGui::GetActionName(a_edrvguiaction);
  bool blTakesRecord = a_edrvguiaction > DRV_GUIACTION_UPDATEVALUES || TakesRecord(a_edrvguiaction);
  // A mismatch between action and record is only logged; the action still goes ahead.
  if (!blTakesRecord && a_pdrvguibase) OSLOG(OS_LOG_DEBUG, "gui>>> action has value, when it should have NULL...%s", szName);
  if (blTakesRecord && !a_pdrvguibase) OSLOG(OS_LOG_DEBUG, "gui>>> action missing value...%s", szName);

  if (a_edrvguiaction == DRV_GUIACTION_DISPLAYMESSAGEMANAGER) {
    if (!a_pdrvguibase) {
      OSLOG(OS_LOG_ASSERT, "a_pdrvguibase is null...");
      return DRV_GUI_NOGUI;
    }
    PFNDRVGUIMESSAGE pfn = &CDrvGuiMgr::MessageManagerStatic;
    // The procedure's address travels as an integer in the record. This is answered before Bridge
    // is reached, so asking for the procedure does not start a UI.
    a_pdrvguibase->u64Slot = (uint64_t)(uintptr_t)pfn;
    return 0;
  }

  if (a_edrvguiaction == DRV_GUIACTION_INTERFACELOCK || a_edrvguiaction == DRV_GUIACTION_INTERFACEUNLOCK) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pdrvguiimpl) {
      // One thread is remembered, so a later lock request replaces an earlier one and an unlock
      // forgets it. With a bridge present, both actions go on to the bridge instead.
      m_u64LockWanted = a_edrvguiaction == DRV_GUIACTION_INTERFACELOCK ? COsThread::GetThreadId() : 0;
      return DRV_GUI_NOGUI;
    }
  }

  bool blStartedNow = false;
  CDrvGuiImpl* pdrvguiimpl = Bridge(a_edrvguiaction, a_pdrvguibase, szName, &blStartedNow);
  if (!pdrvguiimpl) return DRV_GUI_NOGUI;

  // A message shown by a UI that starts just now waits less, by the start-up delay.
  if (blStartedNow && a_edrvguiaction == DRV_GUIACTION_MESSAGEMANAGER && a_pdrvguibase &&
      a_pdrvguibase->i32MessageValue != 0) {
    unsigned long ulFamily = COsCfg::InfoGetLong(OS_CFGINFO_OS_PLATFORM, 0, false);
    // Text that is not a number gives 0 and so no change. With a delay of 2000, a message value of
    // 5000 becomes 3000, while a value of 1500 stays as it is because the delay is not smaller.
    int iDelay = g_poscfg ? atoi(g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEGUIMSGDELAY)) : 0;
    if ((ulFamily == 2 || ulFamily == 3) && iDelay < a_pdrvguibase->i32MessageValue)
      a_pdrvguibase->i32MessageValue -= iDelay;
  }

  int iResult = pdrvguiimpl->Action(a_edrvguiaction, a_pdrvguibase);
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The bridge has already handled the clear by now; only its result is replaced. Resetting the
  // flag makes one clear answer DRV_GUI_BOUNCE, not each one that follows.
  if (m_blBounceOnClear && a_edrvguiaction == DRV_GUIACTION_MESSAGEMANAGERCLEAR) {
    m_blBounceOnClear = false;
    return DRV_GUI_BOUNCE;
  }
  return iResult;
}

int CDrvGuiMgr::MessageManagerStatic(int a_iDialog, int a_iMessage, char* a_szText, int a_iValue, int a_iButtons) {
  CDrvGuiMgr* pdrvguimgr = nullptr;
  {
    std::lock_guard<std::mutex> lock(s_mutexStatic);
    pdrvguimgr = s_pdrvguimgr;
    // Counted in the same locked section that reads the pointer: with a gap between the two, the
    // destructor could see a count of zero and delete the manager before Action runs.
    if (pdrvguimgr) s_iStaticCalls++;
  }
  if (!pdrvguimgr) return DRV_GUI_NOGUI;
  CDrvGuiBase drvguibase;
  memset(&drvguibase, 0, sizeof(drvguibase));
  drvguibase.edrvguiaction = DRV_GUIACTION_MESSAGEMANAGER;
  drvguibase.i32Value = a_iDialog;
  // Going through uint32_t keeps the upper half zero. A message of -1 is stored as 4294967295, and
  // the cast to int in WantsUi gives -1 again.
  drvguibase.u64Slot = (uint64_t)(uint32_t)a_iMessage;
  drvguibase.pvText = a_szText;
  drvguibase.i32MessageValue = a_iValue;
  drvguibase.i32Buttons = a_iButtons;
  int iResult = pdrvguimgr->Action(DRV_GUIACTION_MESSAGEMANAGER, &drvguibase);
  {
    std::lock_guard<std::mutex> lock(s_mutexStatic);
    // From here on the manager may be deleted, so nothing below may use pdrvguimgr.
    s_iStaticCalls--;
  }
  s_condStatic.notify_all();
  return iResult;
}
