// drv_cdrvguiimpl_message.cpp: device messages and dialogs in the UI
// program: whether a message is shown (the UI flags and the indicator
// settings), its dialog opened first, the task of the message, and the wait
// for the user's button; the UI modes of the main forms.
#include <cstdio>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "dev_cdev.h"
#include "os_costhread.h"
#include "os_costime.h"
#include "private/drv_cdrvguiimpl_state.h"
#include "private/drv_guireplytext.h"

namespace {

// Sizes both a body and the whole task around it, so a body has to leave room for the start tag
// and "</task>".
constexpr size_t kMessageTask = 2048;
constexpr const char* kTaskStart =
    "<task id='@1111111111111111111' reply='00000000000000000000' bytes='@2222222222222222222'>";

// The message box of dialog 4 with "ok" that is open, for the whole process.
volatile OsSpinLockWord s_pvpLock = 0;
// Read and changed under s_pvpLock only. TakeCurrentMsg sets it, and SetCurrentMsg(false) frees it
// for the next box.
bool s_blCurrentMsg = false;

// MessageManager calls this with false on its ways out, to let the next "ok" box through.
void SetCurrentMsg(bool a_bl) {
  COsSync::SpinLock(&s_pvpLock);
  s_blCurrentMsg = a_bl;
  COsSync::SpinUnlock(&s_pvpLock);
}

// Takes the message box mark: false when another box holds it.
bool TakeCurrentMsg() {
  COsSync::SpinLock(&s_pvpLock);
  // Test and set happen under one lock, so of two threads that arrive together just one gets true.
  // Setting the mark again when it is held changes nothing.
  bool blTaken = !s_blCurrentMsg;
  s_blCurrentMsg = true;
  COsSync::SpinUnlock(&s_pvpLock);
  return blTaken;
}

// Number 7 has no name here because MessageManager handles it apart, as the main forms.
const char* DialogType(int a_iDialog) {
  switch (a_iDialog) {
    case 1: return "calibrate";
    case 2: return "diagnostic";
    case 3: return "firmwaredownload";
    case 4: return "message";
    case 5: return "powerup";
    case 6: return "scanning";
    case 8: return "deviceselection";
    default: return "";
  }
}

// Any other number gives "cancel", and that includes 0, so a caller that wants no buttons must
// write "" itself instead of calling this.
const char* ButtonsText(int a_iButtons) {
  switch (a_iButtons) {
    case 1: return "ok";
    case 3: return "okcancel";
    case 4: return "yesno";
    case 5: return "yesnocancel";
    default: return "cancel";
  }
}

// Message numbers of the main forms with the mode sent in <uicreate>. 23 is missing because it
// closes the form.
const struct {
  int iMessage;
  const char* szMode;
} s_auimode[] = {{22, "about"},          {24, "scan"},
                 {25, "scanadvanced"},   {26, "scanpreview"},
                 {27, "setup"},          {28, "setupadvanced"},
                 {29, "setupeol"},       {30, "setupiaprinter"},
                 {31, "setupnoiaprinter"}, {32, "setupnoiaprinterocp"},
                 {33, "setupservice"},   {36, "setupsortbarcode"}};

// Null marks a number that is no form; MessageManager refuses the message on it.
const char* UiMode(int a_iMessage) {
  for (const auto& m : s_auimode)
    if (m.iMessage == a_iMessage) return m.szMode;
  return nullptr;
}

}  // namespace

// The visibility levels of one call.
struct CDrvGuiImpl::MessageLevels {
  // blAll carries the other three with it: ComputeLevels sets them all when it is true. The others
  // can each be true on their own.
  bool blAll, blWarning, blError, blWarmup;
};
using Levels = CDrvGuiImpl::MessageLevels;

// ---- The levels and the dialog-shown flags ---------------------------------

bool* CDrvGuiImpl::DialogShownFlag(int a_iDialog) {
  // The dialog number is the array index. Dialogs 4 and 7 and numbers out of range have no flag,
  // so callers must test for null.
  return a_iDialog >= 1 && a_iDialog <= 8 && a_iDialog != 4 && a_iDialog != 7 ? &m_p->ablDialogShown[a_iDialog]
                                                                                : nullptr;
}

// True when the mode is among the current items of the indicator setting; false when the setting
// doesn't exist. The database must not be null.
static bool IndicatorsMode(CDatabase* a_pdatabase, int a_iMode) {
  CDbDatum* p = a_pdatabase->Find(DB_ID_INDICATORSMODE);
  return p && a_pdatabase->EnumHasCurrentItem(p, a_iMode);
}

// Find comes first so that the value is asked for only when the setting exists; a missing setting
// counts as not 2.
static bool IsTwo(CDatabase* a_pdatabase, int a_iId) {
  return a_pdatabase->Find(a_iId) && a_pdatabase->GetCurrentLongFromId(a_iId) == 2;
}

