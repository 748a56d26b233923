// dev_cdevdata.cpp: the device-data object; the opening and closing of the
// DataEntry instance.
#include "dev_cdevdata.h"

#include <new>

#include "os_coslog.h"
#include "os_cossync.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"
#include "os_taskcommand.h"

struct DevDataState {
  CDatabase* pdatabase;
  CDev* pdev;
  volatile OsSpinLockWord lLock;
};

namespace {

// A tag counts when it lies wholly within the first characters of the task.
constexpr int kCommandWindow = 256;

}  // namespace

CDevData::CDevData(CDatabase* a_pdatabase, CDev* a_pdev) : m_pstate(new (std::nothrow) DevDataState()) {
  if (!m_pstate) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return;
  }
  m_pstate->pdatabase = a_pdatabase;
  m_pstate->pdev = a_pdev;
}

CDevData::~CDevData() { delete m_pstate; }

bool CDevData::DataEntry(const char* a_szTask, const char** a_pszReply) {
  if (!a_pszReply) return false;
  *a_pszReply = COsXmlTask::ReportStatusFail();
  if (!m_pstate) {
    OSLOG(OS_LOG_ASSERT, "m_pstate is null...");
    return false;
  }
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szTask is null");
    return false;
  }
  COsSync::SpinLock(&m_pstate->lLock);
  bool blEnd = false;
  if (OsTaskCommandHolds(a_szTask, "interfaceclose")) {
    *a_pszReply = COsXmlTask::ReportStatusSuccess();
    blEnd = true;
  } else if (COsXml::CheckForCommand(a_szTask, "<interfaceopen>", kCommandWindow)) {
    *a_pszReply = COsXmlTask::ReportStatusSuccess();
  }
  COsSync::SpinUnlock(&m_pstate->lLock);
  return blEnd;
}

void CDevData::IncrementAccumulators(EDBID_FIRMWARE, bool, int, bool, int, bool, int, CDatabase*) {}

void CDevData::CreateScanHistory(EDBID_FIRMWARE, CDatabase*, EDEVSTS, int64_t, int, int, int) {}
