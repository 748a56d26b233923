// dev_cdevdata.cpp: the device-data object: its task processor and the
// serialisation of DataEntry tasks; the scan-end accumulators.
#include "dev_cdevdata.h"

#include <cstring>
#include <new>

#include "dev_cdevdataxml.h"
#include "dev_datadebug.h"
#include "dev_datalock.h"
#include "dev_history.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cossync.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"
#include "os_taskcommand.h"

struct DevDataState {
  CDatabase* pdatabase;
  CDev* pdev;
  CDevDataXml* pdevdataxml;
  // The scan thread's data-lock holder.
  DevDataLockHolder holderScan;
  // The online files held, by firmware 0-3 (-1 none).
  int aiOnline[4];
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
  for (int& i : m_pstate->aiOnline) i = -1;
  m_pstate->pdatabase = a_pdatabase;
  m_pstate->pdev = a_pdev;
  m_pstate->pdevdataxml = new (std::nothrow) CDevDataXml(this, a_pdatabase, a_pdev);
  if (!m_pstate->pdevdataxml || !m_pstate->pdevdataxml->IsValid()) OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
}

CDevData::~CDevData() {
  if (!m_pstate) return;
  for (int i = 0; i < 4; i++) DestroyOnlineFile((EDBID_FIRMWARE)i);
  if (m_pstate->pdevdataxml) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pstate->pdevdataxml);
  delete m_pstate->pdevdataxml;
  // Scan records and counts still kept (their locks were held when the
  // scans ended); what still cannot be written stays kept in the process.
  DevHistoryFlush(&m_pstate->holderScan);
  DevDataFlushAccumulators(&m_pstate->holderScan, DEV_DATALOCK_TRIES_SESSION);
  DevDataUnlock(&m_pstate->holderScan);
  delete m_pstate;
}

int* DevDataOnlineSlot(DevDataState* a_pstate, EDBID_FIRMWARE a_edbidfirmware) {
  if (!a_pstate || (int)a_edbidfirmware < 0 || (int)a_edbidfirmware > 3) return nullptr;
  return &a_pstate->aiOnline[(int)a_edbidfirmware];
}

DevDataLockHolder* DevDataScanLockHolder(DevDataState* a_pstate) { return a_pstate ? &a_pstate->holderScan : nullptr; }

CDev* DevDataDevice(DevDataState* a_pstate) { return a_pstate ? a_pstate->pdev : nullptr; }

bool CDevData::IsValid() const { return m_pstate && m_pstate->pdevdataxml && m_pstate->pdevdataxml->IsValid(); }

bool CDevData::DataEntry(const char* a_szTask, const char** a_pszReply, PFNKEEPREPLY a_pfnKeep) {
  if (!a_pszReply || !a_pfnKeep) return false;
  *a_pszReply = COsXmlTask::ReportStatusFail();
  if (!IsValid()) {
    OSLOG(OS_LOG_ASSERT, "m_pstate is null...");
    return false;
  }
  if (!a_szTask) {
    OSLOG(OS_LOG_ASSERT, "a_szTask is null");
    return false;
  }
  if (OSLOGDEBUG()) {
    OSLOG(OS_LOG_PROTOCOL, "%s", "");
    OSLOG(OS_LOG_MILESTONE, "<CALLER2DRV>%s</CALLER2DRV>", a_szTask);
  }
  COsSync::SpinLock(&m_pstate->lLock);
  CDevDataXml* p = m_pstate->pdevdataxml;
  const long l = p->DocumentLoadAndDispatch(a_szTask);
  const char* szReply = p->GetOsXmlTask()->GetTaskBuffer();
  if (szReply && szReply[0]) *a_pszReply = szReply;
  if (OSLOGDEBUG()) OSLOG(OS_LOG_MILESTONE, "<DRV2CALLER>%s</DRV2CALLER>", *a_pszReply);
  // Copied before the next task may rebuild the buffer.
  *a_pszReply = a_pfnKeep(*a_pszReply);
  COsSync::SpinUnlock(&m_pstate->lLock);
  const bool blOpenFailed = l != 0 && COsXml::CheckForCommand(a_szTask, "<interfaceopen>", kCommandWindow);
  return blOpenFailed || OsTaskCommandHolds(a_szTask, "interfaceclose");
}

void CDevData::IncrementAccumulators(EDBID_FIRMWARE a_edbidfirmware, bool a_blMultifeed, int a_iMultifeeds,
                                     bool a_blPaperJam, int a_iPaperJams, bool a_blError, int a_iErrors,
                                     CDatabase* a_pdatabase) {
  if (!IsValid()) return;
  DevDataSetAccumulators set;
  memset(&set, 0, sizeof(set));
  COsString::SStrCpy(set.szSerialnumber, sizeof(set.szSerialnumber),
                     DevDataConfigSerialNumber(a_edbidfirmware, a_pdatabase));
  set.blMultifeed = a_blMultifeed;
  set.iMultifeed = a_iMultifeeds;
  set.blPaperjam = a_blPaperJam;
  set.iPaperjam = a_iPaperJams;
  set.blOthererror = a_blError;
  set.iOthererror = a_iErrors;
  // A scan without errors adds nothing, but brings in counts kept earlier.
  // Another holder of the user's data lock delays the scan's end by a
  // second at most; the counts are then kept in a file for a later write.
  DevDataIncrementAccumulators(&m_pstate->holderScan, &set, a_pdatabase, a_edbidfirmware,
                               DEV_DATALOCK_TRIES_SESSION);
}

// Read from the resource on each call: no state shared with the tasks, so
// it may be called from any thread, also inside a task.
long CDevData::GetRodaName(char* a_szName, unsigned a_uSize) { return DevDataRodaName(a_szName, a_uSize); }

long CDevData::GetFileSetScanIni(char* a_szPath, unsigned a_uSize) { return DevDataSetScanIniLogFile(a_szPath, a_uSize); }
