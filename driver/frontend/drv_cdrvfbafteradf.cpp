// drv_cdrvfbafteradf.cpp: the flatbed-after-feeder continuation: the test
// that a feeder scan goes on on the flatbed, and the thread that passes the
// baton from the feeder scan to the flatbed scan.
#include "drv_cdrvfbafteradf.h"

#include <cstdlib>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cfgkeys.h"
#include "drv_cdriver.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_costhread.h"

namespace {

// The paper sources that combine a feeder with the flatbed (values 0-13).
constexpr unsigned int DRV_FEEDERFLATBED_SOURCES = 0x2f02;
constexpr int DRV_PREVIEWMODE_TRUE = 2;
constexpr int DRV_FEEDERLOADED_TRUE = 2;
constexpr EOSSTS DRV_SCANBEGIN_BUSY = (EOSSTS)21;

}  // namespace

CDrvFbAfterAdf::CDrvFbAfterAdf(CDriver* a_pdriver, uint32_t a_u32Generation)
    : m_posthread(OSMEMNEWLEVEL(OS_LOG_ERROR, COsThread)),
      m_edevstsTransition((int32_t)DEV_STS_NOIMAGEAVAILABLE),
      m_pdriver(a_pdriver),
      m_u32Generation(a_u32Generation) {}

CDrvFbAfterAdf::~CDrvFbAfterAdf() { OSMEMDELETE(m_posthread); }

int CDrvFbAfterAdf::Start() {
  if (!m_posthread) return 1;
  EOSSTS eossts = m_posthread->Start("fbafteradf", &CDrvFbAfterAdf::PassBatonLaunchpad, this);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Start failed...%d", (int)eossts);
    return 1;
  }
  return 0;
}

EDEVSTS CDrvFbAfterAdf::GetTransitionStatus() const { return (EDEVSTS)m_edevstsTransition.load(); }

bool CDrvFbAfterAdf::IsOwnThread() { return m_posthread && m_posthread->GetId() == COsThread::GetThreadId(); }

bool CDrvFbAfterAdf::CheckScanFbAfterAdf(CDriver* a_pdriver, CDev* a_pdev, CDatabase* a_pdatabase) {
  if (!a_pdriver || !a_pdev || !a_pdatabase) return false;
  if (a_pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == DRV_PREVIEWMODE_TRUE) return false;
  const long lSource = a_pdatabase->GetCurrentLongFromId(DB_ID_PAPERSOURCE);
  if (lSource < 0 || lSource > 13 || !(DRV_FEEDERFLATBED_SOURCES & (1u << lSource))) return false;
  if (a_pdatabase->GetScanSource() != DB_SCANSOURCE_FEEDER) return false;
  if (!a_pdriver->GotImage()) return false;
  if (a_pdev->ScanImageCountRemaining() == 0) return false;
  const char* szForce = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEFBAFTERADF) : nullptr;
  const long lForce = szForce ? strtol(szForce, nullptr, 0) : 0;
  if (lForce == 0) return false;
  if (lForce == 1) return true;
  // Otherwise only a flatbed that senses paper and reports some.
  if (!a_pdatabase->ConfigExists("paperdetectable", DB_CONFIGTARGET_FLATBED)) return false;
  if (a_pdev->GetConfig(DB_ID_FIRMWARE_ENUM_FLATBED, DB_ID_FEEDERLOADED) != DEV_STS_SUCCESS) return false;
  a_pdatabase->SetDbState(DB_STATE_DEVICE);
  const long lLoaded = a_pdatabase->GetCurrentLongFromId(DB_ID_FEEDERLOADED);
  a_pdatabase->ClearDbState(DB_STATE_DEVICE);
  return lLoaded == DRV_FEEDERLOADED_TRUE;
}

EDEVSTS CDrvFbAfterAdf::StartStatus(EOSSTS a_eossts) {
  if (a_eossts == OS_STS_SUCCESS) return DEV_STS_SUCCESS;
  OSLOG(OS_LOG_ERROR, "ScanBegin failed...%d", (int)a_eossts);
  return a_eossts == DRV_SCANBEGIN_BUSY ? DEV_STS_BUSY : DEV_STS_PAPERJAM;
}

void* CDrvFbAfterAdf::PassBatonLaunchpad(void* a_pvThread) {
  COsThread* posthread = (COsThread*)a_pvThread;
  CDrvFbAfterAdf* pdrvfbafteradf = posthread ? (CDrvFbAfterAdf*)posthread->GetArg() : nullptr;
  if (!pdrvfbafteradf) {
    OSLOG(OS_LOG_ASSERT, "PassBatonLaunchpad null arg...");
    return nullptr;
  }
  pdrvfbafteradf->PassBaton(posthread);
  posthread->Exit();
  return nullptr;
}

// Runs under the session's task lock, as a caller's task would: the caller's
// getoutput reads the transition status meanwhile. The object stays alive
// until this thread has ended (ScanEnd keeps an object of its own thread).
void CDrvFbAfterAdf::PassBaton(COsThread* a_posthread) {
  if (!m_pdriver->ContinuationLock(a_posthread, m_u32Generation)) return;
  m_pdriver->ScanEnd(true, true);
  m_edevstsTransition.store((int32_t)StartStatus(m_pdriver->ScanBegin(DRV_SCANTYPE_SCAN, true)));
  m_pdriver->ContinuationUnlock();
}
