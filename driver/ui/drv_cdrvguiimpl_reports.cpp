// drv_cdrvguiimpl_reports.cpp: the report builders the UI program's replies
// are made of: values, containers, accesses, windows, undefined names, one
// setting in all camera bins, magnifications and the device log. Each
// appends to the reply buffer; the caller holds the reply lock.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "dev_devicelog.h"
#include "drv_cdriver.h"
#include "private/drv_cdrvguiimpl_state.h"
#include "private/drv_guireplytext.h"

namespace {

// The setting ids a report walks (id 0 and DB_ID_LAST are never settings).
constexpr int kFirstId = 1;
// Inclusive bound: the walks below run while iId <= kLastId and index a row of
// aphdbdatumRegistered with it, so it must stay below the row's length.
constexpr int kLastId = DB_ID_MAX;

// Turns the selected window bin into the DB_BIN_ number that aphdbdatumRegistered is indexed by.
// The reports take it once at their start, so one report keeps to one camera bin.
int CurrentCameraBin(CDatabase* a_pdatabase) {
  return CDatabase::GetBinFromWindowBin(a_pdatabase->GetWindowBin());
}

// Keeps database state 14 (a report reads values) for one builder's run.
constexpr EDBSTATE kStateReport = (EDBSTATE)14;

// Lets through machine settings, which belong to no single camera, and those of the given camera
// bin. A setting of another camera bin is left out.
bool IsCameraOrMachine(int a_iBin, int a_iCameraBin) { return a_iBin == DB_BIN_MACHINE || a_iBin == a_iCameraBin; }

}  // namespace

// The pointer leads into the live reply buffer, not to a copy: its text changes as builders
// append, and it must not be used once m_p is gone. Without state the result is an empty string,
// not null.
const char* CDrvGuiImpl::GetDispatcherReply() const { return m_p ? m_p->szDispatcherReply : ""; }

// Appends the id and value part of an enumeration; the caller writes the element around it. A
// return of 1 means the reply is incomplete, since text appended before the failure stays in the
// buffer, so callers give up the report at once.
int CDrvGuiImpl::CreateReportValuesEnum(CDbDatum* a_pdbdatum, DbLookup2* a_pdblookup2) {
  CDatabase* pdatabase = m_p->pdatabase;
  // The writer is a view over the shared buffer and holds no text of its own. Writers made one
  // after another, here and in the callers, therefore continue the same reply.
  DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
  // The current value must have a lookup entry even for a selection list, although that branch
  // prints the list's items and not this entry.
  DbLookup2Enum* pdblookup2enum = pdatabase->LookupDbEnum(a_pdblookup2, pdatabase->GetCurrentLong(a_pdbdatum));
  if (!pdblookup2enum) {
    OSLOG(OS_LOG_ASSERT, "LookupDbEnum failed for %s", a_pdblookup2->szName);
    pdatabase->ClearDbState(kStateReport);
    return 1;
  }
  // An ordinary enumeration gives one value with its label. A selection list gives a value for
  // each chosen item, in list order and without labels.
  if (!pdatabase->EnumIsSelectionList(a_pdbdatum)) {
    text.Printf("\t\t<id>%s</id>\n\t\t<value>%s</value>\n\t\t<text><![CDATA[", a_pdblookup2->szLexicon,
                pdblookup2enum->szLexicon);
    text.Cdata(pdatabase->LabelGet(pdblookup2enum->szName, "???", -1));
    text.Cat("]]></text>\n");
    return 0;
  }
  text.Printf("\t\t<id>%s</id>\n\t\t<enum>\n", a_pdblookup2->szLexicon);
  int iCount = pdatabase->EnumGetCurrentItemCount(a_pdbdatum);
  for (int i = 0; i < iCount; i++) {
    DbLookup2Enum* pItem = pdatabase->LookupDbEnum(a_pdblookup2, pdatabase->EnumGetCurrentItem(a_pdbdatum, i));
    // One item without a lookup entry fails the whole setting, rather than giving the UI program a
    // shortened list.
    if (!pItem) {
      OSLOG(OS_LOG_ASSERT, "LookupDbEnum failed for %s", a_pdblookup2->szName);
      pdatabase->ClearDbState(kStateReport);
      return 1;
    }
    text.Printf("\t\t\t<value>%s</value>\n", pItem->szLexicon);
  }
  text.Cat("\t\t</enum>\n");
  return 0;
}

