// drv_cdrvassistant_protocol.cpp: what the driver-assistant link tells the
// program and does with its answers: the show of an interactive multifeed
// (driven by the reports the output queue offers), hide, and the handlers
// of the program's tasks (labels, session begin, readiness, image ends, the
// operator's answer).
#include <cstring>
#include <memory>
#include <new>

#include "drv_cdriver.h"
#include "os_coslocale.h"
#include "os_cosmem.h"
#include "os_costime.h"
#include "private/drv_cdrvassistant_state.h"

namespace {

// How long a report waits for the program to become ready, in milliseconds. It is a variable, not
// a constant, so that tests can shorten it.
int s_iReadyLimitMs = 60000;
// Must stay below kSessionBegin, since the whole label list is placed inside that task: 262144 -
// 196608 leaves 65536 bytes for the frame, the language information, the main form and the model.
constexpr size_t kLabels = 196608;
constexpr size_t kSessionBegin = 262144;
constexpr size_t kReply = 512;
constexpr size_t kUserInputReply = 1024;
constexpr size_t kUserInput = 1024;
constexpr size_t kMainForm = 64;

// The four texts are, in order, language information, main form, model and labels. The first and
// last go in as ready markup, the other two inside CDATA.
const char s_szSessionBeginLabels[] =
    "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='00000000000000000000'>\n"
    "\t<sessionbegin>\n%s\t\t<mainform><![CDATA[%s]]></mainform>\n\t\t<model><![CDATA[%s]]></model>\n"
    "\t\t<reportlabels>\n%s\t\t</reportlabels>\n\t</sessionbegin>\n</task>";
// The form for a session without labels: the same first three texts and no reportlabels element.
const char s_szSessionBegin[] =
    "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='00000000000000000000'>\n"
    "\t<sessionbegin>\n%s\t\t<mainform><![CDATA[%s]]></mainform>\n\t\t<model><![CDATA[%s]]></model>\n"
    "\t</sessionbegin>\n</task>";
const char s_szShowBegin[] =
    "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='00000000000000000000'>\n"
    "\t<showbegin>\n\t\t<useraction>%s</useraction>\n\t</showbegin>\n</task>";
// The length and pointer pair lets ShowStep insert a part of the report without first copying it
// out; a length of 0 gives an empty showimage.
const char s_szShowImage[] =
    "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='00000000000000000000'>\n"
    "\t<showimage>%.*s</showimage>\n</task>";
const char s_szShowEnd[] =
    "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='00000000000000000000'>\n"
    "\t<showend>\n\t</showend>\n</task>";
const char s_szUserInput[] =
    "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='00000000000000000000'>\n"
    "\t<userinput>\n\t\t<useraction>%s</useraction>\n\t</userinput>\n</task>";
const char s_szReply[] =
    "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='%s'>\n"
    "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n</task>";

// Null when the callback or its object is absent; the forwarders turn that into OS_STS_FAIL.
CDrvAssistantImpl* ImplOf(OsXmlCallback* a_posxmlcallback) {
  return a_posxmlcallback ? static_cast<CDrvAssistantImpl*>(a_posxmlcallback->pvObject) : nullptr;
}

// An absent id becomes "", which IdIsPlain rejects, so such a task gets no reply.
const char* IdOf(OsXmlCallback* a_posxmlcallback) {
  return (a_posxmlcallback && a_posxmlcallback->pvUser) ? static_cast<const char*>(a_posxmlcallback->pvUser) : "";
}

// An id goes back inside an attribute in single quotes: one that could end
// it or open markup is not answered.
bool IdIsPlain(const char* a_szId) { return a_szId[0] && !strpbrk(a_szId, "'\"<>&"); }

// The text is one well-formed element of that name and nothing besides.
bool IsOneElement(const char* a_szText, const char* a_szName) {
  // Each step runs only if the one before succeeded, so a failed allocation or load ends the test
  // as false. The last step refuses a second element:
  // "<userinput>a</userinput><userinput>b</userinput>" loads its first node but has a sibling.
  std::unique_ptr<COsXml> posxml(new (std::nothrow) COsXml());
  char szName[64] = "";
  return posxml && posxml->DocumentLoad(a_szText) == OS_STS_SUCCESS && posxml->NodeRewind() == OS_STS_SUCCESS &&
         posxml->NodeGetName(szName, (int)sizeof(szName)) == OS_STS_SUCCESS && !strcmp(szName, a_szName) &&
         posxml->NodeSibling() != OS_STS_SUCCESS;
}

// Blocks from OSMEMALLOC have to go back through OSMEMFREE, so the default deleter would not fit.
// With this one, each early return releases its block.
struct FreeMem {
  void operator()(char* a_psz) const { OSMEMFREE(a_psz); }
};
using MemText = std::unique_ptr<char, FreeMem>;

}  // namespace