// Works out what this one call may show, from the UI flags, the database settings and the dialog.
// a_blAnswer says whether the caller passed an answer pointer, the discard marker included.
static Levels ComputeLevels(CDatabase* a_pdatabase, bool a_blShowUi, bool a_blUiVisible, int a_iDialog,
                            bool a_blAnswer) {
  Levels levels = {};
  if (!a_pdatabase) {
    // With no settings to consult, all levels follow the show-UI flag, and dialog 1 is visible
    // regardless.
    levels.blAll = levels.blWarning = levels.blError = levels.blWarmup = a_blShowUi || a_iDialog == 1;
    return levels;
  }
  bool blIndicators = IsTwo(a_pdatabase, DB_ID_INDICATORS);
  // Any one of four grounds is enough: the show-UI flag, a forced UI in preview mode, indicators
  // with the info mode, or dialog 1. The forced case also needs image acquisition set to 2 or a
  // caller that wants an answer.
  levels.blAll = a_blShowUi ||
                 (a_pdatabase->TestDbState(DB_STATE_FORCEUI) && IsTwo(a_pdatabase, DB_ID_PREVIEWMODE) &&
                  (IsTwo(a_pdatabase, DB_ID_PREVIEWIMAGEACQUIRE) || a_blAnswer)) ||
                 (blIndicators && IndicatorsMode(a_pdatabase, DB_ID_INDICATORSMODE_ENUM_INFO)) || a_iDialog == 1;
  if (levels.blAll) {
    levels.blWarning = levels.blError = levels.blWarmup = true;
    return levels;
  }
  // The warm-up indicators open the way for warnings and warm-up messages but not for errors. With
  // that setting alone at 2 and the warning and error modes chosen, blWarning is true and blError
  // false.
  bool blWatched = a_blUiVisible || blIndicators || IsTwo(a_pdatabase, DB_ID_INDICATORSWARMUP);
  levels.blWarning = blWatched && IndicatorsMode(a_pdatabase, DB_ID_INDICATORSMODE_ENUM_WARNING);
  levels.blError = (a_blUiVisible || blIndicators) && IndicatorsMode(a_pdatabase, DB_ID_INDICATORSMODE_ENUM_ERROR);
  levels.blWarmup = blWatched && IndicatorsMode(a_pdatabase, DB_ID_INDICATORSMODE_ENUM_WARMUP);
  return levels;
}

// ---- Waiting for the UI program and for the user --------------------------

int CDrvGuiImpl::WaitForGui(long a_lTimeout) {
  // Returns 0 when the program is ready or none is used, 1 when it can't become ready any more,
  // and 21 on timeout. The static flag is shared by the whole process.
  static bool s_blFirstPass = true;
  if (!m_p || DrvGuiLoad(m_p->blNoGui)) return 0;
  if (DrvGuiLoad(m_p->blUiReady)) {
    if (s_blFirstPass) {
      s_blFirstPass = false;
      // Done once, when the program is already ready at the first call: a signal left from its
      // start would otherwise end a later wait at once.
      if (m_p->posyncUiEvent) m_p->posyncUiEvent->EventReset();
    }
    return 0;
  }
  OSLOG(OS_LOG_INFO, "UI not ready yet...");
  // The UI's ready report runs on the dispatcher under the interface lock.
  uint32_t u32Depth = InterfaceReleaseAll("WaitForGui");
  int iResult = 21;
  // Counts slices rather than real time, so a wait that an event ends early still counts as 100. A
  // timeout of 250 gives three waits and ends when the count reaches 300.
  for (long lWaited = 0;; lWaited += 100) {
    // Tested before the timeout, so a program that gets ready in the last slice still counts as
    // ready.
    if (DrvGuiLoad(m_p->blUiReady)) {
      iResult = 0;
      break;
    }
    if (!m_p->posyncUiEvent || DrvGuiLoad(m_p->iStartState) == 4 || DrvGuiLoad(m_p->blReaderEnded)) {
      iResult = 1;
      break;
    }
    if (lWaited >= a_lTimeout) break;
    WaitUiEvent(100);
  }
  s_blFirstPass = false;
  OSLOG(OS_LOG_INFO, iResult == 21 ? "UI timeout..." : "UI is ready...");
  // Each way out of the loop leads here, so the caller gets the lock back at the depth it had.
  InterfaceRetake(u32Depth, "WaitForGui");
  return iResult;
}

// No program running (never started, stopped, failed or gone): nobody can answer.
bool CDrvGuiImpl::IsAnswerImpossible() {
  return !m_p->posyncUiEvent || DrvGuiLoad(m_p->blNoGui) || DrvGuiLoad(m_p->iStartState) == 4 ||
         DrvGuiLoad(m_p->blReaderEnded);
}