// The value line of a string or range setting (the enumeration's is
// CreateReportValuesEnum).
static void WriteValueLine(CDatabase* a_pdatabase, DrvGuiText* a_ptext, CDbDatum* a_pdbdatum,
                           const DbLookup2* a_pdblookup2) {
  // A string has no separate label, so the same text serves as value and as shown text. Both stand
  // in CDATA sections because the string may hold markup characters.
  if (a_pdatabase->GetContainerType(a_pdbdatum) == DB_CONTAINERTYPE_STRING) {
    const char* sz = a_pdatabase->GetCurrentString(a_pdbdatum);
    a_ptext->Printf("\t\t<id>%s</id>\n\t\t<value><![CDATA[", a_pdblookup2->szLexicon);
    a_ptext->Cdata(sz);
    a_ptext->Cat("]]></value>\n\t\t<text><![CDATA[");
    a_ptext->Cdata(sz);
    a_ptext->Cat("]]></text>\n");
    return;
  }
  // Whatever is not a string is read as a number here, so a caller has to send enumerations to
  // CreateReportValuesEnum first.
  int iValue = a_pdatabase->GetCurrentLong(a_pdbdatum);
  char szNumber[32];
  snprintf(szNumber, sizeof(szNumber), "%d", iValue);
  char szLabel[64];
  // Single range values can have a label of their own, found by setting name and number: value 3
  // of a setting named X is looked up as X_RANGE_3. The plain number, here 3, is passed along as
  // the fallback text.
  snprintf(szLabel, sizeof(szLabel), "%s_RANGE_%d", a_pdblookup2->szName, iValue);
  a_ptext->Printf("\t\t<id>%s</id>\n\t\t<value>%d</value>\n\t\t<text><![CDATA[", a_pdblookup2->szLexicon, iValue);
  a_ptext->Cdata(a_pdatabase->LabelGet(szLabel, szNumber, -1));
  a_ptext->Cat("]]></text>\n");
}

// Makes the file's static WriteValueLine usable as a member, on the reply buffer. It does not test
// m_p or set database state 14; both are up to the caller.
void CDrvGuiImpl::WriteValueLineOf(CDbDatum* a_pdbdatum, const DbLookup2* a_pdblookup2) {
  DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
  WriteValueLine(m_p->pdatabase, &text, a_pdbdatum, a_pdblookup2);
}

// Kind 2: every registered setting of the current camera bin's row.
int CDrvGuiImpl::ReportValuesRegistered(bool a_blCurrentBinOnly) {
  CDatabase* pdatabase = m_p->pdatabase;
  int iCameraBin = CurrentCameraBin(pdatabase);
  DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t<reportvalues>\n");
  for (int iId = kFirstId; iId <= kLastId; iId++) {
    // A null entry means that the UI program has not registered this id for the current camera
    // bin.
    CDbDatum* pRegistered = m_p->aphdbdatumRegistered[iCameraBin][iId];
    if (!pRegistered) continue;
    int iBin = pdatabase->GetBin(pRegistered);
    // This drops machine settings too, as their bin is not the camera's. The next test matters
    // when a_blCurrentBinOnly is false: it admits machine settings but still keeps other cameras
    // out.
    if (a_blCurrentBinOnly && iBin != iCameraBin) continue;
    if (!IsCameraOrMachine(iBin, iCameraBin)) continue;
    // The registered entry just decides whether the id is reported. The value is read from the
    // setting that Find returns for the id, which may be null and is then skipped.
    CDbDatum* pdbdatum = pdatabase->Find(iId);
    if (!pdbdatum) continue;
    DbLookup2* pdblookup2 = pdatabase->LookupGet(pdbdatum);
    if (!pdblookup2) continue;
    int iContainer = pdatabase->GetContainerType(pdbdatum);
    if (iContainer == DB_CONTAINERTYPE_ENUM) {
      // Tested before the call because CreateReportValuesEnum would fail on such a value and end
      // the whole report. Here a single setting without a matching lookup entry is logged and
      // skipped, and the walk goes on.
      if (!pdatabase->LookupDbEnum(pdblookup2, pdatabase->GetCurrentLong(pdbdatum))) {
        OSLOG(OS_LOG_ASSERT, "Likely mismatch between lookup and label files...%s", pdblookup2->szName);
        continue;
      }
      if (CreateReportValuesEnum(pdbdatum, pdblookup2)) {
        OSLOG(OS_LOG_DEBUG, "CreateReportValuesEnum() failed...");
        // Leaves without the closing tag, so the caller must treat the reply as failed. Database
        // state 14 is still cleared by CmdReportValues.
        return 1;
      }
    } else if (iContainer == DB_CONTAINERTYPE_STRING || iContainer == DB_CONTAINERTYPE_RANGE) {
      DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
      WriteValueLine(pdatabase, &text, pdbdatum, pdblookup2);
    } else {
      // An unknown container type costs just this setting; the report itself still succeeds.
      OSLOG(OS_LOG_ERROR, "Unrecognized container...%d", iContainer);
    }
  }
  DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t</reportvalues>\n");
  return 0;
}

