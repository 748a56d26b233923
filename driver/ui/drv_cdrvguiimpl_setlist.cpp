// drv_cdrvguiimpl_setlist.cpp: the UI program's list of values for given
// image windows (setvaluelist) and the suspension of change reports
// (updatesuspend, updateresume).
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "private/drv_cdrvguiimpl_state.h"
#include "private/drv_guichildren.h"

namespace {

// Tells SetValueLexicon when a setting belongs to the rear, so that with alike sides the front one
// is stored in its place.
bool IsRearSideBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_REAR || a_iBin == DB_BIN_COLOR_REAR; }

}  // namespace

// Stores one value of the list and carries it to the linked settings. Returns 0 when stored and 1
// when refused; the caller then restores the whole database, so no cleanup is needed here.
int CDrvGuiImpl::SetValueLexicon(CDbDatum* a_pdbdatum, const char* a_szText) {
  CDatabase* pdatabase = m_p->pdatabase;
  // Read before the store. If this very call changes DB_ID_SIDESDIFFERENT, the variable still
  // holds the earlier setting.
  bool blSidesAlike = pdatabase->GetCurrentLongFromId(DB_ID_SIDESDIFFERENT) == DB_ID_SIDESDIFFERENT_ENUM_FALSE;
  CDbDatum* pdbdatum = a_pdbdatum;
  CDbDatum* pSide = pdatabase->GetLinkedSide(pdbdatum);
  // With alike sides a value for the rear goes to the front setting, and pSide then names the
  // front's linked side, which gets its copy below. With different sides the rear keeps its own
  // value.
  if (blSidesAlike && pSide && IsRearSideBin(pdatabase->GetBin(pdbdatum))) {
    pdbdatum = pSide;
    pSide = pdatabase->GetLinkedSide(pdbdatum);
  }
  int iContainer = pdatabase->GetContainerType(pdbdatum);
  EOSSTS eossts = DB_STS_FAIL;
  if (iContainer == DB_CONTAINERTYPE_ENUM) {
    DbLookup2* pdblookup2 = pdatabase->LookupGet(pdbdatum);
    if (!pdblookup2) {
      OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL <%d>", pdatabase->GetId(pdbdatum));
      return 1;
    }
    const DbLookup2Enum* pItem = pdatabase->LookupLexiconEnum(pdblookup2, a_szText);
    if (!pItem) {
      OSLOG(OS_LOG_ASSERT, "Unrecognized lexicon enum %s...", a_szText);
      return 1;
    }
    eossts = pdatabase->SetCurrentLong(pdbdatum, (int)pItem->u32Value, false);
  } else if (iContainer == DB_CONTAINERTYPE_RANGE) {
    eossts = pdatabase->SetCurrentLong(pdbdatum, atoi(a_szText), false);
  } else if (iContainer == DB_CONTAINERTYPE_STRING) {
    eossts = pdatabase->SetCurrentString(pdbdatum, a_szText);
  } else {
    OSLOG(OS_LOG_ERROR, "Unrecognized container...<%s>", pdatabase->GetName(pdbdatum));
    return 1;
  }
  if (eossts != DB_STS_SUCCESS) return 1;
  // The switch itself needs no copy to a linked setting; CopySidesDifferent handles the effect on
  // the others.
  if (pdatabase->GetId(pdbdatum) == DB_ID_SIDESDIFFERENT) {
    pdatabase->CopySidesDifferent();
    return 0;
  }
  // The side copy comes before the image copies, because the second of those reads pSide and would
  // otherwise pass on its old value.
  if (blSidesAlike && pSide) pdatabase->CopySideToSide(pSide, pdbdatum);
  if (pdatabase->GetCurrentLongFromId(DB_ID_IMAGESDIFFERENT) == DB_ID_IMAGESDIFFERENT_ENUM_FALSE) {
    if (CDbDatum* pImage = pdatabase->GetLinkedImage(pdbdatum)) pdatabase->CopyImageToImage(pImage, pdbdatum);
    if (pSide)
      if (CDbDatum* pImage = pdatabase->GetLinkedImage(pSide)) pdatabase->CopyImageToImage(pImage, pSide);
  }
  return 0;
}

