// drv_cdrvguimgr.h: the UI manager. On the first action that wants a UI it
// chooses the UI program once (environment, configuration, the model) and
// makes the bridge for it; until then, and for good when there is none, it
// answers for the missing bridge (49).
#pragma once

#include <cstdint>
#include <mutex>

#include "drv_cdrvgui.h"

class CDrvGuiImpl;

class CDrvGuiMgr {
 public:
  CDrvGuiMgr(CDatabase* a_pdatabase, CDev* a_pdev, CDriver* a_pdriver);
  ~CDrvGuiMgr();
  CDrvGuiMgr(const CDrvGuiMgr&) = delete;
  CDrvGuiMgr& operator=(const CDrvGuiMgr&) = delete;

  // The bridge's answer, 49 without a bridge, or DRV_GUI_BOUNCE for a
  // message clear that should end a UI started for one message. Device
  // messages arrive on the device layer's threads too: the manager's own
  // state is kept under its lock (the bridge's action runs outside it).
  int Action(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase);
  // Chooses the UI program and makes the bridge (at most once).
  void CreateDrvGuiImpl();
  // The device message procedure: MESSAGEMANAGER through the manager made
  // last (49 when there is none).
  static int MessageManagerStatic(int a_iDialog, int a_iMessage, char* a_szText, int a_iValue, int a_iButtons);

 private:
  bool WantsUi(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase);
  // Under the lock: the bridge, made (and started) on the first action that
  // wants one; null while there is none.
  CDrvGuiImpl* Bridge(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase, const char* a_szName,
                      bool* a_pblStartedNow);

  CDrvGuiImpl* m_pdrvguiimpl;
  CDatabase* m_pdatabase;
  CDev* m_pdev;
  CDriver* m_pdriver;
  // Guards the two flags and the making of the bridge (recursive: starting
  // the bridge may ask the manager again).
  std::recursive_mutex m_mutex;
  bool m_blCreatePending;
  bool m_blBounceOnClear;
  // The thread whose task asked for the session lock while there was no
  // bridge yet (0 none): it holds the lock once its task makes the bridge.
  uint64_t m_u64LockWanted;
};
