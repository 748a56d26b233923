// drv_cdrvguiimpl_set.cpp: the UI program's change of one setting (set,
// setvalue): the value converted by container, the preview rescan marks,
// the frame kept valid, the store carried to the linked side and image
// kind, and the reply of everything the change touched.
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "dev_cdev.h"
#include "private/drv_cdrvguiimpl_state.h"
#include "private/drv_guichildren.h"
#include "private/drv_guireplytext.h"

namespace {

// Database state 11: a UI change is being stored.
constexpr EDBSTATE kStateSetValue = (EDBSTATE)11;
// The change report's own buffer, so that a preview may use the reply buffer
// before the change reply goes out.
constexpr unsigned long kChangeReportSize = 0xa0000;

// These five settings describe one frame together. DispatcherSetValue checks a change to one of
// them against the current values of the other four, and may move the cropping mode to fixed for
// it, so an id added here must also be read in IsFrameValidWith.
bool IsFrameSetting(int a_iId) {
  return a_iId == DB_ID_FRAMEHEIGHT || a_iId == DB_ID_FRAMEWIDTH || a_iId == DB_ID_FRAMEXOFFSET ||
         a_iId == DB_ID_FRAMEYOFFSET || a_iId == DB_ID_IMAGESKEWANGLE;
}

// Meters are stored even when the value is the one they hold.
bool IsMeter(int a_iId) {
  // ConvertSetValue leaves these ids out of its no-change test. A reset of a counter that already
  // reads 0, for example, still goes through StoreSetValue and gets the reply of a stored change.
  switch (a_iId) {
    case DB_ID_METERFIRSTSCAN:
    case DB_ID_METERLAMPFRONT:
    case DB_ID_METERLAMPREAR:
    case DB_ID_METERPOWER:
    case DB_ID_METERREAREXIT:
    case DB_ID_METERTRANSPORT:
    case DB_ID_METERTRAY:
      return true;
    default:
      return false;
  }
}

// StoreSetValue uses this to decide whether the front setting takes the value in place of the
// linked rear one.
bool IsRearBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_REAR || a_iBin == DB_BIN_COLOR_REAR; }

}  // namespace

// True for settings whose change is answered with the full state from DispatcherGetRegistered
// instead of a report of single values. The window bin depends on the caller: ReplySetValue passes
// true only while preview mode is off, DispatcherSetValueList passes true throughout.
bool CDrvGuiImpl::IsFullReportSetting(int a_iId, bool a_blWindowBin) {
  switch (a_iId) {
    case DB_ID_AUTOCOLORCONTENT:
    case DB_ID_FIRMWARE:
    case DB_ID_IMAGEFORMAT:
    case DB_ID_IMAGEMERGE:
    case DB_ID_INPUTDOCUMENT:
    case DB_ID_SLEEVEDOCUMENT:
      return true;
    case DB_ID_WINDOWBIN:
      return a_blWindowBin;
    default:
      return false;
  }
}

// Builds a short reply in the shared buffer szDispatcherReply. The lock is held until SendToGui
// has returned, because the text is read from that buffer during the call. A null datum gives a
// reply with the status alone, which DispatcherSetValue uses while updates are suspended.
int CDrvGuiImpl::ReplyStatusAndValue(long long a_llId, EDRVSTS a_edrvsts, CDbDatum* a_pdbdatum) {
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(a_edrvsts);
  if (a_pdbdatum) CmdReportValues(DRV_REPORT_ONE, a_pdbdatum, false);
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Both commands have the same children and the same effect, so set simply runs the setvalue path.
int CDrvGuiImpl::DispatcherSet(COsXml* a_posxml, long long a_llId) { return DispatcherSetValue(a_posxml, a_llId); }

// The id "profile": that profile becomes current; two replies, the full state
// report and the sorter's.
int CDrvGuiImpl::SetValueProfile(const char* a_szName, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  pdatabase->ProfileSetCurrent(a_szName);
  // These reads come after ProfileSetCurrent, so the values of the new profile decide whether a
  // rescan is due, not those of the one just left.
  if (pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == DB_ID_PREVIEWMODE_ENUM_TRUE &&
      pdatabase->IsIdSupported(DB_ID_PREVIEWUPDATE) && pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWUPDATE) == 2) {
    m_p->blPreviewRescan = m_p->blPreviewRescanAsk = true;
    ShowPreviewRescanMessage();
    // The mark is tested again after the message although it was set just before, so the preview
    // is requested only if ShowPreviewRescanMessage has left it set.
    if (m_p->blPreviewRescan) DispatcherRequestPreview(nullptr, 0);
  }
  // The result of this first reply is dropped; the caller gets the result of the sorter's reply.
  DispatcherGetRegistered(nullptr, a_llId);
  return DispatcherGetSorter(nullptr, a_llId);
}

