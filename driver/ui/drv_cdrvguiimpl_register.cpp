// drv_cdrvguiimpl_register.cpp: the UI program's registration and reading
// commands: register, get, getregistered, getvaluesregistered, getvalues,
// getlabels and getallcamerawindowvalues.
#include <cstdio>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "private/drv_cdrvguiimpl_state.h"
#include "private/drv_guichildren.h"
#include "private/drv_guireplytext.h"

namespace {

constexpr EDBSTATE kStateReading = (EDBSTATE)14;
// The year the about box's copyright label is given.
constexpr int kCopyrightYear = 2021;

// Gives the bin that settings are looked up in for the window now selected. The database must not
// be null, so callers test it first.
int CameraBinOfWindow(CDatabase* a_pdatabase) {
  return CDatabase::GetBinFromWindowBin(a_pdatabase->GetWindowBin());
}

}  // namespace

// Puts the name into the first free slot of the bin's row, an empty first character marking a free
// one. An empty name therefore takes up no slot, a repeated name takes another, and a full row
// drops the name with a log entry.
void CDrvGuiImpl::AddUndefined(int a_iRow, const char* a_szName) {
  char(*paszRow)[DRV_GUI_UNDEFINED_NAME] = m_p->aszUndefined[a_iRow];
  for (int i = 0; i < DB_IDS; i++) {
    if (paszRow[i][0]) continue;
    COsString::SStrCpy(paszRow[i], DRV_GUI_UNDEFINED_NAME, a_szName);
    return;
  }
  OSLOG(OS_LOG_ERROR, "gui>>> undefined names of bin %d are full, dropped <%s>", a_iRow, a_szName);
}