// The registration check of a notify walk: a machine setting registered in
// the current camera bin's row, another in its own bin's row.
bool CDrvGuiImpl::IsRegisteredForChange(CDbDatum* a_pdbdatum, int a_iCameraBin, bool a_blLog) {
  CDatabase* pdatabase = m_p->pdatabase;
  int iBin = pdatabase->GetBin(a_pdbdatum);
  int iId = pdatabase->GetId(a_pdbdatum);
  // Both numbers index aphdbdatumRegistered below, so a bin or id outside the table counts as not
  // registered.
  if (iBin < 0 || iBin >= DB_BINS || iId < 0 || iId >= DB_IDS) return false;
  // With camera bin 2 current, a machine setting is looked up in row 2, not in the machine bin's
  // row. This matches the registered walks, which also find machine settings in the camera's row.
  if (iBin == DB_BIN_MACHINE) return m_p->aphdbdatumRegistered[a_iCameraBin][iId] != nullptr;
  // A setting of a camera bin that is not current can pass here, which is why the callers test the
  // bin again afterwards.
  if (m_p->aphdbdatumRegistered[iBin][iId]) return true;
  // Value reports ask for this log line and access reports do not. An unregistered machine setting
  // has already returned above and is not logged.
  if (a_blLog)
    OSLOG(OS_LOG_DEBUG, "Not reporting %s in bin %d change because its not registered", pdatabase->GetName(a_pdbdatum),
          iBin);
  return false;
}