// Indexed by the show state, so the order must follow the DRVASSISTANT_SHOWSTATE values; a new
// state needs its name at the same position.
const char* const s_aszDrvAssistantShowState[] = {
    "DRVASSISTANT_SHOWSTATE_UNDEFINED",  "DRVASSISTANT_SHOWSTATE_SHOWBEGIN",
    "DRVASSISTANT_SHOWSTATE_SHOWIMAGE",  "DRVASSISTANT_SHOWSTATE_SHOWEND",
    "DRVASSISTANT_SHOWSTATE_USERACTION", "DRVASSISTANT_SHOWSTATE_USERACTIONPENDING",
    "DRVASSISTANT_SHOWSTATE_LAST",       nullptr};

const char* DrvAssistantShowStateName(int a_iShowState) {
  return (a_iShowState >= 0 && a_iShowState <= DRVASSISTANT_SHOWSTATE_LAST) ? s_aszDrvAssistantShowState[a_iShowState]
                                                                             : "???";
}

namespace {
// While this is set, pushes go to the hook and the driver is not touched.
EDEVSTS (*s_pfnPushHook)(bool, EDEVSTS, const char*) = nullptr;
}  // namespace

// Passing null restores the normal way to the driver.
void DrvAssistantSetPushHookForTest(EDEVSTS (*a_pfn)(bool, EDEVSTS, const char*)) { s_pfnPushHook = a_pfn; }

// The pushes in both the manager and the implementation go through here. They use true with an
// operator's answer and false with the name of an image to end. Without a driver the push is
// dropped and reported as success.
EDEVSTS DrvAssistantPush(CDriver* a_pdriver, bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText) {
  if (s_pfnPushHook) return s_pfnPushHook(a_blToOutput, a_edevsts, a_szText);
  return a_pdriver ? a_pdriver->ImageQueuePush(a_blToOutput, a_edevsts, a_szText) : DEV_STS_SUCCESS;
}

void DrvAssistantMarkReadyForTest(CDrvAssistantImpl* a_pdrvassistantimpl, int a_iShowState) {
  a_pdrvassistantimpl->MarkReadyForTest(a_iShowState);
}

// Sets the state a connected program that has reported ready would leave, so that a test can enter
// ShowStep at a state of its choice without starting a program.
void CDrvAssistantImpl::MarkReadyForTest(int a_iShowState) {
  m_p->blNoDrvAssistant = false;
  m_p->blReady = true;
  m_p->lLoadState = DRV_ASSISTANT_LOAD_CONNECTED;
  m_p->lShowState = a_iShowState;
}

void DrvAssistantMarkStartingForTest(CDrvAssistantImpl* a_pdrvassistantimpl) {
  a_pdrvassistantimpl->MarkStartingForTest();
}

// Sets the state of a program still loading. As blNoDrvAssistant is false, ActionUserAction skips
// the restart and goes straight to the timed wait.
void CDrvAssistantImpl::MarkStartingForTest() {
  m_p->blNoDrvAssistant = false;
  m_p->blReady = false;
  m_p->lLoadState = DRV_ASSISTANT_LOAD_LOADING;
  m_p->lShowState = DRVASSISTANT_SHOWSTATE_UNDEFINED;
}

void DrvAssistantSetReadyLimitForTest(int a_iMilliseconds) {
  // Zero or a negative limit restores the default of 60000.
  s_iReadyLimitMs = a_iMilliseconds > 0 ? a_iMilliseconds : 60000;
}

// ---- HIDE --------------------------------------------------------------------------------

unsigned CDrvAssistantImpl::ActionHide() {
  OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> hide state=%s", DrvAssistantShowStateName(m_p->lShowState));
  // Undoes the SetDbState that ActionUserAction makes with each report.
  if (m_p->pdatabase) m_p->pdatabase->ClearDbState(DRV_ASSISTANT_DBSTATE);
  // The next report opens a new show with its own showbegin task. This state also keeps
  // ActionUserAction from taking its restart branch.
  m_p->lShowState = DRVASSISTANT_SHOWSTATE_SHOWBEGIN;
  return DRV_ASSISTANT_DONE;
}

