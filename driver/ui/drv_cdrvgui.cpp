// drv_cdrvgui.cpp: the facade: forwards to its manager and replaces the
// manager on a bounce.
#include "drv_cdrvgui.h"

#include <cstdlib>
#include <new>

#include "drv_cdrvguimgr.h"
#include "drv_guikeys.h"
#include "os_coscfg.h"
#include "os_coslog.h"

namespace {

// Forwards each request to one manager object, which the facade owns, and swaps that manager for a
// new one when its answer asks for it and the configuration allows it. Requests enter through
// Action; Bounce stops, deletes and rebuilds the manager from the pointers kept at construction.
// The manager pointer is null after a failed allocation, so it is tested before each use. Nothing
// here locks, so a bounce must not overlap another call on the same object.
const char* const s_aszGuiaction[] = {"DRV_GUIACTION_UNDEFINED",
                                      "DRV_GUIACTION_AUTOCOLORLEARN",
                                      "DRV_GUIACTION_DISPLAYMESSAGEMANAGER",
                                      "DRV_GUIACTION_ECDOCUSTOMLEARN",
                                      "DRV_GUIACTION_ECDOCUSTOMLEARNPRESSED",
                                      "DRV_GUIACTION_GETMESSAGECOUNT",
                                      "DRV_GUIACTION_GETSHOWUI",
                                      "DRV_GUIACTION_GETUIVISIBLE",
                                      "DRV_GUIACTION_INTERFACELOCK",
                                      "DRV_GUIACTION_INTERFACEUNLOCK",
                                      "DRV_GUIACTION_ISGUIRUNNING",
                                      "DRV_GUIACTION_MAINENABLEDS",
                                      "DRV_GUIACTION_MESSAGEMANAGER",
                                      "DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK",
                                      "DRV_GUIACTION_MESSAGEMANAGERCLEAR",
                                      "DRV_GUIACTION_MESSAGEMANAGERUICREATE",
                                      "DRV_GUIACTION_MESSAGEMANAGERUIDESTROY",
                                      "DRV_GUIACTION_NOGUI",
                                      "DRV_GUIACTION_REQUESTCANCELPRESSED",
                                      "DRV_GUIACTION_RESETFLAGS",
                                      "DRV_GUIACTION_SETMESSAGECOUNT",
                                      "DRV_GUIACTION_SETMODAL",
                                      "DRV_GUIACTION_SETREQUESTOKPRESSED",
                                      "DRV_GUIACTION_SETSHOWUI",
                                      "DRV_GUIACTION_SETSTATE",
                                      "DRV_GUIACTION_SETUIVISIBLE",
                                      "DRV_GUIACTION_START",
                                      "DRV_GUIACTION_STOP",
                                      "DRV_GUIACTION_TESTINFOBOX",
                                      "DRV_GUIACTION_UPDATEVALUES",
                                      "DRV_GUIACTION_LAST",
                                      nullptr};
// Codes run from 0 to 30, so there are 31 names plus the null end: 30 + 2 = 32. Only the count is
// checked; a new name must also stand at the index equal to its code.
static_assert(sizeof(s_aszGuiaction) / sizeof(s_aszGuiaction[0]) == DRV_GUIACTION_LAST + 2, "31 names and the end");

}  // namespace

// The setting is read afresh on each call. Without a configuration object the answer is no, and
// only text that atoi turns into 1 counts as yes.
bool DrvGuiBounceWanted() { return g_poscfg && atoi(g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEGUIBOUNCE)) == 1; }

const char* CDrvGui::GetActionName(int a_edrvguiaction) {
  // DRV_GUIACTION_LAST itself is allowed and has a name; index 31, the null end, is kept out, so
  // the result can go straight to a %s.
  if (a_edrvguiaction < 0 || a_edrvguiaction > DRV_GUIACTION_LAST) return "";
  return s_aszGuiaction[a_edrvguiaction];
}

CDrvGui::CDrvGui(CDatabase* a_pdatabase, CDev* a_pdev, CDriver* a_pdriver)
    : m_pdrvguimgr(nullptr), m_pdatabase(a_pdatabase), m_pdev(a_pdev), m_pdriver(a_pdriver) {
  // A failed allocation leaves null instead of throwing; the facade still exists, and Action then
  // answers 1.
  m_pdrvguimgr = new (std::nothrow) CDrvGuiMgr(a_pdatabase, a_pdev, a_pdriver);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_pdrvguimgr, (int)sizeof(CDrvGuiMgr), "CDrvGuiMgr");
}

CDrvGui::~CDrvGui() {
  if (m_pdrvguimgr) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pdrvguimgr);
  delete m_pdrvguimgr;
}

int CDrvGui::Action(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase) {
  if (!m_pdrvguimgr) {
    OSLOG(OS_LOG_ASSERT, "m_pdrvguiimpl is null...");
    return 1;
  }
  int iResult = m_pdrvguimgr->Action(a_edrvguiaction, a_pdrvguibase);
  // The caller never sees 50. It gets 0 even if the setting keeps Bounce from doing anything, and
  // the request is not repeated on the new manager.
  if (iResult == DRV_GUI_BOUNCE) {
    Bounce();
    return 0;
  }
  return iResult;
}

void CDrvGui::Bounce() {
  if (!DrvGuiBounceWanted() || !m_pdrvguimgr) return;
  // The old manager must be told to stop while it still exists; its answer is not used, and the
  // action needs no record.
  m_pdrvguimgr->Action(DRV_GUIACTION_STOP, nullptr);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pdrvguimgr);
  delete m_pdrvguimgr;
  m_pdrvguimgr = new (std::nothrow) CDrvGuiMgr(m_pdatabase, m_pdev, m_pdriver);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_pdrvguimgr, (int)sizeof(CDrvGuiMgr), "CDrvGuiMgr");
}

void CDrvGui::RunFcCache() {}
