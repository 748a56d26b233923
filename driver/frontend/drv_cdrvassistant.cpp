// drv_cdrvassistant.cpp: the driver-assistant link's handle: the action
// names, the USERACTION record, the lock around a USERACTION, the fresh
// manager after every scan end, and Bounce.
#include "drv_cdrvassistant.h"

#include <cstring>
#include <new>

#include "db_cdatabase.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "private/drv_cdrvassistant_impl.h"

// Indexed directly by the EDRVASSISTANTACTION value, so the order must follow the enumeration: a
// new action needs its name at the same position, before the null entry.
const char* const s_aszDrvAssistantAction[] = {
    "DRV_ASSISTANTACTION_UNDEFINED", "DRV_ASSISTANTACTION_SCANBEGIN", "DRV_ASSISTANTACTION_SCANEND",
    "DRV_ASSISTANTACTION_HIDE",      "DRV_ASSISTANTACTION_USERACTION", "DRV_ASSISTANTACTION_LAST",
    nullptr};

const char* DrvAssistantActionName(int a_iAction) {
  return (a_iAction >= 0 && a_iAction <= DRV_ASSISTANTACTION_LAST) ? s_aszDrvAssistantAction[a_iAction] : "???";
}

namespace {

constexpr EDBSTATE kDbStateAssistant = (EDBSTATE)15;

char* CopyText(const char* a_sz) {
  if (!a_sz) return nullptr;
  const size_t sizet = strlen(a_sz);
  // The copy includes the terminating null: for "abc" the length is 3, the block 5 bytes, and 4 of
  // them are written.
  char* psz = static_cast<char*>(OSMEMALLOC(sizet + 2, "CDrvAssistantActionUserAction"));
  if (psz) memcpy(psz, a_sz, sizet + 1);
  return psz;
}

// The nothrow form gives null instead of an exception when memory runs out. The handle then simply
// has no manager, a state that Action and Bounce both test for.
CDrvAssistantMgr* NewManager(CDatabase* a_pdatabase, CDriver* a_pdriver, bool a_blScanOver) {
  CDrvAssistantMgr* pdrvassistantmgr = new (std::nothrow) CDrvAssistantMgr(a_pdatabase, a_pdriver, a_blScanOver);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pdrvassistantmgr, (int)sizeof(CDrvAssistantMgr),
        "CDrvAssistantMgr");
  return pdrvassistantmgr;
}

void DeleteManager(CDrvAssistantMgr* a_pdrvassistantmgr) {
  if (!a_pdrvassistantmgr) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)a_pdrvassistantmgr);
  delete a_pdrvassistantmgr;
}

}  // namespace

CDrvAssistantActionUserAction::CDrvAssistantActionUserAction(EDEVSTS a_edevsts, const char* a_szText,
                                                             const char* a_szSecondText)
    : CDrvAssistantAction{DRV_ASSISTANTACTION_USERACTION, a_edevsts, CopyText(a_szText), CopyText(a_szSecondText)} {}

CDrvAssistantActionUserAction::~CDrvAssistantActionUserAction() {
  OSMEMFREE(szText);
  OSMEMFREE(szSecondText);
}

CDrvAssistant::CDrvAssistant(CDatabase* a_pdatabase, CDriver* a_pdriver)
    : m_pdrvassistantmgr(nullptr), m_pdatabase(a_pdatabase), m_pdriver(a_pdriver) {
  m_pdrvassistantmgr = NewManager(a_pdatabase, a_pdriver, false);
}

CDrvAssistant::~CDrvAssistant() {
  // Taking the lock makes the deletion wait for an Action or Bounce that is still using the
  // manager under it.
  std::lock_guard<std::mutex> lock(m_mutexLock);
  DeleteManager(m_pdrvassistantmgr);
  m_pdrvassistantmgr = nullptr;
}

// The caller must hold m_mutexLock and becomes the owner of the returned manager. If the new one
// cannot be had, the handle is left with null, and later actions answer DRV_ASSISTANT_FAIL.
CDrvAssistantMgr* CDrvAssistant::ReplaceManagerLocked(bool a_blScanOver) {
  CDrvAssistantMgr* pdrvassistantmgrOld = m_pdrvassistantmgr;
  m_pdrvassistantmgr = NewManager(m_pdatabase, m_pdriver, a_blScanOver);
  return pdrvassistantmgrOld;
}

