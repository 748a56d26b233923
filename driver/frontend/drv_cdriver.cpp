// drv_cdriver.cpp: the driver session's life: the state block, creation of
// the session objects in their order, their deletion, the accessors and the
// callbacks handed to the device layer.
#include "drv_cdriver.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "db_cdatabase.h"
#include "db_cdbversion.h"
#include "dev_cdev.h"
#include "drv_cdriver_state.h"
#include "drv_cdrvassistant.h"
#include "drv_cdrvcommandfsm.h"
#include "drv_cdrvdispatch.h"
#include "drv_cdrvgui.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

// ---- Lock records ---------------------------------------------------------------------

namespace {

void SetRecord(CDrvGuiBase* a_pdrvguibase, EDRVGUIACTION a_edrvguiaction, const char* a_szName) {
  a_pdrvguibase->edrvguiaction = a_edrvguiaction;
  a_pdrvguibase->u64Slot = (uint64_t)(uintptr_t)a_szName;
}

}  // namespace

CDrvGuiInterfaceLock::CDrvGuiInterfaceLock(const char* a_szName) : CDrvGuiBase() {
  SetRecord(this, DRV_GUIACTION_INTERFACELOCK, a_szName);
}

CDrvGuiInterfaceUnlock::CDrvGuiInterfaceUnlock(const char* a_szName) : CDrvGuiBase() {
  SetRecord(this, DRV_GUIACTION_INTERFACEUNLOCK, a_szName);
}

void CDrvGuiInterfaceUnlock::SetName(const char* a_szName) { u64Slot = (uint64_t)(uintptr_t)a_szName; }

// ---- Creation and deletion --------------------------------------------------------------

CDriver::CDriver(CDevData** a_ppdevdata) : m_pstate((DrvSessionState*)calloc(1, sizeof(DrvSessionState))) {
  if (!m_pstate) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  if (Init(a_ppdevdata) != 0) {
    free(m_pstate);
    m_pstate = nullptr;
  }
}

CDriver::~CDriver() {
  if (!m_pstate) return;
  Cleanup();
  free(m_pstate);
  m_pstate = nullptr;
}

bool CDriver::IsValid() const { return m_pstate != nullptr; }

int CDriver::Init(CDevData** a_ppdevdata) {
  DrvSessionState* p = m_pstate;
  p->m_pdrvguiinterfacelock = OSMEMNEWLEVEL(OS_LOG_ERROR, CDrvGuiInterfaceLock, "DriverEntry");
  if (!p->m_pdrvguiinterfacelock) return InitFailed();
  p->m_pdrvguiinterfaceunlock = OSMEMNEWLEVEL(OS_LOG_ERROR, CDrvGuiInterfaceUnlock, "");
  if (!p->m_pdrvguiinterfaceunlock) return InitFailed();
  p->m_posxmltask = OSMEMNEWLEVEL(OS_LOG_ERROR, COsXmlTask, nullptr, DRV_TASKSIZE);
  if (!p->m_posxmltask || !p->m_posxmltask->GetTaskBuffer()) return InitFailed();
  p->m_pdrveventreply = OSMEMNEWLEVEL(OS_LOG_ERROR, DrvEventReply);
  if (!p->m_pdrveventreply || !p->m_pdrveventreply->osxmltask.GetTaskBuffer()) return InitFailed();
  p->m_pdrvtasklock = OSMEMNEWLEVEL(OS_LOG_ERROR, CDrvTaskLock);
  if (!p->m_pdrvtasklock) return InitFailed();
  p->m_pdatabase = OSMEMNEWLEVEL(OS_LOG_ERROR, CDatabase);
  if (p->m_pdatabase && !p->m_pdatabase->IsValid()) {
    // A database without its table (another one lives in the process) is
    // of no use to a session.
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    OSMEMDELETE(p->m_pdatabase);
  }
  if (!p->m_pdatabase) return InitFailed();
  p->m_pdrvdispatch = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDrvDispatch);
  if (!p->m_pdrvdispatch) return InitFailed();
  p->m_pdev = OSMEMNEWLEVEL(OS_LOG_ERROR, CDev, p->m_pdatabase, this, &CDriver::AdfToFlatbedProc, nullptr,
                            a_ppdevdata);
  if (!p->m_pdev) return InitFailed();
  p->m_pdrvgui = OSMEMNEWLEVEL(OS_LOG_ERROR, CDrvGui, p->m_pdatabase, p->m_pdev, this);
  if (!p->m_pdrvgui) return InitFailed();
  p->m_pdrvassistant = OSMEMNEWLEVEL(OS_LOG_ERROR, CDrvAssistant, p->m_pdatabase, this);
  if (!p->m_pdrvassistant) return InitFailed();
  p->m_pdev->SetOutputHandOff(&CDrvAssistant::OutputHandOff, p->m_pdrvassistant);
  p->m_pdrvcommandfsm = OSMEMNEWLEVEL(OS_LOG_ASSERT, CDrvCommandFsm, p->m_pdrvgui);
  if (!p->m_pdrvcommandfsm) return InitFailed();

  p->m_pdev->RegisterPnpchangeProc(&CDriver::PnpChangeProc, this);
  LendSessionGuard();
  EOSSTS eossts = p->m_pdrvdispatch->Init(p->m_pdrvcommandfsm, p->m_pdatabase, p->m_pdev, p->m_pdrvgui, this);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_DEBUG, "Init failed...%d", (int)eossts);
  CDbVersion* pdbversion = p->m_pdatabase->GetDbVersion();
  if (pdbversion) pdbversion->SetVersionDriver(COsCfg::GetVersion());
  return 0;
}