// Step 6 of a change: the value by container type. DRV_STS_SUCCESS with
// *a_pblNoChange when the value is the one the setting holds.
EDRVSTS CDrvGuiImpl::ConvertSetValue(CDbDatum* a_pdbdatum, const char* a_szValue, int* a_piNew, bool* a_pblNoChange) {
  // Nothing is stored here. The enum and range branches write the number to *a_piNew; the string
  // branch leaves it as the caller set it, which is 0 in DispatcherSetValue, and the text itself
  // is stored later.
  CDatabase* pdatabase = m_p->pdatabase;
  int iId = pdatabase->GetId(a_pdbdatum);
  // An unchanged value is still stored while the other side differs.
  bool blSideDiffers = pdatabase->GetLinkedSide(a_pdbdatum) && !pdatabase->IsCurrentOtherSideMatch(a_pdbdatum);
  *a_pblNoChange = false;
  int iContainer = pdatabase->GetContainerType(a_pdbdatum);
  // An enum value arrives as a word and is looked up in the lexicon of this setting. The log
  // setting, selection lists and settings whose other side differs are stored even when the number
  // is the current one.
  if (iContainer == DB_CONTAINERTYPE_ENUM) {
    DbLookup2* pdblookup2 = pdatabase->LookupGet(a_pdbdatum);
    DbLookup2Enum* pItem = pdblookup2 ? pdatabase->LookupLexiconEnum(pdblookup2, a_szValue) : nullptr;
    // One test covers both a setting without a lookup table and a word the table does not hold,
    // hence the guarded szLexicon in the log line.
    if (!pItem) {
      OSLOG(OS_LOG_DEBUG, "Unrecognized value...%s %s", pdblookup2 ? pdblookup2->szLexicon : "", a_szValue);
      return DRV_STS_BADVALUE;
    }
    *a_piNew = (int)pItem->u32Value;
    *a_pblNoChange = *a_piNew == pdatabase->GetCurrentLong(a_pdbdatum) && iId != DB_ID_LOG &&
                     !pdatabase->EnumIsSelectionList(a_pdbdatum) && !blSideDiffers;
    return DRV_STS_SUCCESS;
  }
  if (iContainer == DB_CONTAINERTYPE_STRING) {
    // A null current string counts as a change, so the new text is stored. The serial number is
    // stored even when equal, which lets StoreSetValue ask the device again.
    const char* szCurrent = pdatabase->GetCurrentString(a_pdbdatum);
    *a_pblNoChange =
        iId != DB_ID_SERIALNUMBER && szCurrent && strcmp(szCurrent, a_szValue) == 0 && !blSideDiffers;
    return DRV_STS_SUCCESS;
  }
  if (iContainer == DB_CONTAINERTYPE_RANGE) {
    char* szEnd = nullptr;
    // The whole text must be a decimal number: "120" gives 120, while "120x" stops at the x and is
    // refused as a bad value. An empty text ends at once and gives 0. The limits of the range are
    // not looked at here; a refusal by SetCurrentLong in StoreSetValue becomes DRV_STS_BADVALUE.
    long lValue = strtol(a_szValue, &szEnd, 10);
    if (szEnd && *szEnd) return DRV_STS_BADVALUE;
    *a_piNew = (int)lValue;
    *a_pblNoChange = *a_piNew == pdatabase->GetCurrentLong(a_pdbdatum) && !IsMeter(iId) && !blSideDiffers;
    return DRV_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "Unrecognized container...<%s>", pdatabase->GetName(a_pdbdatum));
  return DRV_STS_FAIL;
}

