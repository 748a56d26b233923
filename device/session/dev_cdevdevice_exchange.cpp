// dev_cdevdevice_exchange.cpp: one task to a device library and back (none
// while the library has reported its scanner off line, but for the ends of
// what it holds and the scan stop), and the mapping of a reply's status word
// to an EDEVSTS.
#include <cerrno>

#include "db_cdatabase.h"
#include "dev_cdevdevice_state.h"
#include "dev_dispatch.h"
#include "os_coslog.h"
#include "os_cossync.h"
#include "os_cosxmltask.h"
#include "os_taskcommand.h"

// EDEVSTS of each status number of the parser ("success" 0 ... "notowner" 25).
static const EDEVSTS s_aedevstsOfStatus[] = {
    DEV_STS_SUCCESS,           DEV_STS_FAIL,         DEV_STS_BUSY,           DEV_STS_CALIBRATIONREQUIRED,
    DEV_STS_CLEANGUIDES,       DEV_STS_COVEROPEN,    DEV_STS_CRITICALERROR,  DEV_STS_DISCONNECTED,
    DEV_STS_ECDOCUSTOMLEARNFAIL, DEV_STS_ENDOFMESSAGES, DEV_STS_FAIL /* endofinput */, DEV_STS_ENDOFJOB,
    DEV_STS_ENDOFSHEET,        DEV_STS_FAIL /* invalidstate */, DEV_STS_LAMPSWARMINGUP, DEV_STS_DOUBLEDOCUMENT,
    DEV_STS_NOFEEDERFOUND,     DEV_STS_NOIMAGEAVAILABLE, DEV_STS_NOPRINTHEADFOUND, DEV_STS_NOTCOMPLETE,
    DEV_STS_NOTENOUGHCOLOR,    DEV_STS_NOTENOUGHPAGES, DEV_STS_NOWHITEPATCHFOUND, DEV_STS_PAPERJAM,
    DEV_STS_USERACTION,        DEV_STS_NOTOWNER,
};
static_assert(sizeof(s_aedevstsOfStatus) / sizeof(s_aedevstsOfStatus[0]) == 26, "one entry per status word");

// What a library still hears after it reported its scanner off line: the
// ends of the session and the interface it holds, the stop of the scan in
// flight (the caller's word that a transfer the library holds for the
// scanner's return must end now), and the caller's news of the device (which
// may bring it back). Any other task would only wait out the library.
static const char* const s_aszOfflineTasks[] = {"sessionend", "interfaceclose", "scanrequeststop",
                                                "notifydevicestatus"};

// The library of that slot (1 or 2) reported its scanner off line.
static bool Gone(DevDeviceState* a_p, int a_iFirmware) {
  if (a_iFirmware < 1 || a_iFirmware > 2) return false;
  COsSync::SpinLock(&DevDeviceAccess::s_lDeviceStateLock);
  const bool blGone = a_p->ablGone[a_iFirmware];
  COsSync::SpinUnlock(&DevDeviceAccess::s_lDeviceStateLock);
  return blGone;
}

static bool SentOffline(const OsTaskCommand& a_ostaskcommand) {
  for (const char* sz : s_aszOfflineTasks)
    if (OsTaskCommandIs(a_ostaskcommand, sz, OS_TASKCOMMAND_SPAN)) return true;
  return false;
}

const char* CDevDevice::ScannerEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask) {
  if (!m_p || !m_p->blValid || !a_posxmltask) return nullptr;
  int iFirmware = (int)a_edbidfirmware;
  // A scanner library that also serves its flatbed takes the flatbed's tasks
  // (asked only of a flatbed task: the scanner's own are most tasks).
  if (iFirmware != DB_ID_FIRMWARE_ENUM_ADF && m_p->pdatabase->ConfigExists("inquiryflatbed", DB_CONFIGTARGET_COMMON))
    iFirmware = DB_ID_FIRMWARE_ENUM_ADF;
  if (iFirmware < 0 || iFirmware >= DEV_FIRMWARESLOTS) return nullptr;
  PFNSCANNERENTRY pfn = m_p->apfnscannerentry[iFirmware].load();
  if (!pfn) return nullptr;
  a_posxmltask->SetId(m_p->iTaskId.fetch_add(1) + 1);
  const char* szTask = a_posxmltask->GetTaskBuffer();
  if (!szTask) return nullptr;
  if (!m_p->blBeginning.load() && Gone(m_p, iFirmware)) {
    OsTaskCommand ostaskcommand;
    OsTaskCommandRead(szTask, &ostaskcommand);
    if (!SentOffline(ostaskcommand)) {
      OSLOG(OS_LOG_INFO, "Device offline: %s not sent...", ostaskcommand.szName);
      return COsXmlTask::ReportStatusDisconnected();
    }
  }
  OSLOG(OS_LOG_MILESTONE, "<%s>%s</%s>", m_p->aszTagRequest[iFirmware], szTask, m_p->aszTagRequest[iFirmware]);
  errno = 0;
  const char* szReply = pfn(szTask);
  errno = 0;
  OSLOG(OS_LOG_MILESTONE, "<%s>%s</%s>", m_p->aszTagReply[iFirmware], szReply ? szReply : "",
        m_p->aszTagReply[iFirmware]);
  return szReply;
}

EDEVSTS CDevDevice::Dispatch(const char* a_szReply, void* a_pvContext, bool a_blInterfaceopen,
                             EDBID_FIRMWARE a_edbidfirmware) {
  if (!m_p || !m_p->pdispatch) return DEV_STS_FAIL;
  long lStatus;
  {
    std::lock_guard<std::mutex> lock(m_p->mutexDispatch);
    lStatus = m_p->pdispatch->Process(a_szReply, a_pvContext, a_blInterfaceopen, a_edbidfirmware);
  }
  if (lStatus < 0 || lStatus >= (long)(sizeof(s_aedevstsOfStatus) / sizeof(s_aedevstsOfStatus[0])))
    return DEV_STS_FAIL;
  return s_aedevstsOfStatus[lStatus];
}
