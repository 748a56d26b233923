// drv_cdrvguiimpl_state.h: the bridge's state block, shared by the bridge's
// files (flags, interface lock, link, reply buffer); private to driver/ui.
#pragma once
#include <cstdint>

#include "db_types.h"
#include "drv_cdrvguiimpl.h"
#include "drv_cdrvtaskmgr.h"
#include "os_cossocket.h"
#include "os_costhread.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_cosxml.h"

class COsXmlTask;

// The size of the reply buffer and of a task the link carries.
constexpr int DRV_GUI_REPLY_SIZE = 0x60000;
// A name of the undefined-name table, with its end byte.
constexpr int DRV_GUI_UNDEFINED_NAME = 128;
// The all-camera-window list, its end mark included.
constexpr int DRV_GUI_ALLCAMERAWINDOW = 10;

class CStamp;
class CDrvSessionLock;

struct CDrvGuiImplState {
  CDatabase* pdatabase;
  CDev* pdev;
  CDriver* pdriver;
  bool blGuiStopping;
  bool blPreviewHandOver;
  // The interface lock: the session lock, in force for the bridge's whole
  // life (see drv_cdrvsessionlock.h).
  CDrvSessionLock* psessionlock;
  bool blScanning;
  bool blUiVisible;
  bool blUiReady;
  int iStartState;  // 0 before START, 1 starting, 2 linked, 3 UI ready, 4 failed or ended
  char szProgram[512];
  bool blNoGui;
  bool blShowUi;
  bool blModalUi;
  // The button flags the UI program sets.
  bool blRequestScanPressed, blRequestOkPressed, blRequestCancelPressed, blAutoColorLearnPressed,
      blRequestPreviewPressed, blEcdoCustomLearnPressed, blRequestInfoOkPressed, blRequestInfoCancelPressed,
      blRequestInfoYesPressed, blRequestInfoNoPressed, blMessageCount;

  // ---- The link to the UI program: its start, its three threads -----------
  // Set by the UI's ready report and its answers to dialogs; present while a
  // start is under way or the link runs.
  COsSync* posyncUiEvent;
  CDrvTaskMgr* ptaskmgrDrv2Gui;      // writer "Drv2Gui"; its thread also holds the child
  CDrvTaskMgr* ptaskmgrGui2Drv;      // reader "Gui2Drv" and the ring of tasks
  CDrvTaskMgr* ptaskmgrDispatcher;   // "DriverGuiDispatcher"
  COsThread* posthreadStart;         // "GuiStart"
  EOSSOCKETTYPE esockettypeDrv2Gui;
  EOSSOCKETTYPE esockettypeGui2Drv;
  bool blHealthCheckSuspended;
  bool blDiagnosticRead;
  // Set by the reader when it ends: the program is gone or the link broke.
  bool blReaderEnded;
  // When the driver asked the program to exit (monotonic ms, 0 never).
  int64_t i64UiExitSent;

  // The reply being built for the UI program (one task text, see TaskBegin),
  // and the lock that keeps two handlers from building in it at once.
  volatile OsSpinLockWord lReplyLock;
  char szDispatcherReply[DRV_GUI_REPLY_SIZE];

  // ---- Setting reports, registration and changes --------------------------
  // The settings the UI program registered, by bin row and id: rows 2-5 by
  // "register", row 0 by "get"; null for none.
  CDbDatum* aphdbdatumRegistered[DB_BINS][DB_IDS];
  // The names "register" (rows 2-5) or "get" (row 0) could not resolve, in
  // arrival order; a row ends at its first empty name.
  char aszUndefined[DB_BINS][DB_IDS][DRV_GUI_UNDEFINED_NAME];
  // Ids reported in all four camera bins, zero-ended.
  int aiAllCameraWindow[DRV_GUI_ALLCAMERAWINDOW];
  bool blReportProfileList;
  bool blUpdateSuspended;
  bool blPreviewRescan;
  bool blPreviewRescanAsk;
  CStamp* pcstamp;

  // ---- The UI program's commands ----
  // The last profile command's fields and the database's last profile result.
  char szProfileCommand[512];
  char szProfileText[1024];
  char szProfileFilename[512];
  char szProfileAction[512];
  bool blProfileFlag;
  int iProfileResult;
  // The preview's image description.
  char szOutput[0x10000];
  // Set while a calibration reply is built and sent.
  bool blCalibrateReplyBusy;
  // Taken on first use by the pass-through commands.
  char* pszDispatcherWork;
  COsXmlTask* posxmltaskCmds;
  COsXml* posxmlParse;

  // ---- Device messages and dialogs ----------------------------------------
  // The dialog-shown flags, by dialog type (1-8; 4 and 7 have none).
  bool ablDialogShown[9];
};

// Holds the reply lock while a handler builds its reply and hands it to
// SendToGui. Never held across a wait for the UI program or the device: the
// reader thread's handlers build their replies under the same lock.
class CDrvGuiReplyLock {
 public:
  explicit CDrvGuiReplyLock(CDrvGuiImplState* a_p) : m_p(a_p) { COsSync::SpinLock(&m_p->lReplyLock); }
  ~CDrvGuiReplyLock() { COsSync::SpinUnlock(&m_p->lReplyLock); }
  CDrvGuiReplyLock(const CDrvGuiReplyLock&) = delete;
  CDrvGuiReplyLock& operator=(const CDrvGuiReplyLock&) = delete;

 private:
  CDrvGuiImplState* m_p;
};

// The fields the link's threads share, read and written whole.
inline int DrvGuiLoad(const int& a_i) { return __atomic_load_n(&a_i, __ATOMIC_ACQUIRE); }
inline void DrvGuiStore(int& a_i, int a_iValue) { __atomic_store_n(&a_i, a_iValue, __ATOMIC_RELEASE); }
inline bool DrvGuiLoad(const bool& a_bl) { return __atomic_load_n(&a_bl, __ATOMIC_ACQUIRE); }
inline void DrvGuiStore(bool& a_bl, bool a_blValue) { __atomic_store_n(&a_bl, a_blValue, __ATOMIC_RELEASE); }