// Kinds 1 and 4: the value notify list from a_pdbdatum on, an element each.
int CDrvGuiImpl::ReportValuesNotify(CDbDatum* a_pdbdatum, bool a_blCurrentBinOnly) {
  CDatabase* pdatabase = m_p->pdatabase;
  int iCameraBin = CurrentCameraBin(pdatabase);
  bool blOpen = false;
  // a_pdbdatum is itself the first setting reported; the list supplies those after it.
  for (CDbDatum* p = a_pdbdatum; p; p = pdatabase->NotifyGetNext(DB_NOTIFY_VALUE, p)) {
    if (!IsRegisteredForChange(p, iCameraBin, true)) continue;
    int iBin = pdatabase->GetBin(p);
    if (a_blCurrentBinOnly && iBin != iCameraBin) continue;
    if (!IsCameraOrMachine(iBin, iCameraBin)) {
      OSLOG(OS_LOG_DEBUG, "Not reporting %s in bin %d change because its not in the current camera or machine bin",
            pdatabase->GetName(p), iBin);
      continue;
    }
    int iId = pdatabase->GetId(p);
    // The list entry gives the bin and id, and the setting found under them is the one reported.
    // If there is none, the entry is skipped before any tag is written.
    CDbDatum* pdbdatum = pdatabase->FindInBin(iBin, iId);
    if (!pdbdatum) continue;
    DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
    // An element is closed when the next one opens, and the last one after the loop. For two
    // settings the order is open, first, close, open, second, close. If every setting is filtered
    // out, blOpen stays false and nothing is written.
    if (blOpen) text.Cat("\t</reportvalues>\n");
    text.Cat("\t<reportvalues>\n");
    blOpen = true;
    DbLookup2* pdblookup2 = pdatabase->LookupGet(pdbdatum);
    // Stricter than the registered walk, which skips a setting without a lookup entry: here it
    // ends the report with 1. The same holds for an enumeration value without an entry below.
    if (!pdblookup2) {
      OSLOG(OS_LOG_ASSERT, "LookupGet failed for %d", iId);
      pdatabase->ClearDbState(kStateReport);
      return 1;
    }
    if (pdatabase->GetContainerType(pdbdatum) == DB_CONTAINERTYPE_ENUM) {
      if (!pdatabase->LookupDbEnum(pdblookup2, pdatabase->GetCurrentLong(pdbdatum))) {
        OSLOG(OS_LOG_ASSERT, "LookupDbEnum failed for %s", pdblookup2->szName);
        pdatabase->ClearDbState(kStateReport);
        return 1;
      }
      if (CreateReportValuesEnum(pdbdatum, pdblookup2)) {
        OSLOG(OS_LOG_DEBUG, "CreateReportValuesEnum() failed...");
        return 1;
      }
    } else {
      DrvGuiText textLine(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
      WriteValueLine(pdatabase, &textLine, pdbdatum, pdblookup2);
    }
  }
  if (blOpen) DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t</reportvalues>\n");
  return 0;
}

// Runs a value report with database state 14 set throughout. It returns 1 when there is no
// database or a builder failed. An empty notify list or an unknown report kind is logged and still
// returns 0, with nothing appended.
int CDrvGuiImpl::CmdReportValues(EDRVREPORT a_edrvreport, CDbDatum* a_pdbdatum, bool a_blCurrentBinOnly) {
  if (!m_p || !m_p->pdatabase) return 1;
  CDatabase* pdatabase = m_p->pdatabase;
  int iResult = 0;
  // From here on the function must not return early: the switch leaves by break, so that the state
  // is cleared below on success and failure alike.
  pdatabase->SetDbState(kStateReport);
  switch (a_edrvreport) {
    case DRV_REPORT_REGISTERED:
      iResult = ReportValuesRegistered(a_blCurrentBinOnly);
      break;
    case DRV_REPORT_ONE:
    case DRV_REPORT_NOTIFY:
      // Reporting one setting uses the same list walk, so pending notifications are reset first to
      // keep them from following it into the reply. This happens even if a_pdbdatum turns out to
      // be null.
      if (a_edrvreport == DRV_REPORT_ONE) pdatabase->NotifyResetAll();
      if (!a_pdbdatum) {
        OSLOG(OS_LOG_ERROR, "No items in the notify list...");
        break;
      }
      iResult = ReportValuesNotify(a_pdbdatum, a_blCurrentBinOnly);
      break;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized a_edrvreport...%d", (int)a_edrvreport);
      break;
  }
  pdatabase->ClearDbState(kStateReport);
  return iResult;
}

// One container element of a setting.
void CDrvGuiImpl::WriteContainer(CDbDatum* a_pdbdatum) {
  CDatabase* pdatabase = m_p->pdatabase;
  DbLookup2* pdblookup2 = pdatabase->LookupGet(a_pdbdatum);
  // A setting without a lookup entry has no id to report under, so it is left out without a
  // message.
  if (!pdblookup2) return;
  DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
  int iContainer = pdatabase->GetContainerType(a_pdbdatum);
  if (iContainer == DB_CONTAINERTYPE_ENUM) {
    text.Printf("\t<reportenum>\n\t\t<id>%s</id>\n", pdblookup2->szLexicon);
    // For a selection list the choices offered come from its default items; for an ordinary
    // enumeration they come from its item list. Count and items must be taken from the same
    // source.
    bool blSelection = pdatabase->EnumIsSelectionList(a_pdbdatum) != 0;
    int iCount = blSelection ? pdatabase->EnumGetDefaultItemCount(a_pdbdatum) : pdatabase->EnumGetItemCount(a_pdbdatum);
    for (int i = 0; i < iCount; i++) {
      int iValue = blSelection ? pdatabase->EnumGetDefaultItem(a_pdbdatum, i) : pdatabase->EnumGetItem(a_pdbdatum, i);
      DbLookup2Enum* pItem = pdatabase->LookupDbEnum(pdblookup2, iValue);
      text.Printf("\t\t<value>%s</value>\n\t\t<text><![CDATA[", pItem ? pItem->szLexicon : "???");
      text.Cdata(pItem ? pdatabase->LabelGet(pItem->szName, "???", -1) : "???");
      text.Cat("]]></text>\n");
    }
    text.Cat("\t</reportenum>\n");
  } else if (iContainer == DB_CONTAINERTYPE_STRING) {
    text.Printf("\t<reportstring>\n\t\t<id>%s</id>\n\t\t<stringmaxlength>%d</stringmaxlength>\n\t</reportstring>\n",
                pdblookup2->szLexicon, pdatabase->StringGetMaxLength(a_pdbdatum));
  } else if (iContainer == DB_CONTAINERTYPE_RANGE) {
    // Taken into a variable because one setting replaces it below; minimum and step are always the
    // range's own.
    int iMax = pdatabase->RangeGetCurrentMax(a_pdbdatum);
    // The frame may reach to the adjusted physical height, not the range's end.
    if (pdatabase->GetId(a_pdbdatum) == DB_ID_FRAMEHEIGHT) iMax = pdatabase->GetCurrentLongFromId(DB_ID_PHYSICALHEIGHTADJUST);
    text.Printf("\t<reportrange>\n\t\t<id>%s</id>\n\t\t<rangemin>%d</rangemin>\n\t\t<rangemax>%d</rangemax>\n"
                "\t\t<rangestep>%d</rangestep>\n\t</reportrange>\n",
                pdblookup2->szLexicon, pdatabase->RangeGetCurrentMin(a_pdbdatum), iMax,
                pdatabase->RangeGetCurrentStep(a_pdbdatum));
  } else {
    OSLOG(OS_LOG_ERROR, "Unrecognized container...%d", iContainer);
  }
}

// Reports what settings may be set to, not their current values. Apart from a missing database it
// returns 0, also for an empty notify list or an unknown kind.
int CDrvGuiImpl::CmdReportContainers(EDRVREPORT a_edrvreport, CDbDatum* a_pdbdatum) {
  if (!m_p || !m_p->pdatabase) return 1;
  CDatabase* pdatabase = m_p->pdatabase;
  int iCameraBin = CurrentCameraBin(pdatabase);
  switch (a_edrvreport) {
    case DRV_REPORT_ONE:
    case DRV_REPORT_NOTIFY:
      if (a_edrvreport == DRV_REPORT_ONE) pdatabase->NotifyResetAll();
      if (!a_pdbdatum) {
        OSLOG(OS_LOG_ERROR, "No items in the notify list...");
        return 0;
      }
      // Walks the constraint list, not the value list: what is reported here is a change of the
      // choices or limits.
      for (CDbDatum* p = a_pdbdatum; p; p = pdatabase->NotifyGetNext(DB_NOTIFY_CONSTRAINT, p)) {
        int iId = pdatabase->GetId(p);
        // Registration is looked up in the current camera bin's row for every setting, unlike
        // IsRegisteredForChange. A setting of another camera bin may pass this test, but the bin
        // test after it removes it.
        if (iId < 0 || iId >= DB_IDS || !m_p->aphdbdatumRegistered[iCameraBin][iId]) continue;
        if (!IsCameraOrMachine(pdatabase->GetBin(p), iCameraBin)) continue;
        WriteContainer(p);
      }
      return 0;
    case DRV_REPORT_REGISTERED:
    case DRV_REPORT_REGISTEREDDIFFERENT:
      for (int iId = kFirstId; iId <= kLastId; iId++) {
        CDbDatum* p = m_p->aphdbdatumRegistered[iCameraBin][iId];
        if (!p || !IsCameraOrMachine(pdatabase->GetBin(p), iCameraBin)) continue;
        // This kind leaves out enumerations and ranges that are the same in all bins. Strings have
        // no such comparison and are written each time.
        if (a_edrvreport == DRV_REPORT_REGISTEREDDIFFERENT) {
          int iContainer = pdatabase->GetContainerType(p);
          if (iContainer == DB_CONTAINERTYPE_ENUM && pdatabase->EnumMatchAcrossBins(p)) continue;
          if (iContainer == DB_CONTAINERTYPE_RANGE && pdatabase->RangeMatchAcrossBins(p)) continue;
        }
        WriteContainer(p);
      }
      return 0;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized a_edrvreport...%d", (int)a_edrvreport);
      return 0;
  }
}

// Appends an id and access pair into an element the caller has opened. Without a lookup entry it
// appends nothing, so the caller's element may stay empty.
void CDrvGuiImpl::WriteAccessLine(CDbDatum* a_pdbdatum) {
  CDatabase* pdatabase = m_p->pdatabase;
  DbLookup2* pdblookup2 = pdatabase->LookupGet(a_pdbdatum);
  if (!pdblookup2) return;
  DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply))
      .Printf("\t\t<id>%s</id>\n\t\t<access>%s</access>\n", pdblookup2->szLexicon,
              CDatabase::GetAccessTag(pdatabase->GetAccess(a_pdbdatum)));
}

