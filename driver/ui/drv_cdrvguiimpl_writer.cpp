// drv_cdrvguiimpl_writer.cpp: the writer "Drv2Gui": writes the mailbox's
// task as soon as a sender has put it there and, while nothing is sent for a
// while, a health check with the device's state and the scan's progress.
#include <cstdio>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_devicelog.h"
#include "drv_cdriver.h"
#include "drv_cdrvsessionlock.h"
#include "drv_programlink.h"
#include "os_cosmem.h"
#include "private/drv_cdrvguiimpl_state.h"

namespace {

// Runs the thread that writes to the DRV2GUI socket. Senders leave one finished task at a time in
// a mailbox; the thread writes it, marks the mailbox empty and waits again. When a wait times out
// it writes a health check instead, built from the database, the device and the scan counters
// while the session lock is held. After each wait it first looks for a stop command or the
// reader's end, and on leaving it withdraws the mailbox before freeing its memory.
constexpr int kWriterGoMs = 60000;
// The longest check names page and sheet: a template of some 470 bytes, the source text once and
// the page and sheet texts twice each. Five texts under 256 bytes keep it below 2048.
constexpr size_t kHealthCheck = 2048;
// The health checks' periods: idle, and while a scan or diagnostics run.
int s_iIdleMs = 7000;
int s_iBusyMs = 1000;

// The id and length are no print arguments; they stay as written here until WriteTask fills them
// in.
const char s_szHealthCheckOnline[] =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>\n\t"
    "<notifydevicestatus>\n\t\t<id>deviceonline</id>\n\t\t<value>%s</value>\n\t\t<text>%s</text>\n\t"
    "</notifydevicestatus>\n</task>";
// The result stands in a CDATA section, so it is prepared by EscapeCdata and not by EscapeText.
const char s_szHealthCheckDiagnostics[] =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>\n\t"
    "<notifydevicestatus>\n\t\t<id>deviceonline</id>\n\t\t<value>true</value>\n\t\t<text>true</text>\n\t"
    "</notifydevicestatus>\n\t<reportvalues>\n\t\t<id>diagresulttext</id>\n\t\t<value>input</value>\n\t\t"
    "<text><![CDATA[%s]]></text>\n\t</reportvalues>\n</task>";
const char s_szHealthCheckScanning[] =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>\n\t"
    "<notifydevicestatus>\n\t\t<id>deviceonline</id>\n\t\t<value>true</value>\n\t\t<text>true</text>\n\t\t"
    "<id>scansource</id>\n\t\t<value>%s</value>\n\t\t<text>%s</text>\n\t\t<id>imagestransferred</id>\n\t\t"
    "<value>%d</value>\n\t\t<text>%d</text>\n\t\t<id>cancel_scanning</id>\n\t\t<value>cancel_scanning</value>\n\t\t"
    "<text>%s</text>\n\t</notifydevicestatus>\n</task>";
// Once a page has been delivered: the page and sheet of the last image in
// place of the cancel line.
const char s_szHealthCheckScanningPageTransferred[] =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>\n\t"
    "<notifydevicestatus>\n\t\t<id>deviceonline</id>\n\t\t<value>true</value>\n\t\t<text>true</text>\n\t\t"
    "<id>scansource</id>\n\t\t<value>%s</value>\n\t\t<text>%s</text>\n\t\t<id>imagestransferred</id>\n\t\t"
    "<value>%d</value>\n\t\t<text>%d</text>\n\t\t<id>pagetransferred</id>\n\t\t<value>%s</value>\n\t\t"
    "<text>%s</text>\n\t\t<id>sheettransferred</id>\n\t\t<value>%s</value>\n\t\t<text>%s</text>\n\t"
    "</notifydevicestatus>\n</task>";

// Element text: the three characters that would end or open markup.
void EscapeText(const char* a_sz, char* a_szOut, size_t a_sizetOut) {
  size_t sizet = 0;
  // Six bytes are kept free for the longest entity, 5 characters, and the closing zero. In a
  // buffer of 256 the last entity can start at 249 and end before 254. Longer text is cut, but not
  // inside an entity; a null text gives an empty string.
  for (; a_sz && *a_sz && sizet + 6 < a_sizetOut; a_sz++) {
    const char* szEntity = *a_sz == '&' ? "&amp;" : *a_sz == '<' ? "&lt;" : *a_sz == '>' ? "&gt;" : nullptr;
    if (szEntity) {
      memcpy(a_szOut + sizet, szEntity, strlen(szEntity));
      sizet += strlen(szEntity);
    } else {
      a_szOut[sizet++] = *a_sz;
    }
  }
  a_szOut[sizet] = 0;
}

// CDATA content: a "]]>" inside is split over two sections.
void EscapeCdata(const char* a_sz, char* a_szOut, size_t a_sizetOut) {
  size_t sizet = 0;
  // The replacement has 15 characters, and with the closing zero that makes the 16 bytes kept
  // free.
  for (; a_sz && *a_sz && sizet + 16 < a_sizetOut; a_sz++) {
    if (!strncmp(a_sz, "]]>", 3)) {
      // The first section ends after the two brackets and the next opens with the angle bracket,
      // so a parser joins them to the original three characters.
      memcpy(a_szOut + sizet, "]]]]><![CDATA[>", 15);
      sizet += 15;
      // With the loop's own step this passes all three characters.
      a_sz += 2;
    } else {
      a_szOut[sizet++] = *a_sz;
    }
  }
  a_szOut[sizet] = 0;
}

}  // namespace