// ---- A report offered by the output queue -------------------------------------------------

unsigned CDrvAssistantImpl::ActionUserAction(CDrvAssistantAction* a_pdrvassistantaction) {
  DrvAssistantImplState* p = m_p;
  OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> useraction state=%s", DrvAssistantShowStateName(p->lShowState));
  if (!a_pdrvassistantaction) {
    OSLOG(OS_LOG_ASSERT, "null pdrvassistantactionuseraction...");
    return DRV_ASSISTANT_FAIL;
  }
  // One block serves both texts for the whole call, and MemText frees it on every return.
  MemText pszTask(static_cast<char*>(OSMEMALLOC(DRV_ASSISTANT_WORKSIZE, "DrvAssistantTask")));
  if (!pszTask) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return DRV_ASSISTANT_FAIL;
  }
  if (p->pdatabase) p->pdatabase->SetDbState(DRV_ASSISTANT_DBSTATE);
  // Once the program has failed this scan, the rest of the scan goes as
  // without one: nothing vanishes and the scan does not stall.
  if (p->blWithout) return AnswerWithoutProgram(a_pdrvassistantaction);
  // Restart.
  if (p->blNoDrvAssistant && p->lShowState != DRVASSISTANT_SHOWSTATE_SHOWBEGIN) {
    OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> starting");
    // These flags are reset before the thread starts. Cleared later, they could wipe out what the
    // new thread has already reported, and a leftover FAILED state would end the wait loop below
    // at once.
    p->blStartRunning = false;
    p->blNoDrvAssistant = false;
    p->lLoadState = DRV_ASSISTANT_LOAD_LOADING;
    p->lShowState = DRVASSISTANT_SHOWSTATE_UNDEFINED;
    // Without a thread nothing would ever end the loop that follows, so a failed start leaves
    // here. The loop then polls every 10 ms until the thread runs or the load fails.
    if (!StartThread()) return DRV_ASSISTANT_FAIL;
    while (!p->blStartRunning && p->lLoadState != DRV_ASSISTANT_LOAD_FAILED) COsTime::Sleep(10);
  }
  // Covers both a fresh start and a program that is still loading from an earlier call.
  const unsigned uWait = WaitForDrvAssistant(s_iReadyLimitMs);
  if (uWait != DRV_ASSISTANT_DONE) {
    OSLOG(OS_LOG_ERROR, "Driver Assistant never reported ready...");
    p->lLoadState = DRV_ASSISTANT_LOAD_FAILED;
    // Setting blWithout makes the wait a single cost: later reports of the scan take the early
    // return above instead of waiting up to a minute each.
    p->blWithout = true;
    return AnswerWithoutProgram(a_pdrvassistantaction);
  }
  // The second text is preferred when present, the same choice AnswerWithout makes.
  const char* szSource =
      a_pdrvassistantaction->szSecondText ? a_pdrvassistantaction->szSecondText : a_pdrvassistantaction->szText;
  // The useraction text and the task share the block: each gets half.
  char* pszUserAction = pszTask.get() + DRV_ASSISTANT_WORKSIZE / 2;
  // Starts as an empty string, so the half is never handed on with undefined content.
  pszUserAction[0] = 0;
  if (szSource)
    COsXml::GetContent(szSource, "<useraction>", "</useraction>", pszUserAction, DRV_ASSISTANT_WORKSIZE / 2, false,
                       false);
  // A null user action tells ShowStep that the report had no text at all, which differs from a
  // text without a useraction element. Both halves are passed with their own size, so neither can
  // run into the other.
  return ShowStep(a_pdrvassistantaction, szSource ? pszUserAction : nullptr, pszTask.get(), DRV_ASSISTANT_WORKSIZE / 2);
}