// Replaces the whole registration: the tables are cleared first, so names from an earlier register
// command do not linger. Each name is then looked up in each bin and noted there as found or
// undefined. The reply is success even when names were not found; CmdReportUndefines is what
// reports them.
int CDrvGuiImpl::DispatcherRegister(COsXml* a_posxml, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  memset(m_p->aphdbdatumRegistered, 0, sizeof(m_p->aphdbdatumRegistered));
  memset(m_p->aszUndefined, 0, sizeof(m_p->aszUndefined));
  memset(m_p->aiAllCameraWindow, 0, sizeof(m_p->aiAllCameraWindow));
  m_p->aiAllCameraWindow[0] = DB_ID_AUTOCOLORCONTENT;
  m_p->aiAllCameraWindow[1] = DB_ID_BACKGROUND;
  // Makes the next profile report carry the whole list; the reply to this command has no such
  // report.
  m_p->blReportProfileList = true;
  DrvGuiForEachChild(a_posxml, [&] {
    char szLexicon[128];
    DrvGuiContent(a_posxml, szLexicon, sizeof(szLexicon));
    if (!szLexicon[0]) {
      OSLOG(OS_LOG_ERROR, "We have an empty id in the register list...");
      return true;
    }
    const DbLookup2* pdblookup2 = pdatabase ? pdatabase->LookupLexicon(szLexicon) : nullptr;
    // The bins are settled one by one, so a setting present in the colour bins but not in the
    // bitonal ones is registered in the former and undefined in the latter. The id indexes the
    // table, so it must lie from 1 to DB_IDS - 1. Without a database or a lexicon entry the name
    // is undefined in each bin.
    for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++) {
      CDbDatum* p = pdblookup2 && pdblookup2->u32Id > 0 && pdblookup2->u32Id < (uint32_t)DB_IDS
                        ? pdatabase->FindMachineOrBin(iBin, (int)pdblookup2->u32Id)
                        : nullptr;
      if (p)
        m_p->aphdbdatumRegistered[iBin][pdblookup2->u32Id] = p;
      else
        AddUndefined(iBin, szLexicon);
    }
    return true;
  });
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Looks names up in the current window's bin only and keeps the result in row 0. Just that row is
// cleared and refilled, so the other rows keep what register stored. TaskGet then builds the
// reply.
int CDrvGuiImpl::DispatcherGet(COsXml* a_posxml, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  memset(m_p->aszUndefined[0], 0, sizeof(m_p->aszUndefined[0]));
  memset(m_p->aphdbdatumRegistered[0], 0, sizeof(m_p->aphdbdatumRegistered[0]));
  int iCameraBin = pdatabase ? CameraBinOfWindow(pdatabase) : 0;
  DrvGuiForEachChild(a_posxml, [&] {
    char szName[128];
    DrvGuiContent(a_posxml, szName, sizeof(szName));
    CDbDatum* p = pdatabase && szName[0] ? pdatabase->FindFromName(iCameraBin, szName) : nullptr;
    int iId = p ? pdatabase->GetId(p) : 0;
    // The id is used as an index, so one out of range is treated like a name that was not found.
    if (p && iId > 0 && iId < DB_IDS)
      m_p->aphdbdatumRegistered[0][iId] = p;
    else
      AddUndefined(0, szName);
    return true;
  });
  CDrvGuiReplyLock lock(m_p);
  TaskGet(a_llId, nullptr, 0);
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Repeats the report for what is already registered, so the command's own document is not read.
int CDrvGuiImpl::DispatcherGetRegistered(COsXml*, long long a_llId) {
  CDrvGuiReplyLock lock(m_p);
  // While the UI is stopping, the command still gets its success answer, but the state is not
  // read.
  if (m_p->blGuiStopping) {
    OSLOG(OS_LOG_INFO, "gui>>> m_blGuiStopping detected, aborting DispatcherGetRegistered...");
    TaskBegin(a_llId);
    CmdStatus(DRV_STS_SUCCESS);
    TaskEnd();
  } else {
    TaskGet(a_llId, nullptr, 0);
  }
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// A lighter answer than TaskGet's: only the undefined names, values and accesses of the registered
// settings, written in this order after the status.
int CDrvGuiImpl::DispatcherGetValuesRegistered(COsXml*, long long a_llId) {
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportUndefines();
  CmdReportValues(DRV_REPORT_REGISTERED, nullptr, false);
  CmdReportAccesses(nullptr, false);
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Reports the values of just the settings named in the command and leaves the registration tables
// untouched. The missing database is answered before the lock is taken and the task begun, so no
// half-built reply is left.
int CDrvGuiImpl::DispatcherGetValues(COsXml* a_posxml, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t<reportvalues>\n");
  int iCameraBin = CameraBinOfWindow(pdatabase);
  bool blStopped = false;
  // This state covers the whole loop. A return inside the lambda leaves only the lambda, so the
  // matching ClearDbState below is reached on each path.
  pdatabase->SetDbState(kStateReading);
  DrvGuiForEachChild(a_posxml, [&] {
    char szName[128];
    DrvGuiContent(a_posxml, szName, sizeof(szName));
    CDbDatum* p = szName[0] ? pdatabase->FindFromName(iCameraBin, szName) : nullptr;
    // An unknown or empty name is logged and skipped, and true goes on to the next child, so one
    // bad name does not cost the others their values.
    if (!p) {
      OSLOG(OS_LOG_ERROR, "GetValues unable to find %s", szName);
      return true;
    }
    DbLookup2* pdblookup2 = pdatabase->LookupGet(p);
    if (!pdblookup2) {
      OSLOG(OS_LOG_ASSERT, "LookupGet failed for %d", pdatabase->GetId(p));
      return true;
    }
    int iContainer = pdatabase->GetContainerType(p);
    if (iContainer == DB_CONTAINERTYPE_ENUM) {
      // The current value must have an entry in the setting's enumeration. If not, false ends the
      // loop and blStopped keeps the reply from being sent.
      if (!pdatabase->LookupDbEnum(pdblookup2, pdatabase->GetCurrentLong(p))) {
        OSLOG(OS_LOG_ASSERT, "LookupDbEnum failed for %s", pdblookup2->szName);
        blStopped = true;
        return false;
      }
      if (CreateReportValuesEnum(p, pdblookup2)) {
        blStopped = true;
        return false;
      }
    } else if (iContainer == DB_CONTAINERTYPE_STRING || iContainer == DB_CONTAINERTYPE_RANGE) {
      WriteValueLineOf(p, pdblookup2);
    } else {
      OSLOG(OS_LOG_ERROR, "Unrecognized container...%d", iContainer);
    }
    return true;
  });
  pdatabase->ClearDbState(kStateReading);
  // A setting whose value has no entry leaves the UI without an answer.
  if (blStopped) return 1;
  DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t</reportvalues>\n");
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// The labels of each value of a range setting, after the empty text of its
// "range_" name: one label per value from the default minimum to the maximum.
void CDrvGuiImpl::WriteRangeLabels(const char* a_szLabel) {
  // Expects the caller to have written the "range_" label and opened its CDATA section, and to
  // close the last one. The caller has also checked the database.
  CDatabase* pdatabase = m_p->pdatabase;
  // Skips the six characters of the prefix, so "range_abc" looks for the setting "abc". The
  // bitonal front bin is tried first and the colour front bin second.
  const char* szSetting = a_szLabel + strlen("range_");
  CDbDatum* p = pdatabase->FindFromName(DB_BIN_BITONAL_FRONT, szSetting);
  if (!p) p = pdatabase->FindFromName(DB_BIN_COLOR_FRONT, szSetting);
  // Leaving here, for an unknown setting or one that is not a range, gives the UI the label with
  // an empty text.
  if (!p || pdatabase->GetContainerType(p) != DB_CONTAINERTYPE_RANGE) return;
  long lMin = pdatabase->RangeGetDefaultMin(p);
  long lMax = pdatabase->RangeGetDefaultMax(p);
  long lStep = pdatabase->RangeGetDefaultStep(p);
  // A step that does not move forward would never reach the maximum.
  if (lStep <= 0) {
    if (lStep < 0) OSLOG(OS_LOG_ERROR, "gui>>> range labels of <%s> skipped, step %ld", szSetting, lStep);
    return;
  }
  DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
  // With minimum 0, maximum 12 and step 5, "range_abc" gives "range_abc_0", "range_abc_5" and
  // "range_abc_10"; 15 is past the maximum.
  for (long l = lMin; l <= lMax; l += lStep) {
    char szName[72];
    snprintf(szName, sizeof(szName), "%s_%ld", a_szLabel, l);
    // Each turn first closes the text left open before it and then opens its own, which keeps the
    // elements paired although the first opening and last closing are the caller's.
    text.Cat("]]></text>\n\t\t<label>");
    text.Escaped(szName);
    text.Cat("</label>\n\t\t<text><![CDATA[");
    text.Cdata(pdatabase->LabelGet(szName, "???", -1));
  }
}

// Writes a label and text pair for each child. The opening part is written once ahead of the cases
// and the closing part once after them, so a case adds only the text between.
int CDrvGuiImpl::DispatcherGetLabels(COsXml* a_posxml, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t<reportlabels>\n");
  DrvGuiForEachChild(a_posxml, [&] {
    char szLabel[64];
    DrvGuiContent(a_posxml, szLabel, sizeof(szLabel));
    DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
    text.Cat("\t\t<label>");
    text.Escaped(szLabel);
    text.Cat("</label>\n\t\t<text><![CDATA[");
    char szText[1024];
    // These two labels have the dialog's model name put into them; the "about_copyright" label
    // below gets the year the same way.
    if (!strcmp(szLabel, "mainform") || !strcmp(szLabel, "tooltip_help")) {
      DrvGuiSubstituteOne(szText, sizeof(szText), pdatabase->LabelGet(szLabel, "???", -1), 's',
                          pdatabase->ConfigGetString("modelnamedialog", DB_CONFIGTARGET_COMMON));
      text.Cdata(szText);
    } else if (!strcmp(szLabel, "model")) {
      text.Cdata(pdatabase->ConfigGetString("model", DB_CONFIGTARGET_ADF));
    } else if (!strcmp(szLabel, "modeldir")) {
      // Without a configuration object the text is empty, but the label is still answered.
      text.Cdata(g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY) : "");
    } else if (!strncmp(szLabel, "range_", 6)) {
      // Must be tested before the plain lookup at the end, which would otherwise treat the
      // "range_" name as an ordinary label.
      WriteRangeLabels(szLabel);
    } else if (!strcmp(szLabel, "about_copyright")) {
      char szYear[16];
      snprintf(szYear, sizeof(szYear), "%d", kCopyrightYear);
      DrvGuiSubstituteOne(szText, sizeof(szText), pdatabase->LabelGet(szLabel, "???", -1), 'd', szYear);
      text.Cdata(szText);
    } else {
      text.Cdata(pdatabase->LabelGet(szLabel, "???", -1));
    }
    DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("]]></text>\n");
    return true;
  });
  DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t</reportlabels>\n");
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Reports one setting, named by the first child, for all camera windows.
int CDrvGuiImpl::DispatcherGetAllCameraWindowValues(COsXml* a_posxml, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  char szLexicon[512] = "";
  bool blFirst = true;
  DrvGuiForEachChild(a_posxml, [&] {
    if (blFirst) DrvGuiContent(a_posxml, szLexicon, sizeof(szLexicon));
    blFirst = false;
    // Returning false ends the walk after the first child; any others are not read.
    return false;
  });
  // No child, an empty name, an unknown name and a missing database all end in a null entry, so
  // the one test below answers them with a failure.
  const DbLookup2* pdblookup2 = pdatabase && szLexicon[0] ? pdatabase->LookupLexicon(szLexicon) : nullptr;
  if (!pdblookup2) {
    OSLOG(OS_LOG_ERROR, "Unrecognized id...<%s>", szLexicon);
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportAllCameraWindowValues((int)pdblookup2->u32Id);
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}