// A period of 0 or less puts the default back, so a test can undo its change.
void DrvGuiSetHealthCheckPeriodsForTest(int a_iIdleMs, int a_iBusyMs) {
  s_iIdleMs = a_iIdleMs > 0 ? a_iIdleMs : 7000;
  s_iBusyMs = a_iBusyMs > 0 ? a_iBusyMs : 1000;
}

// Fills in the task's id and length and writes it; false when the link is lost.
static bool WriteTask(COsSocket* a_possocket, char* a_szTask, long long a_llId, const char* a_szFile, int a_iLine) {
  return DrvProgramLinkWriteTask(a_possocket, a_szTask, a_llId, a_szFile, a_iLine, "drv2g", "DRV2GUI");
}

void* CDrvGuiImpl::DrvGuiDriverToGuiProc(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  if (!posthread) {
    OSLOG(OS_LOG_ERROR, "drv2g>>> a_pvArg is null...");
    return nullptr;
  }
  static_cast<CDrvGuiImpl*>(posthread->GetArg())->DrvGuiDriverToGui(posthread);
  posthread->Exit();
  return nullptr;
}

// Fills the buffer with one of the templates. The cases are tried in order: offline, scanning,
// diagnostics, plain online; a running scan therefore hides diagnostics. The caller holds the
// session lock.
void CDrvGuiImpl::HealthCheck(char* a_szTask, size_t a_sizetTask, int a_iCountdown, const char* a_szFirstPage) {
  CDatabase* pdatabase = m_p->pdatabase;
  // A missing database counts as offline, which lets the rest of the method use pdatabase
  // untested.
  const bool blOnline =
      pdatabase && pdatabase->GetCurrentLongFromId(DB_ID_DEVICEONLINE) == DB_ID_DEVICEONLINE_ENUM_TRUE;
  if (!blOnline) {
    COsString::SMbsPrintf(a_szTask, a_sizetTask, s_szHealthCheckOnline, "false", "false");
    return;
  }
  if (DrvGuiLoad(m_p->blScanning)) {
    const bool blPreview = pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == DB_ID_PREVIEWMODE_ENUM_TRUE;
    const EDBSCANSOURCE edbscansource = pdatabase->GetScanSource();
    char szSource[256];
    const char* szValue = "detecting";
    if (edbscansource == DB_SCANSOURCE_FEEDER) {
      szValue = "adf";
      EscapeText(pdatabase->LabelGet(blPreview ? "previewscanningfromadf" : "scanningfromadf", "???", -1), szSource,
                 sizeof(szSource));
    } else if (edbscansource == DB_SCANSOURCE_FLATBED) {
      szValue = "flatbed";
      EscapeText(pdatabase->LabelGet(blPreview ? "previewscanningfromflatbed" : "scanningfromflatbed", "???", -1),
                 szSource, sizeof(szSource));
    } else {
      // The default source is the normal state while the source is being detected; other unknown
      // values are logged but shown the same way.
      if (edbscansource != DB_SCANSOURCE_DEFAULT)
        OSLOG(OS_LOG_ERROR, "drv2g>>> unrecognized scansource...%d", (int)edbscansource);
      char szLabel[256];
      // The label carries the countdown as long as it is at least 1, for example 44 in brackets,
      // and loses the number after that.
      if (a_iCountdown < 1)
        COsString::SStrCpy(szLabel, sizeof(szLabel), pdatabase->LabelGet("detectingscansource", "warming...", -1));
      else
        COsString::SStrPrintf(szLabel, sizeof(szLabel), "%s (%d)",
                              pdatabase->LabelGet("detectingscansource", "???", -1), a_iCountdown);
      EscapeText(szLabel, szSource, sizeof(szSource));
    }
    const int iImages = m_p->pdev ? m_p->pdev->ScanStatisticsGetImageCountFromZero() : 0;
    const char* szPage = m_p->pdev ? m_p->pdev->ScanStatisticsGetPageCount() : "";
    // The page text is compared with the one for page 0: equal or empty means that no page has
    // been delivered, and the cancel form below is used. Text that is not empty also implies a
    // device, so pdev needs no further test inside.
    if (szPage[0] && (!a_szFirstPage || strcmp(szPage, a_szFirstPage) != 0)) {
      char szPageText[256];
      char szSheet[256];
      EscapeText(szPage, szPageText, sizeof(szPageText));
      EscapeText(m_p->pdev->ScanStatisticsGetSheetCount(), szSheet, sizeof(szSheet));
      COsString::SMbsPrintf(a_szTask, a_sizetTask, s_szHealthCheckScanningPageTransferred, szValue, szSource,
                            iImages, iImages, szPageText, szPageText, szSheet, szSheet);
      return;
    }
    char szCancel[256];
    EscapeText(pdatabase->LabelGet("cancel_scanning", "cancel scanning", -1), szCancel, sizeof(szCancel));
    COsString::SMbsPrintf(a_szTask, a_sizetTask, s_szHealthCheckScanning, szValue, szSource, iImages, iImages,
                          szCancel);
    return;
  }
  if (pdatabase->TestDbState((EDBSTATE)7) && m_p->pdev && m_p->pdriver && m_p->pdriver->GetDeviceLog()) {
    DeviceLog* pdevicelog = m_p->pdriver->GetDeviceLog();
    // Raised only around the device read, so the flag tells that one is in progress.
    DrvGuiStore(m_p->blDiagnosticRead, true);
    m_p->pdev->DiagnosticGetInputResult(pdevicelog);
    DrvGuiStore(m_p->blDiagnosticRead, false);
    char szResult[1024];
    EscapeCdata(pdevicelog->szBuffer ? pdevicelog->szBuffer : "", szResult, sizeof(szResult));
    COsString::SMbsPrintf(a_szTask, a_sizetTask, s_szHealthCheckDiagnostics, szResult);
    // The device was online on entry, but the read may have found it gone. The result is already
    // in the task and still goes out; only the diagnostics are ended.
    if (pdatabase->GetCurrentLongFromId(DB_ID_DEVICEONLINE) == DB_ID_DEVICEONLINE_ENUM_FALSE) m_p->pdev->DiagnosticEnd();
    return;
  }
  COsString::SMbsPrintf(a_szTask, a_sizetTask, s_szHealthCheckOnline, "true", "true");
}