// Applies the list as a whole or not at all: RememberAll keeps the state before the first value,
// and any failure leads to RestoreAll. Children come as id, windowtag and value, repeated for each
// setting.
int CDrvGuiImpl::DispatcherSetValueList(COsXml* a_posxml, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  pdatabase->RememberAll();
  pdatabase->NotifyResetAll();
  // The ids to report in all camera bins; the last entry stays the end mark.
  int aiReport[DRV_GUI_ALLCAMERAWINDOW] = {};
  int iReport = 0;
  int iId = 0, iWindowBin = 0;
  bool blId = false, blWindow = false, blFull = false, blFailed = false;
  DrvGuiForEachChild(a_posxml, [&] {
    char szName[64] = "";
    char szText[1024];
    a_posxml->NodeGetName(szName, sizeof(szName));
    DrvGuiContent(a_posxml, szText, sizeof(szText));
    if (!strcmp(szName, "id")) {
      const DbLookup2* pdblookup2 = pdatabase->LookupLexicon(szText);
      if (!pdblookup2) {
        OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL <%s>", szText);
        blFailed = true;
        return false;
      }
      iId = (int)pdblookup2->u32Id;
      // The table ends at its first 0 or at its full size. An id found in it is noted once per
      // <id> element and reported for all camera windows at the end, not just for the window that
      // was set.
      for (int i = 0; i < DRV_GUI_ALLCAMERAWINDOW && m_p->aiAllCameraWindow[i]; i++) {
        if (m_p->aiAllCameraWindow[i] != iId) continue;
        // One place is held back so that the 0 behind the last id remains. An id beyond that is
        // still set, but its all-window report is dropped.
        if (iReport < DRV_GUI_ALLCAMERAWINDOW - 1)
          aiReport[iReport++] = iId;
        else
          OSLOG(OS_LOG_ERROR, "gui>>> setvaluelist reports no more ids, dropped %d", iId);
        break;
      }
      blId = true;
    } else if (!strcmp(szName, "windowtag")) {
      const DbLookup2* pdblookup2 = pdatabase->LookupEdbid(DB_ID_WINDOWBIN);
      if (!pdblookup2) {
        OSLOG(OS_LOG_ASSERT, "pdblookup2 is NULL <windowtag>");
        blFailed = true;
        return false;
      }
      const DbLookup2Enum* pItem = pdatabase->LookupLexiconEnum(pdblookup2, szText);
      if (!pItem) {
        OSLOG(OS_LOG_ASSERT, "Unrecognized lexicon enum %s...", szText);
        blFailed = true;
        return false;
      }
      iWindowBin = (int)pItem->u32Value;
      blWindow = true;
    } else if (!strcmp(szName, "value")) {
      // A value without its own id and window fails the whole list, since it could otherwise land
      // in the setting of the previous entry.
      if (!blId || !blWindow) {
        OSLOG(OS_LOG_ASSERT, "The <id> and <windowtag> are required for every set value");
        blFailed = true;
        return false;
      }
      // Both marks are used up by one value. For id, windowtag, value, value the second value
      // finds them false and the list is restored.
      blId = blWindow = false;
      CDbDatum* p = pdatabase->FindInWindowBin((EDBID_WINDOWBIN)iWindowBin, iId);
      // A setting that does not exist in the named window is skipped without failing the list, and
      // the walk goes on with the next child.
      if (!p) {
        OSLOG(OS_LOG_DEBUG, "hdbdatum is NULL <%d>", iId);
        return true;
      }
      // One such setting is enough to replace the whole change report by the full state.
      if (IsFullReportSetting(iId, true)) blFull = true;
      if (SetValueLexicon(p, szText)) {
        blFailed = true;
        return false;
      }
    }
    return true;
  });
  if (blFailed) {
    // Also undoes the values stored before the failing one, so the UI program can take the failure
    // to mean that nothing changed.
    pdatabase->RestoreAll();
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  }
  if (blFull) return DispatcherGetRegistered(nullptr, a_llId);
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  // The three notification lists hold what changed since NotifyResetAll at the start, including
  // settings altered through links. An empty list gives null and its section is left out.
  if (CDbDatum* p = pdatabase->NotifyGetFirst(DB_NOTIFY_CONSTRAINT)) CmdReportContainers(DRV_REPORT_NOTIFY, p);
  if (CDbDatum* p = pdatabase->NotifyGetFirst(DB_NOTIFY_VALUE)) CmdReportValues(DRV_REPORT_NOTIFY, p, false);
  if (CDbDatum* p = pdatabase->NotifyGetFirst(DB_NOTIFY_ACCESS)) CmdReportAccesses(p, false);
  for (int i = 0; i < iReport; i++) CmdReportAllCameraWindowValues(aiReport[i]);
  CmdReportProfileItem();
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Starts a group of changes that are answered with a status alone. The marks are cleared so that
// the rescan decided at the end rests on changes made during the suspension.
int CDrvGuiImpl::DispatcherUpdateSuspend(COsXml*, long long a_llId) {
  m_p->blUpdateSuspended = true;
  m_p->blPreviewRescan = m_p->blPreviewRescanAsk = false;
  return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
}

int CDrvGuiImpl::DispatcherUpdateResume(COsXml*, long long a_llId) {
  if (m_p->pdatabase) m_p->pdatabase->ValidateSleeveDocument();
  ShowPreviewRescanMessage();
  // A preview is requested once for the whole group, and only if the message has left the mark
  // set.
  if (m_p->blPreviewRescan) DispatcherRequestPreview(nullptr, a_llId);
  m_p->blPreviewRescan = m_p->blPreviewRescanAsk = false;
  int iResult = DispatcherGetRegistered(nullptr, a_llId);
  // Cleared last, so the full report is still built under the suspension; from the next change on,
  // replies carry values again.
  m_p->blUpdateSuspended = false;
  return iResult;
}