// The pointer chooses the report: a setting starts a walk of the access notify list, while null
// reports every registered setting. Null is thus a valid request here, not an empty list as in
// CmdReportValues.
int CDrvGuiImpl::CmdReportAccesses(CDbDatum* a_pdbdatum, bool a_blCurrentBinOnly) {
  if (!m_p || !m_p->pdatabase) return 1;
  CDatabase* pdatabase = m_p->pdatabase;
  int iCameraBin = CurrentCameraBin(pdatabase);
  if (a_pdbdatum) {
    bool blOpen = false;
    for (CDbDatum* p = a_pdbdatum; p; p = pdatabase->NotifyGetNext(DB_NOTIFY_ACCESS, p)) {
      if (!IsRegisteredForChange(p, iCameraBin, false)) continue;
      int iBin = pdatabase->GetBin(p);
      if (a_blCurrentBinOnly && iBin != iCameraBin) continue;
      if (!IsCameraOrMachine(iBin, iCameraBin)) continue;
      CDbDatum* pdbdatum = pdatabase->FindInBin(iBin, pdatabase->GetId(p));
      if (!pdbdatum) continue;
      DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
      // Closes the previous setting's element, as in ReportValuesNotify, so each changed setting
      // gets an element of its own.
      if (blOpen) text.Cat("\t</reportaccesses>\n");
      text.Cat("\t<reportaccesses>\n");
      blOpen = true;
      WriteAccessLine(pdbdatum);
    }
    if (blOpen) DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t</reportaccesses>\n");
    return 0;
  }
  // The full report puts all its settings into one element, which is written even if no setting
  // passes the tests.
  DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t<reportaccesses>\n");
  for (int iId = kFirstId; iId <= kLastId; iId++) {
    CDbDatum* p = m_p->aphdbdatumRegistered[iCameraBin][iId];
    if (!p) continue;
    int iBin = pdatabase->GetBin(p);
    if (a_blCurrentBinOnly && iBin != iCameraBin) continue;
    if (!IsCameraOrMachine(iBin, iCameraBin)) continue;
    WriteAccessLine(p);
  }
  DrvGuiText(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply)).Cat("\t</reportaccesses>\n");
  return 0;
}