// Waits for the user's button and returns 1 for ok or yes, 2 for cancel or when nobody can answer,
// 4 for no, and 0 on timeout. A negative timeout sets no limit. The interface lock is released for
// the wait and taken again before the return.
int CDrvGuiImpl::TestInfoBox(int a_iTimeout) {
  if (!m_p || IsAnswerImpossible()) return 2;
  // The user's answer comes through the UI's commands, which need the lock.
  uint32_t u32Depth = InterfaceReleaseAll("TestInfoBox");
  int iAnswer = 0;
  int64_t i64Waited = 0;
  for (;;) {
    // A lost link ends the wait: nobody is left to answer.
    if (IsAnswerImpossible()) {
      iAnswer = 2;
      break;
    }
    if (a_iTimeout >= 0 && i64Waited >= a_iTimeout) {
      iAnswer = 0;
      break;
    }
    // The last slice is cut to what remains: a timeout of 250 waits 100, 100 and 50. Short slices
    // let the loop notice a lost program even when no event comes.
    unsigned uSlice = a_iTimeout >= 0 && a_iTimeout - i64Waited < 100 ? (unsigned)(a_iTimeout - i64Waited) : 100;
    int iWait = WaitUiEvent(uSlice);
    i64Waited += uSlice;
    // A slice that ran out is no answer; the loop goes back to test the link and the time limit.
    if (iWait == OS_STS_TIMEOUT) continue;
    // A wait that fails for another reason ends the loop, since trying again could spin without
    // pause. It gives 2 if the program is gone and 1 otherwise.
    if (iWait != OS_STS_SUCCESS) {
      iAnswer = IsAnswerImpossible() ? 2 : 1;
      break;
    }
    // Cancel is looked at first, so it wins if several flags are set; ok and yes come before no.
    if (m_p->blRequestInfoCancelPressed) {
      iAnswer = 2;
    } else if (m_p->blRequestInfoOkPressed || m_p->blRequestInfoYesPressed) {
      iAnswer = 1;
    } else if (m_p->blRequestInfoNoPressed) {
      iAnswer = 4;
    } else {
      // The event came without an info button. The state of the flags is logged and the wait goes
      // on, so other signals don't close the question.
      OSLOG(OS_LOG_ERROR, "Unsupported button pushed...");
      OSLOG(OS_LOG_ERROR, "m_blRequestScanPressed.........%d", m_p->blRequestScanPressed);
      OSLOG(OS_LOG_ERROR, "m_blRequestOkPressed...........%d", m_p->blRequestOkPressed);
      OSLOG(OS_LOG_ERROR, "m_blRequestCancelPressed.......%d", m_p->blRequestCancelPressed);
      OSLOG(OS_LOG_ERROR, "m_blAutoColorLearnPressed......%d", m_p->blAutoColorLearnPressed);
      OSLOG(OS_LOG_ERROR, "m_blRequestPreviewPressed......%d", m_p->blRequestPreviewPressed);
      OSLOG(OS_LOG_ERROR, "m_blEcdoCustomLearnPressed.....%d", m_p->blEcdoCustomLearnPressed);
      OSLOG(OS_LOG_ERROR, "m_blRequestInfoOkPressed.......%d", m_p->blRequestInfoOkPressed);
      OSLOG(OS_LOG_ERROR, "m_blRequestInfoCancelPressed...%d", m_p->blRequestInfoCancelPressed);
      OSLOG(OS_LOG_ERROR, "m_blRequestInfoYesPressed......%d", m_p->blRequestInfoYesPressed);
      OSLOG(OS_LOG_ERROR, "m_blRequestInfoNoPressed.......%d", m_p->blRequestInfoNoPressed);
      OSLOG(OS_LOG_ERROR, "m_blMessageCount...............%d", m_p->blMessageCount);
      continue;
    }
    // Clears the flags once the button has been read, or the next box would take this press as its
    // own answer. With false, no clear message goes to the UI program.
    ClearInfoBox(false);
    break;
  }
  InterfaceRetake(u32Depth, "TestInfoBox");
  return iAnswer;
}

// Resumes the health check and resets the button flags, including those for scan, ok, cancel and
// preview. With a_blClose it first has dialog 4 cleared in the UI program.
void CDrvGuiImpl::ClearInfoBox(bool a_blClose) {
  if (!m_p) return;
  if (a_blClose) MessageManagerClear((EDEVDLG)4);
  ResumeHealthCheck();
  m_p->blRequestInfoOkPressed = m_p->blRequestInfoCancelPressed = false;
  m_p->blRequestInfoYesPressed = m_p->blRequestInfoNoPressed = false;
  m_p->blRequestScanPressed = m_p->blRequestOkPressed = false;
  m_p->blRequestCancelPressed = m_p->blRequestPreviewPressed = false;
}

// ---- The tasks of the messages ---------------------------------------------

// Sends one message task: the start, the body, "</task>". 0 when nothing
// was to be sent; SendToGui's answer otherwise (its failure is not the
// manager's).
int CDrvGuiImpl::SendMessageTask(const char* a_szBody) {
  char szTask[kMessageTask];
  szTask[0] = 0;
  DrvGuiText text(szTask, sizeof(szTask));
  text.Cat(kTaskStart);
  text.Cat(a_szBody);
  text.Cat("</task>");
  // The result of the send is dropped, so this method returns 0 even if the task didn't get
  // through.
  SendToGui(szTask, __FILE__, __LINE__);
  return 0;
}

