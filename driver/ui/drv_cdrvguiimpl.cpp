// drv_cdrvguiimpl.cpp: the bridge's flags, the interface lock and the
// action table. The program's message dialogs are not part of this build:
// the message actions answer 1.
#include "drv_cdrvguiimpl.h"
#include "private/drv_cdrvguiimpl_state.h"
#include "drv_cstamp.h"
#include "drv_cdrvsessionlock.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "db_cdatabase.h"
#include "drv_cdriver.h"

namespace {

// How often a dispatcher waiting for the session lock looks whether it is
// asked to end.
constexpr unsigned int kSessionLockSliceMs = 100;

// A test answer: 0 for yes, 1 for no.
int Answer(bool a_bl) { return a_bl ? 0 : 1; }

// Lists the codes whose case in Action reads the record without testing it. A new action that
// reads its record must be added here, or a null record would be dereferenced. MAINENABLEDS is
// absent because its need depends on the bridge's state; Action works that out itself.
bool NeedsRecord(EDRVGUIACTION a_edrvguiaction) {
  switch (a_edrvguiaction) {
    case DRV_GUIACTION_INTERFACELOCK:
    case DRV_GUIACTION_INTERFACEUNLOCK:
    case DRV_GUIACTION_MESSAGEMANAGER:
    case DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK:
    case DRV_GUIACTION_MESSAGEMANAGERCLEAR:
    case DRV_GUIACTION_MESSAGEMANAGERUICREATE:
    case DRV_GUIACTION_SETMODAL:
    case DRV_GUIACTION_SETREQUESTOKPRESSED:
    case DRV_GUIACTION_SETSHOWUI:
    case DRV_GUIACTION_SETSTATE:
    case DRV_GUIACTION_SETUIVISIBLE:
    case DRV_GUIACTION_TESTINFOBOX:
      return true;
    default:
      return false;
  }
}

// Only the lowest byte counts, since callers may store a bool in the first byte and leave the
// others unset: 0x100 reads as false, 0x101 as true.
bool RecordBool(const CDrvGuiBase* a_pdrvguibase) { return (a_pdrvguibase->i32Value & 0xff) != 0; }

}  // namespace

// The state block comes zeroed from calloc, so flags start false and pointers null, and no
// member's constructor runs; it must be released with free. On failure m_p stays null, which the
// other methods take as "no bridge".
CDrvGuiImpl::CDrvGuiImpl(CDatabase* a_pdatabase, CDev* a_pdev, CDriver* a_pdriver, const char* a_szProgram)
    : m_p(static_cast<CDrvGuiImplState*>(calloc(1, sizeof(CDrvGuiImplState)))) {
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  m_p->pdatabase = a_pdatabase;
  m_p->pdev = a_pdev;
  m_p->pdriver = a_pdriver;
  COsString::SStrCpy(m_p->szProgram, sizeof(m_p->szProgram), a_szProgram ? a_szProgram : "");
  // Until something clears this flag, the bridge reports that there is no UI program.
  m_p->blNoGui = true;
  m_p->blPreviewHandOver = true;
  // A failed stamp allocation is tolerated, unlike a failed lock, so pcstamp can be null in a
  // valid bridge.
  m_p->pcstamp = new (std::nothrow) CStamp(a_pdatabase);
  m_p->psessionlock = new (std::nothrow) CDrvSessionLock;
  // A bridge without its links or its lock could do nothing: it counts as none.
  if (!m_p->psessionlock || !LinkCreate()) {
    // Also reached when LinkCreate failed or, for want of a lock, was never called, so LinkDelete
    // has to cope with links that are missing or half made.
    LinkDelete();
    delete m_p->psessionlock;
    delete m_p->pcstamp;
    free(m_p);
    m_p = nullptr;
  }
}

CDrvGuiImpl::~CDrvGuiImpl() {
  if (!m_p) return;
  // The links go first, because the dispatcher's work uses the session lock and the state block
  // released below.
  LinkDelete();
  FreeCommandState();
  delete m_p->pcstamp;
  delete m_p->psessionlock;
  free(m_p);
}

