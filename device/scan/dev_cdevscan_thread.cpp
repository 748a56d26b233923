// dev_cdevscan_thread.cpp: the "ScanThread": paper wait, the device's scan
// begin with lamp warm-up, the image loop and the end of the thread.
//
// Every way out of the thread ends in one place (Finish), which posts the
// driver events first and then puts the closing status on the output queue,
// so that a caller who reads that status also finds the events. The closing
// status always has a node: ordinary pushes leave the output queue's last
// node free (a failed push ends the scan with LOWMEMORY).
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdata.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevscan_state.h"
#include "dev_cdevtapir.h"
#include "dev_cimgqueue.h"
#include "dev_scanclock.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_costime.h"

using A = DevScanAccess;

namespace {

// Texts of the last error by the closing status, searched in order.
struct ErrorText {
  EDEVSTS edevsts;
  const char* szText;
};
// Finish walks this list with the status the thread ends with, and a status without an entry
// leaves the last error text as it was.
const ErrorText s_aerrortext[] = {
    {DEV_STS_FAIL, "Unknown Error"},
    {DEV_STS_PAPERJAM, "Paper Jam"},
    {DEV_STS_DOUBLEDOCUMENT, "Multi-Page Paper Feed Detected"},
};

constexpr int DEV_SCAN_PAPERWAIT = 10;      // seconds an empty feeder is waited for (the scan's clock)
constexpr int DEV_SCAN_PAPERPOLL = 250;     // milliseconds between feeder checks
constexpr int DEV_SCAN_IMAGEPOLL = 50;      // longest wait for an image-available wake
// Milliseconds. It paces both the wait on a full output queue and the wait for the caller in
// paper-on-demand mode.
constexpr int DEV_SCAN_QUEUEFULLWAIT = 100;

// How the thread ends: the status put on the output queue (when any) and
// the status the thread ends with.
struct ScanExit {
  // The two statuses can differ. An empty feeder pushes DEV_STS_NOMEDIA for the caller to read,
  // but the thread ends with DEV_STS_SUCCESS. Finish takes its error text, events and history from
  // edevstsEnd, and the queue entry from edevstsPush.
  bool blPush;
  EDEVSTS edevstsPush;
  EDEVSTS edevstsEnd;
};

ScanExit PushAndEnd(EDEVSTS a_edevsts) { return ScanExit{true, a_edevsts, a_edevsts}; }
ScanExit PushAndEndWith(EDEVSTS a_edevstsPush, EDEVSTS a_edevstsEnd) {
  return ScanExit{true, a_edevstsPush, a_edevstsEnd};
}

// Both commands end the scan the same way. Any other command except OS_THREADCMD_NONE is treated
// by the loops as unrecognized and ends the scan with a failure.
bool Halting(EOSTHREADCMD a_eosthreadcmd) {
  return a_eosthreadcmd == OS_THREADCMD_HALT || a_eosthreadcmd == OS_THREADCMD_CALIBRATIONEND;
}

// One scan thread run over the scan state.
class CScanRun {
 public:
  // The object borrows all three pointers and frees none of them. Its own fields last for one run,
  // while whatever the caller's thread has to see goes into the shared DevScanState.
  CScanRun(CDevScan* a_pdevscan, DevScanState* a_p, COsThread* a_posthread)
      : m_pdevscan(a_pdevscan), m_p(a_p), m_posthread(a_posthread) {}

  // The steps are chained with &&, so the first one that returns false skips the rest. Each step
  // that returns false has filled scanexit beforehand, and ImageLoop fills it before each of its
  // returns. Finish therefore runs exactly once, whatever happened, and the initial DEV_STS_FAIL
  // is just a starting value.
  void Run() {
    Start();
    ScanExit scanexit{true, DEV_STS_FAIL, DEV_STS_FAIL};
    if (Prepare(&scanexit) && PaperWait(&scanexit) && DeviceScanBegin(&scanexit) && ProcessImageInit(&scanexit))
      ImageLoop(&scanexit);
    Finish(scanexit);
  }

 private:
  // Reads the atomic afresh on each call, so the result is the stop status at that moment, not the
  // one from when the stop was first noticed.
  EDEVSTS Stop() { return (EDEVSTS)m_p->iStopStatus.load(); }
  bool Offline() { return m_p->pdevdevice->GetDeviceStatus() == 3; }
  // The flag makes this a one-time request per run, so exit paths can call it without checking
  // whether ImageLoop has already passed on the stop.
  void AskDeviceToStop() {
    if (!m_blDeviceTold) m_p->pdevdevice->ScanRequestStop(m_p->edbidfirmwareScan);
    m_blDeviceTold = true;
  }
  // Remembers whether something is on display, so that ProcessImageInit and Finish clear the
  // dialog only when there is a message to clear.
  void Message(EDEVMSG a_edevmsg, int a_iValue) {
    m_p->pdevimpl->MessageProc(DEV_DLG_SCANNING, a_edevmsg, nullptr, a_iValue, DEV_BUTTONS_NONE);
    m_p->blMessageShown = a_edevmsg != DEV_MSG_CLEAR;
  }
  // A push failed: the scanner is stopped and the scan ends with LOWMEMORY.
  ScanExit LowMemory() {
    AskDeviceToStop();
    return PushAndEnd(DEV_STS_LOWMEMORY);
  }
  ScanExit Shutdown() {
    OSLOG(OS_LOG_DEBUG, "ScanThread: detected request to shutdown...");
    AskDeviceToStop();
    return PushAndEnd(Stop());
  }

