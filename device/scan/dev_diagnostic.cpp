// dev_diagnostic.cpp: firmware diagnostics: the nested session (database
// diagnostic mode, device begin and end, the thread "FwDiagnostic"), one
// diagnostic in its own bracket, and the input states.
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_calibrate.h"
#include "dev_calibrate_state.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_dbstates.h"
#include "os_coslog.h"
#include "os_costhread.h"

namespace {

// The settings the thread toggles while they read "cycle": the value that
// means cycle, the value toggled with "off" (1), and the interval.
struct DevDiagnosticCycle {
  int iId;
  int iCycle;
  // The other half of the toggle: the fan row alternates 1 and 2 while the setting reads 3, the
  // flatbed row 1 and 3 while it reads 4.
  int iOn;
  // Zero makes the setting due on every pass, so only the pass length spaces its toggles.
  int iIntervalMs;
};
// A row's position is also its index in the remembered-value and next-time arrays of
// DiagnosticRunCycle.
constexpr DevDiagnosticCycle s_acycle[] = {
    {DB_ID_DIAGCOOLINGFAN, 3, 2, 3000},   {DB_ID_DIAGFEEDERCLUTCH, 3, 2, 3000},
    {DB_ID_DIAGELEVATOR, 3, 2, 6000},     {DB_ID_DIAGFRONTLAMPS, 3, 2, 3000},
    {DB_ID_DIAGREARLAMPS, 3, 2, 3000},    {DB_ID_DIAGREAREXIT, 3, 2, 3000},
    {DB_ID_DIAGTRANSPORTMOTOR, 3, 2, 3000}, {DB_ID_DIAGTRAY, 3, 2, 3000},
    {DB_ID_DIAGFLATBED, 4, 3, 0},         {DB_ID_DIAGBACKGROUNDFRONT, 3, 2, 3000},
    {DB_ID_DIAGBACKGROUNDREAR, 3, 2, 3000}};
constexpr int DEV_DIAGNOSTICCYCLES = (int)(sizeof(s_acycle) / sizeof(s_acycle[0]));

// The settings forced to their defaults when a session begins, in this order.
constexpr int s_aiReset[] = {DB_ID_DIAGCOOLINGFAN,   DB_ID_DIAGFEEDERCLUTCH,    DB_ID_DIAGFRONTLAMPS,
                             DB_ID_DIAGREARLAMPS,    DB_ID_DIAGREAREXIT,        DB_ID_DIAGTRAY,
                             DB_ID_DIAGFLATBED,      DB_ID_DIAGIMAGETEST,       DB_ID_DIAGLOCKCAMERA,
                             DB_ID_DIAGTRANSPORTMOTOR, DB_ID_DIAGBACKGROUNDFRONT, DB_ID_DIAGBACKGROUNDREAR,
                             DB_ID_DIAGELEVATOR};

// A pass sleeps this long: the intervals are seconds, so a pass in a tenth
// of one keeps them and leaves the processor to others.
constexpr int DEV_DIAGNOSTICPASSMS = 100;
constexpr unsigned DEV_DIAGNOSTICSTOPMS = 70000;

// The session methods test this first because they then use GetDevDevice() without a null check of
// their own.
bool DeviceOnline(DevCalibrateState* a_p) {
  return a_p->pdevimpl->GetDeviceStatus() == DEV_DEVICESTATE_ONLINE && a_p->pdevimpl->GetDevDevice();
}

// Only the key's existence counts; its value is not read.
bool HasFlatbedLibrary(DevCalibrateState* a_p) {
  return a_p->pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
}

// One pass over the table: each setting at "cycle" whose time has come is sent its next value.
void DiagnosticPass(DevCalibrateState* a_p, int* a_aiRemembered, int64_t* a_ai64Next) {
  CDatabase* pdatabase = a_p->pdatabase;
  for (int i = 0; i < DEV_DIAGNOSTICCYCLES; i++) {
    const DevDiagnosticCycle& cycle = s_acycle[i];
    if (!pdatabase->IsIdSupported(cycle.iId)) continue;
    if (pdatabase->GetCurrentLongFromId(cycle.iId) != cycle.iCycle) {
      // Leaving cycle clears the due time, so a later return to cycle waits a full interval again.
      // The remembered value stays, and the toggle resumes from it.
      a_ai64Next[i] = 0;
      continue;
    }
    const int64_t i64Now = DevCalibrateNowMs();
    // The first pass at cycle only sets the due time: at 10000 with an interval of 3000 it becomes
    // 13000, and passes before that send nothing. With an interval of 0 the setting is due in this
    // same pass.
    if (a_ai64Next[i] == 0) a_ai64Next[i] = i64Now + cycle.iIntervalMs;
    if (i64Now < a_ai64Next[i]) continue;
    // Anything but 1 is followed by 1, and 1 by the row's on value, so a remembered 2 sends 1,
    // then 2, then 1.
    const int iNext = a_aiRemembered[i] != 1 ? 1 : cycle.iOn;
    a_p->pdevimpl->GetDevDevice()->DiagnosticRun(cycle.iId, iNext);
    a_aiRemembered[i] = iNext;
    // Counted from this pass and not from the missed due time: due at 13000 but seen at 13080, the
    // next is 16080. A late pass therefore shifts the rhythm and causes no burst of catch-up
    // sends.
    a_ai64Next[i] = i64Now + cycle.iIntervalMs;
  }
}

void DiagnosticRunCycle(DevCalibrateState* a_p, COsThread* a_posthread) {
  OSLOG(OS_LOG_INFO, ">>> CDevImpl::DiagnosticRunCycle()");
  int aiRemembered[DEV_DIAGNOSTICCYCLES] = {};
  int64_t ai64Next[DEV_DIAGNOSTICCYCLES] = {};
  // Seeds the toggle with the defaults, the same values DiagnosticBegin stored before it started
  // the thread. A default of 1 makes the on value the first one sent; any other default makes it
  // 1.
  for (int i = 0; i < DEV_DIAGNOSTICCYCLES; i++)
    if (a_p->pdatabase->IsIdSupported(s_acycle[i].iId))
      aiRemembered[i] = a_p->pdatabase->GetDefaultLongFromId(s_acycle[i].iId);
  while (a_posthread->GetCommand() == OS_THREADCMD_NONE) {
    DiagnosticPass(a_p, aiRemembered, ai64Next);
    a_posthread->WaitForEvent(DEV_DIAGNOSTICPASSMS, __FILE__, __LINE__);
  }
  // Any command ends the loop; the two expected ones end it quietly, another is logged and ends it
  // just the same.
  const EOSTHREADCMD eosthreadcmd = a_posthread->GetCommand();
  if (eosthreadcmd != OS_THREADCMD_HALT && eosthreadcmd != OS_THREADCMD_CALIBRATIONEND)
    OSLOG(OS_LOG_ERROR, "Unrecognized eosthreadcmd...%d", (int)eosthreadcmd);
}

// Start hands over the state as the thread's argument; without a thread object or that argument
// there is nothing to cycle, and the procedure ends at once.
void* OsThreadProcDiagnostic(void* a_pvThread) {
  COsThread* posthread = static_cast<COsThread*>(a_pvThread);
  DevCalibrateState* p = posthread ? static_cast<DevCalibrateState*>(posthread->GetArg()) : nullptr;
  if (!p) {
    OSLOG(OS_LOG_ERROR, "a_pvArg is NULL...");
    return nullptr;
  }
  DiagnosticRunCycle(p, posthread);
  return nullptr;
}

// Every supported diagnostic setting back to its default, sending nothing.
void ResetDiagnosticSettings(CDatabase* a_pdatabase) {
  // Raised before the first write and cleared after the last, so that every default is stored
  // under this state.
  a_pdatabase->SetDbState(DB_STATE_DEVICE);
  for (int iId : s_aiReset)
    if (a_pdatabase->IsIdSupported(iId))
      a_pdatabase->SetCurrentLongFromId(iId, a_pdatabase->GetDefaultLongFromId(iId), true);
  a_pdatabase->ClearDbState(DB_STATE_DEVICE);
}

}  // namespace