int CDrvGuiImpl::CmdReportWindows() {
  if (!m_p || !m_p->pdatabase) return 1;
  CDatabase* pdatabase = m_p->pdatabase;
  bool blRegistered = false;
  // Registering the window setting in any one camera bin is enough. The loop relies on the camera
  // bins having consecutive numbers.
  for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++)
    blRegistered = blRegistered || m_p->aphdbdatumRegistered[iBin][DB_ID_WINDOWBIN];
  if (!blRegistered) {
    OSLOG(OS_LOG_DEBUG, "You didn't register for windows...");
    // Returns before NotifySet below, so a UI program that did not register gets neither the
    // report nor the notification.
    return 0;
  }
  DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
  text.Cat("\t<reportwindows>\n");
  int iCameraBin = CurrentCameraBin(pdatabase);
  int iWindowMax = pdatabase->GetWindowMax();
  for (int iWindow = 0; iWindow < iWindowMax; iWindow++) {
    CDbDatum* pCamera = pdatabase->FindInWindowBin((EDBID_WINDOW)iWindow, iCameraBin, DB_ID_CAMERAENABLE);
    // Windows are taken to be numbered without gaps: the first one that is missing or has
    // undefined access ends the walk, not just its own turn.
    if (!pCamera || pdatabase->GetAccess(pCamera) == DB_ACCESS_UNDEFINED) break;
    // A window that is switched off is still reported if GetNeedSendWindowAdd answers yes for it.
    // That call needs a text buffer, but its text is not used here.
    if (pdatabase->GetCurrentLong(pCamera) != DB_ID_CAMERAENABLE_ENUM_TRUE) {
      char szUnused[16];
      if (!pdatabase->GetNeedSendWindowAdd(iCameraBin, iWindow, (EDBDEVICEDATA)8, szUnused, sizeof(szUnused)))
        continue;
    }
    const DbLookup2* pdblookup2 = pdatabase->LookupEdbid(DB_ID_WINDOWBIN);
    if (!pdblookup2) {
      OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL");
      // Leaves the loop and not the function, so that the closing tag is still written and the
      // notification still set.
      break;
    }
    const DbLookup2Enum* pdblookup2enum =
        pdatabase->LookupDbEnum(pdblookup2, pdatabase->GetCurrentLongFromId(DB_ID_WINDOWBIN));
    if (!pdblookup2enum) {
      OSLOG(OS_LOG_ASSERT, "pdblookupenum is NULL");
      break;
    }
    text.Printf("\t\t<windowid>%s</windowid>\n", pdblookup2enum->szLexicon);
    static const struct {
      const char* szTag;
      int iId;
    } s_aframe[] = {{"imageoffsetx", DB_ID_FRAMEXOFFSET},
                    {"imageoffsety", DB_ID_FRAMEYOFFSET},
                    {"imagewidth", DB_ID_FRAMEWIDTH},
                    {"imageheight", DB_ID_FRAMEHEIGHT},
                    {"imageskewangle", DB_ID_IMAGESKEWANGLE}};
    // Each row of the table gives the tag and the setting it is read from. A setting the window
    // does not have is reported as 0, so the reply carries all five numbers for each window
    // listed.
    for (const auto& frame : s_aframe) {
      CDbDatum* p = pdatabase->FindInWindowBin((EDBID_WINDOW)iWindow, iCameraBin, frame.iId);
      text.Printf("\t\t<%s>%d</%s>\n", frame.szTag, p ? pdatabase->GetCurrentLong(p) : 0, frame.szTag);
    }
  }
  text.Cat("\t</reportwindows>\n");
  // Puts the window setting on the value notify list, so that a later walk of that list can report
  // it as a change.
  pdatabase->NotifySet(DB_NOTIFY_VALUE, pdatabase->Find(DB_ID_WINDOWBIN));
  return 0;
}