// The body of a dialogupdate or dialogshow element.
static void DialogElement(DrvGuiText* a_ptext, const char* a_szElement, const char* a_szDialog, const char* a_szType,
                          const char* a_szText, bool a_blCdata, const char* a_szTimeout, const char* a_szButtons) {
  // The names, the timeout and the buttons go in unescaped and must be plain text. Just a_szText
  // is protected, as CDATA or by escaping.
  a_ptext->Printf("\n\t<%s>\n\t\t<dialogtype>%s</dialogtype>\n\t\t<messagetype>%s</messagetype>\n\t\t<text>",
                  a_szElement, a_szDialog, a_szType);
  if (a_blCdata) {
    a_ptext->Cat("<![CDATA[");
    a_ptext->Cdata(a_szText);
    a_ptext->Cat("]]>");
  } else {
    a_ptext->Escaped(a_szText);
  }
  a_ptext->Printf("</text>\n\t\t<messagetimeout>%s</messagetimeout>\n\t\t<buttons>%s</buttons>\n\t</%s>\n",
                  a_szTimeout, a_szButtons, a_szElement);
}

// Sends the model's name as the label of the main form, ahead of a dialog element in the same
// task. Without a database the label is empty.
void CDrvGuiImpl::ReportLabelsMainform(DrvGuiText* a_ptext) {
  const char* szModel =
      m_p->pdatabase ? m_p->pdatabase->ConfigGetString("modelnamedialog", DB_CONFIGTARGET_COMMON) : "";
  a_ptext->Cat("\n\t<reportlabels>\n\t\t<label>mainform</label>\n\t\t<text><![CDATA[");
  a_ptext->Cdata(szModel);
  a_ptext->Cat("]]></text>\n\t</reportlabels>");
}

// Gives back what the database answers, even an empty label; the default is used directly when
// there is no database.
const char* CDrvGuiImpl::Label(const char* a_szName, const char* a_szDefault) {
  return m_p->pdatabase ? m_p->pdatabase->LabelGet(a_szName, a_szDefault, -1) : a_szDefault;
}

// The text of message 17 after a magnification test: the front and rear
// results put into the label's {0} and {1}. False (logged) when a token is
// missing.
bool CDrvGuiImpl::MagnificationResult(char* a_szOut, size_t a_sizeOut) {
  CDatabase* pdatabase = m_p->pdatabase;
  // Each result has room for 16 characters and the terminator.
  char szFront[17], szRear[17];
  COsString::SStrCpy(szFront, sizeof(szFront), pdatabase->ConfigGetString("magnificationtestresultfront",
                                                                           DB_CONFIGTARGET_COMMON));
  COsString::SStrCpy(szRear, sizeof(szRear), pdatabase->ConfigGetString("magnificationtestresultrear",
                                                                         DB_CONFIGTARGET_COMMON));
  // An empty rear result means that only the front was measured, so the label with the single
  // token is used.
  const char* szLabel = szRear[0] ? Label("messagetestingmagnificationsuccess", "???")
                                  : Label("messagetestingmagnificationsuccessfrontonly", "???");
  const char* p0 = strstr(szLabel, "{0}");
  const char* p1 = szRear[0] ? strstr(szLabel, "{1}") : nullptr;
  // The label is cut apart from left to right, so {1} has to come after {0}. A label with the
  // tokens the other way round is refused too.
  if (!p0 || (szRear[0] && (!p1 || p1 < p0))) {
    OSLOG(OS_LOG_ERROR, "Couldn't find {} substitution tokens...");
    return false;
  }
  a_szOut[0] = 0;
  // At most 512 bytes are used, even when the caller offers more.
  DrvGuiText text(a_szOut, a_sizeOut < 512 ? a_sizeOut : 512);
  // With "Front {0}, rear {1}." and the results 1.0 and 2.0, this writes the 6 characters before
  // {0} and then "1.0". The branch below adds the 7 characters ", rear ", then "2.0" and the final
  // ".".
  text.Printf("%.*s%s", (int)(p0 - szLabel), szLabel, szFront);
  if (p1) {
    int iBetween = (int)(p1 - (p0 + 3));
    // The 3 added to each pointer steps over the token. The text between the tokens is limited to
    // 64 characters.
    text.Printf("%.*s%s%s", iBetween < 64 ? iBetween : 64, p0 + 3, szRear, p1 + 3);
  } else {
    text.Cat(p0 + 3);
  }
  return true;
}

