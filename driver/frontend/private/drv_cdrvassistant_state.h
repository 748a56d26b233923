// drv_cdrvassistant_state.h: the state block of the driver-assistant link's
// implementation, shared by its files. Private to driver/frontend.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "db_cdatabase.h"
#include "drv_cdrvtaskmgr.h"
#include "os_coslog.h"
#include "os_cossocket.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_costhread.h"
#include "os_cosxml.h"
#include "private/drv_cdrvassistant_impl.h"

// The mailbox and receive buffer size, the largest task the link carries.
constexpr size_t DRV_ASSISTANT_TASKSIZE = 393216;
// The work block every action takes, and a USERACTION's task buffer.
constexpr size_t DRV_ASSISTANT_WORKSIZE = 65536;
// The images one show holds, and an image file name with its end byte.
constexpr int DRV_ASSISTANT_SHOWN = 16;
constexpr size_t DRV_ASSISTANT_IMAGENAME = 512;
// Load states.
enum : int { DRV_ASSISTANT_LOAD_NONE = 0, DRV_ASSISTANT_LOAD_LOADING = 1, DRV_ASSISTANT_LOAD_CONNECTED = 2,
             DRV_ASSISTANT_LOAD_FAILED = 4 };
// The database state set while the link handles an offered report.
constexpr EDBSTATE DRV_ASSISTANT_DBSTATE = (EDBSTATE)15;

struct DrvAssistantImplState {
  CDriver* pdriver;
  CDatabase* pdatabase;
  // Flags other threads poll: each read and written whole.
  std::atomic<bool> blStopping;
  std::atomic<bool> blSuspendHealthCheck;
  std::atomic<bool> blStarted;
  EOSSOCKETTYPE eossockettypeDrv2Assistant;
  EOSSOCKETTYPE eossockettypeAssistant2Drv;
  std::atomic<bool> blStartRunning;
  std::atomic<bool> blReady;
  std::atomic<int> lLoadState;
  // The event that wakes a readiness wait: published by the start thread
  // once made (null before).
  std::atomic<COsSync*> possync;
  CDrvTaskMgr* pdrvtaskmgrDrv2Assistant;  // writer "Drv2Assisstant"; its thread holds the child
  CDrvTaskMgr* pdrvtaskmgrAssistant2Drv;  // reader "Assistant2Drv" and the ring
  CDrvTaskMgr* pdrvtaskmgrDispatcher;     // "DriverAssistantDispatcher"
  COsThread* posthreadStart;              // "DrvAssistantStart"
  char szDrvAssistant[512];
  std::atomic<bool> blNoDrvAssistant;
  std::atomic<int> lShowState;
  char* pszLabels;
  // Set by the reader when it ends: the program is gone or the link broke.
  std::atomic<bool> blReaderEnded;
  // The program's process id once started (0 before), for the threads that
  // ask whether it still runs.
  std::atomic<uint64_t> u64ProgramPid;
  // When interfaceclose was queued (monotonic ms; 0 never).
  int64_t i64CloseSent;
  // The program failed this scan: the rest of it goes as without one.
  std::atomic<bool> blWithout;
  // The images shown and not yet ended by the program, and the device's
  // proposal the operator was asked about.
  std::mutex mutexShown;
  char aszShown[DRV_ASSISTANT_SHOWN][DRV_ASSISTANT_IMAGENAME];
  char szProposal[256];
};

// The monotonic clock of the link, in milliseconds.
int64_t DrvAssistantNowMs();
// The clock the writer spaces its health checks by (a test may move it).
int64_t DrvAssistantHealthClockMs();
// Whether a test takes the queued tasks.
bool DrvAssistantSendIsHooked();
// Whether a test moves the health-check clock.
bool DrvAssistantHealthClockIsTest();