// Step 10: the frame with the new value in place of the changed one.
bool CDrvGuiImpl::IsFrameValidWith(int a_iId, int a_iNew) {
  // Runs before anything is stored, so a refused frame leaves the setting's own value untouched
  // and the caller has just the cropping mode to put back.
  CDatabase* pdatabase = m_p->pdatabase;
  // Gives the new number for the changed id and the current one for the rest. With a_iId
  // DB_ID_FRAMEWIDTH and a_iNew 2000, the width is 2000 while the offsets, height and skew angle
  // come from the database.
  auto value = [&](int iId) { return iId == a_iId ? a_iNew : pdatabase->GetCurrentLongFromId(iId); };
  return pdatabase->IsValidFrame(value(DB_ID_FRAMEXOFFSET), value(DB_ID_FRAMEYOFFSET), value(DB_ID_FRAMEWIDTH),
                                 value(DB_ID_FRAMEHEIGHT), value(DB_ID_IMAGESKEWANGLE),
                                 pdatabase->RangeGetCurrentMin(pdatabase->Find(DB_ID_FRAMEWIDTH)),
                                 pdatabase->RangeGetCurrentMin(pdatabase->Find(DB_ID_FRAMEHEIGHT)),
                                 pdatabase->GetCurrentLongFromId(DB_ID_PHYSICALWIDTH),
                                 pdatabase->GetCurrentLongFromId(DB_ID_PHYSICALHEIGHTADJUST)) != 0;
}

// Steps 11 and 12: stores the value (the front one for a linked rear) and
// carries it to the linked side and image kind.
EDRVSTS CDrvGuiImpl::StoreSetValue(CDbDatum* a_pdbdatum, const char* a_szValue, int a_iNew, bool a_blSubCommand) {
  CDatabase* pdatabase = m_p->pdatabase;
  CDbDatum* pStore = a_pdbdatum;
  CDbDatum* pSide = pdatabase->GetLinkedSide(a_pdbdatum);
  // For a linked rear setting the roles are swapped: pStore becomes the front one, and pSide, read
  // again from it, becomes its linked side. A rear setting with no linked side is stored where it
  // is.
  if (pSide && IsRearBin(pdatabase->GetBin(a_pdbdatum))) {
    pStore = pSide;
    pSide = pdatabase->GetLinkedSide(pStore);
  }
  // The image link is taken from pStore after the swap, so the copies below start from the setting
  // that really holds the new value.
  CDbDatum* pImage = pdatabase->GetLinkedImage(pStore);
  int iDataType = pdatabase->GetDataType(pStore);
  if (iDataType == DB_DATATYPE_LONG) {
    // The database may refuse the number. Returning here keeps the refused value from being copied
    // to the linked settings.
    if (pdatabase->SetCurrentLong(pStore, a_iNew, false) != DB_STS_SUCCESS) return DRV_STS_BADVALUE;
    // A subcommand has just replaced the items of the list, which the value alone does not show,
    // so the profiles notification is raised as well.
    if (a_blSubCommand && pdatabase->EnumIsSelectionList(pStore)) pdatabase->NotifySet(DB_NOTIFY_PROFILES, pStore);
  } else if (iDataType == DB_DATATYPE_STRING) {
    if (pdatabase->SetCurrentString(pStore, a_szValue) != DB_STS_SUCCESS) return DRV_STS_BADVALUE;
    // After a new serial number is stored the device is asked for its status, and any answer but 0
    // turns the change into a bad value.
    if (pdatabase->GetId(pStore) == DB_ID_SERIALNUMBER && m_p->pdev && m_p->pdev->GetDeviceStatusCallback() != 0)
      return DRV_STS_BADVALUE;
  } else {
    OSLOG(OS_LOG_ERROR, "Unrecognized data type...<%d>", iDataType);
    return DRV_STS_FAIL;
  }
  int iId = pdatabase->GetId(a_pdbdatum);
  if (pSide) {
    // The linked side gets its copy from pStore, so this must follow the store. The count read
    // afterwards serves only the log entry and does not fail the change.
    pdatabase->CopySideToSide(pSide, pStore);
    if (pdatabase->NotifyGetSidesCount())
      OSLOG(OS_LOG_ASSERT, "There is different value between the front and rear %d...", iId);
  }
  if (pImage) {
    // The other image kind is filled first and then passes the value to its own linked side. With
    // all links present, a value stored for bitonal front reaches bitonal rear, then color front,
    // then color rear.
    pdatabase->CopyImageToImage(pImage, pStore);
    if (CDbDatum* pImageSide = pdatabase->GetLinkedSide(pImage)) pdatabase->CopySideToSide(pImageSide, pImage);
    if (pdatabase->NotifyGetImagesCount())
      OSLOG(OS_LOG_ASSERT, "There is different value between the bitonal to color or color to bitonal %d...", iId);
  }
  // The switch for different sides has its own copy step; each other setting, the switch for
  // different images included, takes the CopyImagesDifferent path.
  if (iId == DB_ID_SIDESDIFFERENT)
    pdatabase->CopySidesDifferent();
  else
    pdatabase->CopyImagesDifferent(false);
  return DRV_STS_SUCCESS;
}