// Steps 6 to 9 for one dialog message: whether it is shown, the dialog
// opened, the task formatted and sent. 0 done or nothing to send, 1 refused.
int CDrvGuiImpl::SendDialogMessage(int a_iDialog, int a_iMessage, const char* a_szText, int a_iValue, int a_iButtons,
                                   int* a_piAnswer, const MessageLevels& a_levels, bool* a_pblSent) {
  // Goes through the message number twice: first to decide whether the dialog must be opened, then
  // to build the task. A return of 0 before the end leaves *a_pblSent unset, which tells
  // MessageManager not to wait for an answer.
  CDatabase* pdatabase = m_p->pdatabase;
  bool blShown = false;
  // Messages missing from this list, such as the clears 3 to 5 and the opening message 16, don't
  // open a dialog. For 16 this also ends the recursion below.
  switch (a_iMessage) {
    case 1: case 2: case 7: case 8: case 9: case 17: case 20: case 21: case 35: blShown = true; break;
    case 10: case 15: blShown = a_levels.blAll; break;
    case 11: case 12: case 13: blShown = a_levels.blAll || a_levels.blError; break;
    case 18: case 34: blShown = a_levels.blWarning; break;
    case 19: blShown = a_levels.blWarmup; break;
    case 6:
      // Returns before the dialog could be opened, so an offline message leaves nothing on the
      // screen while this flag is set.
      if (DrvGuiLoad(m_p->blDiagnosticRead)) return 0;
      blShown = m_p->blUiVisible;
      break;
    default: break;
  }
  if (a_iDialog < 1 || a_iDialog > 8 || a_iDialog == 7) {
    OSLOG(OS_LOG_ERROR, "Unexpected a_edevdlg...%d", a_iDialog);
    return 1;
  }
  bool* pblShown = DialogShownFlag(a_iDialog);
  // Opens the dialog by a nested call with message 16, which sets the shown flag, so later
  // messages skip this step. It passes no buttons and so doesn't wait. The answer pointer goes
  // along because it counts for the levels and for message 16 itself. Dialog 4 has no flag and
  // skips this.
  if (pblShown && !DrvGuiLoad(*pblShown) && blShown)
    MessageManager((EDEVDLG)a_iDialog, (EDEVMSG)16, nullptr, 0, (EDEVBUTTONS)0, a_piAnswer);
  // These numbers all leave blShown false above, so a refused message has not opened a dialog.
  if (a_iMessage > 35 || a_iMessage == 0 || a_iMessage == 14 || (a_iMessage >= 22 && a_iMessage <= 33)) {
    OSLOG(OS_LOG_ERROR, "Unrecognized a_edevmsg...%d", a_iMessage);
    return 1;
  }
  const char* szDialog = DialogType(a_iDialog);
  const char* szButtons = ButtonsText(a_iButtons);
  char szBody[kMessageTask] = "";
  DrvGuiText text(szBody, sizeof(szBody));
  char szTimeout[16];
  snprintf(szTimeout, sizeof(szTimeout), "%d", a_iValue);
  // True in preview mode when image acquisition isn't 2. Messages 10 and 15 are then not sent, and
  // neither is the opening of dialog 6 without an answer pointer.
  bool blPreviewQuiet = pdatabase && IsTwo(pdatabase, DB_ID_PREVIEWMODE) && !IsTwo(pdatabase, DB_ID_PREVIEWIMAGEACQUIRE);
  const char* szCallText = a_szText ? a_szText : "";
  switch (a_iMessage) {
    case 1:
      DialogElement(&text, "dialogupdate", szDialog, "canceling", Label("messagecanceling", "???"), true, "", "");
      break;
    case 2:
      if (!a_levels.blAll) return 0;
      // For this message a_szText is the key of a label, not the text to show; without one the
      // general calibration label is used.
      DialogElement(&text, "dialogupdate", szDialog, "calibrating",
                    Label(a_szText && a_szText[0] ? a_szText : "messagecalibrating", "???"), false, "",
                    a_iButtons == 3 ? "okcancel" : "");
      break;
    case 3: case 4: case 5: {
      // Message 3 clears when warnings or warm-ups are visible. Message 4 does so only when blAll
      // is false, so a dialog that shows everything stays open. Message 5 depends on the UI being
      // visible.
      bool blSend = a_iMessage == 3   ? (a_levels.blWarmup || a_levels.blWarning)
                    : a_iMessage == 4 ? (!a_levels.blAll && (a_levels.blWarmup || a_levels.blWarning))
                                      : m_p->blUiVisible;
      if (!blSend) return 0;
      // Forgets the open dialog, so the next message that is to be shown opens it again. Message 4
      // does this for dialogs 1 and 6, message 5 for dialog 6.
      bool blClearFlag = a_iMessage == 3 || (a_iMessage == 4 && (a_iDialog == 1 || a_iDialog == 6)) ||
                         (a_iMessage == 5 && a_iDialog == 6);
      if (blClearFlag && pblShown) DrvGuiStore(*pblShown, false);
      text.Printf("\n\t<dialogclear>\n\t\t<dialogtype>%s</dialogtype>\n\t</dialogclear>\n", szDialog);
      break;
    }
    case 6:
      if (!m_p->blUiVisible) return 0;
      DialogElement(&text, "dialogupdate", szDialog, "deviceoffline", Label("messagedevicedisconnected", "???"), false,
                    "", "cancel");
      break;
    case 7:
      DialogElement(&text, "dialogupdate", szDialog, "downloading", Label("messagedownloadingfw", "???"), false, "",
                    "");
      break;
    case 8: {
      // Dialogs 1 and 3 have labels of their own, 4 and 6 show the caller's text, and the rest get
      // the general error label. "fail" is the default when a label is looked up.
      const char* sz = a_iDialog == 1   ? Label("messagecalibrationfailed", "fail")
                       : a_iDialog == 3 ? Label("messagefwdownloadfailed", "fail")
                       : (a_iDialog == 4 || a_iDialog == 6) ? szCallText
                                                            : Label("messageerror", "fail");
      DialogElement(&text, "dialogupdate", szDialog, "error", sz, false, "", "ok");
      break;
    }
    case 9: case 20: case 21: {
      const char* sz = szCallText;
      if (a_iDialog != 4) {
        OSLOG(OS_LOG_ERROR, "No fail message for a_edevdlg...%d", a_iDialog);
        sz = "???";
      }
      // The info box alone sends the model's name before its dialog.
      if (a_iMessage == 9) ReportLabelsMainform(&text);
      DialogElement(&text, "dialogshow", szDialog, a_iMessage == 9 ? "info" : a_iMessage == 20 ? "exclamation" : "error",
                    sz, false, "", szButtons);
      break;
    }
    case 10: case 15: {
      if (blPreviewQuiet || !a_levels.blAll) return 0;
      if (a_iMessage == 10) {
        const char* sz = a_iDialog == 2 ? Label("messageinitializediagnostics", "???")
                         : a_iDialog == 6 ? Label("messageinitialize", "???")
                                          : "???";
        if (a_iDialog != 2 && a_iDialog != 6) OSLOG(OS_LOG_ERROR, "No initialize message for a_edevdlg...%d", a_iDialog);
        DialogElement(&text, "dialogupdate", szDialog, "initializing", sz, false, "", "");
      } else if (pdatabase && pdatabase->GetScanSource() == DB_SCANSOURCE_FLATBED) {
        DialogElement(&text, "dialogupdate", szDialog, "scanflatbed", Label("messageflatbed", "???"), false, "",
                      "cancel");
      } else {
        bool blViaAdf = pdatabase && pdatabase->ConfigExists("inquiryflatbed", DB_CONFIGTARGET_COMMON) &&
                        pdatabase->GetCurrentLongFromId(DB_ID_PAPERSOURCE) == 1;
        DialogElement(&text, "dialogupdate", szDialog, "scanadf",
                      Label(blViaAdf ? "messageflatbedviaadf" : "messageadf", "???"), false, "", "cancel");
      }
      break;
    }
    case 11: case 12: case 13: {
      // blShown was set above from blAll or blError, so these need the error level.
      if (!blShown) return 0;
      // Both tables are indexed by the message number less 11, so 12 gives "nopaper" and
      // "messagenopaper". Their order must match the numbers.
      static const char* const s_aszType[] = {"multifeed", "nopaper", "jam"};
      static const char* const s_aszLabel[] = {"messagemultifeed", "messagenopaper", "messagepaperjam"};
      DialogElement(&text, "dialogupdate", szDialog, s_aszType[a_iMessage - 11],
                    Label(s_aszLabel[a_iMessage - 11], "???"), false, "", "ok");
      break;
    }
    case 16:
      // A quiet preview keeps the scanning dialog closed unless the caller passed an answer
      // pointer.
      if (a_iDialog == 6 && blPreviewQuiet && !a_piAnswer) return 0;
      // Set before the task is sent, so that the dialog counts as open from here on.
      if (pblShown) DrvGuiStore(*pblShown, true);
      ReportLabelsMainform(&text);
      DialogElement(&text, "dialogshow", szDialog, "none", "", false, "", "");
      break;
    case 17: {
      char szResult[512];
      const char* sz = szCallText;
      if (a_iDialog == 1) {
        // A magnification test shows its measured results. If the label lacks its tokens, the
        // message is refused with 1 and the caller gets the answer 0.
        if (pdatabase && pdatabase->GetCurrentLongFromId(DB_ID_CALIBRATIONTYPE) == 5) {
          if (!MagnificationResult(szResult, sizeof(szResult))) return 1;
          sz = szResult;
        } else {
          sz = Label("messagecalibrationsuccess", "success {0}");
        }
      } else if (a_iDialog == 3) {
        sz = Label("messagefwdownloadsuccess", "success {0}");
      } else if (!a_szText) {
        OSLOG(OS_LOG_ERROR, "No success message for a_edevdlg...%d", a_iDialog);
        sz = "???";
      }
      DialogElement(&text, "dialogupdate", szDialog, "success", sz, false, "", "ok");
      break;
    }
    case 18:
      if (!a_levels.blWarning) return 0;
      // The waiting time travels in <messagetimeout>; the label's {0} is sent as it stands. The
      // warm-up message below does the same.
      DialogElement(&text, "dialogupdate", szDialog, "waitpaper", Label("messagewaitpaper", "wait paper {0}"), false,
                    szTimeout, "cancel");
      break;
    case 19:
      if (!a_levels.blWarmup) return 0;
      DialogElement(&text, "dialogupdate", szDialog, "warmup", Label("messagewarmuplamps", "lamps warmup{0}"), false,
                    szTimeout, a_iDialog == 5 ? "" : "cancel");
      break;
    case 34:
      // Sends no task of its own. With warnings visible, its one effect is that the dialog may
      // have been opened above.
      return 0;
    case 35:
      if (!a_levels.blAll) return 0;
      DialogElement(&text, "dialogupdate", szDialog, "calibrating", Label("messagetesting", "???"), false, "", "");
      break;
    default:
      return 0;
  }
  SendMessageTask(szBody);
  *a_pblSent = true;
  return 0;
}

