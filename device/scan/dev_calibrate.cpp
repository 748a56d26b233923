// dev_calibrate.cpp: calibration: the begin on the caller's thread (with the
// wait for the target), the run on "DriverCalibrate", the end that sends
// calibrateend once, and the status the caller polls.
#include "dev_calibrate.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_calibrate_state.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_scanclock.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_costhread.h"
#include "os_costime.h"

namespace {

constexpr int DEV_TARGETWAITMS = 10000;
constexpr int DEV_TARGETPOLLMS = 250;
constexpr int DEV_LAMPPOLLMS = 100;
constexpr int DEV_LAMPMESSAGEMS = 2000;
constexpr int DEV_CALIBRATIONTYPE_MAGNIFICATIONTEST = 5;
constexpr int DEV_CALIBRATIONTYPE_LCDCONTRAST = 6;
constexpr int DEV_CALIBRATIONTYPE_TOUCHSCREEN = 11;

bool Online(DevCalibrateState* a_p) {
  return a_p->pdevimpl->GetDeviceStatus() == DEV_DEVICESTATE_ONLINE && a_p->pdevimpl->GetDevDevice();
}

void Message(DevCalibrateState* a_p, EDEVMSG a_edevmsg, int a_iValue = 0) {
  a_p->pdevimpl->MessageProc(DEV_DLG_CALIBRATION, a_edevmsg, nullptr, a_iValue, DEV_BUTTONS_NONE);
}

// The target is waited for only on the feeder, when the transport starts by
// itself, the feeder is empty and the calibration needs paper at all.
bool WaitsForTarget(DevCalibrateState* a_p) {
  CDatabase* pdatabase = a_p->pdatabase;
  if (pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED) return false;
  if (pdatabase->GetCurrentLongFromId(DB_ID_TRANSPORTAUTOSTART) != 2) return false;
  const int iType = pdatabase->GetCurrentLongFromId(DB_ID_CALIBRATIONTYPE);
  if (iType == DEV_CALIBRATIONTYPE_LCDCONTRAST || iType == DEV_CALIBRATIONTYPE_TOUCHSCREEN) return false;
  // The scan's own view of the feeder: a model without a paper sensor (or
  // with the check switched off) never reads empty.
  return a_p->pdevimpl->ScanIsFeederLoaded(true) == 1;
}

// 250 ms polls until the target is in the feeder (status unchanged), the
// end was asked for (cancel) or 10 s have gone (fail).
void WaitForTarget(DevCalibrateState* a_p) {
  Message(a_p, DEV_MSG_WAITFORPAPER, DEV_TARGETWAITMS / 1000);
  const int64_t i64Deadline = DevCalibrateNowMs() + DEV_TARGETWAITMS;
  for (;;) {
    if (a_p->blEnded.load()) {
      a_p->iStatus = DEV_STS_CANCEL;
      return;
    }
    if (a_p->pdevimpl->ScanIsFeederLoaded(true) != 1) return;
    if (DevCalibrateNowMs() >= i64Deadline) {
      Message(a_p, DEV_MSG_NOTARGET);
      a_p->iStatus = DEV_STS_FAIL;
      return;
    }
    COsTime::Sleep(DEV_TARGETPOLLMS);
  }
}

// The run's outcome as status and message.
void RunOutcome(DevCalibrateState* a_p, EDEVSTS a_edevstsRun, EDEVSTS a_edevstsEnd) {
  if (a_edevstsRun == DEV_STS_DOUBLEDOCUMENT) {
    a_p->iStatus = DEV_STS_DOUBLEDOCUMENT;
    Message(a_p, DEV_MSG_CALIBRATIONDOUBLEDOCUMENT);
  } else if (a_edevstsRun == DEV_STS_PAPERJAM) {
    a_p->iStatus = DEV_STS_PAPERJAM;
    Message(a_p, DEV_MSG_CALIBRATIONPAPERJAM);
  } else if (a_edevstsRun != DEV_STS_SUCCESS || a_edevstsEnd != DEV_STS_SUCCESS) {
    a_p->iStatus = DEV_STS_FAIL;
    Message(a_p, DEV_MSG_CALIBRATIONFAILED);
  } else {
    a_p->iStatus = DEV_STS_SUCCESS;
    Message(a_p, DEV_MSG_CALIBRATIONDONE);
  }
}

// Waits for the lamps (100 ms steps); false when the thread is told to stop meanwhile.
bool WaitForLamps(DevCalibrateState* a_p, COsThread* a_posthread) {
  while (DevCalibrateNowMs() < a_p->i64LampReadyMs.load()) {
    a_posthread->WaitForEvent(DEV_LAMPPOLLMS, __FILE__, __LINE__);
    if (a_posthread->GetCommand() != OS_THREADCMD_NONE) return false;
  }
  return true;
}

void CalibrateRunThread(DevCalibrateState* a_p, COsThread* a_posthread) {
  OSLOG(OS_LOG_INFO, ">>> CDevImpl::CalibrateRunThread()");
  a_p->iStatus = DEV_STS_BUSY;
  const int64_t i64Remaining = a_p->i64LampReadyMs.load() - DevCalibrateNowMs();
  if (i64Remaining > DEV_LAMPMESSAGEMS) Message(a_p, DEV_MSG_LAMPSWARMING, (int)(i64Remaining / 1000));
  const EOSTHREADCMD eosthreadcmd = a_posthread->GetCommand();
  if (eosthreadcmd == OS_THREADCMD_HALT || eosthreadcmd == OS_THREADCMD_CALIBRATIONEND) {
    a_p->iStatus = DEV_STS_CANCEL;
    return;
  }
  if (eosthreadcmd != OS_THREADCMD_NONE) {
    OSLOG(OS_LOG_ERROR, "Unrecognized eosthreadcmd...%d", (int)eosthreadcmd);
    a_p->iStatus = DEV_STS_FAIL;
    return;
  }
  if (!WaitForLamps(a_p, a_posthread)) {
    a_p->iStatus = DEV_STS_CANCEL;
    return;
  }
  const bool blMagnification =
      a_p->pdatabase->GetCurrentLongFromId(DB_ID_CALIBRATIONTYPE) == DEV_CALIBRATIONTYPE_MAGNIFICATIONTEST;
  Message(a_p, blMagnification ? DEV_MSG_MAGNIFICATIONTEST : DEV_MSG_CALIBRATING);
  CDevDevice* pdevdevice = a_p->pdevimpl->GetDevDevice();
  const EDEVSTS edevstsRun = pdevdevice->CalibrateRun();
  // Whichever side sets the flag first sends calibrateend.
  EDEVSTS edevstsEnd = DEV_STS_SUCCESS;
  if (!a_p->blEnded.exchange(true)) edevstsEnd = pdevdevice->CalibrateEnd();
  RunOutcome(a_p, edevstsRun, edevstsEnd);
}

void* OsThreadProcCalibrate(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  DevCalibrateState* p = posthread ? static_cast<DevCalibrateState*>(posthread->GetArg()) : nullptr;
  if (!p) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is NULL...");
    return nullptr;
  }
  CalibrateRunThread(p, posthread);
  return nullptr;
}

}  // namespace