  // Takes a snapshot of the running image and page counters, since these go on across scans.
  // Finish subtracts it: 120 images at the start and 125 at the end give 5 for this run.
  // blThreadStarted is set last, so whoever sees it true also finds the other values reset.
  void Start() {
    m_p->blImageDelivered = false;
    m_p->aiCountsAtStart[0] = m_p->aiDevice[DEV_COUNT_IMAGE];
    m_p->aiCountsAtStart[1] = m_p->aiDevice[DEV_COUNT_PAGE];
    m_p->i64StartTime = COsTime::GetTimeStamp();
    m_p->iMultifeeds = 0;
    m_p->blMessageShown = false;
    m_p->pdevimpl->ClearImageAvailableRaised();
    m_p->blThreadStarted.store(true);
  }

  bool Prepare(ScanExit* a_pscanexit) {
    // The device has not been told to begin yet, so this exit pushes the stop status without a
    // stop request to the scanner.
    if (m_posthread->GetCommand() != OS_THREADCMD_NONE || m_p->blStopRequested.load()) {
      OSLOG(OS_LOG_DEBUG, "ScanThread: detected request to shutdown...");
      *a_pscanexit = PushAndEnd(Stop());
      return false;
    }
    // The printer index was read at scan begin (the thread does not touch
    // the database).
    if (!(m_p->blPreview && m_p->blPreviewAcquireOff)) m_pdevscan->ScanGetCurrentFeederLoaded();
    return true;
  }

  bool PaperWait(ScanExit* a_pscanexit) {
    // Waiting applies only to paper source 2 with feeder state 1. Any other combination goes
    // straight on to the device's scan begin.
    if (m_p->iScanPaperSource != 2 || m_p->iFeederState.load() != 1) return true;
    // The deadline is fixed once, before the loop, so early wakes do not lengthen the wait. With
    // 10 seconds and a check every 250 ms, the feeder is looked at about 40 times at most when
    // nothing wakes the thread sooner.
    const int64_t i64Deadline = DevScanNowMs() + (int64_t)DEV_SCAN_PAPERWAIT * 1000;
    Message(DEV_MSG_WAITFORPAPER, DEV_SCAN_PAPERWAIT);
    for (;;) {
      EOSTHREADCMD eosthreadcmd = m_posthread->GetCommand();
      // A halt is a normal end for the thread, hence DEV_STS_SUCCESS. The exception is a stop
      // status of DEV_STS_DISCONNECTED, which is kept as the end status so that PostEvents raises
      // the off-line event for it.
      if (Halting(eosthreadcmd)) {
        *a_pscanexit = PushAndEndWith(Stop(), Stop() == DEV_STS_DISCONNECTED ? DEV_STS_DISCONNECTED : DEV_STS_SUCCESS);
        return false;
      }
      if (eosthreadcmd != OS_THREADCMD_NONE) {
        OSLOG(OS_LOG_ERROR, "ScanThread: unrecognized eosthreadcmd...%d", (int)eosthreadcmd);
        *a_pscanexit = PushAndEndWith(DEV_STS_FAIL, DEV_STS_SUCCESS);
        return false;
      }
      if (m_p->blStopRequested.load()) {
        *a_pscanexit = PushAndEndWith(DEV_STS_CANCEL, DEV_STS_SUCCESS);
        return false;
      }
      // Running out of time is not an error of the scan. The caller reads DEV_STS_NOMEDIA from the
      // queue, while the end status DEV_STS_SUCCESS makes PostEvents raise the image-available
      // event that brings the caller to read it.
      if (DevScanNowMs() >= i64Deadline) {
        Message(DEV_MSG_CLEAR, 0);
        *a_pscanexit = PushAndEndWith(DEV_STS_NOMEDIA, DEV_STS_SUCCESS);
        return false;
      }
      if (Offline()) {
        OSLOG(OS_LOG_ERROR, "ScanThread: device off-line...");
        *a_pscanexit = PushAndEnd(DEV_STS_DISCONNECTED);
        return false;
      }
      // The value 2 ends the wait and lets the scan go on. Every other answer leads to another
      // round until the deadline.
      if (m_pdevscan->ScanGetCurrentFeederLoaded() == 2) break;
      // The wait can be cut short, so nothing is concluded from its return. The next round checks
      // commands, stop request, deadline and device again from the top.
      A::Wait(m_p, m_posthread, DEV_SCAN_PAPERPOLL);
    }
    Message(DEV_MSG_CLEAR, 0);
    return true;
  }

  // The notification-only scan begin of the other unit, when its
  // configuration asks for it.
  void NotifyPartner() {
    CDatabase* pdatabase = m_p->pdatabase;
    // Both settings must exist, otherwise there is no other unit to notify and the method leaves
    // without touching the device.
    if (!pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON) ||
        !pdatabase->ConfigExists("model", DB_CONFIGTARGET_ADF))
      return;
    // The setting is looked up under the other unit, not the one that scans. A scan on the ADF
    // reads the flatbed's entry and then begins the flatbed, and a scan on anything else does the
    // reverse.
    bool blScanner = m_p->edbidfirmwareScan == DB_ID_FIRMWARE_ENUM_ADF;
    const char* szFirst =
        pdatabase->ConfigEnumGetFirst("usenotificationonly", blScanner ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF);
    if (!szFirst || strcmp(szFirst, "scanbegin") != 0) return;
    m_edbidfirmwarePartner = blScanner ? DB_ID_FIRMWARE_ENUM_FLATBED : DB_ID_FIRMWARE_ENUM_ADF;
    m_p->pdevdevice->ScanBegin(m_edbidfirmwarePartner, m_p->iCacheSize, true);
  }

