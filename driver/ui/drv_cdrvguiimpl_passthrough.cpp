// drv_cdrvguiimpl_passthrough.cpp: the UI program's requests that go on
// unchanged to the device library or the image processing (the custom
// colour-dropout commands and the image-processing pass-through), with the
// component's reply handed back. What goes on must be elements, so that a
// request can never close the task it travels in.
#include <cstring>

#include "db_cdatabase.h"
#include "dev_cdev.h"
#include "os_cosmem.h"
#include "os_costime.h"
#include "os_cosxmltask.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

constexpr int DRV_PASSTHROUGH_POLLMS = 100;
constexpr char kWrapOpen[] = "<passthrough>";
constexpr char kWrapClose[] = "</passthrough>";
constexpr size_t kWrapOpenLength = sizeof(kWrapOpen) - 1;
// The request's content sits in the work buffer after room for the wrapper.
constexpr size_t DRV_WORK_CONTENTSIZE = DRV_GUI_REPLY_SIZE;
constexpr size_t DRV_WORK_SIZE = DRV_WORK_CONTENTSIZE + sizeof(kWrapOpen) + sizeof(kWrapClose);

bool OnlyBlanks(const char* a_sz) {
  for (; *a_sz; a_sz++)
    if (*a_sz != ' ' && *a_sz != '\t' && *a_sz != '\r' && *a_sz != '\n') return false;
  return true;
}

}  // namespace

// The work buffer, the task builder and the parse document, made on first use.
bool CDrvGuiImpl::PassThroughReady() {
  if (!m_p->pszDispatcherWork) m_p->pszDispatcherWork = static_cast<char*>(OSMEMALLOC(DRV_WORK_SIZE, "guiwork"));
  if (!m_p->posxmltaskCmds) m_p->posxmltaskCmds = new (std::nothrow) COsXmlTask("", DRV_GUI_REPLY_SIZE);
  if (!m_p->posxmlParse) m_p->posxmlParse = new (std::nothrow) COsXml();
  if (m_p->pszDispatcherWork && m_p->posxmltaskCmds && m_p->posxmlParse) return true;
  OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
  return false;
}

void CDrvGuiImpl::FreeCommandState() {
  if (m_p->pszDispatcherWork) OSMEMFREE(m_p->pszDispatcherWork);
  m_p->pszDispatcherWork = nullptr;
  delete m_p->posxmltaskCmds;
  m_p->posxmltaskCmds = nullptr;
  delete m_p->posxmlParse;
  m_p->posxmlParse = nullptr;
}

// The command's content: empty, or elements only. Null (logged) otherwise.
const char* CDrvGuiImpl::PassThroughContent(COsXml* a_posxml) {
  char* szWork = m_p->pszDispatcherWork;
  char* szContent = szWork + kWrapOpenLength;
  memset(szWork, 0, DRV_WORK_SIZE);
  if (!a_posxml || a_posxml->NodeGetContent(szContent, (int)DRV_WORK_CONTENTSIZE, true) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "NodeGetContent failed...");
    return nullptr;
  }
  if (OnlyBlanks(szContent)) return szContent;
  const size_t sizetContent = strlen(szContent);
  memcpy(szWork, kWrapOpen, kWrapOpenLength);
  memcpy(szContent + sizetContent, kWrapClose, sizeof(kWrapClose));
  // Markup that does not close, or closes the wrapper, is refused.
  COsXml* posxml = m_p->posxmlParse;
  char szOuter[64] = "";
  bool blElements = posxml->DocumentLoad(szWork) == OS_STS_SUCCESS && posxml->NodeRewind() == OS_STS_SUCCESS &&
                    posxml->NodeGetName(szOuter, sizeof(szOuter)) == OS_STS_SUCCESS &&
                    !strcmp(szOuter, "passthrough") && posxml->NodeSibling() != OS_STS_SUCCESS;
  posxml->DocumentFree();
  szContent[sizetContent] = 0;
  // Elements first and last: no text, section or declaration around them.
  const char* pFirst = szContent;
  while (*pFirst == ' ' || *pFirst == '\t' || *pFirst == '\r' || *pFirst == '\n') pFirst++;
  const char* pLast = szContent + sizetContent - 1;
  while (pLast > pFirst && (*pLast == ' ' || *pLast == '\t' || *pLast == '\r' || *pLast == '\n')) pLast--;
  if (!blElements || pFirst[0] != '<' || pFirst[1] == '!' || pFirst[1] == '?' || *pLast != '>' ||
      (pLast - pFirst >= 2 && strncmp(pLast - 2, "]]>", 3) == 0)) {
    OSLOG(OS_LOG_ERROR, "Pass-through content is not elements...");
    return nullptr;
  }
  return szContent;
}

