// drv_cdrvdispatch.cpp: the task dispatcher and its task-element handler.
#include "drv_cdrvdispatch.h"

#include <climits>
#include <cstddef>
#include <new>

#include "db_cdatabase.h"
#include "db_cdbjournal.h"
#include "drv_cdrvcommandfsm.h"
#include "drv_cdrvdispatch_template.h"
#include "drv_cdrvprocesscommands.h"
#include "os_coslog.h"

CDrvDispatchImpl::CDrvDispatchImpl()
    : m_posxml(nullptr),
      m_pszTemplate(g_szDrvDispatchTemplate),
      m_pdrvcommandfsm(nullptr),
      m_pdrvprocesscommands(nullptr),
      m_pdatabase(nullptr) {
  m_posxml = new (std::nothrow) COsXml();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posxml, (int)sizeof(COsXml), "COsXml");
}

CDrvDispatchImpl::~CDrvDispatchImpl() {
  if (m_pdrvprocesscommands) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pdrvprocesscommands);
  delete m_pdrvprocesscommands;
  if (m_posxml) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posxml);
  delete m_posxml;
}

EOSSTS CDrvDispatchImpl::CDrvDispatchImpl_EnterTask(OsXmlCallback* a_posxmlcallback) {
  CDrvDispatchImpl* p = a_posxmlcallback ? static_cast<CDrvDispatchImpl*>(a_posxmlcallback->pvObject) : nullptr;
  return p ? p->EnterTask(a_posxmlcallback) : OS_STS_FAIL;
}

namespace {

// The digits of a task id in the task head.
constexpr size_t DRV_TASKIDDIGITS = 20;

// A task id: 1 to 20 decimal digits whose value fits 64 bits. Anything else
// is no id, so that a reply never carries another number than the task's.
bool ParseTaskId(const char* a_szId, unsigned long* a_pu64Id) {
  unsigned long u64 = 0;
  size_t sizetDigits = 0;
  for (; a_szId[sizetDigits]; sizetDigits++) {
    const char c = a_szId[sizetDigits];
    if (c < '0' || c > '9' || sizetDigits >= DRV_TASKIDDIGITS) return false;
    const unsigned long u64Digit = (unsigned long)(c - '0');
    if (u64 > (ULONG_MAX - u64Digit) / 10) return false;
    u64 = u64 * 10 + u64Digit;
  }
  *a_pu64Id = u64;
  return sizetDigits > 0;
}

}  // namespace

EOSSTS CDrvDispatchImpl::EnterTask(OsXmlCallback* a_posxmlcallback) {
  // Room for more than 20 digits, so that a longer id is seen whole and refused.
  char szId[2 * DRV_TASKIDDIGITS] = "";
  bool blId = a_posxmlcallback->posxml &&
              a_posxmlcallback->posxml->NodeGetProperty("id", szId, (int)sizeof(szId)) == OS_STS_SUCCESS;
  if (blId) OSLOG(OS_LOG_DEBUG, "Task Id from input task %s", szId);
  unsigned long u64ReplyId = 0;
  blId = blId && ParseTaskId(szId, &u64ReplyId);
  if (blId)
    OSLOG(OS_LOG_DEBUG, "TaskId = %d, ReplyId = %lu", m_pdatabase ? m_pdatabase->GetTaskId() : 0, u64ReplyId);
  if (m_pdatabase) {
    m_pdatabase->SetTaskId(m_pdatabase->GetTaskId() + 1);
    m_pdatabase->SetReplyId(u64ReplyId);
  }
  if (!blId) {
    // A reply of its own, so the caller never reads the previous task's.
    OSLOG(OS_LOG_ERROR, "Failure:  Unable to get Task Id from XML task.");
    if (m_pdatabase) m_pdatabase->CreateTaskReportStatus("fail", nullptr, true);
    return OS_STS_FAIL;
  }
  if (m_pdrvcommandfsm && !m_pdrvcommandfsm->CheckValidState(a_posxmlcallback->szContent, nullptr)) {
    OSLOG(OS_LOG_ERROR, "Failure:  Command not allowed in current state.");
    if (m_pdatabase) m_pdatabase->CreateTaskReportStatus("invalidstate", nullptr, true);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

CDrvDispatch::CDrvDispatch() : m_pdrvdispatchimpl(new (std::nothrow) CDrvDispatchImpl()) {
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_pdrvdispatchimpl, (int)sizeof(CDrvDispatchImpl),
        "CDrvDispatchImpl");
}

CDrvDispatch::~CDrvDispatch() {
  if (m_pdrvdispatchimpl) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pdrvdispatchimpl);
  delete m_pdrvdispatchimpl;
}

