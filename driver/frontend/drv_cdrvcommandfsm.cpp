// drv_cdrvcommandfsm.cpp: the command state machine's tables and moves.
#include "drv_cdrvcommandfsm.h"

#include <cstring>

#include "drv_cdrvgui.h"
#include "os_coslog.h"
#include "os_taskcommand.h"

namespace {

// Decides which task command may run in which session state, and moves the state once the command
// has finished. CheckValidState reads a task's XML, finds its command and the table row for the
// current state, and keeps both as pending; ChangeState then takes the command's result and moves
// to the row's pass or fail state. The two belong together in that order, because the pending
// pointers and m_blChecked carry the verdict from one to the other. A scan begun by the UI program
// enters through FollowUiScan instead, at once or after the running task. Completed moves also set
// the session state number kept by the log.
const DrvState s_adrvstate[] = {
    {DRV_STATE_UNDEFINED, ""},          {DRV_STATE_CLOSED, "Closed"},
    {DRV_STATE_OPENED, "Opened"},       {DRV_STATE_INITIALIZED, "Initialized"},
    {DRV_STATE_SCAN, "Scan"},           {DRV_STATE_CALIBRATE, "Calibrate"},
    {DRV_STATE_DIAGNOSTIC, "Diagnostic"}, {DRV_STATE_DOWNLOAD, "Download"},
    {DRV_STATE_ECDOCUSTOM, "Ecdocustom"}, {DRV_STATE_UI, "UI"},
    {DRV_STATE_LAST, ""}};

// Row N is command N: both come from DRV_COMMANDS.
const DrvCommand s_adrvcommand[] = {
    {DRV_COMMAND_UNDEFINED, ""},
#define DRV_COMMAND_ROW(name, element) {DRV_COMMAND_##name, "<" #element ">"},
    DRV_COMMANDS(DRV_COMMAND_ROW)
#undef DRV_COMMAND_ROW
    {DRV_COMMAND_LAST, ""}};

// Short names for the transition rows.
constexpr EDRVSTATE kClosed = DRV_STATE_CLOSED, kOpened = DRV_STATE_OPENED, kInit = DRV_STATE_INITIALIZED,
                    kScan = DRV_STATE_SCAN, kCalib = DRV_STATE_CALIBRATE, kDiag = DRV_STATE_DIAGNOSTIC,
                    kDownload = DRV_STATE_DOWNLOAD, kEcdo = DRV_STATE_ECDOCUSTOM, kUi = DRV_STATE_UI;

// Each row reads: state, command, next state on success, next state on failure. A pair without a
// row is refused: scanbegin in Initialized leads to Scan or, on failure, back to Initialized,
// while in Opened it has no row. Rows for interfaceclose and sessionend name the same state twice,
// so the session moves the same way even if the command fails. The table is constexpr so that the
// checks below can read it while compiling.
constexpr DrvCommandState s_adrvcommandstate[] = {
    // Closed
    {kClosed, DRV_COMMAND_INTERFACECLOSE, kClosed, kClosed},
    {kClosed, DRV_COMMAND_INTERFACEOPEN, kOpened, kClosed},
    {kClosed, DRV_COMMAND_SESSIONEND, kClosed, kClosed},
    // Opened
    {kOpened, DRV_COMMAND_INTERFACECLOSE, kClosed, kClosed},
    {kOpened, DRV_COMMAND_SESSIONBEGIN, kInit, kOpened},
    {kOpened, DRV_COMMAND_SESSIONBOUNCE, kOpened, kOpened},
    {kOpened, DRV_COMMAND_SESSIONEND, kOpened, kOpened},
    // Initialized
    {kInit, DRV_COMMAND_APPINPUT, kInit, kInit},
    {kInit, DRV_COMMAND_AUTOCOLORLEARN, kInit, kInit},
    {kInit, DRV_COMMAND_CALIBRATEBEGIN, kCalib, kInit},
    {kInit, DRV_COMMAND_CALIBRATERESET, kInit, kInit},
    {kInit, DRV_COMMAND_CREATE, kInit, kInit},
    {kInit, DRV_COMMAND_DESTROY, kInit, kInit},
    {kInit, DRV_COMMAND_DIAGNOSTICBEGIN, kDiag, kInit},
    {kInit, DRV_COMMAND_DIAGNOSTICEND, kInit, kInit},
    {kInit, DRV_COMMAND_DOWNLOADBEGIN, kDownload, kInit},
    {kInit, DRV_COMMAND_ECDOCUSTOMBEGIN, kEcdo, kInit},
    {kInit, DRV_COMMAND_ECDOCUSTOMEND, kInit, kInit},
    {kInit, DRV_COMMAND_EXPORT, kInit, kInit},
    {kInit, DRV_COMMAND_GET, kInit, kInit},
    {kInit, DRV_COMMAND_IMAGEEND, kInit, kInit},
    {kInit, DRV_COMMAND_IMPORT, kInit, kInit},
    {kInit, DRV_COMMAND_INTERFACECLOSE, kClosed, kClosed},
    {kInit, DRV_COMMAND_NOTIFYDEVICESTATUS, kInit, kInit},
    {kInit, DRV_COMMAND_RESET, kInit, kInit},
    {kInit, DRV_COMMAND_RESOURCEBEGIN, kInit, kInit},
    {kInit, DRV_COMMAND_RESOURCEEND, kInit, kInit},
    {kInit, DRV_COMMAND_SCANBEGIN, kScan, kInit},
    {kInit, DRV_COMMAND_SCANEND, kInit, kInit},
    {kInit, DRV_COMMAND_SESSIONBOUNCE, kOpened, kOpened},
    {kInit, DRV_COMMAND_SESSIONEND, kOpened, kOpened},
    {kInit, DRV_COMMAND_SET, kInit, kInit},
    {kInit, DRV_COMMAND_SETOCPBUTTONS, kInit, kInit},
    {kInit, DRV_COMMAND_SETUPBEGIN, kInit, kInit},
    {kInit, DRV_COMMAND_SETUPEND, kInit, kInit},
    {kInit, DRV_COMMAND_SORTAPPCONFIG, kInit, kInit},
    {kInit, DRV_COMMAND_SORTMGRSEND, kInit, kInit},
    {kInit, DRV_COMMAND_STAMPGRAPHICADD, kInit, kInit},
    {kInit, DRV_COMMAND_STAMPGRAPHICDELETE, kInit, kInit},
    {kInit, DRV_COMMAND_TWAINDIRECT, kInit, kInit},
    {kInit, DRV_COMMAND_UIBEGIN, kUi, kInit},
    {kInit, DRV_COMMAND_UIEND, kInit, kInit},
    // Scan
    {kScan, DRV_COMMAND_APPINPUT, kScan, kScan},
    {kScan, DRV_COMMAND_GET, kScan, kScan},
    {kScan, DRV_COMMAND_GETOUTPUT, kScan, kScan},
    {kScan, DRV_COMMAND_IMAGEEND, kScan, kScan},
    {kScan, DRV_COMMAND_INTERFACECLOSE, kClosed, kClosed},
    {kScan, DRV_COMMAND_SCANBEGIN, kScan, kScan},
    {kScan, DRV_COMMAND_SCANEND, kInit, kInit},
    {kScan, DRV_COMMAND_SCANREQUESTSTOP, kScan, kScan},
    {kScan, DRV_COMMAND_SESSIONBOUNCE, kOpened, kOpened},
    {kScan, DRV_COMMAND_SESSIONEND, kOpened, kOpened},
    {kScan, DRV_COMMAND_UIEND, kInit, kInit},
    // Calibrate
    {kCalib, DRV_COMMAND_CALIBRATEEND, kInit, kInit},
    {kCalib, DRV_COMMAND_CALIBRATERUN, kCalib, kCalib},
    {kCalib, DRV_COMMAND_CALIBRATESTATUS, kCalib, kCalib},
    {kCalib, DRV_COMMAND_GET, kCalib, kCalib},
    {kCalib, DRV_COMMAND_INTERFACECLOSE, kClosed, kClosed},
    {kCalib, DRV_COMMAND_SESSIONBOUNCE, kOpened, kOpened},
    {kCalib, DRV_COMMAND_SESSIONEND, kOpened, kOpened},
    // Diagnostic
    {kDiag, DRV_COMMAND_DIAGNOSTICEND, kInit, kInit},
    {kDiag, DRV_COMMAND_DIAGNOSTICRUN, kDiag, kDiag},
    {kDiag, DRV_COMMAND_GET, kDiag, kDiag},
    {kDiag, DRV_COMMAND_INTERFACECLOSE, kClosed, kClosed},
    {kDiag, DRV_COMMAND_SESSIONBOUNCE, kOpened, kOpened},
    {kDiag, DRV_COMMAND_SESSIONEND, kOpened, kOpened},
    // Download
    {kDownload, DRV_COMMAND_DOWNLOADEND, kInit, kInit},
    {kDownload, DRV_COMMAND_DOWNLOADRUN, kDownload, kDownload},
    {kDownload, DRV_COMMAND_GET, kDownload, kDownload},
    {kDownload, DRV_COMMAND_INTERFACECLOSE, kClosed, kClosed},
    {kDownload, DRV_COMMAND_SESSIONBOUNCE, kOpened, kOpened},
    {kDownload, DRV_COMMAND_SESSIONEND, kOpened, kOpened},
    // Ecdocustom
    {kEcdo, DRV_COMMAND_ECDOCUSTOMDELETE, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_ECDOCUSTOMEND, kInit, kInit},
    {kEcdo, DRV_COMMAND_ECDOCUSTOMEXPORT, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_ECDOCUSTOMIMPORT, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_ECDOCUSTOMNEW, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_ECDOCUSTOMRENAME, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_ECDOCUSTOMRESET, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_ECDOCUSTOMSAVE, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_ECDOCUSTOMSETTINGSMULTIPLE, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_ECDOCUSTOMSETTINGSSINGLE, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_GET, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_GETECDOCUSTOM, kEcdo, kEcdo},
    {kEcdo, DRV_COMMAND_INTERFACECLOSE, kClosed, kClosed},
    {kEcdo, DRV_COMMAND_SESSIONBOUNCE, kOpened, kOpened},
    {kEcdo, DRV_COMMAND_SESSIONEND, kOpened, kOpened},
    // UI
    {kUi, DRV_COMMAND_GET, kUi, kUi},
    {kUi, DRV_COMMAND_INTERFACECLOSE, kClosed, kClosed},
    {kUi, DRV_COMMAND_SCANBEGIN, kScan, kUi},
    {kUi, DRV_COMMAND_SESSIONBOUNCE, kOpened, kOpened},
    {kUi, DRV_COMMAND_SESSIONEND, kOpened, kOpened},
    {kUi, DRV_COMMAND_UIEND, kInit, kInit},
    // End of table
    {DRV_STATE_LAST, DRV_COMMAND_UNDEFINED, DRV_STATE_UNDEFINED, DRV_STATE_UNDEFINED}};

// The transitions are the rows before the end row: their count is the
// table's, never written out.
constexpr size_t kTransitions = sizeof(s_adrvcommandstate) / sizeof(s_adrvcommandstate[0]) - 1;
// GetDrvCommandState walks the table until it meets this row, so new transitions go above it.
static_assert(s_adrvcommandstate[kTransitions].edrvstate == DRV_STATE_LAST, "s_adrvcommandstate ends with its end row");

// Rows of s_adrvcommandstate for a command; whether no state has two.
constexpr int TransitionRows(EDRVCOMMAND a_edrvcommand) {
  int iRows = 0;
  // A match adds 1, any other row 0. For DRV_COMMAND_GET the result is 7: one row in each state
  // except Closed and Opened.
  for (size_t i = 0; i < kTransitions; i++) iRows += s_adrvcommandstate[i].edrvcommand == a_edrvcommand;
  return iRows;
}
constexpr bool OneRowPerState(EDRVCOMMAND a_edrvcommand) {
  // Compares each pair of rows once. The lookup stops at the first match, so a second row for the
  // same state and command would never take effect.
  for (size_t i = 0; i < kTransitions; i++)
    for (size_t j = i + 1; j < kTransitions; j++)
      if (s_adrvcommandstate[i].edrvcommand == a_edrvcommand && s_adrvcommandstate[j].edrvcommand == a_edrvcommand &&
          s_adrvcommandstate[i].edrvstate == s_adrvcommandstate[j].edrvstate)
        return false;
  return true;
}

// Each command by name: at least one transition row (else it is refused in
// every state), and at most one row per state.
#define DRV_COMMAND_CHECK(name, element)                                                                    \
  static_assert(TransitionRows(DRV_COMMAND_##name) > 0,                                                    \
                "DRV_COMMAND_" #name " has no row in s_adrvcommandstate: add one per state it is allowed in"); \
  static_assert(OneRowPerState(DRV_COMMAND_##name),                                                         \
                "DRV_COMMAND_" #name " has two rows for one state in s_adrvcommandstate");
// Expands to two checks for each command in the list, so a command added to DRV_COMMANDS without a
// transition row stops the build.
DRV_COMMANDS(DRV_COMMAND_CHECK)
#undef DRV_COMMAND_CHECK

// The command row whose pattern is "<" a_szName ">".
const DrvCommand* CommandNamed(const char* a_szName) {
  size_t sizetName = strlen(a_szName);
  if (!sizetName) return nullptr;
  // Starts at row 1 and stops at the end row, since the first and last rows carry no command.
  for (const DrvCommand* p = &s_adrvcommand[1]; p->edrvcommand != DRV_COMMAND_LAST; p++) {
    // (the first letter first: most rows differ there)
    if (p->szPattern[1] == a_szName[0] && strlen(p->szPattern) == sizetName + 2 &&
        !strncmp(p->szPattern + 1, a_szName, sizetName))
      return p;
  }
  // A name that merely begins a longer element does not get here as a match: the length test asks
  // for the name plus its two brackets, so a 3-letter name fits only a 5-character pattern.
  return nullptr;
}

// The command a read content names: its element's own row, and set for a
// setmany that holds a set.
const DrvCommand* CommandOf(const OsTaskCommand& a_ostaskcommand) {
  // Content without an element names no command.
  if (a_ostaskcommand.iCount < 1) return nullptr;
  // A setmany is judged as a set, so it needs the rows of DRV_COMMAND_SET. Without a set inside it
  // counts as unrecognized. The direct index works because row N is command N.
  if (!strcmp(a_ostaskcommand.szName, "setmany"))
    return a_ostaskcommand.blHasSetChild ? &s_adrvcommand[DRV_COMMAND_SET] : nullptr;
  return CommandNamed(a_ostaskcommand.szName);
}

// The state's value is the index into s_adrvstate, so its rows must stay in the order of the enum.
// UNDEFINED, LAST and values outside them give null.
const DrvState* StateRow(EDRVSTATE a_edrvstate) {
  if (a_edrvstate <= DRV_STATE_UNDEFINED || a_edrvstate >= DRV_STATE_LAST) return nullptr;
  return &s_adrvstate[a_edrvstate];
}

}  // namespace

CDrvCommandFsm::CDrvCommandFsm(CDrvGui* a_pdrvgui)
    : m_pdrvgui(nullptr),
      m_pdrvstate(nullptr),
      m_blChecked(false),
      m_blUi(false),
      m_pdrvcommandpending(nullptr),
      m_pdrvcommandstatepending(nullptr),
      m_pdrvcommandlast(nullptr),
      m_blUiScanFollows(false) {
  // Puts the machine in Closed with nothing pending.
  ResetCommandFsm(DRV_STATE_CLOSED);
  // The same number SetOsState sets after interfaceclose, so the log and the machine begin in
  // step.
  if (g_poslog) g_poslog->SetDsState(1);
  m_pdrvgui = a_pdrvgui;
}

// Only Initialized and Closed can be reached this way; any other argument, Scan for example, gives
// Closed. A command still pending is dropped without a move.
void CDrvCommandFsm::ResetCommandFsm(EDRVSTATE a_edrvstate) {
  m_pdrvstate = StateRow(a_edrvstate == DRV_STATE_INITIALIZED ? DRV_STATE_INITIALIZED : DRV_STATE_CLOSED);
  m_pdrvcommandpending = nullptr;
  m_pdrvcommandstatepending = nullptr;
  m_pdrvcommandlast = nullptr;
  // With this false, a ChangeState that has no new check before it does nothing but set the flag
  // again.
  m_blChecked = false;
  m_blUiScanFollows = false;
}

EDRVSTATE CDrvCommandFsm::GetCurrentState() { return m_pdrvstate ? m_pdrvstate->edrvstate : DRV_STATE_UNDEFINED; }

// DRV_COMMAND_UNDEFINED means that no accepted command is waiting for its ChangeState.
EDRVCOMMAND CDrvCommandFsm::GetPendingCommand() {
  return m_pdrvcommandpending ? m_pdrvcommandpending->edrvcommand : DRV_COMMAND_UNDEFINED;
}

// Gives an empty string, never null, for a value that is not a real state.
const char* CDrvCommandFsm::GetStateName(EDRVSTATE a_edrvstate) {
  const DrvState* p = StateRow(a_edrvstate);
  return p ? p->szName : "";
}

// Only reads: it changes neither the state nor the pending command, so it may be called between
// CheckValidState and ChangeState. Past the argument tests the output is always written, with null
// when the result is false.
bool CDrvCommandFsm::GetDrvCommandFromXmlString(const char* a_szXml, const DrvCommand** a_ppdrvcommand) {
  if (!a_szXml) {
    OSLOG(OS_LOG_ASSERT, "CDrvCommandFsm::GetDrvCommandFromXmlString: The Xml command argument passed is a null pointer.");
    return false;
  }
  if (!a_ppdrvcommand) {
    OSLOG(OS_LOG_ASSERT,
          "CDrvCommandFsm::GetDrvCommandFromXmlString: The driver command argument pointer passed is a null pointer.");
    return false;
  }
  if (!a_szXml[0]) {
    OSLOG(OS_LOG_ASSERT, "CDrvCommandFsm::GetDrvCommandFromXmlString: The Xml command argument passed is an empty string.");
    return false;
  }
  OsTaskCommand taskcommands;
  OsTaskCommandReadContent(a_szXml, &taskcommands);
  *a_ppdrvcommand = taskcommands.blUnreadable ? nullptr : CommandOf(taskcommands);
  return *a_ppdrvcommand != nullptr;
}

// The output is optional and stays untouched when there is no row. The row handed out lies in the
// static table, so it stays valid and is not to be freed.
bool CDrvCommandFsm::GetDrvCommandState(EDRVSTATE a_edrvstate, EDRVCOMMAND a_edrvcommand,
                                        const DrvCommandState** a_ppdrvcommandstate) {
  for (const DrvCommandState* p = s_adrvcommandstate; p->edrvstate != DRV_STATE_LAST; p++) {
    if (p->edrvstate == a_edrvstate && p->edrvcommand == a_edrvcommand) {
      if (a_ppdrvcommandstate) *a_ppdrvcommandstate = p;
      return true;
    }
  }
  return false;
}

// False means refused: unfinished markup, more than one command, or a command without a row for
// the current state. True means either accepted, with the command pending, or nothing to judge
// (null, empty or unrecognized content), with nothing pending; a caller that must tell these apart
// can ask GetPendingCommand.
bool CDrvCommandFsm::CheckValidState(const char* a_szXml, const DrvCommandState** a_ppdrvcommandstate) {
  // True is the starting assumption, and each refusal below sets it back to false.
  m_blChecked = true;
  // Cleared before any test, so that a task without an accepted command cannot leave the previous
  // one pending for ChangeState to apply.
  m_pdrvcommandpending = nullptr;
  m_pdrvcommandstatepending = nullptr;
  if (!a_szXml) {
    OSLOG(OS_LOG_ASSERT, "drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command argument passed is a null pointer.");
    return true;
  }
  if (!a_szXml[0]) {
    OSLOG(OS_LOG_ASSERT, "drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command argument passed is an empty string.");
    return true;
  }
  if (!m_pdrvstate) {
    OSLOG(OS_LOG_ASSERT, "drvstate>>> CDrvCommandFsm::CheckValidState: Fatal Error : Pointer to the current state is null.");
    return true;
  }

  // One command per task, judged by its element: a second command or markup
  // that cannot be read could otherwise carry a command past the check.
  OsTaskCommand taskcommands;
  OsTaskCommandReadContent(a_szXml, &taskcommands);
  if (taskcommands.blUnreadable || taskcommands.iCount > 1) {
    OSLOG(OS_LOG_ERROR, "drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command argument passed holds %s: %s",
          taskcommands.blUnreadable ? "unfinished markup" : "more than one command", a_szXml);
    // Makes the ChangeState that follows leave the state alone, as the refused task never ran.
    m_blChecked = false;
    return false;
  }
  const DrvCommand* pdrvcommand = CommandOf(taskcommands);
  if (!pdrvcommand) {
    OSLOG(OS_LOG_ERROR,
          "drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command argument passed does not contain a recognized "
          "Driver DLL command: %s",
          a_szXml);
    return true;
  }
  const DrvCommandState* pdrvcommandstate = nullptr;
  // For example sessionbegin finds its row in Opened, while in Closed there is none and it is
  // refused.
  if (!GetDrvCommandState(m_pdrvstate->edrvstate, pdrvcommand->edrvcommand, &pdrvcommandstate)) {
    OSLOG(OS_LOG_ERROR, "drvstate>>> CDrvCommandFsm::CheckValidState: The Xml command %s is not valid in the %s command state.",
          pdrvcommand->szPattern, m_pdrvstate->szName);
    m_blChecked = false;
    return false;
  }
  // Only noted here: the state moves in ChangeState, once the command's result is known. Until
  // then FollowUiScan takes these pointers as a sign that a task is running.
  m_pdrvcommandpending = pdrvcommand;
  m_pdrvcommandstatepending = pdrvcommandstate;
  // Written only for an accepted command; on the other paths the caller's pointer keeps its old
  // value.
  if (a_ppdrvcommandstate) *a_ppdrvcommandstate = pdrvcommandstate;
  return true;
}

// Returns 0 when the task was refused by the check and 1 otherwise, even when there was no pending
// command to apply.
int CDrvCommandFsm::ChangeState(EOSSTS a_eossts) {
  if (!m_blChecked) {
    // Set back to true, so one refusal swallows one ChangeState and no more.
    m_blChecked = true;
    return 0;
  }
  // Reached after a check that returned true without recognizing a command; the state stays as it
  // is.
  if (!m_pdrvcommandpending || !m_pdrvcommandstatepending) {
    OSLOG(OS_LOG_ERROR, "drvstate>>> Pending command settings contain null pointers.");
    return 1;
  }
  m_pdrvcommandlast = m_pdrvcommandpending;
  // m_blUi tells whether the session belongs in the UI state. It is updated before the next state
  // is worked out because the redirect below reads it. The closing commands clear it whatever
  // their result.
  switch (m_pdrvcommandlast->edrvcommand) {
    case DRV_COMMAND_INTERFACECLOSE:
    case DRV_COMMAND_SESSIONEND:
    case DRV_COMMAND_UIEND:
      m_blUi = false;
      break;
    case DRV_COMMAND_UIBEGIN:
      // Only a UI that came up holds the session in the UI state.
      m_blUi = a_eossts == OS_STS_SUCCESS;
      break;
    default:
      break;
  }

  const DrvCommandState* prow = m_pdrvcommandstatepending;
  bool blPass = a_eossts == OS_STS_SUCCESS;
  EDRVSTATE edrvstateNext = blPass ? prow->edrvstatePass : prow->edrvstateFail;
  // While the UI is up, a move to Initialized ends in UI instead. After a successful uibegin and a
  // scan, scanend's row says Initialized but the session returns to UI; uiend clears m_blUi first
  // and so does reach Initialized.
  bool blRedirected = m_blUi && edrvstateNext == DRV_STATE_INITIALIZED;
  if (blRedirected) edrvstateNext = DRV_STATE_UI;

  // The state set is edrvstateNext; the other arguments only shape the log line. A redirected move
  // is logged in the "fail-%d!" form with the row's fail state, even when the command itself
  // succeeded.
  MoveTo(edrvstateNext, blPass && !blRedirected, blRedirected,
         (int)(blPass && !blRedirected ? prow->edrvstatePass : prow->edrvstateFail));

  // Dropped before SetOsState and the follow-up scan, so both run with no command pending.
  m_pdrvcommandpending = nullptr;
  m_pdrvcommandstatepending = nullptr;
  SetOsState(a_eossts);
  // A scan the UI program started while this task ran: it is the session's
  // once the task has left it in UI (uibegin's wait for the program lets the
  // program's commands in before uibegin's own move to UI).
  const bool blUiScanFollows = m_blUiScanFollows;
  // Cleared whether or not it is used, so a scan noted during this task is not carried over to a
  // later one. If uibegin failed, the state is not UI and the scan is not followed.
  m_blUiScanFollows = false;
  if (blUiScanFollows && GetCurrentState() == DRV_STATE_UI) MoveToUiScan();
  return 1;
}

// Takes over a scan that did not come through CheckValidState. During uibegin the state is still
// Initialized, so a move made at once would be skipped; the note lets ChangeState make it after
// uibegin has reached UI. With no task pending, the move happens now, and only from UI.
void CDrvCommandFsm::FollowUiScan() {
  if (m_pdrvcommandpending) {
    m_blUiScanFollows = true;
    return;
  }
  if (GetCurrentState() == DRV_STATE_UI) MoveToUiScan();
}

void CDrvCommandFsm::MoveToUiScan() {
  const DrvCommandState* prow = nullptr;
  // The target comes from the table's UI row for scanbegin, so this path and an ordinary scanbegin
  // lead to the same state.
  if (!GetDrvCommandState(DRV_STATE_UI, DRV_COMMAND_SCANBEGIN, &prow)) return;
  // SetOsState goes by the last command, so scanbegin has to be put there for the log to get its
  // number.
  m_pdrvcommandlast = &s_adrvcommand[DRV_COMMAND_SCANBEGIN];
  MoveTo(prow->edrvstatePass, true, false, (int)prow->edrvstatePass);
  SetOsState(OS_STS_SUCCESS);
}

void CDrvCommandFsm::MoveTo(EDRVSTATE a_edrvstateNext, bool a_blPass, bool a_blRedirected, int a_iRowState) {
  // Kept for the log line only. A null state is logged as "*" with -1.
  const DrvState* pdrvstatePrevious = m_pdrvstate;
  m_pdrvstate = StateRow(a_edrvstateNext);
  OSLOG(OS_LOG_DEBUG, a_blPass ? "drvstate>>> pass-%d: %s(%d) --> %s(%d)"
                      : a_blRedirected ? "drvstate>>> fail-%d! %s(%d) --> %s(%d)"
                                       : "drvstate>>> fail-%d: %s(%d) --> %s(%d)",
        a_iRowState, pdrvstatePrevious ? pdrvstatePrevious->szName : "*",
        pdrvstatePrevious ? (int)pdrvstatePrevious->edrvstate : -1, m_pdrvstate ? m_pdrvstate->szName : "*",
        m_pdrvstate ? (int)m_pdrvstate->edrvstate : -1);
}

// Sets the log's session number from the last command, not from the machine's state, so the two
// need not change together: getoutput sets 6 while the machine stays in Scan.
void CDrvCommandFsm::SetOsState(EOSSTS a_eossts) {
  // Nothing to report before the first completed command or without a log.
  if (!m_pdrvcommandlast || !g_poslog) return;
  bool blPass = a_eossts == OS_STS_SUCCESS;
  // Cases that test blPass keep the old number when the command failed. The others set theirs
  // regardless of the result, as the session leaves that stage either way.
  switch (m_pdrvcommandlast->edrvcommand) {
    case DRV_COMMAND_GETOUTPUT:
      g_poslog->SetDsState(6);
      break;
    case DRV_COMMAND_INTERFACECLOSE:
      g_poslog->SetDsState(1);
      break;
    case DRV_COMMAND_INTERFACEOPEN:
      if (blPass) g_poslog->SetDsState(3);
      break;
    // A scan begun by the UI program comes through here too, since MoveToUiScan names scanbegin as
    // the last command and passes success.
    case DRV_COMMAND_SCANBEGIN:
    case DRV_COMMAND_UIBEGIN:
      if (blPass) g_poslog->SetDsState(5);
      break;
    case DRV_COMMAND_SCANEND: {
      // The UI answers 0 for "visible".
      bool blVisible = m_pdrvgui && m_pdrvgui->Action(DRV_GUIACTION_GETUIVISIBLE, nullptr) == 0;
      // With the UI still visible the number is 5, as after uibegin; otherwise, or without a UI
      // object, it is 4, as after uiend.
      g_poslog->SetDsState(blVisible ? 5 : 4);
      break;
    }
    case DRV_COMMAND_SESSIONBEGIN:
      if (blPass) g_poslog->SetDsState(4);
      break;
    case DRV_COMMAND_SESSIONEND:
      g_poslog->SetDsState(3);
      break;
    case DRV_COMMAND_UIEND:
      g_poslog->SetDsState(4);
      // Comes after the move and after the pending command was cleared, so the UI object is
      // bounced when the machine has already left the UI state.
      if (m_pdrvgui) m_pdrvgui->Bounce();
      break;
    default:
      break;
  }
}
