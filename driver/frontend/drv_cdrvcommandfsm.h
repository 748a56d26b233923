// drv_cdrvcommandfsm.h: the command state machine of a driver session. It
// says which command a task carries, whether that command is allowed in the
// current phase of the session, and moves the session to the next phase once
// the task has been dispatched. It also keeps the log's data-source state.
//
// Everything it knows lies in three constant tables (states, commands with
// their start-tag patterns, transitions). No lock of its own: used under the
// session's interface lock.
#pragma once

#include "os_def.h"

class CDrvGui;

enum EDRVSTATE : int {
  DRV_STATE_UNDEFINED = 0,
  DRV_STATE_CLOSED = 1,
  DRV_STATE_OPENED = 2,
  DRV_STATE_INITIALIZED = 3,
  DRV_STATE_SCAN = 4,
  DRV_STATE_CALIBRATE = 5,
  DRV_STATE_DIAGNOSTIC = 6,
  DRV_STATE_DOWNLOAD = 7,
  DRV_STATE_ECDOCUSTOM = 8,
  DRV_STATE_UI = 9,
  DRV_STATE_LAST = 10
};

// The commands that have a pattern, numbered as the command table orders
// them (1-55; 0 none, 56 end of table).
enum EDRVCOMMAND : int {
  DRV_COMMAND_UNDEFINED = 0,
  DRV_COMMAND_APPINPUT = 1,
  DRV_COMMAND_AUTOCOLORLEARN,
  DRV_COMMAND_CALIBRATEBEGIN,
  DRV_COMMAND_CALIBRATEEND,
  DRV_COMMAND_CALIBRATERESET,
  DRV_COMMAND_CALIBRATERUN,
  DRV_COMMAND_CALIBRATESTATUS,
  DRV_COMMAND_CREATE,
  DRV_COMMAND_DESTROY,
  DRV_COMMAND_DIAGNOSTICBEGIN,
  DRV_COMMAND_DIAGNOSTICEND,
  DRV_COMMAND_DIAGNOSTICRUN,
  DRV_COMMAND_DOWNLOADBEGIN,
  DRV_COMMAND_DOWNLOADEND,
  DRV_COMMAND_DOWNLOADRUN,
  DRV_COMMAND_ECDOCUSTOMBEGIN,
  DRV_COMMAND_ECDOCUSTOMDELETE,
  DRV_COMMAND_ECDOCUSTOMEND,
  DRV_COMMAND_ECDOCUSTOMEXPORT,
  DRV_COMMAND_ECDOCUSTOMIMPORT,
  DRV_COMMAND_ECDOCUSTOMNEW,
  DRV_COMMAND_ECDOCUSTOMRENAME,
  DRV_COMMAND_ECDOCUSTOMRESET,
  DRV_COMMAND_ECDOCUSTOMSAVE,
  DRV_COMMAND_ECDOCUSTOMSETTINGSMULTIPLE,
  DRV_COMMAND_ECDOCUSTOMSETTINGSSINGLE,
  DRV_COMMAND_EXPORT,
  DRV_COMMAND_GET,
  DRV_COMMAND_GETECDOCUSTOM,
  DRV_COMMAND_GETOUTPUT,
  DRV_COMMAND_IMAGEEND,
  DRV_COMMAND_IMPORT,
  DRV_COMMAND_INTERFACECLOSE,
  DRV_COMMAND_INTERFACEOPEN,
  DRV_COMMAND_NOTIFYDEVICESTATUS,
  DRV_COMMAND_RESET,
  DRV_COMMAND_RESOURCEBEGIN,
  DRV_COMMAND_RESOURCEEND,
  DRV_COMMAND_SCANBEGIN,
  DRV_COMMAND_SCANEND,
  DRV_COMMAND_SCANREQUESTSTOP,
  DRV_COMMAND_SESSIONBEGIN,
  DRV_COMMAND_SESSIONBOUNCE,
  DRV_COMMAND_SESSIONEND,
  DRV_COMMAND_SET,
  DRV_COMMAND_SETOCPBUTTONS,
  DRV_COMMAND_SETUPBEGIN,
  DRV_COMMAND_SETUPEND,
  DRV_COMMAND_SORTAPPCONFIG,
  DRV_COMMAND_SORTMGRSEND,
  DRV_COMMAND_STAMPGRAPHICADD,
  DRV_COMMAND_STAMPGRAPHICDELETE,
  DRV_COMMAND_TWAINDIRECT,
  DRV_COMMAND_UIBEGIN,
  DRV_COMMAND_UIEND,
  DRV_COMMAND_LAST
};