// The clock's test seam (declared in tests/support/dev_calibrate_seam.h):
// the scan's clock.
void DevCalibrateMoveClock(int64_t a_i64Ms) { DevScanMoveClock(a_i64Ms); }

int64_t DevCalibrateNowMs() { return DevScanNowMs(); }

CDevCalibrate::CDevCalibrate(CDatabase* a_pdatabase, CDevImpl* a_pdevimpl)
    : m_p((DevCalibrateState*)calloc(1, sizeof(DevCalibrateState))) {
  if (!m_p) return;
  m_p->pdatabase = a_pdatabase;
  m_p->pdevimpl = a_pdevimpl;
  m_p->iStatus = DEV_STS_PROCESSERROR;
  m_p->posthreadCalibrate = OSMEMNEW(COsThread);
  m_p->posthreadDiagnostic = OSMEMNEW(COsThread);
  if (!a_pdatabase || !a_pdevimpl || !m_p->posthreadCalibrate || !m_p->posthreadDiagnostic) {
    OSMEMDELETE(m_p->posthreadCalibrate);
    OSMEMDELETE(m_p->posthreadDiagnostic);
    free(m_p);
    m_p = nullptr;
  }
}

CDevCalibrate::~CDevCalibrate() {
  if (!m_p) return;
  Stop();
  OSMEMDELETE(m_p->posthreadCalibrate);
  OSMEMDELETE(m_p->posthreadDiagnostic);
  free(m_p);
}

bool CDevCalibrate::IsValid() const { return m_p != nullptr; }

