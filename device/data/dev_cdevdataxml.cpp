// dev_cdevdataxml.cpp: the DataEntry task processor: the template, the start
// of a task and of each command, the replies and the handler forwarders.
#include "dev_cdevdataxml.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dev_cdevdataxml_template.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

// The reply buffer of the processor.
constexpr unsigned int kReplySize = 65536;

}  // namespace

// Defines a forwarder for each handler: it takes the object from the callback's pvObject and calls
// the member of the same name. A missing callback or object gives OS_STS_FAIL instead of a call
// through null.
#define DEV_DATAXML_FORWARD(Name)                                                      \
  EOSSTS CDevDataXml::CDevDataXml_##Name(OsXmlCallback* a_posxmlcallback) {            \
    CDevDataXml* p = a_posxmlcallback ? static_cast<CDevDataXml*>(a_posxmlcallback->pvObject) : nullptr; \
    return p ? (EOSSTS)p->Name(a_posxmlcallback) : OS_STS_FAIL;                        \
  }
DEV_DATAXML_HANDLERS(DEV_DATAXML_FORWARD)
#undef DEV_DATAXML_FORWARD

CDevDataXml::CDevDataXml(CDevData* a_pdevdata, CDatabase* a_pdatabase, CDev* a_pdev)
    : m_pdevdata(a_pdevdata),
      m_posxml(nullptr),
      m_posxmltask(nullptr),
      m_iTaskCounter(0),
      m_u64ReplyId(0),
      m_blCommandSeen(false),
      m_pdatabase(a_pdatabase),
      m_pdev(a_pdev),
      m_holderLock(),
      m_setaccumulators(),
      m_manage(),
      m_export(),
      m_szCallerName(),
      m_szUserName(),
      m_blValid(false),
      m_blOpenDebug(false),
      m_blOpenLogging(false),
      m_debugOpen(),
      m_forceOpen(),
      m_debug(),
      m_force(),
      m_pdebug(nullptr),
      m_pforce(nullptr),
      m_blDebugTypeBad(false),
      m_blDebugLevelBad(false),
      m_blRodaLooked(false),
      m_szRodaName() {
  // Neither allocation throws, so both pointers are tested below. Each early return leaves
  // m_blValid false, and the destructor still frees whatever was made.
  m_posxml = new (std::nothrow) COsXml();
  m_posxmltask = new (std::nothrow) COsXmlTask("CDevDataXml", kReplySize);
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posxml, (int)sizeof(COsXml), "COsXml");
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posxmltask, (int)sizeof(COsXmlTask), "COsXmlTask");
  if (!m_posxml || !m_posxmltask) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return;
  }
  if (m_posxml->DispatchAddObject("this", "CDevDataXml", this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "DispatchAddObject failed...");
    return;
  }
  if (m_posxml->DispatchLoad(g_szDevDataXmlTemplate) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "DispatchLoad failed...<%s>", "CDevDataXml");
    return;
  }
  // Set last, so the object counts as valid only once both helpers exist and the template is
  // loaded.
  m_blValid = true;
}

CDevDataXml::~CDevDataXml() {
  ReleaseOwned();
  DevDataUnlock(&m_holderLock);
  if (m_posxmltask) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posxmltask);
  delete m_posxmltask;
  if (m_posxml) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posxml);
  delete m_posxml;
}

bool CDevDataXml::IsValid() const { return m_blValid; }

COsXmlTask* CDevDataXml::GetOsXmlTask() { return m_posxmltask; }

long CDevDataXml::DocumentLoadAndDispatch(const char* a_szTask) {
  // This also protects the pointers used below, which may be null in an object that is not valid.
  if (!m_blValid) return OS_STS_FAIL;
  // Cleared first, so that a text that never reaches the task element is not
  // answered with the previous task's reply.
  m_posxmltask->Clear();
  const long l = (long)m_posxml->DocumentLoadAndDispatch(a_szTask ? a_szTask : "", nullptr);
  if (l == 0) return 0;
  OSLOG(OS_LOG_ERROR, "DispatchLoadAndDispatch failed...");
  // When the text could not be loaded, EnterTask has not run for it. The task is therefore counted
  // here and its id is taken from the raw text, so the failure reply carries the right id.
  if (l == OS_STS_XMLNOTLOADED) {
    m_iTaskCounter++;
    m_u64ReplyId = (unsigned long)m_posxmltask->GetTaskId(a_szTask ? a_szTask : "");
  }
  // A command that stopped the task without a reply of its own still
  // answers with a status.
  if (m_posxmltask->Size() == 0) ReplyStatus("fail");
  return l;
}

void CDevDataXml::ReplyStatus(const char* a_szStatus) {
  // The counter and id must be current before this call, because they are written into the reply
  // as it starts.
  m_posxmltask->StartTask(m_iTaskCounter, m_u64ReplyId, a_szStatus);
  m_posxmltask->FinalizeTask(false);
}

bool CDevDataXml::CommandStart() {
  // Admits one command per task. The flag stays set until EnterTask clears it, so a second command
  // in the same task gets false.
  if (m_blCommandSeen) {
    OSLOG(OS_LOG_ASSERT, "Detected attempt to run multiple commands in the same task...");
    return false;
  }
  m_blCommandSeen = true;
  return true;
}

long CDevDataXml::EnterTask(OsXmlCallback* a_posxmlcallback) {
  // Empties the reply and resets the command flag, so a task does not inherit the previous one's
  // answer or its used-up command.
  m_posxmltask->Clear();
  m_iTaskCounter++;
  char szId[33] = "";
  if (a_posxmlcallback->posxml) a_posxmlcallback->posxml->NodeGetProperty("id", szId, (int)sizeof(szId));
  // A missing id, or one that does not start with a number, becomes 0; "17" becomes 17.
  m_u64ReplyId = (unsigned long)strtoul(szId, nullptr, 10);
  m_blCommandSeen = false;
  m_blDebugLevelBad = false;
  return 0;
}

// Nothing is reset here; the reply and the command flag are cleared when the next task is entered.
long CDevDataXml::ExitTask(OsXmlCallback*) { return 0; }