// The component's reply as the UI's reply (built in the reply buffer, the
// caller holding the reply lock): 0 when the component answered "success".
int CDrvGuiImpl::CreateEcdoCustomTask(const char* a_szReply, long long a_llId) {
  COsXml* posxml = m_p->posxmlParse;
  EOSSTS eossts = a_szReply ? posxml->DocumentLoad(a_szReply) : OS_STS_FAIL;
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Fail to DocumentLoad...%d", (int)eossts);
    return EcdoCustomFail(a_llId);
  }
  // The component's content goes into the reply unchanged, after the head.
  TaskBegin(a_llId);
  const size_t sizetHead = strlen(m_p->szDispatcherReply);
  char* szContent = m_p->szDispatcherReply + sizetHead;
  const int iRoom = (int)(sizeof(m_p->szDispatcherReply) - sizetHead - sizeof("</task>"));
  posxml->NodeRewind();
  if (posxml->NodeGetContent(szContent, iRoom, true) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "NodeGetContent failed...");
    return EcdoCustomFail(a_llId);
  }
  char szName[64] = "";
  char szStatus[64] = "";
  if ((eossts = posxml->NodeChild()) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Fail to get the NodeChild...%d", (int)eossts);
    return EcdoCustomFail(a_llId);
  }
  posxml->NodeGetName(szName, sizeof(szName));
  if (strcmp(szName, "reportstatus") != 0) {
    OSLOG(OS_LOG_ERROR, "Fail to get the <reportstatus>...");
    return EcdoCustomFail(a_llId);
  }
  if (posxml->NodeChild() == OS_STS_SUCCESS) DrvGuiContentCut(posxml, szStatus, sizeof(szStatus));
  posxml->DocumentFree();
  TaskEnd();
  return strcmp(szStatus, "success") == 0 ? 0 : 1;
}

int CDrvGuiImpl::EcdoCustomFail(long long a_llId) {
  m_p->posxmlParse->DocumentFree();
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_FAIL);
  TaskEnd();
  return 1;
}

// One side's exchange: the request built as a task, the component's reply
// turned into the UI's; sent when a_blSend, or when it failed.
int CDrvGuiImpl::EcdoCustomExchange(int a_iFirmware, const char* a_szName, const char* a_szContent,
                                    long long a_llId, bool a_blSend) {
  COsXmlTask* posxmltask = m_p->posxmltaskCmds;
  posxmltask->StartTask(0, 0, nullptr);
  posxmltask->StartCommand(a_szName, 1);
  if (strlen(a_szContent) > 2) posxmltask->AddPassThrough(a_szContent, 0, 0);
  posxmltask->FinalizeCommand(a_szName);
  posxmltask->FinalizeTask(false);
  const bool blDevice = m_p->pdatabase->ConfigExists("ecdocustom", DB_CONFIGTARGET_COMMON);
  const char* szReply = blDevice ? m_p->pdev->ScannerEntry((EDBID_FIRMWARE)a_iFirmware, posxmltask)
                                 : m_p->pdev->TapEntry((EDBID_FIRMWARE)a_iFirmware, posxmltask);
  CDrvGuiReplyLock lock(m_p);
  const int iResult = CreateEcdoCustomTask(szReply, a_llId);
  if (a_blSend || iResult != 0) SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
  return iResult;
}