// The old manager's link ends outside the handle's lock: its handlers may be
// pushing into the output queue, whose lock a USERACTION waiting for the
// handle's lock holds.
void CDrvAssistant::EndManager(CDrvAssistantMgr* a_pdrvassistantmgr, EDRVASSISTANTACTION a_edrvassistantaction) {
  if (!a_pdrvassistantmgr) return;
  // The manager has to receive the closing action while it still exists; its answer is not used.
  a_pdrvassistantmgr->Action(a_edrvassistantaction, nullptr);
  DeleteManager(a_pdrvassistantmgr);
}

unsigned CDrvAssistant::Action(EDRVASSISTANTACTION a_edrvassistantaction,
                               CDrvAssistantAction* a_pdrvassistantaction) {
  OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> action=%s", DrvAssistantActionName(a_edrvassistantaction));
  // A unique_lock rather than a lock_guard, because the SCANEND path has to release it before the
  // function ends.
  std::unique_lock<std::mutex> lock(m_mutexLock);
  if (!m_pdrvassistantmgr) {
    OSLOG(OS_LOG_ASSERT, "m_pdrvassistantmgr is null...");
    return DRV_ASSISTANT_FAIL;
  }
  // Everything but SCANEND runs wholly under the lock, so a scan end arriving during a USERACTION
  // waits until that has been answered.
  if (a_edrvassistantaction != DRV_ASSISTANTACTION_SCANEND)
    return m_pdrvassistantmgr->Action(a_edrvassistantaction, a_pdrvassistantaction);
  // After the swap other threads can reach only the new manager. The old one is known to this
  // local pointer alone, which is why it can be ended after the unlock.
  CDrvAssistantMgr* pdrvassistantmgrOld = ReplaceManagerLocked(true);
  lock.unlock();
  EndManager(pdrvassistantmgrOld, DRV_ASSISTANTACTION_SCANEND);
  return DRV_ASSISTANT_DONE;
}

void CDrvAssistant::Bounce() {
  std::unique_lock<std::mutex> lock(m_mutexLock);
  CDrvAssistantMgr* pdrvassistantmgrOld = nullptr;
  if (!m_pdrvassistantmgr) {
    OSLOG(OS_LOG_ASSERT, "DrvAssistant>>> driver assistant m_pdrvassistantmgr is NULL");
  } else if (m_pdrvassistantmgr->StartUiAtScanBegin()) {
    // The manager is kept here, so the old pointer stays null and the EndManager call at the end
    // returns at once.
    m_pdrvassistantmgr->Action(DRV_ASSISTANTACTION_HIDE, nullptr);
  } else {
    pdrvassistantmgrOld = ReplaceManagerLocked(false);
  }
  // Cleared in all three branches, even without a manager, and while the lock is still held, so no
  // action through this handle can run between the change of manager and the clearing.
  if (m_pdatabase) m_pdatabase->ClearDbState(kDbStateAssistant);
  lock.unlock();
  EndManager(pdrvassistantmgrOld, DRV_ASSISTANTACTION_SCANEND);
}

bool CDrvAssistant::OutputHandOff(void* a_pvAssistant, EDEVSTS a_edevsts, const char* a_szText,
                                  const char* a_szSecondText) {
  CDrvAssistant* pdrvassistant = static_cast<CDrvAssistant*>(a_pvAssistant);
  if (!pdrvassistant) return false;
  // The texts live for the length of the call: a view of them does (copies
  // on every image would cost the scans that never want the assistant).
  CDrvAssistantAction drvassistantaction = {DRV_ASSISTANTACTION_USERACTION, a_edevsts,
                                            const_cast<char*>(a_szText), const_cast<char*>(a_szSecondText)};
  // Only TAKEN keeps the report from the caller. DONE, FAIL, NOTREADY and NOASSISTANT all give
  // false, so a missing or slow assistant program does not swallow a report.
  return pdrvassistant->Action(DRV_ASSISTANTACTION_USERACTION, &drvassistantaction) == DRV_ASSISTANT_TAKEN;
}