// Opens a session or joins the one already open. Only the outermost call resets the settings,
// tells the device and starts the thread; an inner call refreshes the two run-time keys and adds
// to the count.
EDEVSTS CDevCalibrate::DiagnosticBegin(bool a_blService) {
  if (!m_p || !DeviceOnline(m_p)) return DEV_STS_FAIL;
  CDatabase* pdatabase = m_p->pdatabase;
  pdatabase->ConfigSetNumber("diagruntimeout", 0, DB_CONFIGTARGET_COMMON);
  pdatabase->ConfigSetNumber("diagendtime", 0, DB_CONFIGTARGET_COMMON);
  // A service session leaves this state unset, and unless something else set it
  // DiagnosticGetInputResult then asks the device nothing.
  if (!a_blService) pdatabase->SetDbState(DEV_DBSTATE_DIAGNOSTIC);
  // The test sees the count before the increment: the first call reads 0, leaves 1 and goes on; a
  // second reads 1, leaves 2 and returns here.
  if (m_p->iDiagnosticNesting++ > 0) return DEV_STS_SUCCESS;
  // Must precede the thread's start, or its first pass could act on a cycle value left by an
  // earlier session.
  ResetDiagnosticSettings(pdatabase);
  CDevDevice* pdevdevice = m_p->pdevimpl->GetDevDevice();
  EDEVSTS edevsts = pdevdevice->DiagnosticBegin(DB_ID_FIRMWARE_ENUM_ADF);
  if (HasFlatbedLibrary(m_p)) edevsts = pdevdevice->DiagnosticBegin(DB_ID_FIRMWARE_ENUM_FLATBED);
  // Started last, since its passes send diagnostics that belong inside the device's begin and end.
  if (m_p->posthreadDiagnostic->Start("FwDiagnostic", OsThreadProcDiagnostic, m_p) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "Start failed...FwDiagnostic");
  return edevsts;
}