bool CDrvAssistantImpl::SendShowTask(const char* a_szTask) {
  DrvAssistantImplState* p = m_p;
  // A result of 0 alone does not count as reached: the writer thread must still be running, the
  // load not failed, the reader not ended and the program alive. A send hook in a test replaces
  // those checks, as no program is there.
  const int iSent = SendToDrvAssistant(a_szTask, __FILE__, __LINE__);
  COsThread* posthreadWriter = p->pdrvtaskmgrDrv2Assistant->posthread;
  const bool blReached = iSent == 0 && (DrvAssistantSendIsHooked() ||
                                        (posthreadWriter->GetState() == OS_THREADSTATE_RUNNING &&
                                         p->lLoadState != DRV_ASSISTANT_LOAD_FAILED && !p->blReaderEnded &&
                                         !ProgramEnded()));
  if (!blReached) OSLOG(OS_LOG_ERROR, "DrvAssistant>>> the Driver Assistant is gone, going on without it...");
  return blReached;
}

// Moves the show on by one report. A usual run is an image in SHOWBEGIN, which sends showbegin and
// showimage, then the end of the sheet, which sends showend, then the user action, which sends
// userinput and leaves the state USERACTIONPENDING. One call can send two tasks, and the state
// moves only after its task was sent.
unsigned CDrvAssistantImpl::ShowStep(CDrvAssistantAction* a_pdrvassistantaction, const char* a_szUserAction,
                                     char* a_szTask, size_t a_sizetTask) {
  DrvAssistantImplState* p = m_p;
  const EDEVSTS edevsts = a_pdrvassistantaction->edevsts;
  const char* szText = a_pdrvassistantaction->szText;
  auto userAction = [&]() -> const char* {
    // Null means the report had no text; the task then goes out with an empty action.
    if (a_szUserAction) return a_szUserAction;
    OSLOG(OS_LOG_ERROR, "We shouldn't be here...");
    return "";
  };
  // A show task that did not reach the program hands this report, the
  // images it was shown and the rest of the scan to the path without it.
  auto lost = [&]() -> unsigned {
    p->blWithout = true;
    EndShownImages();
    return AnswerWithoutProgram(a_pdrvassistantaction);
  };
  // The steps below work on this copy, because other threads may change the shared state while a
  // task is being sent.
  int iShowState = p->lShowState;
  if (iShowState == DRVASSISTANT_SHOWSTATE_SHOWBEGIN) {
    OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> showbegin");
    COsString::SStrPrintf(a_szTask, a_sizetTask, s_szShowBegin, userAction());
    if (!SendShowTask(a_szTask)) return lost();
    // There is no return here: the report that opened the show goes on to the next step and is
    // also handled as its first content.
    p->lShowState = iShowState = DRVASSISTANT_SHOWSTATE_SHOWIMAGE;
  }
  if (iShowState == DRVASSISTANT_SHOWSTATE_SHOWIMAGE) {
    // The end of the sheet is decided by the status alone, before the text is looked at.
    if (edevsts == DEV_STS_ENDOFSHEET) {
      OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> showend");
      COsString::SStrPrintf(a_szTask, a_sizetTask, "%s", s_szShowEnd);
      if (!SendShowTask(a_szTask)) return lost();
      p->lShowState = DRVASSISTANT_SHOWSTATE_SHOWEND;
      return DRV_ASSISTANT_TAKEN;
    }
    if (szText && strstr(szText, "<reportimage>")) {
      OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> reportimage");
      // The part between the tags is passed on as it stands. For "<reportimage>abc</reportimage>"
      // it starts at offset 13 and ends at 16, so the length is 3. Without an end tag the length
      // is 0.
      const char* pchImage = strstr(szText, "<reportimage>") + strlen("<reportimage>");
      const char* pchImageEnd = strstr(pchImage, "</reportimage>");
      const int iImage = pchImageEnd ? (int)(pchImageEnd - pchImage) : 0;
      COsString::SStrPrintf(a_szTask, a_sizetTask, s_szShowImage, iImage, pchImage);
      // Recorded before the task is sent, because the program's imageend could arrive before the
      // send returns and would be refused for an image not yet on the list.
      RememberShownImage(szText);
      if (!SendShowTask(a_szTask)) return lost();
      return DRV_ASSISTANT_TAKEN;
    }
    if (!szText) OSLOG(OS_LOG_ERROR, "We shouldn't be here...");
  }
  // The range relies on the numeric order of the states. It lets the user action come while images
  // are still being shown as well as after showend.
  if (iShowState >= DRVASSISTANT_SHOWSTATE_SHOWBEGIN && iShowState <= DRVASSISTANT_SHOWSTATE_SHOWEND &&
      edevsts == DEV_STS_USERACTION) {
    const char* szUserAction = userAction();
    OSLOG(OS_LOG_DEBUG, "DrvAssistant>>> userinput=%s", szUserAction);
    // Kept so that LinkLost can give this proposal as the answer if the program goes away while
    // the operator is being asked.
    COsString::SStrCpy(p->szProposal, sizeof(p->szProposal), szUserAction);
    COsString::SStrPrintf(a_szTask, a_sizetTask, s_szUserInput, szUserAction);
    if (!SendShowTask(a_szTask)) return lost();
    p->lShowState = DRVASSISTANT_SHOWSTATE_USERACTIONPENDING;
    return DRV_ASSISTANT_TAKEN;
  }
  // Reports that fit no step end here, such as an image after showend. Nothing is sent, and DONE
  // instead of TAKEN tells the caller so.
  OSLOG(OS_LOG_ERROR, "DrvAssistant>>> state error: %d %d %s", (int)edevsts, iShowState, szText ? szText : "");
  return DRV_ASSISTANT_DONE;
}

