// drv_cdrvguiimpl.h: the live bridge to one UI program: its flags, the
// interface lock and the actions of the facade. Made by the manager only
// when a UI program was chosen and found.
//
// The interface lock is recursive (one owner thread and a depth); once the
// UI program has reported ready it is no longer taken.
#pragma once

#include <cstdint>

#include "drv_cdrvgui.h"

struct CDrvGuiImplState;

class CDrvGuiImpl {
 public:
  // Keeps the three (not owned) and the program's path; starts nothing.
  CDrvGuiImpl(CDatabase* a_pdatabase, CDev* a_pdev, CDriver* a_pdriver, const char* a_szProgram);
  ~CDrvGuiImpl();
  CDrvGuiImpl(const CDrvGuiImpl&) = delete;
  CDrvGuiImpl& operator=(const CDrvGuiImpl&) = delete;

  // False when the state block could not be had; such a bridge counts as none.
  bool IsValid() const;
  // The action table: 0/1 tests, statuses; 1 (logged) for a record that
  // does not match the action, a missing record that is needed, or an
  // action outside the table.
  int Action(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase);

  // Blocks while another thread holds the lock (not once the UI is ready).
  void InterfaceLock(const char* a_szName);
  void InterfaceUnlock(const char* a_szName);

  bool IsGuiRunning();
  bool NoGui();
  bool GetShowUi();
  void SetShowUi(bool a_bl);
  bool GetModalUi();
  void SetModalUi(bool a_bl);
  void SetRequestOkPressed(bool a_bl);
  // No effect; answers 0.
  int SetModal(int a_edrvguimodal);
  // Set once by the UI program's ready report.
  void SetUiReady();

 private:
  CDrvGuiImplState* m_p;
};
