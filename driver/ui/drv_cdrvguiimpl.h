// drv_cdrvguiimpl.h: the live bridge to one UI program: its flags, the
// interface lock and the actions of the facade. Made by the manager only
// when a UI program was chosen and found.
//
// The interface lock is recursive (one owner thread and a depth) and stays
// in force while the UI program runs: the application's commands and the UI
// program's commands take turns on the session. Every wait for the UI
// program or the operator gives it up while it waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db_types.h"
#include "dev_types.h"
#include "drv_cdrvgui.h"
#include "drv_guicommands.h"

class COsThread;
class COsXml;
class CDbDatum;
class DrvGuiText;

// The status word of a reply to the UI program: 0 "success", 7 "badvalue",
// 22 "badcmd", any other value "fail".
enum EDRVSTS : int {
  DRV_STS_SUCCESS = 0,
  DRV_STS_FAIL = 1,
  DRV_STS_BADVALUE = 7,
  DRV_STS_BADCMD = 22,
};

// Which settings a report builder writes: 1 only the given one; 2 every
// setting registered for the current camera bin, in id order; 3 as 2, for
// containers alike in all camera bins left out; 4 the notify list of the
// builder's kind from the given setting on.
enum EDRVREPORT : int {
  DRV_REPORT_ONE = 1,
  DRV_REPORT_REGISTERED = 2,
  DRV_REPORT_REGISTEREDDIFFERENT = 3,
  DRV_REPORT_NOTIFY = 4,
};

// The state a scan gives the UI program's scanning dialog.
enum EGUISTATE : int {
  DRV_GUISTATE_SCANOVER = 1,
  DRV_GUISTATE_SCANSTART = 2,
};