// ---- The path without the program, and what the program leaves -----------------------------

unsigned CDrvAssistantImpl::AnswerWithoutProgram(CDrvAssistantAction* a_pdrvassistantaction) {
  return CDrvAssistantMgr::AnswerWithout(m_p->pdriver, a_pdrvassistantaction);
}

void CDrvAssistantImpl::RememberShownImage(const char* a_szReport) {
  DrvAssistantImplState* p = m_p;
  // An image report without a readable file name is still shown but not remembered.
  char szName[DRV_ASSISTANT_IMAGENAME];
  if (!COsXml::GetContent(a_szReport, "<imagefilename>", "</imagefilename>", szName, sizeof(szName), true, false))
    return;
  // The list is shared with ForgetShownImage and EndShownImages, so each of them holds this mutex
  // while it reads or changes slots. An empty name marks a free slot.
  std::lock_guard<std::mutex> lock(p->mutexShown);
  for (auto& szShown : p->aszShown)
    if (!szShown[0]) {
      COsString::SStrCpy(szShown, sizeof(szShown), szName);
      return;
    }
  // More images than one show holds: this one is ended now rather than lost.
  DrvAssistantPush(p->pdriver, false, DEV_STS_SUCCESS, szName);
}

bool CDrvAssistantImpl::ForgetShownImage(const char* a_szName) {
  // Finding and freeing the slot is one locked step, so a remembered image is ended either by the
  // program's imageend or by EndShownImages, not by both. If a name is listed twice, one call
  // frees one entry.
  std::lock_guard<std::mutex> lock(m_p->mutexShown);
  for (auto& szShown : m_p->aszShown)
    if (szShown[0] && !strcmp(szShown, a_szName)) {
      szShown[0] = 0;
      return true;
    }
  return false;
}

void CDrvAssistantImpl::EndShownImages() {
  DrvAssistantImplState* p = m_p;
  // The names are copied out and their slots freed under the lock, and the pushes come after it is
  // released, so no push here runs with the mutex held. The array must have as many rows, of the
  // same size, as aszShown.
  char aszEnd[DRV_ASSISTANT_SHOWN][DRV_ASSISTANT_IMAGENAME];
  int iCount = 0;
  {
    std::lock_guard<std::mutex> lock(p->mutexShown);
    for (auto& szShown : p->aszShown)
      if (szShown[0]) {
        memcpy(aszEnd[iCount++], szShown, sizeof(szShown));
        szShown[0] = 0;
      }
  }
  for (int i = 0; i < iCount; i++) DrvAssistantPush(p->pdriver, false, DEV_STS_SUCCESS, aszEnd[i]);
}

void CDrvAssistantImpl::LinkLost() {
  DrvAssistantImplState* p = m_p;
  // A stop that was asked for, or a program already counted as absent, is no loss and leaves the
  // show alone.
  if (p->blStopping || p->blNoDrvAssistant) return;
  // A show under way: its images are ended and, when the operator was
  // asked, the device's proposal becomes the answer.
  p->blWithout = true;
  // The images are ended before the answer is pushed.
  EndShownImages();
  // The exchange succeeds only from USERACTIONPENDING and leaves USERACTION behind.
  // ExitTaskUserinput makes the same kind of exchange, so when the operator's answer and the loss
  // of the link meet, only one of them reaches the device.
  int iPending = DRVASSISTANT_SHOWSTATE_USERACTIONPENDING;
  if (p->lShowState.compare_exchange_strong(iPending, DRVASSISTANT_SHOWSTATE_USERACTION)) {
    char szUserInput[kUserInput];
    COsString::SStrPrintf(szUserInput, sizeof(szUserInput),
                          "\t<userinput>\n\t\t<useraction>%s</useraction>\n</userinput>\n", p->szProposal);
    OSLOG(OS_LOG_DEBUG, "assistant: send user action");
    DrvAssistantPush(p->pdriver, true, DEV_STS_USERINPUT, szUserInput);
  }
}