  bool DeviceScanBegin(ScanExit* a_pscanexit) {
    // Paper may have been waited for since Prepare, so the stop is checked again before either
    // unit is told to begin.
    if (m_posthread->GetCommand() != OS_THREADCMD_NONE || m_p->blStopRequested.load()) {
      OSLOG(OS_LOG_DEBUG, "ScanThread: detected request to shutdown...");
      *a_pscanexit = PushAndEnd(Stop());
      return false;
    }
    // The partner's notification goes out before the real scan begin of this unit.
    NotifyPartner();
    CDevDevice* pdevdevice = m_p->pdevdevice;
    EDEVSTS edevsts = pdevdevice->ScanBegin(m_p->edbidfirmwareScan, m_p->iCacheSize, false);
    // The timeout belongs to the ScanBegin just made, so it is read right after it. LampWarmup
    // repeats the same pair of calls in the same order.
    int iTimeout = pdevdevice->GetLampWarmupTimeout();
    m_edevstsLast = edevsts;
    if (edevsts == DEV_STS_LAMPSWARMINGUP) return LampWarmup(edevsts, iTimeout, a_pscanexit);
    if (edevsts != DEV_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "ScanThread: ScanBegin failed %d...", (int)edevsts);
      *a_pscanexit = PushAndEnd(edevsts);
      return false;
    }
    return true;
  }

  // Repeats ScanBegin until the lamps are ready. Each round judges the last answer in a fixed
  // order: commands and stop request first, then success, off-line and other failures. Only
  // DEV_STS_LAMPSWARMINGUP gets as far as the wait and the next ScanBegin. The stop checks come
  // before the success check, so a stop wins even when the device has just become ready.
  bool LampWarmup(EDEVSTS a_edevsts, int a_iTimeout, ScanExit* a_pscanexit) {
    char szSeconds[32];
    // Milliseconds are cut to whole seconds, so 4500 is reported as "4".
    COsString::SStrPrintf(szSeconds, sizeof(szSeconds), "%ld", (long)(a_iTimeout / 1000));
    m_p->pdevimpl->SetDriverEvent(DEV_EVENT_LAMPSWARMING, szSeconds);
    bool blShown = false;
    for (;;) {
      EOSTHREADCMD eosthreadcmd = m_posthread->GetCommand();
      if (Halting(eosthreadcmd)) {
        AskDeviceToStop();
        *a_pscanexit = PushAndEndWith(Stop(), DEV_STS_SUCCESS);
        return false;
      }
      if (eosthreadcmd != OS_THREADCMD_NONE) {
        OSLOG(OS_LOG_ERROR, "ScanThread: unrecognized eosthreadcmd...%d", (int)eosthreadcmd);
        AskDeviceToStop();
        *a_pscanexit = PushAndEnd(DEV_STS_FAIL);
        return false;
      }
      if (m_p->blStopRequested.load()) {
        *a_pscanexit = PushAndEndWith(DEV_STS_CANCEL, DEV_STS_SUCCESS);
        return false;
      }
      if (a_edevsts == DEV_STS_SUCCESS) return true;
      if (Offline()) {
        OSLOG(OS_LOG_ERROR, "ScanThread: device off-line...");
        AskDeviceToStop();
        *a_pscanexit = PushAndEnd(DEV_STS_DISCONNECTED);
        return false;
      }
      if (a_edevsts != DEV_STS_LAMPSWARMINGUP) {
        OSLOG(OS_LOG_ERROR, "ScanThread: ScanBegin fail %d...", (int)a_edevsts);
        AskDeviceToStop();
        *a_pscanexit = PushAndEnd(a_edevsts);
        return false;
      }
      // A negative timeout still gives the seconds for the message, but the device is then asked
      // every second instead of after the whole time. With -5000 the message says 5 seconds and
      // the wait is 1000 ms; with 5000 the wait is 5000 ms.
      int iSeconds = abs(a_iTimeout) / 1000;
      int iWait = a_iTimeout < 0 ? 1000 : a_iTimeout;
      // Short warm-ups are not announced: 2999 ms gives 2 and stays silent, 3000 ms gives 3 and is
      // shown. blShown keeps later rounds from showing the message again.
      if (iSeconds > 2 && !blShown) {
        Message(DEV_MSG_LAMPSWARMING, iSeconds);
        blShown = true;
      }
      // On a true return the loop goes back to its checks without a new ScanBegin. a_edevsts still
      // says the lamps are warming, so without a stop or a fault the wait simply starts again.
      if (A::Wait(m_p, m_posthread, iWait)) continue;
      // A stop can arrive while the wait runs out. Checking here keeps the device from being begun
      // once more after somebody asked for the end.
      if (m_posthread->GetCommand() != OS_THREADCMD_NONE || m_p->blStopRequested.load()) {
        *a_pscanexit = Shutdown();
        return false;
      }
      a_edevsts = m_p->pdevdevice->ScanBegin(m_p->edbidfirmwareScan, m_p->iCacheSize, false);
      a_iTimeout = m_p->pdevdevice->GetLampWarmupTimeout();
      m_edevstsLast = a_edevsts;
    }
  }

  bool ProcessImageInit(ScanExit* a_pscanexit) {
    if (m_p->blTapir) {
      // Image processing begins only after the device has begun, so a failure here has to stop the
      // running scanner before the thread leaves. The status number is passed on unchanged as the
      // closing status.
      long lStatus = m_p->pdevtapir->ScanBegin(m_p->edbidfirmwareScan, m_p->iCacheSize);
      if (lStatus != 0) {
        OSLOG(OS_LOG_ERROR, "TapirScanBegin failed...%ld", lStatus);
        OSLOG(OS_LOG_ERROR, "ScanThread: ProcessImageInit failed...%ld", lStatus);
        AskDeviceToStop();
        *a_pscanexit = PushAndEnd((EDEVSTS)lStatus);
        return false;
      }
    }
    // A lamp message may still be up, and it is cleared before the scanning message replaces it.
    if (m_p->blMessageShown) Message(DEV_MSG_CLEAR, 0);
    Message(DEV_MSG_SCANNING, 0);
    // In paper-on-demand mode the image-available event is raised before the first image has been
    // fetched.
    if (m_p->blPaperOnDemand) m_p->pdevimpl->SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
    return true;
  }

  // The user inputs queued for the device manager, as pass-through tasks.
  bool DrainDeviceManager() {
    CImgQueue* pimgqueue = m_p->apimgqueue[DEV_SCANQ_DEVICEMANAGER];
    // Pop does not block, so this empties what is queued now and returns. The first entry the
    // device refuses ends the draining, and ImageLoop then ends the scan with DEV_STS_FAIL.
    while (pimgqueue->Pop(m_p->ptexts->szEntry, sizeof(m_p->ptexts->szEntry), nullptr, nullptr, 0, false) != DEV_STS_NOIMAGEAVAILABLE) {
      OSLOG(OS_LOG_DEBUG, "ScanThread: message to device manager <\n%s>...", m_p->ptexts->szEntry);
      // The pass-through of the scanner's library, as the sorting features use it.
      bool blOk = m_p->pdevdevice->SetSortingFeature(0, m_p->ptexts->szEntry) == DEV_STS_SUCCESS;
      if (!blOk) {
        OSLOG(OS_LOG_ERROR, "ScanThread: m_pimgqueueDeviceManagerScanThread failed %d...", 1);
        return false;
      }
    }
    return true;
  }

  // Gives back the images the caller has finished with. With image processing on, entries with
  // DEV_STS_SUCCESS go through pdevtapir, and all others go to the device side through ImageEnd.
  // ImageLoop calls this before each fetch, and Finish calls it once more for what is left at the
  // end.
  void DrainImageEnds() {
    CImgQueue* pimgqueue = m_p->apimgqueue[DEV_SCANQ_IMAGEENDTOSEND];
    EDEVSTS edevsts;
    while ((edevsts = pimgqueue->Pop(m_p->ptexts->szEntry, sizeof(m_p->ptexts->szEntry), nullptr, nullptr, 0, false)) !=
           DEV_STS_NOIMAGEAVAILABLE) {
      if (edevsts == DEV_STS_SUCCESS && m_p->blTapir)
        m_p->pdevtapir->ImageEnd(m_p->edbidfirmwareScan, m_p->ptexts->szEntry);
      else
        m_pdevscan->ImageEnd(m_p->ptexts->szEntry, true, false);
    }
  }

  // The output queue is full while image processing takes part: blank
  // entries at its head are given back, then the thread waits a little.
  void QueueFull() {
    CImgQueue* pimgqueue = m_p->apimgqueue[DEV_SCANQ_OUTPUT];
    // Blank entries are dropped only while no image-available is raised. The loop stops at the
    // first entry that is not blank, so the entries the caller will read keep their order.
    if (!m_p->pdevimpl->IsImageAvailableRaised()) {
      OSLOG(OS_LOG_DEBUG, "The scan queue is full. Try to unplug the scan queue by sending imageends...");
      while (pimgqueue->PeekAtEdevsts() == DEV_STS_BLANKIMAGE)
        pimgqueue->Pop(nullptr, 0, nullptr, nullptr, 0, false);
    }
    // Logged once per full spell. ImageLoop resets the flag as soon as it gets past the full
    // check, which keeps a long wait from flooding the log.
    if (!m_blQueueFullLogged) OSLOG(OS_LOG_DEBUG, "The scan queue is full, so we're doing some waits...%d", 0);
    m_blQueueFullLogged = true;
    A::Wait(m_p, m_posthread, DEV_SCAN_QUEUEFULLWAIT);
  }

  // One round checks for reasons to end, serves the two incoming queues, makes sure there is room,
  // and then fetches one device status. A wait is followed by a whole new round, so a halt or a
  // lost device is noticed before anything more is fetched.
  void ImageLoop(ScanExit* a_pscanexit) {
    for (;;) {
      if (Offline()) {
        OSLOG(OS_LOG_ERROR, "ScanThread: device off-line...");
        AskDeviceToStop();
        *a_pscanexit = PushAndEnd(DEV_STS_DISCONNECTED);
        return;
      }
      EOSTHREADCMD eosthreadcmd = m_posthread->GetCommand();
      if (Halting(eosthreadcmd)) {
        OSLOG(OS_LOG_DEBUG, "ScanThread: OS_THREADCMD_HALT request...");
        AskDeviceToStop();
        *a_pscanexit = PushAndEnd(Stop());
        return;
      }
      if (eosthreadcmd != OS_THREADCMD_NONE) {
        OSLOG(OS_LOG_ASSERT, "ScanThread: unrecognized eosthreadcmd...%d", (int)eosthreadcmd);
        AskDeviceToStop();
        *a_pscanexit = PushAndEnd(DEV_STS_FAIL);
        return;
      }
      // A stop request does not end the loop. The scanner is told once, and the thread goes on
      // taking output until the device reports the end of the job or an error, so images already
      // under way still reach the caller.
      if (m_p->blStopRequested.load() && !m_blDeviceTold) {
        OSLOG(OS_LOG_DEBUG, "ScanThread: ScanRequestStop...");
        // Set before the call, so the request is not repeated even if it fails. AskDeviceToStop is
        // not used here because the result matters.
        m_blDeviceTold = true;
        EDEVSTS edevsts = m_p->pdevdevice->ScanRequestStop(m_p->edbidfirmwareScan);
        if (edevsts != DEV_STS_SUCCESS) {
          OSLOG(OS_LOG_ERROR, "ScanThread: ScanRequestStop failed %d...", (int)edevsts);
          *a_pscanexit = PushAndEnd(edevsts);
          return;
        }
      }
      if (!DrainDeviceManager()) {
        *a_pscanexit = PushAndEnd(DEV_STS_FAIL);
        return;
      }
      // EndOfSheet raises blPaperOnDemandWait, and no further output is fetched while it is set.
      // Commands, stop requests and device manager entries are still handled in each round,
      // because they come before this check.
      if (m_p->blPaperOnDemand && m_p->blPaperOnDemandWait.load()) {
        OSLOG(OS_LOG_DEBUG, "ScanThread: Wait for getoutput from caller on paperondemand mode");
        A::Wait(m_p, m_posthread, DEV_SCAN_QUEUEFULLWAIT);
        continue;
      }
      DrainImageEnds();
      // The limit is the cache size. IsFull leaves end-of-sheet entries out, so with a limit of 3,
      // three images and two sheet ends count as full, and two images and four sheet ends do not.
      if (m_p->blTapir && m_p->apimgqueue[DEV_SCANQ_OUTPUT]->IsFull((unsigned int)m_p->iCacheSize)) {
        QueueFull();
        continue;
      }
      m_blQueueFullLogged = false;
      OSLOG(OS_LOG_DEBUG, "ScanThread: image begin...");
      // The report lands in one shared buffer that OnDeviceStatus and its helpers read. It has to
      // be used up before the next round, which writes over it.
      EDEVSTS edevsts = m_p->pdevdevice->GetOutput(m_p->edbidfirmwareScan, m_p->ptexts->szReport, sizeof(m_p->ptexts->szReport));
      m_edevstsLast = edevsts;
      if (!OnDeviceStatus(edevsts, a_pscanexit)) return;
    }
  }

  // One device status; false when the scan ends.
  bool OnDeviceStatus(EDEVSTS a_edevsts, ScanExit* a_pscanexit) {
    const char* szReport = m_p->ptexts->szReport;
    switch (a_edevsts) {
      case DEV_STS_SUCCESS:
      case DEV_STS_ECDOCUSTOMLEARNFAIL:
      case DEV_STS_USERACTION: {
        // Matches the start of the value, so any useraction beginning with "show" counts. Such a
        // report must carry an image, whereas a plain button press may come without one.
        bool blShow = strstr(szReport, "<useraction>show") != nullptr;
        bool blNeedsImage = a_edevsts != DEV_STS_USERACTION || blShow;
        if (blNeedsImage && !A::Holds(szReport, "reportimage")) return NoReportImage(a_pscanexit);
        // The flag outlives this report: a successful image clears it, a user action sets it, and
        // EndOfSheet uses it to leave the sheet out of the page counts.
        if (a_edevsts == DEV_STS_SUCCESS) m_blUserAction = false;
        if (a_edevsts == DEV_STS_USERACTION) {
          m_blUserAction = true;
          if (!blShow) OSLOG(OS_LOG_DEBUG, "ScanThread: useraction button...");
        } else if (!(a_edevsts == DEV_STS_ECDOCUSTOMLEARNFAIL && m_blUserAction)) {
          // Skipped for user actions and for a failed custom learn that follows one, so their
          // reports do not change the printer index or stamp count.
          ReadImageFacts(szReport);
        }
        // Remembered until the end of the sheet, because a baffle sheet must not raise the page
        // counts.
        if (A::FieldIs(szReport, "imagetype", "bafflebackground")) m_blBaffle = true;
        if (m_p->blTapir && A::Holds(szReport, "reportimage")) {
          EDEVSTS edevsts = m_pdevscan->ProcessImage(m_posthread, a_edevsts, szReport);
          // A cancel from image processing is an ordinary way to end and is not logged as an
          // error, but like every failure it stops the device and becomes the closing status.
          if (edevsts == DEV_STS_SUCCESS) return true;
          if (edevsts != DEV_STS_CANCEL) OSLOG(OS_LOG_ERROR, "ScanThread: ProcessImage failed...%d", (int)edevsts);
          AskDeviceToStop();
          *a_pscanexit = PushAndEnd(edevsts);
          return false;
        }
        return OneImage(a_edevsts, a_pscanexit);
      }
      case DEV_STS_NOIMAGEAVAILABLE:
        OSLOG(OS_LOG_DEBUG, "ScanThread: getoutput (noimageavailable)...");
        // The count and the signal let a caller blocked on the output learn that the device was
        // asked and had nothing. The wait of at most 50 ms then keeps the loop from spinning.
        m_p->u32NoImageAnswers.fetch_add(1);
        A::SignalOutput(m_p);
        A::Wait(m_p, m_posthread, DEV_SCAN_IMAGEPOLL);
        return true;
      case DEV_STS_ENDOFSHEET:
        return EndOfSheet(a_pscanexit);
      case DEV_STS_ENDOFJOB:
        EndOfJob(a_pscanexit);
        return false;
      // Paper jams, multifeeds and all statuses without a case of their own arrive here and end
      // the scan. Finish turns them into their error text and event.
      default:
        OSLOG(OS_LOG_DEBUG, "ScanThread: image end (error)...");
        OSLOG(OS_LOG_DEBUG, "ScanThread: error...%d", (int)a_edevsts);
        AskDeviceToStop();
        *a_pscanexit = PushAndEnd(a_edevsts);
        return false;
    }
  }

  bool NoReportImage(ScanExit* a_pscanexit) {
    OSLOG(OS_LOG_DEBUG, "ScanThread: image end (error)...");
    OSLOG(OS_LOG_ERROR, "ScanThread: GetOutput return success but not reportimage...");
    *a_pscanexit = PushAndEnd(DEV_STS_FAIL);
    return false;
  }

  // Printer index, stamp count and multifeed of an image report.
  void ReadImageFacts(const char* a_szReport) {
    char szValue[DEV_SCAN_FIELDSIZE];
    A::Field(a_szReport, "printerindex", szValue, sizeof(szValue));
    // An empty value means the report does not name the field, and the earlier index then stays in
    // force.
    if (szValue[0]) {
      m_iPrinterPrevious = m_iPrinterCurrent;
      m_iPrinterCurrent = atoi(szValue);
      m_p->iPrinterIndex = m_iPrinterCurrent;
    }
    A::Field(a_szReport, "stampcount", szValue, sizeof(szValue));
    if (szValue[0]) m_p->iStampCountPending = atoi(szValue);
    if ((m_iMultifeedCount == 0 || m_iPrinterCurrent != m_iPrinterPrevious) &&
        A::FieldIs(a_szReport, "multifeed", "true"))
      m_iMultifeedCount++;
  }

  // An image without image processing.
  bool OneImage(EDEVSTS a_edevsts, ScanExit* a_pscanexit) {
    const char* szReport = m_p->ptexts->szReport;
    // Images held back here and in the next two cases are given straight back to the device with
    // ImageEnd. Nothing is queued for them and the image counters do not move.
    if (A::FieldIs(szReport, "imagetype", "bafflebackground")) {
      OSLOG(OS_LOG_DEBUG, "ScanThread: image end (baffle)...");
      m_pdevscan->ImageEnd(szReport, true, false);
      return true;
    }
    if (m_p->blTogglePatch && A::FieldIs(szReport, "patchdetected", "true") &&
        A::FieldIs(szReport, "patchtype", "patchtype4")) {
      OSLOG(OS_LOG_DEBUG, "ScanThread: image end (toggle)...");
      m_pdevscan->ImageEnd(szReport, true, false);
      return true;
    }
    bool blUserAction = A::Holds(szReport, "useraction");
    // A user action image is not tested for being blank, since the caller needs it whatever it
    // looks like.
    if (!blUserAction && m_pdevscan->DiscardBlankImage(szReport)) {
      OSLOG(OS_LOG_DEBUG, "ScanThread: image end (blank)...");
      m_pdevscan->ImageEnd(szReport, true, false);
      // Together with blParkedSheet this tells EndOfSheet that the sheet may still be held in the
      // scanner with no image for the caller to act on.
      m_p->blBlankDiscarded.store(true);
      if (A::FieldIs(szReport, "paperdestination", "parked")) m_p->blParkedSheet = true;
      return true;
    }
    m_p->blImageDelivered = true;
    // The expected image goes in first: once the output is pushed the caller
    // may take it and send its imageend at once.
    if (!blUserAction) {
      OSLOG(OS_LOG_DEBUG, "imgqueue: ScanThread (ImageEnd)...");
      if (!A::Push(m_p, DEV_SCANQ_EXPECTED, DEV_STS_ENDOFOUTPUT, szReport, szReport, nullptr)) {
        *a_pscanexit = LowMemory();
        return false;
      }
    }
    OSLOG(OS_LOG_DEBUG, "imgqueue: ScanThread (Scan)...");
    if (!A::Push(m_p, DEV_SCANQ_OUTPUT, a_edevsts, szReport, nullptr, m_p->aiDevice)) {
      *a_pscanexit = LowMemory();
      return false;
    }
    OSLOG(OS_LOG_DEBUG, "ScanThread: image end (success)...");
    // The counters go up after the push, so the values handed over with an image do not include
    // that image yet. User actions and previews are delivered but not counted.
    if (!blUserAction && !m_p->blPreview) {
      m_p->aiDevice[DEV_COUNT_IMAGE]++;
      m_p->aiDevice[DEV_COUNT_PAGEIMAGE]++;
      m_p->blSheetImage = true;
      // The result -1 means that the image at the head belongs to a sheet whose end has not been
      // queued. The callback is then held back, and EndOfSheet makes it once the end is there.
      if (m_p->apimgqueue[DEV_SCANQ_OUTPUT]->CheckEndOfSheetStatus(false, false) != -1) A::CallImageAvailable(m_p);
    }
    return true;
  }

  bool EndOfSheet(ScanExit* a_pscanexit) {
    OSLOG(OS_LOG_DEBUG, "ScanThread: image end (DEV_STS_ENDOFSHEET)...");
    // The number starts at 1 for each sheet. Two counted images take it from 1 to 3, and the end
    // of the sheet puts it back to 1.
    m_p->aiDevice[DEV_COUNT_PAGEIMAGE] = 1;
    if (!m_p->blPreview) {
      bool blCounts = !m_blBaffle && !m_blUserAction;
      if (blCounts) {
        m_p->aiDevice[DEV_COUNT_PAGE]++;
        m_p->aiDevice[DEV_COUNT_PAGESIDE]++;
      }
      // Image processing keeps its own set of counters, which must move in step with the device's
      // at each sheet end.
      if (m_p->blTapir) {
        m_p->aiTapir[DEV_COUNT_PAGEIMAGE] = 1;
        if (blCounts) {
          m_p->aiTapir[DEV_COUNT_PAGE]++;
          m_p->aiTapir[DEV_COUNT_PAGESIDE]++;
        }
      }
    }
    // All three must hold: no image of the sheet was counted, a blank was discarded, and a report
    // said the sheet was parked. No image then leads the caller to deal with the sheet, so the
    // thread ejects it itself.
    if (!m_p->blSheetImage && m_p->blBlankDiscarded.load() && m_p->blParkedSheet) {
      OSLOG(OS_LOG_DEBUG, "Found Parked sheet (ENDOFSHEET)");
      EDEVSTS edevsts = m_pdevscan->EjectParkedSheet();
      if (edevsts != DEV_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Failed to eject the parked sheet: %d", (int)edevsts);
        // The sheet flags are cleared on this path as well, since the return skips the common
        // reset below.
        m_p->blSheetImage = m_p->blParkedSheet = false;
        *a_pscanexit = PushAndEnd(DEV_STS_ENDOFSHEET);
        return false;
      }
    }
    m_p->blSheetImage = m_p->blParkedSheet = false;
    // The flag covers the whole run, not one sheet. Blank sheets before the first delivered image
    // produce no end-of-sheet entry, while a blank sheet after it does.
    if (m_p->blImageDelivered) {
      if (!A::Push(m_p, DEV_SCANQ_OUTPUT, DEV_STS_ENDOFSHEET, nullptr, nullptr, nullptr)) {
        *a_pscanexit = LowMemory();
        return false;
      }
      A::CallImageAvailable(m_p);
      // Raised after the sheet end has been queued and announced. From the next round on,
      // ImageLoop holds off fetching until the flag is cleared. Outside paper-on-demand mode this
      // stores false.
      m_p->blPaperOnDemandWait.store(m_p->blPaperOnDemand);
      // A caller already waiting learns that the thread now waits for it.
      if (m_p->blPaperOnDemand) A::SignalOutput(m_p);
    }
    // These describe a single sheet and have to start clean for the next one.
    m_blBaffle = m_blUserAction = false;
    m_iMultifeedCount = 0;
    return true;
  }

  void EndOfJob(ScanExit* a_pscanexit) {
    OSLOG(OS_LOG_DEBUG, "ScanThread: image end (DEV_STS_ENDOFJOB)...");
    if (!m_p->blImageDelivered && !m_p->blPreview && m_p->blAdfFlatbed && m_p->iScanPaperSource == 2 &&
        (!m_p->blPaperDetectable || m_p->blPromptToStart)) {
      // The feeder gave nothing: the next feeder check reads empty once, and
      // the next image-available event asks for the flatbed.
      m_p->blFeederEmptyOnce.store(true);
      m_p->pdevimpl->SetSwitchToFlatbed(true);
    }
    *a_pscanexit = PushAndEnd(DEV_STS_ENDOFJOB);
    m_p->blSheetImage = m_p->blParkedSheet = false;
  }

  // May change the status it is given. A device found off-line here turns any end into
  // DEV_STS_DISCONNECTED, and Finish uses that result for the history and the error flag. The
  // status to be pushed was fixed earlier and is not affected.
  void PostEvents(EDEVSTS* a_pedevsts) {
    CDevImpl* pdevimpl = m_p->pdevimpl;
    switch (*a_pedevsts) {
      case DEV_STS_DOUBLEDOCUMENT:
        pdevimpl->SetDriverEvent(DEV_EVENT_MULTIFEED, nullptr);
        break;
      case DEV_STS_PAPERJAM:
        pdevimpl->SetDriverEvent(DEV_EVENT_PAPERJAM, nullptr);
        break;
      case DEV_STS_ENDOFJOB:
        // Needed only when nothing was delivered: without it, a caller waiting for the event would
        // not come to read the end of the job.
        if (!m_p->blImageDelivered) pdevimpl->SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
        break;
      default:
        pdevimpl->SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
        break;
    }
    if (*a_pedevsts == DEV_STS_DISCONNECTED || Offline()) {
      pdevimpl->SetDriverEvent(DEV_EVENT_DEVICEOFFLINE, nullptr);
      *a_pedevsts = DEV_STS_DISCONNECTED;
    }
  }

  void Finish(const ScanExit& a_scanexit) {
    EDEVSTS edevsts = a_scanexit.edevstsEnd;
    OSLOG(OS_LOG_PROTOCOL, "Exiting thread... edevsts=%d", (int)edevsts);
    // The message is left up when the end status is DEV_STS_DISCONNECTED.
    if (edevsts != DEV_STS_DISCONNECTED && m_p->blMessageShown) Message(DEV_MSG_CLEAR, 0);
    for (const ErrorText& errortext : s_aerrortext) {
      if (errortext.edevsts != edevsts) continue;
      m_p->pdevimpl->SetLastErrorText(errortext.szText);
      break;
    }
    PostEvents(&edevsts);
    // The index held is the one printed last, so it moves on by one for the next scan if this run
    // counted an image. A last index of 7 becomes 8.
    if (m_p->aiDevice[DEV_COUNT_IMAGE] != m_p->aiCountsAtStart[0]) m_p->iPrinterIndex++;
    // Stored into the setting by ScanEnd, on the caller's thread.
    m_p->blPrinterIndexPending = true;
    if (edevsts == DEV_STS_DOUBLEDOCUMENT && m_p->iMultifeedResponse != 6) m_p->iMultifeeds++;
    // These ends are recorded as no error. A paper jam and a multifeed are among them, although
    // both have an error text and an event of their own.
    bool blError = !(edevsts == DEV_STS_SUCCESS || edevsts == DEV_STS_CANCEL || edevsts == DEV_STS_DOUBLEDOCUMENT ||
                     edevsts == DEV_STS_ENDOFJOB || edevsts == DEV_STS_NOIMAGEAVAILABLE ||
                     edevsts == DEV_STS_PAPERJAM || edevsts == DEV_STS_NOMEDIA);
    // Accumulators and history, written by ScanEnd on the caller's thread.
    m_p->edevstsData = edevsts;
    m_p->iDataImages = m_p->aiDevice[DEV_COUNT_IMAGE] - m_p->aiCountsAtStart[0];
    m_p->iDataPages = m_p->aiDevice[DEV_COUNT_PAGE] - m_p->aiCountsAtStart[1];
    m_p->blDataError = blError;
    // Set after the other data fields, as the mark that there is something for ScanEnd to write.
    m_p->blDataPending = true;
    // The closing status, on the node kept for it.
    if (a_scanexit.blPush)
      m_p->apimgqueue[DEV_SCANQ_OUTPUT]->Push(a_scanexit.edevstsPush, nullptr, nullptr, nullptr, false, true);
    A::SignalOutput(m_p);
    A::CallImageAvailable(m_p);
    // ProcessImageCleanup: image processing announces once more.
    if (m_p->blTapir) A::CallImageAvailable(m_p);
    // Images the caller returned while the thread was closing are still handed back here, as
    // ImageLoop no longer runs.
    DrainImageEnds();
    // Nothing but waking the waiters may follow this, since others may take the thread's work as
    // done once they see it. The second signal is for those waiting for this flag rather than for
    // the closing status.
    m_p->blThreadEnded.store(true);
    A::SignalOutput(m_p);
    (void)m_edevstsLast;
    (void)m_edbidfirmwarePartner;
  }

  CDevScan* m_pdevscan;
  DevScanState* m_p;
  COsThread* m_posthread;
  EDEVSTS m_edevstsLast = DEV_STS_SUCCESS;
  EDBID_FIRMWARE m_edbidfirmwarePartner = DB_ID_FIRMWARE_ENUM_NONE;
  // Covers one run, so each new scan can send its own stop request.
  bool m_blDeviceTold = false;
  bool m_blBaffle = false;
  bool m_blUserAction = false;
  bool m_blQueueFullLogged = false;
  int m_iMultifeedCount = 0;
  int m_iPrinterCurrent = -1;
  int m_iPrinterPrevious = -1;
};

}  // namespace

// Entry point of the thread. The return value is null in every case: the outcome travels through
// the scan state and the output queue. The run object lives on this stack frame and goes away when
// the thread ends.
void* CDevScan::OsThreadProcScanThread(void* a_pvArg) {
  COsThread* posthread = (COsThread*)a_pvArg;
  if (!posthread) {
    OSLOG(OS_LOG_ASSERT, "a_pvArg is NULL...");
    return nullptr;
  }
  CDevScan* pdevscan = (CDevScan*)posthread->GetArg();
  if (!pdevscan || !pdevscan->m_p) {
    OSLOG(OS_LOG_ASSERT, "Thread arg is NULL...");
    return nullptr;
  }
  CScanRun scanrun(pdevscan, pdevscan->m_p, posthread);
  scanrun.Run();
  return nullptr;
}