EOSSTS CDrvDispatch::Init(CDrvCommandFsm* a_pdrvcommandfsm, CDatabase* a_pdatabase, CDev* a_pdev, CDrvGui* a_pdrvgui,
                          CDriver* a_pdriver) {
  CDrvDispatchImpl* p = m_pdrvdispatchimpl;
  if (!p || !p->m_posxml) {
    OSLOG(OS_LOG_ASSERT, "m_pdrvdispatchimpl is null...");
    return OS_STS_FAIL;
  }
  p->m_pdrvcommandfsm = a_pdrvcommandfsm;
  p->m_pdatabase = a_pdatabase;
  p->m_pdrvprocesscommands = new (std::nothrow) CDrvProcessCommands();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)p->m_pdrvprocesscommands,
        (int)sizeof(CDrvProcessCommands), "CDrvProcessCommands");
  if (!p->m_pdrvprocesscommands || !p->m_pdrvprocesscommands->IsValid()) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    delete p->m_pdrvprocesscommands;
    p->m_pdrvprocesscommands = nullptr;
    return OS_STS_FAIL;
  }
  p->m_pdrvprocesscommands->Init(a_pdrvcommandfsm, a_pdatabase, a_pdev, a_pdrvgui, a_pdriver);
  EOSSTS eossts = p->m_posxml->DispatchAddObject("this", "CDrvDispatchImpl", p);
  if (eossts == OS_STS_SUCCESS)
    eossts = p->m_posxml->DispatchAddObject("drvprocesscommands", "CDrvProcessCommands", p->m_pdrvprocesscommands);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...<%d>", (int)eossts);
    return eossts;
  }
  eossts = p->m_posxml->DispatchLoad(p->m_pszTemplate);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchLoad failed...<%d>", (int)eossts);
    return eossts;
  }
  return OS_STS_SUCCESS;
}

EOSSTS CDrvDispatch::Process(const char* a_szTask) {
  CDrvDispatchImpl* p = m_pdrvdispatchimpl;
  if (!p || !p->m_posxml) {
    OSLOG(OS_LOG_ASSERT, "m_pdrvdispatchimpl is null...");
    return OS_STS_FAIL;
  }
  EOSSTS eossts = p->m_posxml->DocumentLoadAndDispatch(a_szTask ? a_szTask : "", this);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, "DocumentLoadAndDispatch failed...<%d>", (int)eossts);
    OSLOG(OS_LOG_DEBUG, "a_szXml = %s", a_szTask ? a_szTask : "");
    // Only a setmany that began changes settings; restore them all.
    if (a_szTask && COsXml::CheckForCommand(a_szTask, "<setmany>", 256) && p->m_pdatabase &&
        p->m_pdatabase->TestDbState(DB_STATE_FORCEDRIVER)) {
      // The copy taken at the setmany's start is the state a replay of the
      // profile and a restore of the values reach; without one, RestoreAll
      // brings back values only (and lets the access rules run). The lists,
      // ranges and override record the sets changed follow either.
      if (!p->m_pdatabase->RestoreSnapshot()) p->m_pdatabase->RestoreAll();
      // Neither restores the meters and the device state: those the sets
      // themselves changed come back from the journal.
      CDbJournal::Undo();
      if (p->m_pdrvprocesscommands) p->m_pdrvprocesscommands->UndoSetmany();
      p->m_pdatabase->ClearDbState(DB_STATE_FORCEDRIVER);
      p->m_pdatabase->CreateTaskReportStatus("badvalue", nullptr, true);
    }
  }
  return eossts;
}