int CDrvGuiImpl::DispatchEcdoCustom(COsXml* a_posxml, long long a_llId) {
  char szName[64] = "";
  if (!m_p->pdatabase || !m_p->pdev || !PassThroughReady() || !a_posxml ||
      a_posxml->NodeGetName(szName, sizeof(szName)) != OS_STS_SUCCESS) {
    CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
    return 1;
  }
  const char* szContent = PassThroughContent(a_posxml);
  if (!szContent) {
    CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
    return 1;
  }
  const bool blBracket = !strcmp(szName, "ecdocustombegin") || !strcmp(szName, "ecdocustomend");
  if (!blBracket) {
    // A preview image the UI holds is given back first.
    while (!__atomic_load_n(&m_p->blPreviewHandOver, __ATOMIC_ACQUIRE) && !m_p->blGuiStopping)
      COsTime::Sleep(DRV_PASSTHROUGH_POLLMS, __FILE__, __LINE__);
    return EcdoCustomExchange(m_p->pdatabase->GetFirmware(), szName, szContent, a_llId, true);
  }
  int iResult = EcdoCustomExchange(DB_ID_FIRMWARE_ENUM_ADF, szName, szContent, a_llId, false);
  if (iResult == 0 && m_p->pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON))
    iResult = EcdoCustomExchange(DB_ID_FIRMWARE_ENUM_FLATBED, szName, szContent, a_llId, false);
  return iResult;
}

// The bracket commands answer a success with the full state report.
int CDrvGuiImpl::EcdoCustomBracket(COsXml* a_posxml, long long a_llId, bool a_blBegin) {
  if (a_blBegin) {
    CDrvGuiReplyLock lock(m_p);
    SendEmptyImageReport();
  }
  if (DispatchEcdoCustom(a_posxml, a_llId) != 0) return 1;
  if (a_blBegin)
    m_p->pdev->EcdoCustomBegin();
  else
    m_p->pdev->EcdoCustomEnd();
  return SendFullStateReport(a_llId, DRV_STS_SUCCESS);
}

int CDrvGuiImpl::DispatcherEcdoCustomBegin(COsXml* a_posxml, long long a_llId) {
  return EcdoCustomBracket(a_posxml, a_llId, true);
}

int CDrvGuiImpl::DispatcherEcdoCustomEnd(COsXml* a_posxml, long long a_llId) {
  return EcdoCustomBracket(a_posxml, a_llId, false);
}

#define DRV_ECDO_PASSTHROUGH(handler)                                                 \
  int CDrvGuiImpl::Dispatcher##handler(COsXml* a_posxml, long long a_llId) {          \
    return DispatchEcdoCustom(a_posxml, a_llId);                                      \
  }
DRV_ECDO_PASSTHROUGH(EcdoCustomDelete)
DRV_ECDO_PASSTHROUGH(EcdoCustomExport)
DRV_ECDO_PASSTHROUGH(EcdoCustomImport)
DRV_ECDO_PASSTHROUGH(EcdoCustomNew)
DRV_ECDO_PASSTHROUGH(EcdoCustomRename)
DRV_ECDO_PASSTHROUGH(EcdoCustomReset)
DRV_ECDO_PASSTHROUGH(EcdoCustomSave)
DRV_ECDO_PASSTHROUGH(EcdoCustomSettingsMultiple)
DRV_ECDO_PASSTHROUGH(EcdoCustomSettingsSingle)
DRV_ECDO_PASSTHROUGH(GetEcdo)
DRV_ECDO_PASSTHROUGH(GetEcdoCustom)
#undef DRV_ECDO_PASSTHROUGH

int CDrvGuiImpl::DispatcherPassThroughTapir(COsXml* a_posxml, long long a_llId) {
  if (!m_p->pdev || !PassThroughReady()) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  const char* szContent = PassThroughContent(a_posxml);
  if (!szContent || OnlyBlanks(szContent)) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  const char* szReply = m_p->pdev->PassThroughTapir(szContent);
  COsXml* posxml = m_p->posxmlParse;
  const EOSSTS eossts = szReply ? posxml->DocumentLoad(szReply) : OS_STS_FAIL;
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Fail to DocumentLoad...%d", (int)eossts);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  posxml->NodeRewind();
  const bool blRead = posxml->NodeGetContent(m_p->pszDispatcherWork, (int)DRV_WORK_CONTENTSIZE, true) == OS_STS_SUCCESS;
  posxml->DocumentFree();
  if (!blRead) {
    OSLOG(OS_LOG_ERROR, "NodeGetContent failed...");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  // The component's status goes back as it stands.
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  DrvGuiCat(m_p, m_p->pszDispatcherWork);
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}