void CDevCalibrate::Stop() {
  if (!m_p) return;
  m_p->posthreadCalibrate->Stop(false, DEV_CALIBRATEENDWAITMS);
  m_p->posthreadDiagnostic->Stop(false, DEV_CALIBRATEENDWAITMS);
}

EDEVSTS CDevCalibrate::CalibrateBegin() {
  if (!m_p) return DEV_STS_FAIL;
  if (!Online(m_p)) {
    m_p->iStatus = DEV_STS_FAIL;
    return DEV_STS_FAIL;
  }
  Message(m_p, DEV_MSG_OPEN);
  m_p->blEnded = false;
  m_p->iStatus = DEV_STS_SUCCESS;
  m_p->i64LampReadyMs = 0;
  m_p->pdatabase->ConfigSetNumber("lampwarmuptime", 0, DB_CONFIGTARGET_COMMON);
  if (WaitsForTarget(m_p)) WaitForTarget(m_p);
  if (m_p->iStatus != DEV_STS_SUCCESS) return (EDEVSTS)m_p->iStatus.load();
  const EDEVSTS edevsts = m_p->pdevimpl->GetDevDevice()->CalibrateBegin();
  m_p->iStatus = edevsts;
  const int iWarmup = (int)m_p->pdatabase->ConfigGetNumber("lampwarmuptime", DB_CONFIGTARGET_COMMON);
  m_p->i64LampReadyMs = DevCalibrateNowMs() + (int64_t)iWarmup * 1000;
  if (edevsts == DEV_STS_LAMPSWARMINGUP) {
    char szSeconds[16];
    snprintf(szSeconds, sizeof(szSeconds), "%d", iWarmup);
    m_p->pdevimpl->SetDriverEvent(DEV_EVENT_LAMPSWARMING, szSeconds);
    m_p->iStatus = DEV_STS_SUCCESS;
    return DEV_STS_SUCCESS;
  }
  if (edevsts != DEV_STS_SUCCESS) Message(m_p, DEV_MSG_CALIBRATIONFAILED);
  return edevsts;
}

EDEVSTS CDevCalibrate::CalibrateRun() {
  if (!m_p || !Online(m_p)) return DEV_STS_FAIL;
  // A run that ended earlier is joined here; one still running is halted.
  m_p->posthreadCalibrate->Stop(false, DEV_CALIBRATEENDWAITMS);
  m_p->iStatus = DEV_STS_BUSY;  // busy from the start, not only once the thread is up
  if (m_p->posthreadCalibrate->Start("DriverCalibrate", OsThreadProcCalibrate, m_p) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Start failed...DriverCalibrate");
    m_p->iStatus = DEV_STS_FAIL;
    return DEV_STS_FAIL;
  }
  return DEV_STS_SUCCESS;
}

EDEVSTS CDevCalibrate::CalibrateEnd() {
  if (!m_p || !Online(m_p)) return DEV_STS_FAIL;
  Message(m_p, DEV_MSG_CLOSE);
  m_p->posthreadCalibrate->SetCommand(OS_THREADCMD_CALIBRATIONEND, true);
  // Bounded: a device that never answers the run does not hold the caller for ever.
  const int64_t i64Deadline = DevCalibrateNowMs() + DEV_CALIBRATEENDWAITMS;
  while (m_p->iStatus == DEV_STS_BUSY && DevCalibrateNowMs() < i64Deadline) COsTime::Sleep(DEV_TARGETPOLLMS);
  if (m_p->iStatus == DEV_STS_BUSY) OSLOG(OS_LOG_ERROR, "CalibrateEnd: the calibration is still busy...");
  if (m_p->blEnded.exchange(true)) return DEV_STS_SUCCESS;
  return m_p->pdevimpl->GetDevDevice()->CalibrateEnd();
}

EDEVSTS CDevCalibrate::CalibrateReset() {
  if (!m_p || !Online(m_p)) return DEV_STS_FAIL;
  return m_p->pdevimpl->GetDevDevice()->CalibrateReset();
}

EDEVSTS CDevCalibrate::GetCalibrateStatus() { return m_p ? (EDEVSTS)m_p->iStatus.load() : DEV_STS_FAIL; }

void CDevCalibrate::SetCalibrateStatus(EDEVSTS a_edevsts) {
  if (m_p) m_p->iStatus = a_edevsts;
}