// ---- The manager ---------------------------------------------------------

int CDrvGuiImpl::MessageManager(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, const char* a_szText, int a_iValue,
                                EDEVBUTTONS a_edevbuttons, int* a_piAnswer) {
  // The common way for all messages: take the box mark if needed, work out the levels, wait for
  // the program, then send a form task or a dialog message, and last wait for the button. Returns
  // 0 when done, 1 when refused or without a program, and 21 when another box is open.
  if (!m_p) return 1;
  const int iDialog = (int)a_edevdlg, iMessage = (int)a_edevmsg, iButtons = (int)a_edevbuttons;
  // The discard marker asks for the wait but not for the result. It counts as an answer pointer in
  // the tests below but is not written to.
  int* piStore = a_piAnswer && a_piAnswer != DrvGuiAnswerDiscard() ? a_piAnswer : nullptr;
  auto answer = [&](int a_i) {
    if (piStore) *piStore = a_i;
  };
  OSLOG(OS_LOG_INFO, ">>> MessageManager(%d,%d,%s,%d,%d)", iDialog, iMessage, a_szText ? a_szText : "(null)",
        a_iValue, iButtons);
  // Only an "ok" box with text takes the mark. If another one is open the call returns at once
  // with 21 and sends nothing; the message isn't kept for later.
  if (iDialog == 4 && iButtons == 1 && a_szText && !TakeCurrentMsg()) {
    answer(0);
    return 21;
  }
  Levels levels = ComputeLevels(m_p->pdatabase, m_p->blShowUi, m_p->blUiVisible, iDialog, a_piAnswer != nullptr);
  // Dialog 8 waits for the program with any message. Other dialogs wait when blAll is false,
  // except for messages 3 and 15. The limit is 60 seconds, and a failure releases the mark before
  // the return.
  if (iDialog == 8 || (iMessage != 3 && iMessage != 15 && !levels.blAll)) {
    if (WaitForGui(60000) != 0) {
      OSLOG(OS_LOG_ERROR, "Error waiting on the GUI. It probably failed to load...");
      SetCurrentMsg(false);
      answer(0);
      return 1;
    }
  }
  // Main forms have no button to wait for, so the mark is released and the answer set to 0 at
  // once. 23 destroys the form; the others need a mode from the table.
  if (iDialog == 7) {
    SetCurrentMsg(false);
    answer(0);
    if (iMessage == 23) return SendMessageTask("\n\t<uidestroy>\n\t</uidestroy>\n");
    const char* szMode = UiMode(iMessage);
    if (!szMode) {
      OSLOG(OS_LOG_ASSERT, "unrecognized a_edevmsg...%d", iMessage);
      return 1;
    }
    char szBody[256];
    snprintf(szBody, sizeof(szBody), "\n\t<uicreate>\n\t\t<uimode>%s</uimode>\n\t\t<modal>%s</modal>\n\t</uicreate>\n",
             szMode, m_p->blModalUi ? "true" : "false");
    return SendMessageTask(szBody);
  }
  // Whether this call sent anything decides whether an answer can come.
  bool blSent = false;
  int iResult = SendDialogMessage(iDialog, iMessage, a_szText, a_iValue, iButtons, a_piAnswer, levels, &blSent);
  // A refused message has no box to wait for, but the caller's answer is still set.
  if (iResult) {
    answer(0);
    return iResult;
  }
  // Waits when the caller passed an answer pointer and asked for buttons. There is no time limit:
  // the wait ends with a button, a failed wait or the loss of the program. The mark is held until
  // then, so a second "ok" box is turned away meanwhile.
  if (a_piAnswer && iButtons != 0) {
    // A message that sent nothing leaves the UI nothing to answer.
    int iAnswer = blSent ? TestInfoBox(-1) : 0;
    answer(iAnswer);
    SetCurrentMsg(false);
  }
  return 0;
}