int CDriver::InitFailed() {
  Cleanup();
  return 1;
}

void CDriver::Cleanup() {
  DrvSessionState* p = m_pstate;
  if (!p) return;
  // The continuation threads end before the objects they use (the scan
  // thread, which may ask for one, first).
  if (p->m_pdrvtasklock) {
    std::lock_guard<CDrvTaskLock> lock(*p->m_pdrvtasklock);
    p->m_blSessionGuardClosed = true;
    if (p->m_pdev) p->m_pdev->ScanEnd();
    DropContinuations(true, true);
  }
  // The UI bridge's threads run the UI program's commands on the device,
  // the database and this session: they end before any of them goes.
  OSMEMDELETE(p->m_pdrvgui);
  // The assistant's threads end the device's images and push the program's
  // answers: the link goes before the device, and the device stops offering
  // it reports first.
  if (p->m_pdev) p->m_pdev->SetOutputHandOff(nullptr, nullptr);
  OSMEMDELETE(p->m_pdrvassistant);
  OSMEMDELETE(p->m_pdev);
  OSMEMDELETE(p->m_pdrvdispatch);
  OSMEMDELETE(p->m_pdrvcommandfsm);
  OSMEMDELETE(p->m_pdatabase);
  OSMEMDELETE(p->m_pdrvtasklock);
  OSMEMDELETE(p->m_pdrvguiinterfacelock);
  OSMEMDELETE(p->m_pdrvguiinterfaceunlock);
  OSMEMDELETE(p->m_posxmltask);
  OSMEMDELETE(p->m_pdrveventreply);
  free(p->m_pszPdfPending);
  p->m_pszPdfPending = nullptr;
  OSMEMFREE(p->m_devicelog.szBuffer);
  p->m_devicelog.szBuffer = nullptr;
  p->m_devicelog.u32BufferSize = 0;
}

// ---- Accessors ----------------------------------------------------------------------------

CDrvAssistant* CDriver::GetDrvAssistant() { return m_pstate ? m_pstate->m_pdrvassistant : nullptr; }

bool CDriver::GotImage() { return m_pstate && m_pstate->m_blGotImage; }

void CDriver::SetGotImage() {
  if (m_pstate) m_pstate->m_blGotImage = true;
}

DeviceLog* CDriver::GetDeviceLog() { return m_pstate ? &m_pstate->m_devicelog : nullptr; }

// ---- Callbacks of the device layer ----------------------------------------------------------

EOSSTS CDriver::PnpChangeProc(void* a_pvData) {
  DevCallBackData* pdevcallbackdata = static_cast<DevCallBackData*>(a_pvData);
  if (!pdevcallbackdata || !pdevcallbackdata->pvUser) {
    OSLOG(OS_LOG_ASSERT, "PnpChange null arg...");
    return OS_STS_FAIL;
  }
  static_cast<CDriver*>(pdevcallbackdata->pvUser)->PnpChange(pdevcallbackdata->szText);
  return OS_STS_SUCCESS;
}