// ---- The program's tasks ------------------------------------------------------------------

void CDrvAssistantImpl::ReplySuccess(const char* a_szId, size_t a_sizetBuffer) {
  // The id is placed in the reply attribute of s_szReply, so it is checked before any text is
  // built.
  if (!IdIsPlain(a_szId)) {
    OSLOG(OS_LOG_ERROR, "DrvAssistant>>> a task without a usable id is not answered...");
    return;
  }
  // If the buffer cannot be had or the text cannot be formatted, the task stays unanswered rather
  // than getting a broken reply.
  std::unique_ptr<char[]> pszReply(new (std::nothrow) char[a_sizetBuffer]);
  if (!pszReply) return;
  if (COsString::SStrPrintf(pszReply.get(), a_sizetBuffer, s_szReply, a_szId) < 0) return;
  SendToDrvAssistant(pszReply.get(), __FILE__, __LINE__);
}

// These elements need no work of their own, but their forwarders below call a method for each, so
// the methods must exist and report success.
EOSSTS CDrvAssistantImpl::EnterTask(OsXmlCallback*) { return OS_STS_SUCCESS; }
EOSSTS CDrvAssistantImpl::ExitTask(OsXmlCallback*) { return OS_STS_SUCCESS; }
EOSSTS CDrvAssistantImpl::EnterTaskImageend(OsXmlCallback*) { return OS_STS_SUCCESS; }
EOSSTS CDrvAssistantImpl::EnterTaskUserinput(OsXmlCallback*) { return OS_STS_SUCCESS; }
EOSSTS CDrvAssistantImpl::EnterTaskUserinputUseraction(OsXmlCallback*) { return OS_STS_SUCCESS; }