struct DrvState {
  EDRVSTATE edrvstate;
  const char* szName;
};

struct DrvCommand {
  EDRVCOMMAND edrvcommand;
  const char* szPattern;  // the bare start tag, "<get>"
};

struct DrvCommandState {
  EDRVSTATE edrvstate;
  EDRVCOMMAND edrvcommand;
  EDRVSTATE edrvstatePass;
  EDRVSTATE edrvstateFail;
};

class CDrvCommandFsm {
 public:
  // Starts in Closed with the log's data-source state 1. a_pdrvgui (not
  // owned, may be null) answers whether the UI window is visible and is
  // bounced after uiend.
  explicit CDrvCommandFsm(CDrvGui* a_pdrvgui);
  ~CDrvCommandFsm() = default;
  CDrvCommandFsm(const CDrvCommandFsm&) = delete;
  CDrvCommandFsm& operator=(const CDrvCommandFsm&) = delete;

  // Initialized for DRV_STATE_INITIALIZED, Closed for anything else; forgets
  // the pending and last commands.
  void ResetCommandFsm(EDRVSTATE a_edrvstate);
  EDRVSTATE GetCurrentState();
  // The command that the last check allowed and that waits for its move
  // (the task being dispatched); DRV_COMMAND_UNDEFINED when none.
  EDRVCOMMAND GetPendingCommand();

  // The command of a task's content: the name of its one command element
  // (a setmany counts as set when it holds a set). false, logged, for a null
  // or empty text; false when no command with a pattern is named.
  static bool GetDrvCommandFromXmlString(const char* a_szXml, const DrvCommand** a_ppdrvcommand);
  // The transition row of (state, command); false when the pair has none.
  static bool GetDrvCommandState(EDRVSTATE a_edrvstate, EDRVCOMMAND a_edrvcommand,
                                 const DrvCommandState** a_ppdrvcommandstate);

  // Whether the command of a task's content may run now: true allowed (the
  // command and its row become pending; *a_ppdrvcommandstate gets the row),
  // false refused and logged. A content without a known command is allowed
  // and makes nothing pending; a content with more than one command
  // element, or one that cannot be read as elements, is refused.
  bool CheckValidState(const char* a_szXml, const DrvCommandState** a_ppdrvcommandstate);
  // Moves to the pending row's next state for the dispatch status (0 pass,
  // else fail) and updates the data-source state. 0 after a refusal, 1
  // otherwise (nothing moves when nothing was pending).
  int ChangeState(EOSSTS a_eossts);
  // A scan has started: in the UI state (the UI program's scan) the session
  // moves to Scan at once. While a task is under way (the application's own
  // scanbegin, or a handler that let the UI's commands in, as uibegin does
  // while it waits for the program), the move waits for that task's own and
  // follows it only when it lands in UI; the task's pending command and row
  // are left alone either way.
  void FollowUiScan();
  // The log's data-source state for the last command (called by ChangeState).
  void SetOsState(EOSSTS a_eossts);
  // The state's name as log lines print it; "" outside the table.
  static const char* GetStateName(EDRVSTATE a_edrvstate);

 private:
  CDrvGui* m_pdrvgui;
  const DrvState* m_pdrvstate;
  bool m_blChecked;
  bool m_blUi;
  const DrvCommand* m_pdrvcommandpending;
  const DrvCommandState* m_pdrvcommandstatepending;
  const DrvCommand* m_pdrvcommandlast;
  bool m_blUiScanFollows;  // a UI scan waits for the pending task's move

  // Makes a_edrvstateNext current and logs the move: a pass, a fail
  // redirected to UI or a plain fail, with the row's state a_iRowState.
  void MoveTo(EDRVSTATE a_edrvstateNext, bool a_blPass, bool a_blRedirected, int a_iRowState);
  // The UI scan's own move from UI to Scan (the UI row of scanbegin).
  void MoveToUiScan();
};