// The discard marker makes MessageManager wait for the button although the caller doesn't get to
// see which one it was.
int CDrvGuiImpl::MessageManagerAndWaitForOk(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, const char* a_szText) {
  return MessageManager(a_edevdlg, a_edevmsg, a_szText, 0, (EDEVBUTTONS)1, DrvGuiAnswerDiscard());
}

// Uses message 3, which also resets the dialog's shown flag so that a later message can open it
// again. No buttons and no answer, hence no wait.
int CDrvGuiImpl::MessageManagerClear(EDEVDLG a_edevdlg) {
  return MessageManager(a_edevdlg, (EDEVMSG)3, nullptr, 0, (EDEVBUTTONS)0, nullptr);
}

int CDrvGuiImpl::MessageManagerUiCreate(EDEVMSG a_edevmsg) {
  int iMessage = (int)a_edevmsg;
  // The set-up forms, 27 to 33 and 36, have the database's current window bin set before they
  // open. 22 and 24 to 26 are created without it.
  if ((iMessage >= 27 && iMessage <= 33) || iMessage == 36) {
    if (m_p && m_p->pdatabase) m_p->pdatabase->SetCurrentWindowBin();
  } else if (iMessage < 22 || iMessage > 26 || iMessage == 23) {
    // 23 closes the main form; it is no form to create.
    OSLOG(OS_LOG_ASSERT, "Invalid message for UiCreate...%d", iMessage);
  }
  return MessageManager((EDEVDLG)7, a_edevmsg, nullptr, 0, (EDEVBUTTONS)0, nullptr);
}