// Step 13: the reply of a stored change, a due preview run before it goes.
int CDrvGuiImpl::ReplySetValue(CDbDatum* a_pdbdatum, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  bool blPreview = pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == DB_ID_PREVIEWMODE_ENUM_TRUE;
  // While updates are suspended the rescan marks are left alone for DispatcherUpdateResume.
  // Otherwise a request made here clears its mark, so that the second test further down does not
  // ask for the same preview again.
  if (blPreview && !m_p->blUpdateSuspended && ShowPreviewRescanMessage() && m_p->blPreviewRescan) {
    DispatcherRequestPreview(nullptr, 0);
    m_p->blPreviewRescan = false;
  }
  pdatabase->ClearDbState(kStateSetValue);
  // During a suspension the UI program gets the status alone; the full state follows from
  // DispatcherUpdateResume.
  if (m_p->blUpdateSuspended) return CreateUiTaskReportStatus(a_llId, DRV_STS_SUCCESS);
  int iId = pdatabase->GetId(a_pdbdatum);
  // With preview mode on, false is passed for the window bin, so that setting goes on to the
  // TaskGet branch below instead of the full report.
  if (IsFullReportSetting(iId, !blPreview)) return DispatcherGetRegistered(nullptr, a_llId);
  char* szReply = static_cast<char*>(malloc(kChangeReportSize));
  // On this path no reply is sent; the caller sees only the result 1.
  if (!szReply) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return 1;
  }
  szReply[0] = 0;
  // Reached for the window bin only in preview mode, since outside it the full report has already
  // returned.
  if (iId == DB_ID_WINDOWBIN) {
    // The lock covers just the TaskGet call and is released before the preview request and the
    // send, which work on the separate szReply text.
    CDrvGuiReplyLock lock(m_p);
    TaskGet(a_llId, szReply, kChangeReportSize);
  } else {
    SendDispatcherSetValueReportsToGui(a_llId, DRV_REPORT_NOTIFY, a_pdbdatum, szReply, kChangeReportSize);
  }
  // Catches a preview that is still due, such as when ShowPreviewRescanMessage returned 0 above
  // but left the mark set. The report is already finished in its own buffer, so the request cannot
  // disturb it.
  if (m_p->blPreviewRescan) {
    DispatcherRequestPreview(nullptr, 0);
    m_p->blPreviewRescan = false;
  }
  int iResult = SendToGui(szReply, __FILE__, __LINE__);
  free(szReply);
  return iResult;
}