bool CDrvGuiImpl::IsValid() const { return m_p != nullptr; }

// The interface lock is the session lock: it stays in force once the UI
// program is ready, so an application command and a UI command never use the
// session at the same time.
void CDrvGuiImpl::InterfaceLock(const char* a_szName) {
  if (!m_p) return;
  OSLOG(OS_LOG_DEBUG, "InterfaceLock: %s (request,%llu,%llu)", a_szName ? a_szName : "",
        (unsigned long long)m_p->psessionlock->Owner(), (unsigned long long)COsThread::GetThreadId());
  // A nested request by the owner is only logged; Lock is still called and adds a level, so each
  // InterfaceLock needs its own InterfaceUnlock.
  if (m_p->psessionlock->HeldByCaller()) OSLOG(OS_LOG_DEBUG, "InterfaceLock: same thread detected...");
  m_p->psessionlock->Lock();
  OSLOG(OS_LOG_DEBUG, "InterfaceLock: %s %u", a_szName ? a_szName : "", m_p->psessionlock->Depth());
}

// True means the caller holds one level and must unlock it; false means it holds nothing new and
// must not.
bool CDrvGuiImpl::InterfaceLockUnlessHalted(COsThread* a_posthread, const char* a_szName) {
  if (!m_p) return false;
  for (;;) {
    // The lock is tried before the thread's command is looked at, so a free lock is taken even if
    // a halt is pending, while a blocked wait notices the halt after about 100 ms. With a null
    // thread the wait ends only when the lock is obtained.
    if (m_p->psessionlock->LockFor(kSessionLockSliceMs)) break;
    if (a_posthread && a_posthread->GetCommand() != OS_THREADCMD_NONE) return false;
  }
  OSLOG(OS_LOG_DEBUG, "InterfaceLock: %s %u", a_szName ? a_szName : "", m_p->psessionlock->Depth());
  return true;
}

void CDrvGuiImpl::InterfaceUnlock(const char* a_szName) {
  // An unlock while nobody holds the lock is dropped without a log line.
  if (!m_p || m_p->psessionlock->Depth() == 0) return;
  // Only the owner gives a level back: another thread's unlock would open the
  // lock under the owner's feet.
  if (!m_p->psessionlock->Unlock()) {
    OSLOG(OS_LOG_ERROR, "InterfaceUnlock: %s refused, not the owner", a_szName ? a_szName : "");
    return;
  }
  OSLOG(OS_LOG_DEBUG, "InterfaceUnlock: %s", a_szName ? a_szName : "");
}

// Opens the lock completely, however deeply it is nested, and returns the number of levels for
// InterfaceRetake. A thread holding two levels gets 2 and later retakes 2, so its two outstanding
// unlocks still match.
uint32_t CDrvGuiImpl::InterfaceReleaseAll(const char* a_szName) {
  if (!m_p) return 0;
  const uint32_t u32Depth = m_p->psessionlock->ReleaseAll();
  if (u32Depth) OSLOG(OS_LOG_DEBUG, "InterfaceUnlock: %s all %u", a_szName ? a_szName : "", u32Depth);
  return u32Depth;
}

void CDrvGuiImpl::InterfaceRetake(uint32_t a_u32Depth, const char* a_szName) {
  // A depth of 0 means nothing was released, so nothing is taken back; the result of
  // InterfaceReleaseAll can be passed on untested.
  if (!m_p || !a_u32Depth) return;
  m_p->psessionlock->Retake(a_u32Depth);
  OSLOG(OS_LOG_DEBUG, "InterfaceLock: %s back %u", a_szName ? a_szName : "", a_u32Depth);
}

