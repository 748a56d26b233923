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

// The commands that have a pattern, one line each: X(NAME, element) gives
// DRV_COMMAND_NAME and its command table row, whose pattern is the bare
// start tag "<element>". The enum and the table are both made from this
// list, so a command's number is always its row (from 1 in this order; 0
// is none, DRV_COMMAND_LAST the end of the table). A new command goes at
// the end, so the others keep their numbers.
#define DRV_COMMANDS(X) \
  X(APPINPUT, appinput) \
  X(AUTOCOLORLEARN, autocolorlearn) \
  X(CALIBRATEBEGIN, calibratebegin) \
  X(CALIBRATEEND, calibrateend) \
  X(CALIBRATERESET, calibratereset) \
  X(CALIBRATERUN, calibraterun) \
  X(CALIBRATESTATUS, calibratestatus) \
  X(CREATE, create) \
  X(DESTROY, destroy) \
  X(DIAGNOSTICBEGIN, diagnosticbegin) \
  X(DIAGNOSTICEND, diagnosticend) \
  X(DIAGNOSTICRUN, diagnosticrun) \
  X(DOWNLOADBEGIN, downloadbegin) \
  X(DOWNLOADEND, downloadend) \
  X(DOWNLOADRUN, downloadrun) \
  X(ECDOCUSTOMBEGIN, ecdocustombegin) \
  X(ECDOCUSTOMDELETE, ecdocustomdelete) \
  X(ECDOCUSTOMEND, ecdocustomend) \
  X(ECDOCUSTOMEXPORT, ecdocustomexport) \
  X(ECDOCUSTOMIMPORT, ecdocustomimport) \
  X(ECDOCUSTOMNEW, ecdocustomnew) \
  X(ECDOCUSTOMRENAME, ecdocustomrename) \
  X(ECDOCUSTOMRESET, ecdocustomreset) \
  X(ECDOCUSTOMSAVE, ecdocustomsave) \
  X(ECDOCUSTOMSETTINGSMULTIPLE, ecdocustomsettingsmultiple) \
  X(ECDOCUSTOMSETTINGSSINGLE, ecdocustomsettingssingle) \
  X(EXPORT, export) \
  X(GET, get) \
  X(GETECDOCUSTOM, getecdocustom) \
  X(GETOUTPUT, getoutput) \
  X(IMAGEEND, imageend) \
  X(IMPORT, import) \
  X(INTERFACECLOSE, interfaceclose) \
  X(INTERFACEOPEN, interfaceopen) \
  X(NOTIFYDEVICESTATUS, notifydevicestatus) \
  X(RESET, reset) \
  X(RESOURCEBEGIN, resourcebegin) \
  X(RESOURCEEND, resourceend) \
  X(SCANBEGIN, scanbegin) \
  X(SCANEND, scanend) \
  X(SCANREQUESTSTOP, scanrequeststop) \
  X(SESSIONBEGIN, sessionbegin) \
  X(SESSIONBOUNCE, sessionbounce) \
  X(SESSIONEND, sessionend) \
  X(SET, set) \
  X(SETOCPBUTTONS, setocpbuttons) \
  X(SETUPBEGIN, setupbegin) \
  X(SETUPEND, setupend) \
  X(SORTAPPCONFIG, sortappconfig) \
  X(SORTMGRSEND, sortmgrsend) \
  X(STAMPGRAPHICADD, stampgraphicadd) \
  X(STAMPGRAPHICDELETE, stampgraphicdelete) \
  X(TWAINDIRECT, twaindirect) \
  X(UIBEGIN, uibegin) \
  X(UIEND, uiend)

enum EDRVCOMMAND : int {
  DRV_COMMAND_UNDEFINED = 0,
#define DRV_COMMAND_ENUM(name, element) DRV_COMMAND_##name,
  DRV_COMMANDS(DRV_COMMAND_ENUM)
#undef DRV_COMMAND_ENUM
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