// The mailbox buffer belongs to this thread, which lends it out at the start and takes it back at
// the end. Each way out, a failed allocation included, passes through the closing steps at the
// bottom.
void CDrvGuiImpl::DrvGuiDriverToGui(COsThread* a_posthread) {
  CDrvTaskMgr* ptaskmgr = m_p->ptaskmgrDrv2Gui;
  char* pszMailbox = static_cast<char*>(OSMEMALLOC(DRV_GUI_REPLY_SIZE, "Drv2Gui"));
  DrvTaskMgrOpenMailbox(ptaskmgr, pszMailbox, DRV_GUI_REPLY_SIZE);
  // Set even when the allocation failed, because GuiActionStart polls for it before it goes on.
  DrvTaskMgrSetReady(ptaskmgr, true);
  bool blLeft = false;
  // The first event comes from GuiActionStart once DRV2GUI has accepted the program; before that
  // there is no connection to write to.
  if (!pszMailbox) {
    OSLOG(OS_LOG_ERROR, "drv2g>>> OsMemAlloc failed...");
  } else if (a_posthread->WaitForEvent(kWriterGoMs, __FILE__, __LINE__) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "drv2g>>> WaitForEvent timeout in DrvGuiDriverToGuiProc...");
    OSLOG(OS_LOG_ERROR, "drv2g>>> try restarting your application...");
  } else {
    OSLOG(OS_LOG_DEBUG, "drv2g>>> SetEvent received for DrvGuiDriverToGuiProc...");
    // Built from the page label and 0, to be compared as text in HealthCheck.
    char szFirstPage[256];
    COsString::SStrPrintf(szFirstPage, sizeof(szFirstPage), "%s %d",
                          m_p->pdatabase ? m_p->pdatabase->LabelGet("page", "???", -1) : "???", 0);
    // Mailbox tasks and health checks draw their ids from this one rising count, the first being
    // 1.
    long long llId = 0;
    int iCountdown = 0;
    // Separate from the mailbox, so building a check does not disturb a task that a sender is
    // putting there.
    char szHealthCheck[kHealthCheck];
    COsThread* posthreadReader = m_p->ptaskmgrGui2Drv->posthread;
    blLeft = true;
    for (;;) {
      EOSSTS eossts = OS_STS_SUCCESS;
      // A task already waiting is written at once; eossts keeps its success value as if the event
      // had just come.
      if (DrvTaskMgrMailbox(ptaskmgr) != DRV_MAILBOX_FULL) {
        int iWaitMs = s_iIdleMs;
        if (DrvGuiLoad(m_p->blScanning)) {
          // Counts waits, not seconds: a sent task that wakes the thread during a scan also uses
          // one up. Outside a scan the count goes back to 45.
          iCountdown--;
          iWaitMs = s_iBusyMs;
        } else {
          if (m_p->pdatabase && m_p->pdatabase->TestDbState((EDBSTATE)7)) iWaitMs = s_iBusyMs;
          iCountdown = 45;
        }
        eossts = a_posthread->WaitForEvent(iWaitMs, __FILE__, __LINE__);
      }
      // Tested before the mailbox, so a task still in it when the stop arrives is not written.
      if (a_posthread->GetCommand() != OS_THREADCMD_NONE) {
        OSLOG(OS_LOG_DEBUG, "drv2g>>> stop command received...");
        break;
      }
      if (DrvGuiLoad(m_p->blReaderEnded) || posthreadReader->GetCommand() != OS_THREADCMD_NONE) {
        OSLOG(OS_LOG_DEBUG, "drv2g>>> DrvGuiGuiToDriver is gone, so we're going to leave too...");
        break;
      }
      if (eossts == OS_STS_SUCCESS) {
        // A wake without a full mailbox brings nothing to write, so the wait starts afresh without
        // a health check.
        if (DrvTaskMgrMailbox(ptaskmgr) != DRV_MAILBOX_FULL) continue;
        if (pszMailbox[0]) {
          if (!WriteTask(ptaskmgr->possocket, pszMailbox, ++llId, ptaskmgr->szFile, ptaskmgr->iLine)) break;
          // The buffer is cleared and released only after the write, since a sender may refill it
          // once the state says empty.
          pszMailbox[0] = 0;
          DrvTaskMgrSetMailbox(ptaskmgr, DRV_MAILBOX_EMPTY);
          continue;
        }
        OSLOG(OS_LOG_DEBUG, "drv2g>>> empty data...%s at %d", ptaskmgr->szFile ? ptaskmgr->szFile : "",
              ptaskmgr->iLine);
        // A full mailbox with empty text is released too, or it would stay full; the loop then
        // goes on to a health check.
        DrvTaskMgrSetMailbox(ptaskmgr, DRV_MAILBOX_EMPTY);
      } else if (eossts != OS_STS_TIMEOUT) {
        OSLOG(OS_LOG_ERROR, "drv2g>>> error during WaitForEvent...");
        break;
      }
      if (TestSuspendHealthCheck()) {
        OSLOG(OS_LOG_DEBUG, "drv2g>>> healthcheck is suspended...");
        continue;
      }
      // The check reads the session: only while nobody else uses it (a
      // command that holds the session delays it to the next tick).
      if (!m_p->psessionlock->TryLock()) continue;
      HealthCheck(szHealthCheck, sizeof(szHealthCheck), iCountdown, szFirstPage);
      // Given back before the write, so a slow socket does not hold up others who need the
      // session.
      m_p->psessionlock->Unlock();
      if (!WriteTask(ptaskmgr->possocket, szHealthCheck, ++llId, __FILE__, __LINE__)) {
        OSLOG(OS_LOG_DEBUG, "drv2g>>> lost communication with the GUI...");
        break;
      }
    }
  }
  if (blLeft) OSLOG(OS_LOG_DEBUG, "drv2g>>> exiting from twain commands gui thread...");
  {
    // Withdrawn under the mutex and before the free below, so whoever reads the pointer under that
    // mutex finds live memory or null.
    std::lock_guard<std::mutex> lock(ptaskmgr->mutexMailbox);
    ptaskmgr->pszBuffer = nullptr;
    ptaskmgr->u64Buffer = 0;
  }
  // Set on each way out, so the state shows that no further task will be taken.
  DrvTaskMgrSetMailbox(ptaskmgr, DRV_MAILBOX_ENDED);
  ptaskmgr->possocket->Close(false);
  a_posthread->SetUserStatus(0);
  if (pszMailbox) OSMEMFREE(pszMailbox);
}