// Children are taken by position, not by name: the first is the id, the second the value, a third
// the optional subcommand. The order is subcommand, conversion, frame check, store and reply, so a
// value can be judged against the list the subcommand has just set.
int CDrvGuiImpl::DispatcherSetValue(COsXml* a_posxml, long long a_llId) {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  char szId[64] = "";
  char szValue[1024] = "";
  int iChildren = 0;
  DrvGuiForEachChild(a_posxml, [&] {
    if (iChildren == 0) DrvGuiContent(a_posxml, szId, sizeof(szId));
    if (iChildren == 1) DrvGuiContent(a_posxml, szValue, sizeof(szValue));
    // The walk ends at the third child, so iChildren is 3 at most and further children are
    // ignored.
    return ++iChildren < 3;
  });
  // Read before any change, because a frame setting may switch the mode to fixed below and a
  // refusal needs the earlier mode to restore it.
  int iCroppingOld = pdatabase->GetCurrentLongFromId(DB_ID_CROPPINGMODE);
  // "profile" is handled ahead of the lexicon lookup and the change state, so neither applies to
  // it.
  if (!strcmp(szId, "profile")) return SetValueProfile(szValue, a_llId);

  bool blSubCommand = iChildren >= 3;
  if (blSubCommand) {
    // iSub starts as failed and only the subcommand can clear it. The second walk skips id and
    // value, so the XML cursor stands on the third child when DispatchSetValueSubCommand reads its
    // name.
    int iSub = 1, iChild = 0;
    DrvGuiForEachChild(a_posxml, [&] {
      if (iChild++ < 2) return true;
      iSub = DispatchSetValueSubCommand(szId, a_posxml);
      return false;
    });
    // A failed subcommand ends the change before the value is looked at. The reply carries the
    // failure and, if the id is known, the value the setting holds.
    if (iSub) {
      OSLOG(OS_LOG_DEBUG, "Subcommand failed...%s", szId);
      const DbLookup2* pdblookup2 = pdatabase->LookupLexicon(szId);
      return ReplyStatusAndValue(a_llId, DRV_STS_FAIL, pdblookup2 ? pdatabase->Find((int)pdblookup2->u32Id) : nullptr);
    }
  }

  const DbLookup2* pdblookup2 = pdatabase->LookupLexicon(szId);
  CDbDatum* pdbdatum = pdblookup2 ? pdatabase->Find((int)pdblookup2->u32Id) : nullptr;
  // An unknown id is not an error to the UI program: the status is success and the id comes back
  // in reportundefines, escaped because it is text from outside the lexicon.
  if (!pdbdatum) {
    OSLOG(OS_LOG_ERROR, "Unrecognized item...<%s>", szId);
    CDrvGuiReplyLock lock(m_p);
    TaskBegin(a_llId);
    CmdStatus(DRV_STS_SUCCESS);
    DrvGuiText text(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply));
    text.Cat("\t<reportundefines>\n\t\t<id>");
    text.Escaped(szId);
    text.Cat("</id>\n\t</reportundefines>\n");
    TaskEnd();
    return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
  }
  int iId = pdatabase->GetId(pdbdatum);
  // From here each way out must clear this state again: the no-change reply, ReplySetValue and the
  // refusal at the end all do so.
  pdatabase->SetDbState(kStateSetValue);

  int iNew = 0;
  bool blNoChange = false;
  EDRVSTS edrvsts = ConvertSetValue(pdbdatum, szValue, &iNew, &blNoChange);
  if (edrvsts == DRV_STS_SUCCESS && blNoChange) {
    pdatabase->ClearDbState(kStateSetValue);
    return ReplyStatusAndValue(a_llId, DRV_STS_SUCCESS, m_p->blUpdateSuspended ? nullptr : pdbdatum);
  }
  if (edrvsts == DRV_STS_SUCCESS) {
    // Drops the notifications of earlier changes, so the reply reports what this change touches.
    // It must stay ahead of the store, which raises the new ones.
    pdatabase->NotifyResetAll();
    // During a suspension the marks are kept, so they add up over several changes until
    // DispatcherUpdateResume acts on them.
    if (!m_p->blUpdateSuspended) m_p->blPreviewRescan = m_p->blPreviewRescanAsk = false;
    // Needs the old value beside the new one, so it has to run before StoreSetValue overwrites it.
    if (pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == DB_ID_PREVIEWMODE_ENUM_TRUE)
      MarkPreviewRescan(iId, iNew, pdatabase->GetCurrentLong(pdbdatum));
    if (IsFrameSetting(iId)) {
      // If the old cropping mode does not allow a cropping box, the mode becomes fixed before the
      // frame is checked, so the check reads the database in the mode the frame will have.
      if (!CDatabase::IsCroppingBoxAllow(iCroppingOld))
        pdatabase->SetCurrentLongFromId(DB_ID_CROPPINGMODE, DB_ID_CROPPINGMODE_ENUM_FIXED, false);
      if (!IsFrameValidWith(iId, iNew)) edrvsts = DRV_STS_BADVALUE;
    }
  }
  if (edrvsts == DRV_STS_SUCCESS) edrvsts = StoreSetValue(pdbdatum, szValue, iNew, blSubCommand);
  if (edrvsts == DRV_STS_SUCCESS) return ReplySetValue(pdbdatum, a_llId);

  // Refused: the setting's value as it stands, and the cropping mode back
  // when a frame change had set it.
  if (iCroppingOld != DB_ID_CROPPINGMODE_ENUM_FIXED && IsFrameSetting(iId))
    pdatabase->SetCurrentLongFromId(DB_ID_CROPPINGMODE, iCroppingOld, false);
  // Cleared after the cropping mode is restored, so that this write still falls under the change
  // state. The reply then shows the value the setting kept.
  pdatabase->ClearDbState(kStateSetValue);
  return ReplyStatusAndValue(a_llId, edrvsts, pdbdatum);
}