// A bridge without state counts as having no UI program, whereas the two getters below answer
// false in that case.
bool CDrvGuiImpl::NoGui() { return !m_p || DrvGuiLoad(m_p->blNoGui); }
bool CDrvGuiImpl::GetShowUi() { return m_p && m_p->blShowUi; }
void CDrvGuiImpl::SetShowUi(bool a_bl) {
  if (m_p) m_p->blShowUi = a_bl;
}
bool CDrvGuiImpl::GetModalUi() { return m_p && m_p->blModalUi; }
void CDrvGuiImpl::SetModalUi(bool a_bl) {
  if (m_p) m_p->blModalUi = a_bl;
}
void CDrvGuiImpl::SetRequestOkPressed(bool a_bl) {
  if (m_p) m_p->blRequestOkPressed = a_bl;
}
int CDrvGuiImpl::SetModal(int) { return 0; }
void CDrvGuiImpl::SetUiReady() {
  if (!m_p) return;
  // The flag and the start state are stored before the signal, so a thread woken by it finds both
  // already set.
  DrvGuiStore(m_p->blUiReady, true);
  DrvGuiStore(m_p->iStartState, 3);
  SignalUiEvent();
}

int CDrvGuiImpl::Action(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase) {
  if (!m_p) return DRV_GUI_NOGUI;
  // Applies to each action that comes with a record, even one that ignores it; this catches a
  // record filled in for a different action before its slots are misread.
  if (a_pdrvguibase && a_pdrvguibase->edrvguiaction != a_edrvguiaction) {
    OSLOG(OS_LOG_ASSERT, "Bad CDrvGuiBase...%d != %d", (int)a_pdrvguibase->edrvguiaction, (int)a_edrvguiaction);
    return 1;
  }
  // MAINENABLEDS reads its record only when a UI program is in use and named. Otherwise the scan
  // starts directly and a null record is allowed.
  bool blMainNeedsRecord = a_edrvguiaction == DRV_GUIACTION_MAINENABLEDS && !DrvGuiLoad(m_p->blNoGui) && m_p->szProgram[0];
  if (!a_pdrvguibase && (NeedsRecord(a_edrvguiaction) || blMainNeedsRecord)) {
    OSLOG(OS_LOG_ASSERT, "a_pdrvguibase is null...");
    // Besides answering 1, a missing record changes the start state, which a refused mismatch
    // above does not.
    DrvGuiStore(m_p->iStartState, 4);
    return 1;
  }
  switch (a_edrvguiaction) {
    case DRV_GUIACTION_ECDOCUSTOMLEARNPRESSED:
      return Answer(m_p->blEcdoCustomLearnPressed);
    case DRV_GUIACTION_GETMESSAGECOUNT:
      // Despite the action's name this is a flag, not a number: SETMESSAGECOUNT sets it,
      // RESETFLAGS clears it, and the answer is 0 when it is set.
      return Answer(m_p->blMessageCount);
    case DRV_GUIACTION_GETSHOWUI:
      return Answer(m_p->blShowUi);
    case DRV_GUIACTION_GETUIVISIBLE:
      return Answer(DrvGuiLoad(m_p->blUiVisible));
    case DRV_GUIACTION_INTERFACELOCK:
      // The slot carries a pointer to the caller's name, used just for the log lines; a null
      // pointer prints as an empty name.
      InterfaceLock(reinterpret_cast<const char*>(a_pdrvguibase->u64Slot));
      return 0;
    case DRV_GUIACTION_INTERFACEUNLOCK:
      InterfaceUnlock(reinterpret_cast<const char*>(a_pdrvguibase->u64Slot));
      return 0;
    case DRV_GUIACTION_ISGUIRUNNING:
      return Answer(IsGuiRunning());
    case DRV_GUIACTION_NOGUI:
      return Answer(DrvGuiLoad(m_p->blNoGui));
    case DRV_GUIACTION_REQUESTCANCELPRESSED:
      return Answer(m_p->blRequestCancelPressed);
    case DRV_GUIACTION_RESETFLAGS:
      // Clears what the UI's buttons have set, ready for a new round. The show, visible and modal
      // flags keep their values, and the preview hand-over returns to true as in the constructor.
      m_p->blRequestScanPressed = m_p->blRequestOkPressed = m_p->blRequestCancelPressed = false;
      m_p->blRequestPreviewPressed = m_p->blMessageCount = false;
      DrvGuiStore(m_p->blScanning, false);  // the writer reads it
      m_p->blPreviewHandOver = true;
      return 0;
    case DRV_GUIACTION_SETMESSAGECOUNT:
      m_p->blMessageCount = true;
      return 0;
    case DRV_GUIACTION_SETMODAL:
      return SetModal(a_pdrvguibase->i32Value);
    case DRV_GUIACTION_SETREQUESTOKPRESSED:
      m_p->blRequestOkPressed = RecordBool(a_pdrvguibase);
      return 0;
    case DRV_GUIACTION_SETSHOWUI:
      m_p->blShowUi = RecordBool(a_pdrvguibase);
      return 0;
    case DRV_GUIACTION_SETUIVISIBLE:
      DrvGuiStore(m_p->blUiVisible, RecordBool(a_pdrvguibase));
      return 0;
    case DRV_GUIACTION_START:
      return ActionStart();
    case DRV_GUIACTION_STOP:
      return ActionStop();
    case DRV_GUIACTION_AUTOCOLORLEARN:
      // Without a driver the learning actions fail with 1; otherwise the driver's own result is
      // the answer.
      return m_p->pdriver ? (int)m_p->pdriver->AutoColorLearn() : 1;
    case DRV_GUIACTION_ECDOCUSTOMLEARN:
      return m_p->pdriver ? m_p->pdriver->EcdoCustomLearn() : 1;
    case DRV_GUIACTION_MAINENABLEDS:
      // The bool sits in the first byte of the pvText slot itself; the slot is not followed as a
      // pointer. The left-hand test must stay first: when it lets the record be read, the check
      // above has already refused a null one. With no UI program, or with the bool false, the scan
      // begins at once.
      if (!blMainNeedsRecord || !(*static_cast<const uint8_t*>((const void*)&a_pdrvguibase->pvText) & 0xff))
        return m_p->pdriver ? (int)m_p->pdriver->ScanBegin(DRV_SCANTYPE_SCAN, false) : 1;
      // The UI shows the scan form; the values it begins with are kept for
      // its cancel.
      if (m_p->pdatabase) m_p->pdatabase->RememberAll();
      // The answer is 0 whatever this call returns.
      MessageManagerUiCreate((EDEVMSG)24);
      return 0;
    case DRV_GUIACTION_TESTINFOBOX:
      TestInfoBox(a_pdrvguibase->i32Value);
      return 0;
    case DRV_GUIACTION_SETSTATE:
      GuiSetState((EGUISTATE)a_pdrvguibase->i32Value);
      return 0;
    case DRV_GUIACTION_UPDATEVALUES:
      return UpdateValues();
    case DRV_GUIACTION_MESSAGEMANAGER:
      // The message code is narrowed from the 64-bit slot to an int. The button pointer is passed
      // on as it came, and since it may be null or the marker 1, it must not be written through
      // untested.
      return MessageManager((EDEVDLG)a_pdrvguibase->i32Value, (EDEVMSG)(int)a_pdrvguibase->u64Slot,
                            static_cast<const char*>(a_pdrvguibase->pvText), a_pdrvguibase->i32MessageValue,
                            (EDEVBUTTONS)a_pdrvguibase->i32Buttons, static_cast<int*>(a_pdrvguibase->pvInfoButton));
    case DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK:
      return MessageManagerAndWaitForOk((EDEVDLG)a_pdrvguibase->i32Value, (EDEVMSG)(int)a_pdrvguibase->u64Slot,
                                        static_cast<const char*>(a_pdrvguibase->pvText));
    case DRV_GUIACTION_MESSAGEMANAGERCLEAR:
      return MessageManagerClear((EDEVDLG)a_pdrvguibase->i32Value);
    case DRV_GUIACTION_MESSAGEMANAGERUICREATE:
      return MessageManagerUiCreate((EDEVMSG)a_pdrvguibase->i32Value);
    case DRV_GUIACTION_MESSAGEMANAGERUIDESTROY:
      return MessageManagerUiDestroy();
    default:
      // DISPLAYMESSAGEMANAGER has no case in this switch, so it ends here with 1, as do UNDEFINED,
      // LAST and codes outside the enum.
      OSLOG(OS_LOG_ASSERT, "Unrecognized a_edrvguiaction...%d", (int)a_edrvguiaction);
      return 1;
  }
}