int CDrvGuiImpl::MessageManagerUiDestroy() {
  // Goes through the same path as the creation, with 23 as the message, and returns without
  // waiting for an answer.
  return MessageManager((EDEVDLG)7, (EDEVMSG)23, nullptr, 0, (EDEVBUTTONS)0, nullptr);
}

// Opens the scanning dialog at the start of a scan and clears it at the end. Without a UI program
// it does nothing, and it returns 0 in every case, so a failed message doesn't reach the caller.
int CDrvGuiImpl::GuiSetState(EGUISTATE a_eguistate) {
  if (!m_p || DrvGuiLoad(m_p->blNoGui) || !m_p->szProgram[0]) return 0;
  CDatabase* pdatabase = m_p->pdatabase;
  if (a_eguistate == DRV_GUISTATE_SCANOVER) {
    // Ends the scanning state before the dialog is cleared.
    SetScanning(false);
    MessageManagerClear((EDEVDLG)6);
    return 0;
  }
  if (a_eguistate != DRV_GUISTATE_SCANSTART) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized m_eguistate...%d", (int)a_eguistate);
    return 0;
  }
  // A cancel left over from an earlier scan must not count for the new one.
  m_p->blRequestCancelPressed = false;
  m_p->blMessageCount = false;
  bool blOpen = m_p->blShowUi;
  // With the indicators at 2, the modes alone decide and replace the show-UI flag: with no mode
  // chosen the dialog stays closed even if blShowUi is true. The warm-up setting is looked at only
  // when the indicators aren't at 2.
  if (pdatabase && pdatabase->Find(DB_ID_INDICATORS) && IsTwo(pdatabase, DB_ID_INDICATORS)) {
    blOpen = IndicatorsMode(pdatabase, DB_ID_INDICATORSMODE_ENUM_INFO) ||
             IndicatorsMode(pdatabase, DB_ID_INDICATORSMODE_ENUM_WARNING) ||
             IndicatorsMode(pdatabase, DB_ID_INDICATORSMODE_ENUM_ERROR) ||
             IndicatorsMode(pdatabase, DB_ID_INDICATORSMODE_ENUM_WARMUP);
  } else if (pdatabase && pdatabase->Find(DB_ID_INDICATORSWARMUP) && IsTwo(pdatabase, DB_ID_INDICATORSWARMUP)) {
    blOpen = true;
  }
  // Leaves before SetScanning, so a scan without a dialog doesn't enter the scanning state here.
  if (!blOpen) return 0;
  SetScanning(true);
  // Message 10 opens dialog 6 first if it isn't open yet. It shows the initializing text only when
  // blAll is true.
  MessageManager((EDEVDLG)6, (EDEVMSG)10, nullptr, 0, (EDEVBUTTONS)0, nullptr);
  // The dialog counts this scan's images and pages from zero.
  if (m_p->pdev) m_p->pdev->ScanStatisticsReset();
  // The first scanning health check goes now, not at the writer's next tick.
  char szHealthCheck[1024];
  // Built in a local buffer and sent directly, so it doesn't touch the shared reply buffer.
  HealthCheck(szHealthCheck, sizeof(szHealthCheck), 0, nullptr);
  SendToGui(szHealthCheck, __FILE__, __LINE__);
  return 0;
}