EOSSTS CDrvAssistantImpl::EnterTaskImageendImagefilename(OsXmlCallback* a_posxmlcallback) {
  // The reply confirms receipt of the task, so it goes out before the name is checked, even for an
  // image that is then refused.
  ReplySuccess(IdOf(a_posxmlcallback), kReply);
  const char* szName = a_posxmlcallback->szContent ? a_posxmlcallback->szContent : "";
  // Only an image the program was shown is ended: the program names no
  // other image of the device.
  if (!ForgetShownImage(szName)) {
    OSLOG(OS_LOG_ERROR, "DrvAssistant>>> imageend of an image not shown...<%s>", szName);
    return OS_STS_SUCCESS;
  }
  DrvAssistantPush(m_p->pdriver, false, DEV_STS_SUCCESS, szName);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvAssistantImpl::EnterTaskReportinterfaceopen(OsXmlCallback*) {
  // Each request starts without a list. The null pointer matters later:
  // ExitTaskReportinterfaceopenGetlabels reads it as no single label having been asked for.
  OSMEMFREE(m_p->pszLabels);
  m_p->pszLabels = nullptr;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvAssistantImpl::ExitTaskReportinterfaceopenGetlabelsLabels(OsXmlCallback* a_posxmlcallback) {
  DrvAssistantImplState* p = m_p;
  // Runs once for each label the program names; the first one allocates the list and the rest
  // append to it.
  if (!p->pszLabels) {
    p->pszLabels = static_cast<char*>(OSMEMALLOC(kLabels, "DrvAssistantLabels"));
    // Without memory the labels are left out, and the session can still begin.
    if (!p->pszLabels) return OS_STS_SUCCESS;
    // SStrCatf appends, so the block must hold an empty string first.
    p->pszLabels[0] = 0;
  }
  const char* szKey = a_posxmlcallback->szContent ? a_posxmlcallback->szContent : "";
  // The key goes back as element text: one that would open markup is not
  // asked for.
  if (strpbrk(szKey, "<>&")) return OS_STS_SUCCESS;
  const char* szText = p->pdatabase ? p->pdatabase->LabelGet(szKey, "???", -1) : "???";
  // "]]>" would close the CDATA section early and spoil the task, so such a text is replaced.
  if (strstr(szText, "]]>")) szText = "???";
  COsString::SStrCatf(p->pszLabels, kLabels, "\t\t\t<label>%s</label>\n\t\t\t<text><![CDATA[%s]]></text>\n", szKey,
                      szText);
  return OS_STS_SUCCESS;
}

EOSSTS CDrvAssistantImpl::ExitTaskReportinterfaceopenGetlabels(OsXmlCallback*) {
  DrvAssistantImplState* p = m_p;
  // A list already exists when labels were named one by one. Only a request that named none gets
  // the whole table below.
  if (p->pszLabels) return OS_STS_SUCCESS;
  p->pszLabels = static_cast<char*>(OSMEMALLOC(kLabels, "DrvAssistantLabels"));
  if (!p->pszLabels) return OS_STS_SUCCESS;
  p->pszLabels[0] = 0;
  for (int i = 0; p->pdatabase; i++) {
    // Walks the table by index until null marks its end. An entry is two strings in a row, the key
    // and, after its terminator, the text: for "ok" the text starts at offset 3.
    const char* szEntry = p->pdatabase->LabelGet("", nullptr, i);
    if (!szEntry) break;
    const char* szText = szEntry + strlen(szEntry) + 1;
    // Skipped for the same CDATA reason as above; here the whole entry is left out.
    if (strstr(szText, "]]>")) continue;
    // In the full list the key itself is the element name, unlike the label and text pairs of the
    // named request.
    COsString::SStrCatf(p->pszLabels, kLabels, "\t\t\t<%s><![CDATA[%s]]></%s>\n", szEntry, szText, szEntry);
  }
  return OS_STS_SUCCESS;
}

// Answers the whole request with one sessionbegin task, after the handlers of the inner elements
// have filled pszLabels.
EOSSTS CDrvAssistantImpl::ExitTaskReportinterfaceopen(OsXmlCallback*) {
  DrvAssistantImplState* p = m_p;
  MemText pszTask(static_cast<char*>(OSMEMALLOC(kSessionBegin, "DrvAssistantSessionBegin")));
  if (!pszTask) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return OS_STS_SUCCESS;
  }
  char szMainForm[kMainForm] = "";
  const char* szModel = "";
  if (p->pdatabase) {
    const char* szDialog = p->pdatabase->ConfigGetString("modelnamedialog", DB_CONFIGTARGET_COMMON);
    const char* szFormat = p->pdatabase->LabelGet("mainform", "???", -1);
    // The label is a format of one text and nothing else.
    const char* szPercent = strchr(szFormat, '%');
    // "Setup of %s" passes and takes the model name. "%d" or "%s and %s" is used in neither way
    // and leaves the form empty, while a label without a percent sign is copied as it is. Testing
    // for the 's' first keeps the search from starting past the end of the text.
    if (szPercent && szPercent[1] == 's' && !strchr(szPercent + 2, '%'))
      COsString::SStrPrintf(szMainForm, sizeof(szMainForm), szFormat, szDialog ? szDialog : "");
    else if (!szPercent)
      COsString::SStrCpy(szMainForm, sizeof(szMainForm), szFormat);
    // A missing model becomes "", as it is formatted with %s below.
    szModel = p->pdatabase->ConfigGetString("model", DB_CONFIGTARGET_ADF);
    if (!szModel) szModel = "";
  }
  const char* szLangInfo = g_poslocale ? g_poslocale->GetLangInfo() : "";
  // An empty list counts as none, so the program gets no empty reportlabels element.
  if (p->pszLabels && p->pszLabels[0])
    COsString::SStrPrintf(pszTask.get(), kSessionBegin, s_szSessionBeginLabels, szLangInfo ? szLangInfo : "",
                          szMainForm, szModel, p->pszLabels);
  else
    COsString::SStrPrintf(pszTask.get(), kSessionBegin, s_szSessionBegin, szLangInfo ? szLangInfo : "", szMainForm,
                          szModel);
  SendToDrvAssistant(pszTask.get(), __FILE__, __LINE__);
  // The list belongs to this one request. Clearing the pointer too keeps a later free or append
  // away from released memory.
  OSMEMFREE(p->pszLabels);
  p->pszLabels = nullptr;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvAssistantImpl::ExitTaskReportsessionbegin(OsXmlCallback*) {
  // The flag and the state are set before the event, so a thread it wakes finds the program ready
  // and the show able to begin.
  m_p->blReady = true;
  m_p->lShowState = DRVASSISTANT_SHOWSTATE_SHOWBEGIN;
  if (COsSync* possync = m_p->possync) possync->EventSet();
  return OS_STS_SUCCESS;
}

EOSSTS CDrvAssistantImpl::ExitTaskUserinput(OsXmlCallback* a_posxmlcallback) {
  DrvAssistantImplState* p = m_p;
  // This copy is also the value the exchange below expects, so a state that changes during the
  // checks is noticed.
  int iShowState = p->lShowState;
  if (iShowState != DRVASSISTANT_SHOWSTATE_SHOWEND && iShowState != DRVASSISTANT_SHOWSTATE_USERACTIONPENDING) {
    OSLOG(OS_LOG_ERROR, "DrvAssistant>>> userinput ignored in state %s", DrvAssistantShowStateName(iShowState));
    return OS_STS_SUCCESS;
  }
  // The answer reaches the device only whole and as well-formed elements.
  char szUserInput[kUserInput];
  const char* szInner = a_posxmlcallback->szContent ? a_posxmlcallback->szContent : "";
  // The frame adds 25 characters to the content. With 1024 bytes, a content of 997 gives 1022 and
  // passes, while 998 gives 1023 and is refused, because a length that fills the buffer cannot be
  // told from a cut text.
  const int iLength = strlen(szInner) < sizeof(szUserInput)
                          ? COsString::SStrPrintf(szUserInput, sizeof(szUserInput), "\t<userinput>%s</userinput>\n",
                                                  szInner)
                          : -1;
  // The element test catches content that closes the frame itself: "a</userinput><userinput>b"
  // would turn into two elements.
  if (iLength < 0 || iLength >= (int)sizeof(szUserInput) - 1 || !IsOneElement(szUserInput, "userinput")) {
    OSLOG(OS_LOG_ERROR, "DrvAssistant>>> userinput refused (not whole or not well-formed)...");
    return OS_STS_SUCCESS;
  }
  // Fails if the state moved on meanwhile, for example when LinkLost has already given the
  // proposal. The late answer is then dropped without a reply or a push.
  if (!p->lShowState.compare_exchange_strong(iShowState, DRVASSISTANT_SHOWSTATE_USERACTION)) return OS_STS_SUCCESS;
  ReplySuccess(IdOf(a_posxmlcallback), kUserInputReply);
  DrvAssistantPush(p->pdriver, true, DEV_STS_USERINPUT, szUserInput);
  return OS_STS_SUCCESS;
}

// ---- Forwarders bound by name ------------------------------------------------------------

#define DRV_ASSISTANT_FORWARDER(name)                                                  \
  EOSSTS CDrvAssistantImpl::CDrvAssistantImpl_##name(OsXmlCallback* a_posxmlcallback) { \
    CDrvAssistantImpl* p = ImplOf(a_posxmlcallback);                                   \
    return p ? p->name(a_posxmlcallback) : OS_STS_FAIL;                                \
  }
// Each line makes the function that recovers the object from the callback and calls the method of
// the same name. They are bound by name, so renaming a handler changes its binding, and a new
// handler needs a line here.
DRV_ASSISTANT_FORWARDER(EnterTask)
DRV_ASSISTANT_FORWARDER(ExitTask)
DRV_ASSISTANT_FORWARDER(EnterTaskImageend)
DRV_ASSISTANT_FORWARDER(EnterTaskImageendImagefilename)
DRV_ASSISTANT_FORWARDER(EnterTaskReportinterfaceopen)
DRV_ASSISTANT_FORWARDER(ExitTaskReportinterfaceopen)
DRV_ASSISTANT_FORWARDER(ExitTaskReportinterfaceopenGetlabels)
DRV_ASSISTANT_FORWARDER(ExitTaskReportinterfaceopenGetlabelsLabels)
DRV_ASSISTANT_FORWARDER(ExitTaskReportsessionbegin)
DRV_ASSISTANT_FORWARDER(EnterTaskUserinput)
DRV_ASSISTANT_FORWARDER(EnterTaskUserinputUseraction)
DRV_ASSISTANT_FORWARDER(ExitTaskUserinput)
#undef DRV_ASSISTANT_FORWARDER
