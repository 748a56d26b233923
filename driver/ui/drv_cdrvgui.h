// drv_cdrvgui.h: the front end's one way to the UI program. Each request is
// one Action with an action code and, for some codes, an argument record:
// the interface lock around each application command, starting and stopping
// the UI program, device messages, and the flags the UI's buttons set.
//
// Answers: a status (0 success), a test answer (0 yes, 1 no), or 49 when
// there is no UI program (none chosen, "none", or not found). The facade
// and its manager take no lock of their own.
#pragma once

#include <cstdint>

#include "os_def.h"

class CDatabase;
class CDev;
class CDriver;
class CDrvGuiMgr;

enum EDRVGUIACTION : int {
  DRV_GUIACTION_UNDEFINED = 0,
  DRV_GUIACTION_AUTOCOLORLEARN = 1,
  DRV_GUIACTION_DISPLAYMESSAGEMANAGER = 2,
  DRV_GUIACTION_ECDOCUSTOMLEARN = 3,
  DRV_GUIACTION_ECDOCUSTOMLEARNPRESSED = 4,
  DRV_GUIACTION_GETMESSAGECOUNT = 5,
  DRV_GUIACTION_GETSHOWUI = 6,
  DRV_GUIACTION_GETUIVISIBLE = 7,
  DRV_GUIACTION_INTERFACELOCK = 8,
  DRV_GUIACTION_INTERFACEUNLOCK = 9,
  DRV_GUIACTION_ISGUIRUNNING = 10,
  DRV_GUIACTION_MAINENABLEDS = 11,
  DRV_GUIACTION_MESSAGEMANAGER = 12,
  DRV_GUIACTION_MESSAGEMANAGERANDWAITFOROK = 13,
  DRV_GUIACTION_MESSAGEMANAGERCLEAR = 14,
  DRV_GUIACTION_MESSAGEMANAGERUICREATE = 15,
  DRV_GUIACTION_MESSAGEMANAGERUIDESTROY = 16,
  DRV_GUIACTION_NOGUI = 17,
  DRV_GUIACTION_REQUESTCANCELPRESSED = 18,
  DRV_GUIACTION_RESETFLAGS = 19,
  DRV_GUIACTION_SETMESSAGECOUNT = 20,
  DRV_GUIACTION_SETMODAL = 21,
  DRV_GUIACTION_SETREQUESTOKPRESSED = 22,
  DRV_GUIACTION_SETSHOWUI = 23,
  DRV_GUIACTION_SETSTATE = 24,
  DRV_GUIACTION_SETUIVISIBLE = 25,
  DRV_GUIACTION_START = 26,
  DRV_GUIACTION_STOP = 27,
  DRV_GUIACTION_TESTINFOBOX = 28,
  DRV_GUIACTION_UPDATEVALUES = 29,
  DRV_GUIACTION_LAST = 30
};

// The answer meaning "there is no UI program".
constexpr int DRV_GUI_NOGUI = 49;
// The manager's answer that asks the facade to bounce.
constexpr int DRV_GUI_BOUNCE = 50;

// The argument record of an action; which slots an action reads is given
// with the action.
struct CDrvGuiBase {
  EDRVGUIACTION edrvguiaction;  // must equal the action passed with the record
  int32_t i32Value;             // dialog type, state, time-out, mode, or a bool in its first byte
  uint64_t u64Slot;             // message; caller's name (const char*) of the lock actions; receives the message procedure
  void* pvText;                 // message text; for MAINENABLEDS a bool asking to show the UI
  int32_t i32MessageValue;      // a value of the message (a time-out in seconds)
  int32_t i32Buttons;
  void* pvInfoButton;           // null, the marker 1, or where the button pressed is written
};

// The device message procedure handed to the device layer (DISPLAYMESSAGEMANAGER).
typedef int (*PFNDRVGUIMESSAGE)(int a_iDialog, int a_iMessage, char* a_szText, int a_iValue, int a_iButtons);

class CDrvGui {
 public:
  // Keeps the three (not owned) and makes the manager; no UI program yet.
  CDrvGui(CDatabase* a_pdatabase, CDev* a_pdev, CDriver* a_pdriver);
  ~CDrvGui();
  CDrvGui(const CDrvGui&) = delete;
  CDrvGui& operator=(const CDrvGui&) = delete;

  // The manager's answer; 1 (logged) without a manager; a bounce request of
  // the manager (DRV_GUI_BOUNCE) bounces and answers 0.
  int Action(EDRVGUIACTION a_edrvguiaction, CDrvGuiBase* a_pdrvguibase);
  // When ForceGuiBounce reads 1: stops the UI and starts over with a fresh
  // manager; otherwise nothing.
  void Bounce();
  // No effect (kept for the UI start and the assistant link).
  void RunFcCache();

  // The action's name as log lines print it; "" outside the table.
  static const char* GetActionName(int a_edrvguiaction);

 private:
  CDrvGuiMgr* m_pdrvguimgr;
  CDatabase* m_pdatabase;
  CDev* m_pdev;
  CDriver* m_pdriver;
};