EDEVSTS CDevCalibrate::DiagnosticEnd() {
  if (!m_p || !DeviceOnline(m_p)) return DEV_STS_FAIL;
  // An inner end only lowers the count: 2 becomes 1 and the session, its thread included, stays
  // open.
  if (m_p->iDiagnosticNesting > 1) {
    m_p->iDiagnosticNesting--;
    return DEV_STS_SUCCESS;
  }
  // An end without a begin succeeds and sends nothing.
  if (m_p->iDiagnosticNesting == 0) return DEV_STS_SUCCESS;
  m_p->iDiagnosticNesting = 0;
  // The thread is stopped before the device is told to end, so that no toggle follows the end.
  m_p->posthreadDiagnostic->Stop(false, DEV_DIAGNOSTICSTOPMS);
  CDevDevice* pdevdevice = m_p->pdevimpl->GetDevDevice();
  EDEVSTS edevsts = pdevdevice->DiagnosticEnd(DB_ID_FIRMWARE_ENUM_ADF);
  if (HasFlatbedLibrary(m_p)) edevsts = pdevdevice->DiagnosticEnd(DB_ID_FIRMWARE_ENUM_FLATBED);
  m_p->pdatabase->ClearDbState(DEV_DBSTATE_DIAGNOSTIC);
  return edevsts;
}

// Sends its own begin and end around one diagnostic, without touching the nesting count, the
// settings or the thread.
EDEVSTS CDevCalibrate::DiagnosticRun(const char* a_szType, const char* a_szValue) {
  if (!m_p || !DeviceOnline(m_p)) return DEV_STS_FAIL;
  CDevDevice* pdevdevice = m_p->pdevimpl->GetDevDevice();
  // Read once, so that begin and end name the same firmware even if the database's selection
  // changes during the run.
  const EDBID_FIRMWARE edbidfirmware = (EDBID_FIRMWARE)m_p->pdatabase->GetFirmware();
  pdevdevice->DiagnosticBegin(edbidfirmware);
  const EDEVSTS edevsts = pdevdevice->DiagnosticRun(a_szType, a_szValue, nullptr);
  pdevdevice->DiagnosticEnd(edbidfirmware);
  return edevsts;
}

// Success does not prove that a_pdevicelog was filled: outside diagnostic mode, or with the device
// not online, the answer is also success and the log is left as it was.
EDEVSTS CDevCalibrate::DiagnosticGetInputResult(DeviceLog* a_pdevicelog) {
  OSLOG(OS_LOG_INFO, ">>> CDevImpl::DiagnosticGetInputResult()");
  if (!m_p || !m_p->pdatabase->TestDbState(DEV_DBSTATE_DIAGNOSTIC) || !DeviceOnline(m_p)) return DEV_STS_SUCCESS;
  return m_p->pdevimpl->GetDevDevice()->DiagnosticRun("diaggetinputs", nullptr, a_pdevicelog);
}
