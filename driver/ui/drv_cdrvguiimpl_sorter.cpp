// drv_cdrvguiimpl_sorter.cpp: the sort manager's commands from the UI
// program (sortmgrsend) and the sorter reply a profile change sends.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbsorter.h"
#include "os_cosmem.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

// Passes the UI program's sorter commands to the database's sorter and sends back what it answers.
// A sort manager request is copied whole, run by the sorter, and its reply text wrapped in report
// markup; a plain request for the sorter gets the complete list in the same wrapping. The replies
// assembled here share the one szDispatcherReply buffer, so building and sending happen together
// under the reply lock.
constexpr size_t DRV_SORTMGR_BUFFERSIZE = 0x60000;
constexpr int DRV_SORTER_BADVALUE = 7;  // the sorter's result code for a tolerated bad value

}  // namespace

// Appends to a reply that the caller has already begun under the reply lock. The text is not
// escaped here, so it has to be markup already. A null text returns 1 before any element is
// opened.
int CDrvGuiImpl::AddSorterDataToDispatcher(const char* a_szText, const char* a_szType) {
  if (!a_szText) return 1;
  DrvGuiCat(m_p, "\t<sortmgrreply>\n");
  DrvGuiCat(m_p, "\t\t<sortmgrreport>\n");
  COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply),
                      "\t\t\t<sortmgrreporttype>%s</sortmgrreporttype>\n", a_szType ? a_szType : "undefined");
  DrvGuiCat(m_p, a_szText);
  DrvGuiCat(m_p, "\t\t</sortmgrreport>\n");
  DrvGuiCat(m_p, "\t</sortmgrreply>\n");
  return 0;
}

int CDrvGuiImpl::DispatcherSortmgrSend(COsXml* a_posxml, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  CDbSorter* pdbsorter = pdatabase ? pdatabase->GetDbSorter() : nullptr;
  if (!pdbsorter || !a_posxml) {
    OSLOG(OS_LOG_ERROR, "No Sorter data defined...");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  char* szRequest = static_cast<char*>(OSMEMALLOC(DRV_SORTMGR_BUFFERSIZE, "sortmgrsend"));
  if (!szRequest) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return 1;
  }
  // The whole request goes to the sorter, which finds its command in it.
  const bool blRead = DrvGuiContentCut(a_posxml, szRequest, (int)DRV_SORTMGR_BUFFERSIZE);
  // The warning is state kept in the sorter and read below for the status, so one left by an
  // earlier command must not show up as this command's result.
  pdbsorter->SetCommandWarning(0);
  char* szReply = blRead ? pdbsorter->ProcessSortmgrSend(szRequest) : nullptr;
  OSMEMFREE(szRequest);
  if (!szReply) {
    pdbsorter->SetCommandWarning(0);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  int iResult;
  {
    CDrvGuiReplyLock lock(m_p);
    TaskBegin(a_llId);
    // A tolerated bad value still yields a reply, so the report is sent with it and only the
    // status differs.
    CmdStatus(pdbsorter->GetCommandWarning() == DRV_SORTER_BADVALUE ? DRV_STS_BADVALUE : DRV_STS_SUCCESS);
    CmdReportProfileItem();
    AddSorterDataToDispatcher(szReply, CDbSorter::GetReportTypeName(pdbsorter->GetReportMode()));
    TaskEnd();
    iResult = SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
  }
  OSMEMFREE(szReply);
  pdbsorter->SetCommandWarning(0);
  return iResult;
}

int CDrvGuiImpl::DispatcherGetSorter(COsXml*, long long a_llId) {
  if (m_p->blGuiStopping) {
    if (OSLOGDEBUG()) OSLOG(OS_LOG_INFO, "gui>>> m_blGuiStopping detected, aborting DispatcherGetSorter...");
    return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  }
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportSorter();
  CmdReportProfileItem();
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Without a database or sorter text nothing is appended, and DispatcherGetSorter still sends its
// status and profile item.
int CDrvGuiImpl::CmdReportSorter() {
  char* szText = m_p->pdatabase ? m_p->pdatabase->SorterGetXml(DB_SORTER_SELECT_ALL, true) : nullptr;
  if (!szText) return 1;
  AddSorterDataToDispatcher(szText, "completelist");
  OSMEMFREE(szText);
  return 0;
}