// Lists the names kept in aszUndefined. It appends nothing and returns 0 when there are none.
int CDrvGuiImpl::CmdReportUndefines() {
  if (!m_p || !m_p->pdatabase) return 1;
  int iRow = 0;
  // Row 0 goes first: if its first name is set, that row is reported whatever the camera bin. If
  // it is empty and camera bin 2 is current, row 2 is used.
  if (!m_p->aszUndefined[0][0][0]) iRow = CurrentCameraBin(m_p->pdatabase);
  if (!m_p->aszUndefined[iRow][0][0]) return 0;
  DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
  text.Cat("\t<reportundefines>\n");
  // The names stand packed from index 0 and the first empty one ends the list, so a gap would hide
  // the names after it. The bound covers a completely filled row.
  for (int i = 0; i < DB_IDS && m_p->aszUndefined[iRow][i][0]; i++) {
    // The names are the UI program's own text.
    text.Cat("\t\t<id>");
    text.Escaped(m_p->aszUndefined[iRow][i]);
    text.Cat("</id>\n");
  }
  text.Cat("\t</reportundefines>\n");
  return 0;
}

// Appends the value one setting has in each camera bin, under a single id. Bins without the
// setting are passed over, and if no bin has it nothing is appended.
int CDrvGuiImpl::CmdReportAllCameraWindowValues(int a_iId) {
  if (!m_p || !m_p->pdatabase) return 1;
  CDatabase* pdatabase = m_p->pdatabase;
  DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
  bool blStarted = false;
  pdatabase->SetDbState(kStateReport);
  for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++) {
    CDbDatum* p = pdatabase->FindInBin(iBin, a_iId);
    if (!p) continue;
    DbLookup2* pdblookup2 = pdatabase->LookupGet(p);
    // The opening tag waits for the first bin that has the setting, because the id comes from its
    // lookup entry. Without an entry there, the loop ends with nothing written and the state is
    // cleared below.
    if (!blStarted) {
      if (!pdblookup2) break;
      text.Printf("\t<reportallcamerawindowvalues>\n\t\t<id>%s</id>\n", pdblookup2->szLexicon);
      blStarted = true;
    }
    const char* szCamera = (iBin == DB_BIN_BITONAL_FRONT || iBin == DB_BIN_COLOR_FRONT) ? "front" : "rear";
    // Depends on both bitonal bins being numbered before the color ones: DB_BIN_COLOR_FRONT lies
    // above DB_BIN_BITONAL_REAR and so gives color, with front from the line above.
    const char* szWindow = iBin <= DB_BIN_BITONAL_REAR ? "bitonal" : "color";
    int iContainer = pdatabase->GetContainerType(p);
    if (iContainer == DB_CONTAINERTYPE_ENUM) {
      DbLookup2Enum* pItem = pdblookup2 ? pdatabase->LookupDbEnum(pdblookup2, pdatabase->GetCurrentLong(p)) : nullptr;
      text.Printf("\t\t<cameratype>%s</cameratype>\n\t\t<windowtype>%s</windowtype>\n\t\t<value>%s</value>\n"
                  "\t\t<text><![CDATA[",
                  szCamera, szWindow, pItem ? pItem->szLexicon : "???");
      text.Cdata(pItem ? pdatabase->LabelGet(pItem->szName, "???", -1) : "???");
      text.Cat("]]></text>\n");
    } else if (iContainer == DB_CONTAINERTYPE_STRING) {
      const char* sz = pdatabase->GetCurrentString(p);
      text.Printf("\t\t<cameratype>%s</cameratype>\n\t\t<windowtype>%s</windowtype>\n\t\t<value><![CDATA[", szCamera,
                  szWindow);
      text.Cdata(sz);
      text.Cat("]]></value>\n\t\t<text><![CDATA[");
      text.Cdata(sz);
      text.Cat("]]></text>\n");
    } else if (iContainer == DB_CONTAINERTYPE_RANGE) {
      // The shown text is the bare number, without the label lookup WriteValueLine makes for
      // ranges.
      int iValue = pdatabase->GetCurrentLong(p);
      text.Printf("\t\t<cameratype>%s</cameratype>\n\t\t<windowtype>%s</windowtype>\n\t\t<value>%d</value>\n"
                  "\t\t<text>%d</text>\n",
                  szCamera, szWindow, iValue, iValue);
    } else {
      OSLOG(OS_LOG_ERROR, "Unrecognized container...<%d>", iContainer);
      // This return bypasses the clearing at the end, so the state has to be cleared here.
      pdatabase->ClearDbState(kStateReport);
      return 1;
    }
  }
  if (blStarted) text.Cat("\t</reportallcamerawindowvalues>\n");
  pdatabase->ClearDbState(kStateReport);
  return 0;
}