// Replaces the item list of an enum setting with the words below <enum>. Returns 0 when the whole
// list was taken, otherwise 1. The cursor must stand on the subcommand node. The list is collected
// and checked in full before the database is touched.
int CDrvGuiImpl::DispatchSetValueSubCommand(const char* a_szId, COsXml* a_posxml) {
  CDatabase* pdatabase = m_p->pdatabase;
  const DbLookup2* pdblookup2 = pdatabase->LookupLexicon(a_szId);
  if (!pdblookup2) {
    OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL <%s>", a_szId);
    return 1;
  }
  CDbDatum* pdbdatum = pdatabase->Find((int)pdblookup2->u32Id);
  if (!pdbdatum) {
    OSLOG(OS_LOG_ERROR, "hdbdatum is NULL <%s>", a_szId);
    return 1;
  }
  int iContainer = pdatabase->GetContainerType(pdbdatum);
  if (iContainer != DB_CONTAINERTYPE_ENUM) {
    if (iContainer == DB_CONTAINERTYPE_STRING)
      OSLOG(OS_LOG_ASSERT, "Unsupported subcommand <string> for setvalue");
    else if (iContainer == DB_CONTAINERTYPE_RANGE)
      OSLOG(OS_LOG_ASSERT, "Unsupported subcommand <range> for setvalue");
    else
      OSLOG(OS_LOG_ERROR, "Unrecognized container...<%s>", a_szId);
    return 1;
  }
  char szName[64] = "";
  a_posxml->NodeGetName(szName, sizeof(szName));
  if (strcmp(szName, "enum")) {
    OSLOG(OS_LOG_ERROR, "Wrong subcomand <%s> for the ID <%s>", szName, a_szId);
    return 1;
  }
  constexpr int kItems = 2048;
  int* piItems = static_cast<int*>(malloc(kItems * sizeof(int)));
  if (!piItems) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return 1;
  }
  int iItems = 0;
  int iResult = 0;
  // This pass only turns words into numbers. One unknown word ends it with a failure, and the
  // setting keeps its present items.
  DrvGuiForEachChild(a_posxml, [&] {
    char szLexicon[512];
    DrvGuiContent(a_posxml, szLexicon, sizeof(szLexicon));
    const DbLookup2Enum* pItem = pdatabase->LookupLexiconEnum(pdblookup2, szLexicon);
    if (!pItem) {
      OSLOG(OS_LOG_ASSERT, "Unrecognized lexicon enum %s...", szLexicon);
      iResult = 1;
      return false;
    }
    // Tested before the write, so the indexes stay within 0 to 2047; a 2049th item fails the whole
    // list instead of being dropped.
    if (iItems >= kItems) {
      OSLOG(OS_LOG_ASSERT, "Array overflow for the enumeration %d...", kItems);
      iResult = 1;
      return false;
    }
    piItems[iItems++] = (int)pItem->u32Value;
    return true;
  });
  // An empty list would leave the setting with no item at all after the delete below, so it is
  // refused here.
  if (!iResult && !iItems) {
    OSLOG(OS_LOG_ERROR,
          "The caller passed in an empty <enum> list. There must be at least one item in the list...");
    iResult = 1;
  }
  // Each number must be among the setting's default items, so the UI program can narrow or reorder
  // the list but not extend it beyond them.
  for (int i = 0; !iResult && i < iItems; i++) {
    if (!pdatabase->EnumHasDefaultItem(pdbdatum, piItems[i])) {
      OSLOG(OS_LOG_ERROR, "App asked to add unsupported enum...%d", piItems[i]);
      iResult = 1;
    }
  }
  if (!iResult) {
    // The old items are gone from here on, which is why the checks come first. A failed add stops
    // the loop and is reported as a failed subcommand.
    pdatabase->EnumDeleteAllItems(pdbdatum);
    for (int i = 0; i < iItems; i++) {
      if (pdatabase->EnumAddItem(pdbdatum, piItems[i]) != DB_STS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "EnumAddItem failed...%d", piItems[i]);
        iResult = 1;
        break;
      }
    }
  }
  free(piItems);
  return iResult;
}
