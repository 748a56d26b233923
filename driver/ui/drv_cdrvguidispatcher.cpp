// drv_cdrvguidispatcher.cpp: the UI program's command table, the walk over
// one task's command elements, and the reply builders every handler shares.
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "private/drv_cdrvguiimpl_state.h"

namespace {

// Turns one task document from the UI program into handler calls and builds the replies. A table
// made from DRV_GUI_COMMANDS pairs each element name with a delegate, and it must be sorted before
// FindDispatcher can search it. DispatchTask reads the task's id, takes the interface lock and
// passes each child element to RunCommand, which looks up and calls the handler. Replies grow
// piece by piece in one shared buffer, szDispatcherReply: TaskBegin empties it, the Cmd methods
// append, TaskEnd closes it.
struct DrvDispatcherRow {
  const char* szCommand;
  CDrvGuiImpl::PFNDISPATCHER pfnDelegate;
};

// Not const, because the sort reorders the rows in place. It is one table for the whole process,
// not one for each bridge.
DrvDispatcherRow s_drvdispatchertable[] = {
#define DRV_GUI_ROW(name, handler) {name, &CDrvGuiImpl::Dispatcher##handler##Delegate},
    DRV_GUI_COMMANDS(DRV_GUI_ROW)
#undef DRV_GUI_ROW
};
constexpr size_t kRows = sizeof(s_drvdispatchertable) / sizeof(s_drvdispatchertable[0]);
// Adding or removing a command in DRV_GUI_COMMANDS stops the build until this number is changed
// too.
static_assert(kRows == 71, "the UI program's command set has 71 commands");

const char* StatusWord(EDRVSTS a_edrvsts) {
  switch (a_edrvsts) {
    case DRV_STS_SUCCESS:
      return "success";
    case DRV_STS_BADVALUE:
      return "badvalue";
    case DRV_STS_BADCMD:
      return "badcmd";
    default:
      // Any status without a word of its own goes out as "fail".
      return "fail";
  }
}

}  // namespace

extern "C" int DrvDispatcherTableQuickCompare(const void* a_pv1, const void* a_pv2) {
  return strcmp(static_cast<const DrvDispatcherRow*>(a_pv1)->szCommand,
                static_cast<const DrvDispatcherRow*>(a_pv2)->szCommand);
}

// bsearch passes the key first and the row second, so the first argument is a plain string here,
// unlike in the sort. Both functions must order names by the same strcmp, or lookups miss.
extern "C" int DrvDispatcherTableSearch(const void* a_pvKey, const void* a_pvRow) {
  return strcmp(static_cast<const char*>(a_pvKey), static_cast<const DrvDispatcherRow*>(a_pvRow)->szCommand);
}

// The delegates only forward to the handler on the given bridge.
#define DRV_GUI_DELEGATE(name, handler)                                                                   \
  int CDrvGuiImpl::Dispatcher##handler##Delegate(CDrvGuiImpl* a_pdrvguiimpl, COsXml* a_posxml, long long a_llId) { \
    return a_pdrvguiimpl->Dispatcher##handler(a_posxml, a_llId);                                          \
  }
DRV_GUI_COMMANDS(DRV_GUI_DELEGATE)
#undef DRV_GUI_DELEGATE

void CDrvGuiImpl::SortDispatcherTable() {
  qsort(s_drvdispatchertable, kRows, sizeof(DrvDispatcherRow), DrvDispatcherTableQuickCompare);
}

CDrvGuiImpl::PFNDISPATCHER CDrvGuiImpl::FindDispatcher(const char* a_szCommand) {
  // A null name and an unknown name both give null; a match is exact and case-sensitive.
  if (!a_szCommand) return nullptr;
  const auto* prow = static_cast<const DrvDispatcherRow*>(
      bsearch(a_szCommand, s_drvdispatchertable, kRows, sizeof(DrvDispatcherRow), DrvDispatcherTableSearch));
  return prow ? prow->pfnDelegate : nullptr;
}

