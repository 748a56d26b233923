// drv_cdrvguiimpl.h: the live bridge to one UI program: its flags, the
// interface lock and the actions of the facade. Made by the manager only
// when a UI program was chosen and found.
//
// The interface lock is recursive (one owner thread and a depth); once the
// UI program has reported ready it is no longer taken.
#pragma once

#include <cstdint>

#include "drv_cdrvgui.h"
#include "drv_guicommands.h"

class COsThread;
class COsXml;

// The status word of a reply to the UI program: 0 "success", 7 "badvalue",
// 22 "badcmd", any other value "fail".
enum EDRVSTS : int {
  DRV_STS_SUCCESS = 0,
  DRV_STS_FAIL = 1,
  DRV_STS_BADVALUE = 7,
  DRV_STS_BADCMD = 22,
};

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

  // ---- The link to the UI program ------------------------------------------
  // 0 before START, 1 starting, 2 both links connected, 3 the UI is ready,
  // 4 failed or ended.
  int GetStartState();
  // Sets the UI event (the UI's ready report and its answers to dialogs).
  void SignalUiEvent();
  // Waits for the UI event: OS_STS_SUCCESS set, OS_STS_TIMEOUT, OS_STS_FAIL
  // when the link is lost (also while waiting: its loss sets the event).
  int WaitUiEvent(unsigned int a_u32Milliseconds);
  // True once the start failed or the program's link broke (it never comes
  // back: a new program needs a new bridge).
  bool IsLinkLost();
  // The health checks the writer sends while idle: suspended or not.
  void SuspendHealthCheck();
  void ResumeHealthCheck();
  bool TestSuspendHealthCheck();
  // Marks a scan under way (health checks every second with its progress).
  void SetScanning(bool a_blScanning);

  // ---- Replies to the UI program (the reply buffer; callers hold the reply
  //      lock of the state block while they build and send) ----------------
  // Starts the buffer afresh with the task's start tag: placeholders for the
  // byte count and task id, and reply= the low 32 bits of a_llId as 20
  // digits. Answers 0.
  int TaskBegin(long long a_llId);
  // Appends "</task>". Answers 0.
  int TaskEnd();
  // Appends the reportstatus element with the status word. Answers 0.
  int CmdStatus(EDRVSTS a_edrvsts);
  // Appends a reportimage element around a_szReportImage; an empty or null
  // text appends nothing and answers 3, else 0.
  int CmdReportImage(const char* a_szReportImage);
  // Builds and sends the status-only reply under the reply lock; SendToGui's
  // answer.
  int CreateUiTaskReportStatus(long long a_llId, EDRVSTS a_edrvsts);
  // Hands one complete task text to the link's writer. Answers 0 when taken or
  // quietly dropped, 1 when the link is lost or the UI failed to load. May
  // block while the previous text waits to be written.
  int SendToGui(const char* a_szText, const char* a_szFile, int a_iLine);

  // ---- The dispatcher ------------------------------------------------------
  // Runs every command element of one loaded task in document order (the
  // interface lock taken around them, database state 5 around each handler);
  // unknown names are answered "badcmd". False when the task lacks its "id"
  // or "reply" attribute or an element name cannot be read (nothing run).
  bool DispatchTask(COsXml* a_posxml);
  // The delegate of a command name (exact case), or null.
  typedef int (*PFNDISPATCHER)(CDrvGuiImpl*, COsXml*, long long);
  static PFNDISPATCHER FindDispatcher(const char* a_szCommand);
  // Sorts the command table (each dispatcher thread start).
  static void SortDispatcherTable();

  // ---- The UI program's commands: one handler and its delegate per row of
  //      DRV_GUI_COMMANDS. A handler gets the task with its current node on
  //      the command element, and the request id; it sends its own reply. ----
#define DRV_GUI_DECLARE(name, handler)                   \
  int Dispatcher##handler(COsXml* a_posxml, long long a_llId); \
  static int Dispatcher##handler##Delegate(CDrvGuiImpl* a_pdrvguiimpl, COsXml* a_posxml, long long a_llId);
  DRV_GUI_COMMANDS(DRV_GUI_DECLARE)
#undef DRV_GUI_DECLARE

 private:
  // Looks one command element up and runs its handler (DispatchTask).
  void RunCommand(COsXml* a_posxml, const char* a_szName, long long a_llId);

  // ---- The link's threads and their steps ------------------------------------
  static void* GuiActionStartProc(void* a_pvThread);
  // The start sequence on "GuiStart"; false when it ended without a link.
  bool GuiActionStart(COsThread* a_posthread);
  // The end of a start sequence that failed or was asked to stop.
  void GuiActionStartEnd();
  static void* DrvGuiDriverToGuiProc(void* a_pvThread);
  void DrvGuiDriverToGui(COsThread* a_posthread);
  // Fills the buffer with the health check for the device's state now.
  void HealthCheck(char* a_szTask, size_t a_sizetTask, int a_iCountdown, const char* a_szFirstPage);
  static void* DrvGuiGuiToDriverProc(void* a_pvThread);
  void DrvGuiGuiToDriver(COsThread* a_posthread);
  // Runs a command the reader answers itself; false when the frame holds
  // none of them (it then goes to the dispatcher).
  bool RunImmediate(const char* a_szFrame, size_t a_sizetFrame, bool* a_pblFailed);
  static void* DrvGuiDispatcherProc(void* a_pvThread);
  void DrvGuiDispatcher(COsThread* a_posthread);
  // The links' records (construction) and their end (destruction).
  bool LinkCreate();
  void LinkDelete();
  int ActionStart();
  int ActionStop();
  // Stops the link's threads and closes the sockets (STOP and teardown).
  void StopLink();
  // Asks the program to end, then ends and reaps it when it does not.
  void EndProgram();
  CDrvGuiImplState* m_p;
};