// Where a message's answer goes: null (no wait), DrvGuiAnswerDiscard() (wait,
// drop the answer) or an int that receives 1 OK/yes, 2 cancel, 4 no (0 when
// the call fails or is refused).
inline int* DrvGuiAnswerDiscard() { return reinterpret_cast<int*>(1); }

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

  // Blocks while another thread holds the lock.
  void InterfaceLock(const char* a_szName);
  // As InterfaceLock, but gives up (false, nothing taken) once a_posthread
  // is asked to end while it waits.
  bool InterfaceLockUnlessHalted(COsThread* a_posthread, const char* a_szName);
  // Gives one level back; another thread's unlock is refused (logged).
  void InterfaceUnlock(const char* a_szName);
  // For a wait on the UI program or the operator: gives up every level the
  // calling thread holds (0 when it holds none) and takes them back after.
  uint32_t InterfaceReleaseAll(const char* a_szName);
  void InterfaceRetake(uint32_t a_u32Depth, const char* a_szName);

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

  // ---- Setting reports: each appends its elements to the reply buffer (the
  //      caller holds the reply lock) and answers 0, or 1 after a setting
  //      it cannot report (its element is then left open). --------------------
  // "reportvalues": kind 1, 2 or 4; a_blCurrentBinOnly keeps only settings of
  // the current camera bin.
  int CmdReportValues(EDRVREPORT a_edrvreport, CDbDatum* a_pdbdatum, bool a_blCurrentBinOnly);
  // The value lines of one enumeration (its current item, or the items of a
  // selection list).
  int CreateReportValuesEnum(CDbDatum* a_pdbdatum, DbLookup2* a_pdblookup2);
  // "reportenum", "reportrange", "reportstring": kinds 1 to 4.
  int CmdReportContainers(EDRVREPORT a_edrvreport, CDbDatum* a_pdbdatum);
  // "reportaccesses": the notify list of accesses from a_pdbdatum, or every
  // registered setting when it is null.
  int CmdReportAccesses(CDbDatum* a_pdbdatum, bool a_blCurrentBinOnly);
  // "reportwindows" (only once WINDOWBIN is registered).
  int CmdReportWindows();
  // "reportundefines": the names "get" or "register" could not resolve.
  int CmdReportUndefines();
  // "reportallcamerawindowvalues": one setting in the four camera bins.
  int CmdReportAllCameraWindowValues(int a_iId);
  // "reportvalues" of the four magnification settings.
  int CmdReportValuesMag();
  // "reportlog" of the driver's device log record.
  int CmdReportLog();
  // Profile list or item, and the debug switches (the profile and debug
  // commands' files).
  int CmdReportProfiles();
  int CmdReportProfileItem();
  int CmdReportDebug();
  // The full state report as a whole reply task; with a_szCopy also copied
  // there (bounded by a_ulSize). Answers 0.
  int TaskGet(long long a_llId, char* a_szCopy, unsigned long a_ulSize);
  // The reply to one setting change: "success", the log report when LOG
  // changed, containers, values and accesses of the notify lists, the
  // profile item. Copied into a_szOut when given, else sent. Answers 0.
  int SendDispatcherSetValueReportsToGui(long long a_llId, EDRVREPORT a_edrvreport, CDbDatum* a_pdbdatum,
                                         char* a_szOut, unsigned long a_ulSize);
  // When a preview rescan is to be asked: asks the user; true for yes (the
  // preview is then scanned again from the scan source).
  bool ShowPreviewRescanMessage();
  // The reply to a profile change: "success", the sorter's complete list and
  // the profile item ("success" alone while the UI stops).
  int DispatcherGetSorter(COsXml* a_posxml, long long a_llId);
  // The reply text last built (a view of the reply buffer; tests and bench).
  const char* GetDispatcherReply() const;

  // ---- Setting changes ------------------------------------------------------
  // The "enum" subcommand of setvalue: replaces the current items of the
  // enumeration a_szId by those listed (each one of its default items).
  // 0 done, 1 refused (logged).
  int DispatchSetValueSubCommand(const char* a_szId, COsXml* a_posxml);
  // Stores one value of setvaluelist (an entry lexicon, a number or a text)
  // and carries it to the linked side and image kind. 0 done, 1 refused.
  int SetValueLexicon(CDbDatum* a_pdbdatum, const char* a_szText);

  // ---- Device messages and dialogs ---------------------------------------
  // Shows a device message in the UI program when the UI flags and the
  // indicator settings ask for it, opening its dialog first, and waits for
  // the user's button when an answer is asked for (see DrvGuiAnswerDiscard).
  // 0 done or nothing to show, 1 refused or failed, 21 another message box is
  // open.
  int MessageManager(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, const char* a_szText, int a_iValue,
                     EDEVBUTTONS a_edevbuttons, int* a_piAnswer);
  // The manager with buttons "ok", waiting for the answer (discarded).
  int MessageManagerAndWaitForOk(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, const char* a_szText);
  // Closes the dialog of that type.
  int MessageManagerClear(EDEVDLG a_edevdlg);
  // Switches the UI program to the main form of a UI mode message (22-36).
  int MessageManagerUiCreate(EDEVMSG a_edevmsg);
  int MessageManagerUiDestroy();
  // Waits until the UI program is ready: 0 ready (or no UI), 1 the start
  // failed, 21 time-out. Gives up the caller's interface lock while it waits
  // and takes it back before it returns.
  int WaitForGui(long a_lTimeout);
  // Opens (DRV_GUISTATE_SCANSTART) or closes the scanning dialog.
  int GuiSetState(EGUISTATE a_eguistate);
  // Waits for the answer to a message box (-1 without end): 1 OK/yes,
  // 2 cancel (also when the link is lost), 4 no, 0 time-out.
  int TestInfoBox(int a_iTimeout);
  // Resets the answer flags; closes the message dialog first when asked.
  void ClearInfoBox(bool a_blClose);
  // While the UI is visible, reports the changed values to it (an
  // unsolicited task). Answers 0.
  int UpdateValues();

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


  // ---- Helpers of the UI program's commands ---------------------------------
  // Fills the profile command fields from the command's children (a file
  // name ending in ".dzlog", any case, gets ".zip"). 0; 1 without a document.
  int DispatchProfile(COsXml* a_posxml);
  // Resets the enumeration to its default list and answers the request with
  // its values and the profile item; the profile counts as changed only when
  // the list changed. SendToGui's answer.
  int ResetEnum(const char* a_szName, CDbDatum* a_pdbdatum, long long a_llId);
  // The sort-manager reply element around a_szText (the caller holds the
  // reply lock): 0; 1 and nothing for a null text.
  int AddSorterDataToDispatcher(const char* a_szText, const char* a_szType);
  // The sort-manager reply of every feature's current data (caller holds the
  // reply lock): 0; 1 when the sorter has none.
  int CmdReportSorter();
  // Leaves preview mode and ends the device scan. 0.
  int PreviewCancel();
  // Sends the unsolicited report that there is no preview image (the caller
  // holds the reply lock). SendToGui's answer.
  int SendEmptyImageReport();
  // Passes a custom colour-dropout command on (the preview image handed back
  // first) and sends the component's reply; for the begin and end commands
  // both sides are asked and only a failure is sent. 0 when the component
  // answered "success", else 1.
  int DispatchEcdoCustom(COsXml* a_posxml, long long a_llId);
  // The component's reply as the UI's reply in the reply buffer (the caller
  // holds the reply lock); "fail" when it does not load or does not start
  // with reportstatus. 0 when its status is "success", else 1.
  int CreateEcdoCustomTask(const char* a_szReply, long long a_llId);
  // The simulation reports (the caller holds the reply lock): 0; 1 without a
  // database.
  int CmdReportSimulation();
  int CmdReportSimulationModels();
  int CmdReportSimulationFlatbed();
  int CmdReportSimulationInquiry();
  // Frees what the commands took on first use (the bridge's destructor).
  void FreeCommandState();

 private:
  // ---- Report and registration helpers -------------------------------------
  int ReportValuesRegistered(bool a_blCurrentBinOnly);
  int ReportValuesNotify(CDbDatum* a_pdbdatum, bool a_blCurrentBinOnly);
  bool IsRegisteredForChange(CDbDatum* a_pdbdatum, int a_iCameraBin, bool a_blLog);
  void WriteContainer(CDbDatum* a_pdbdatum);
  void WriteAccessLine(CDbDatum* a_pdbdatum);
  // The value line of a string or range setting.
  void WriteValueLineOf(CDbDatum* a_pdbdatum, const DbLookup2* a_pdblookup2);
  // The per-value labels of a "range_" label of getlabels.
  void WriteRangeLabels(const char* a_szLabel);
  // Appends a name to an undefined-name row; past its room the name is
  // dropped with a log line.
  void AddUndefined(int a_iRow, const char* a_szName);
  // The log report step of the full state and change reports.
  void ReportLogOfSetting();
  // ---- Setting change helpers ----
  int ReplyStatusAndValue(long long a_llId, EDRVSTS a_edrvsts, CDbDatum* a_pdbdatum);
  int SetValueProfile(const char* a_szName, long long a_llId);
  EDRVSTS ConvertSetValue(CDbDatum* a_pdbdatum, const char* a_szValue, int* a_piNew, bool* a_pblNoChange);
  bool IsFrameValidWith(int a_iId, int a_iNew);
  EDRVSTS StoreSetValue(CDbDatum* a_pdbdatum, const char* a_szValue, int a_iNew, bool a_blSubCommand);
  int ReplySetValue(CDbDatum* a_pdbdatum, long long a_llId);
  // Settings whose change is answered with the full state report (WINDOWBIN
  // only when a_blWindowBin).
  static bool IsFullReportSetting(int a_iId, bool a_blWindowBin);
  // Raises the preview rescan marks a change of a_iId from a_iOld to a_iNew
  // calls for (preview mode).
  void MarkPreviewRescan(int a_iId, int a_iNew, int a_iOld);
  int ReplyWindows(long long a_llId);
  // ---- Message manager helpers ----
 public:
  struct MessageLevels;

 private:
  bool* DialogShownFlag(int a_iDialog);
  bool IsAnswerImpossible();
  int SendMessageTask(const char* a_szBody);
  void ReportLabelsMainform(DrvGuiText* a_ptext);
  const char* Label(const char* a_szName, const char* a_szDefault);
  bool MagnificationResult(char* a_szOut, size_t a_sizeOut);
  int SendDialogMessage(int a_iDialog, int a_iMessage, const char* a_szText, int a_iValue, int a_iButtons,
                        int* a_piAnswer, const MessageLevels& a_levels, bool* a_pblSent);

  // ---- Helpers of the UI program's commands (their files) ----
  struct PreviewRun;
  int SendStatusAndProfiles(long long a_llId, EDRVSTS a_edrvsts, bool a_blList);
  int SendFullStateReport(long long a_llId, EDRVSTS a_edrvsts);
  int SendFullStateReportWithList(long long a_llId, EDRVSTS a_edrvsts);
  int CreateOrRenameProfile(COsXml* a_posxml, long long a_llId, bool a_blRename);
  int ExportDzlogProgress(long long a_llId);
  int StampGraphic(COsXml* a_posxml, long long a_llId, bool a_blAdd);
  bool PreviewEcdoFlatbed();
  void PreviewAnswer(PreviewRun* a_prun, EDRVSTS a_edrvsts, bool a_blNoImage);
  void PreviewImage(PreviewRun* a_prun);
  int PreviewEndOfJob(PreviewRun* a_prun, EDEVSTS a_edevsts);
  int PreviewLoop(PreviewRun* a_prun);
  void PreviewOptions(COsXml* a_posxml, PreviewRun* a_prun);
  void PreviewFinish(PreviewRun* a_prun);
  int RequestCancel(long long a_llId, bool a_blFromUi);
  void CalibrateReplyTake();
  void CalibrateReplyGive();
  int CalibrateAnswer(long long a_llId, EDRVSTS a_edrvsts, bool a_blMag);
  int DiagnosticAnswer(long long a_llId, EDRVSTS a_edrvsts);
  bool PassThroughReady();
  const char* PassThroughContent(COsXml* a_posxml);
  int EcdoCustomFail(long long a_llId);
  int EcdoCustomExchange(int a_iFirmware, const char* a_szName, const char* a_szContent, long long a_llId,
                         bool a_blSend);
  int EcdoCustomBracket(COsXml* a_posxml, long long a_llId, bool a_blBegin);
  void InquiryLine(const char* a_szName, const char* a_szText);
  void InquiryPrinterAndStamp();
  void DialogAnswer(const char* a_szButton);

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