// True means the walk reached the last command, not that the commands succeeded: RunCommand
// returns nothing, and its outcome goes to the UI program as a reply.
bool CDrvGuiImpl::DispatchTask(COsXml* a_posxml) {
  if (!m_p || !a_posxml) return false;
  char szId[1024] = "";
  char szReply[1024] = "";
  a_posxml->NodeRewind();
  // A task lacking either property is refused before the lock is taken, so this exit has nothing
  // to unlock.
  if (a_posxml->NodeGetProperty("id", szId, sizeof(szId)) != OS_STS_SUCCESS ||
      a_posxml->NodeGetProperty("reply", szReply, sizeof(szReply)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "GetProperty failed...");
    return false;
  }
  // The fixed base 10 makes a zero-padded id such as 00000000000000000042 read as 42 and not as
  // octal. Text without digits gives 0.
  long long llId = strtol(szId, nullptr, 10);
  // The session is the application's while it holds the lock; a bridge
  // being torn down stops this wait.
  if (!InterfaceLockUnlessHalted(m_p->ptaskmgrDispatcher ? m_p->ptaskmgrDispatcher->posthread : nullptr,
                                 "DrvGuiDispatcher"))
    return false;
  a_posxml->NodePush();
  // A task without child elements runs nothing and still counts as done.
  if (a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      char szName[64] = "";
      // An unreadable name ends the whole task: commands already run stay done and the rest are
      // skipped. Like the normal exit, this one must give back both the lock and the saved
      // position.
      if (a_posxml->NodeGetName(szName, sizeof(szName)) != OS_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "NodeGetName failed...");
        InterfaceUnlock("DrvGuiDispatcher-1");
        a_posxml->NodePop();
        return false;
      }
      RunCommand(a_posxml, szName, llId);
    } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  InterfaceUnlock("DrvGuiDispatcher-2");
  a_posxml->NodePop();
  return true;
}

void CDrvGuiImpl::RunCommand(COsXml* a_posxml, const char* a_szName, long long a_llId) {
  PFNDISPATCHER pfn = FindDispatcher(a_szName);
  // An unknown command still gets a reply, "badcmd", and the walk goes on with the next element.
  if (!pfn) {
    OSLOG(OS_LOG_DEBUG, "Unsupported cmd: <%s>", a_szName);
    CreateUiTaskReportStatus(a_llId, DRV_STS_BADCMD);
    return;
  }
  // The reader thread answers this one as it arrives.
  if (strcmp(a_szName, "messagecleared") == 0) return;
  // A handler may move the document's position to read its arguments; the
  // walk goes on from the command element whatever the handler did, so the
  // next command runs once and a child is never taken for a command.
  a_posxml->NodePush();
  // The state is set just for the length of the handler call and cleared whatever the handler
  // returns; its result is not looked at.
  if (m_p->pdatabase) m_p->pdatabase->SetDbState(DB_STATE_FORCEUI);
  pfn(this, a_posxml, a_llId);
  if (m_p->pdatabase) m_p->pdatabase->ClearDbState(DB_STATE_FORCEUI);
  a_posxml->NodePop();
}

int CDrvGuiImpl::TaskBegin(long long a_llId) {
  m_p->szDispatcherReply[0] = 0;
  // Only the reply attribute is filled in here, with the low 32 bits of the request's id padded to
  // 20 digits: 42 becomes 00000000000000000042, and 0x100000005 becomes 5 with its padding.
  COsString::SStrPrintf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply),
                        "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='%020ld'>\n",
                        (long)(a_llId & 0xffffffffLL));
  return 0;
}

int CDrvGuiImpl::TaskEnd() {
  COsString::SStrCat(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "</task>");
  return 0;
}

int CDrvGuiImpl::CmdStatus(EDRVSTS a_edrvsts) {
  COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply),
                      "\t<reportstatus>\n\t\t<status>%s</status>\n\t</reportstatus>\n", StatusWord(a_edrvsts));
  return 0;
}

int CDrvGuiImpl::CmdReportImage(const char* a_szReportImage) {
  // Checked before anything is appended, so a refused call leaves no half-open element in the
  // reply. The text is inserted as it stands and must already be well-formed XML.
  if (!a_szReportImage || !a_szReportImage[0]) {
    OSLOG(OS_LOG_ASSERT, "a_szReportImage is null...");
    return 3;
  }
  COsString::SStrCat(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "\t<reportimage>\n");
  COsString::SStrCat(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), a_szReportImage);
  COsString::SStrCat(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "\t</reportimage>\n");
  return 0;
}

int CDrvGuiImpl::CreateUiTaskReportStatus(long long a_llId, EDRVSTS a_edrvsts) {
  // Held until the send has returned, because the buffer is shared: another thread's TaskBegin
  // would wipe a reply still being built or sent.
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(a_edrvsts);
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}