// Puts the four magnification settings into one element, whether registered or not. The element is
// written even when none of them is found.
int CDrvGuiImpl::CmdReportValuesMag() {
  if (!m_p || !m_p->pdatabase) return 1;
  CDatabase* pdatabase = m_p->pdatabase;
  DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
  text.Cat("\t<reportvalues>\n");
  for (int iId : {DB_ID_MAGNIFICATIONFRONTX, DB_ID_MAGNIFICATIONFRONTY, DB_ID_MAGNIFICATIONREARX,
                  DB_ID_MAGNIFICATIONREARY}) {
    CDbDatum* p = pdatabase->Find(iId);
    DbLookup2* pdblookup2 = p ? pdatabase->LookupGet(p) : nullptr;
    // Calls WriteValueLine directly, without a container test, so the settings listed above must
    // be strings or ranges and not enumerations.
    if (pdblookup2) WriteValueLine(pdatabase, &text, p, pdblookup2);
  }
  text.Cat("\t</reportvalues>\n");
  return 0;
}

// Tells the UI program the log's name, size and file path; the log's contents are not put into the
// reply. It needs the driver but not the database, and returns 1 when there is no device log.
int CDrvGuiImpl::CmdReportLog() {
  if (!m_p || !m_p->pdriver) return 1;
  DeviceLog* pdevicelog = m_p->pdriver->GetDeviceLog();
  if (!pdevicelog) return 1;
  DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
  text.Cat("\t<reportlog>\n\t\t<logtype>");
  // Name and path stand as plain element text, outside CDATA, so characters such as an ampersand
  // have to be escaped.
  text.Escaped(pdevicelog->szName);
  // The cast makes the size match the int that %d expects.
  text.Printf("</logtype>\n\t\t<totalbytes>%d</totalbytes>\n\t\t<logfilename>", (int)pdevicelog->i32DataSize);
  text.Escaped(pdevicelog->szFilePath);
  text.Cat("</logfilename>\n\t</reportlog>\n");
  return 0;
}
