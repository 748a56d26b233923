// drv_cdriver_windowlist.cpp: the window list report: one windowitem per
// window bin of the session, with its side, its image format and the formats
// it may take, and whether the window is enabled.
#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_def.h"
#include "drv_cdriver.h"
#include "drv_cdriver_state.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

namespace {

// The side of a camera bin; null for a bin that is not a camera's.
const char* CameraType(int a_iBin) {
  switch (a_iBin) {
    case DB_BIN_BITONAL_FRONT:
    case DB_BIN_COLOR_FRONT:
      return "front";
    case DB_BIN_BITONAL_REAR:
    case DB_BIN_COLOR_REAR:
      return "rear";
    default:
      return nullptr;
  }
}

// The lexicon of an enumeration value, or null (logged) without an entry.
const DbLookup2Enum* LookupValue(CDatabase* a_pdatabase, const DbLookup2* a_pdblookup2, int a_iValue) {
  // A null table counts as a missing entry, so callers can hand over the result of LookupEdbid
  // untested.
  const DbLookup2Enum* pdblookup2enum = a_pdblookup2 ? a_pdatabase->LookupDbEnum(a_pdblookup2, a_iValue) : nullptr;
  if (!pdblookup2enum) OSLOG(OS_LOG_ASSERT, "pdblookupenum is NULL");
  return pdblookup2enum;
}

// One windowitem; false (logged) when the bin or a value has no name.
bool AddWindowItem(CDatabase* a_pdatabase, COsXmlTask* a_posxmltask, const DbLookup2* a_pdblookup2WindowBin,
                   const DbLookup2* a_pdblookup2Format, int a_iWindowBin) {
  // One window bin value carries both a window number and a camera bin. The two parts select the
  // side and the datums, while the undivided value is what the window tag is looked up by.
  int iWindow = 0;
  int iBin = 0;
  CDatabase::DecomposeWindowBin(a_iWindowBin, &iWindow, &iBin);
  const char* szCameraType = CameraType(iBin);
  if (!szCameraType) {
    OSLOG(OS_LOG_ASSERT, "unrecognized edbbin...%d", iBin);
    return false;
  }
  const DbLookup2Enum* pdblookup2enumWindow = LookupValue(a_pdatabase, a_pdblookup2WindowBin, a_iWindowBin);
  if (!pdblookup2enumWindow) return false;
  CDbDatum* pdbdatumEnable = CDbDatum::DbDatumFind(iWindow, DB_ID_CAMERAENABLE, iBin);
  CDbDatum* pdbdatumFormat = CDbDatum::DbDatumFind(iWindow, DB_ID_IMAGEFORMAT, iBin);
  // A window without an image format datum is still listed: imageformat stays empty and, as the
  // count further down is then 0, the enum holds no values. Only a datum whose value has no entry
  // fails the item.
  const char* szFormat = "";
  if (pdbdatumFormat) {
    const DbLookup2Enum* pdblookup2enum =
        LookupValue(a_pdatabase, a_pdblookup2Format, a_pdatabase->GetCurrentLong(pdbdatumFormat));
    if (!pdblookup2enum) return false;
    szFormat = pdblookup2enum->szLexicon;
  }
  // A missing datum or an undefined access reports the window as not enabled rather than failing
  // the item. The null test must stay first, since the two calls after it use the datum.
  bool blEnabled = pdbdatumEnable && a_pdatabase->GetAccess(pdbdatumEnable) != DB_ACCESS_UNDEFINED &&
                   a_pdatabase->GetCurrentLong(pdbdatumEnable) == DB_ID_CAMERAENABLE_ENUM_TRUE;

  // The side, the tag and the current format are all resolved before this point, so a failure up
  // to here has written nothing of this item.
  a_posxmltask->StartCommand("windowitem", 2);
  a_posxmltask->AddArgument("windowtag", pdblookup2enumWindow->szLexicon, false);
  a_posxmltask->AddArgument("cameratype", szCameraType, false);
  a_posxmltask->AddArgument("imageformat", szFormat, false);
  a_posxmltask->AddArgument("windowenabled", blEnabled ? "true" : "false", false);
  a_posxmltask->AddArgument("link", "", false);
  a_posxmltask->AddArgument("override", "", false);
  a_posxmltask->StartCommand("enum", 3);
  a_posxmltask->AddArgument("id", a_pdblookup2Format && a_pdblookup2Format->szLexicon ? a_pdblookup2Format->szLexicon
                                                                                       : "",
                            false);
  int iCount = pdbdatumFormat ? a_pdatabase->EnumGetCurrentItemCount(pdbdatumFormat) : 0;
  for (int i = 0; i < iCount; i++) {
    const DbLookup2Enum* pdblookup2enum =
        LookupValue(a_pdatabase, a_pdblookup2Format, a_pdatabase->EnumGetCurrentItem(pdbdatumFormat, i));
    // This return leaves both enum and windowitem open in the XML task. The caller must therefore
    // discard the report on false and not go on to the next item.
    if (!pdblookup2enum) return false;
    a_posxmltask->AddArgument("value", pdblookup2enum->szLexicon, false);
    a_posxmltask->AddArgumentSafe("text", pdblookup2enum->szLabel ? pdblookup2enum->szLabel : "???");
  }
  a_posxmltask->FinalizeCommand("enum");
  a_posxmltask->FinalizeCommand("windowitem");
  return true;
}

}  // namespace

// Builds the report in the given XML task or, when that is null, in the database's own. Both
// lookup tables are fetched once here and shared by all items. A window bin enumeration with no
// items still succeeds, with an empty list.
EOSSTS CDriver::CmdReportWindowList(bool a_blAsTask, COsXmlTask* a_posxmltask) {
  if (!m_pstate) return OS_STS_FAIL;
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  COsXmlTask* posxmltask = a_posxmltask ? a_posxmltask : pdatabase->GetXmlTask();
  int iCount = pdatabase->EnumGetCurrentItemCount(DB_ID_WINDOWBIN);
  CDbDatum* pdbdatumWindowBin = CDbDatum::DbDatumFind(0, DB_ID_WINDOWBIN, DB_BIN_MACHINE);
  const DbLookup2* pdblookup2WindowBin = pdatabase->LookupEdbid(DB_ID_WINDOWBIN);
  const DbLookup2* pdblookup2Format = pdatabase->LookupEdbid(DB_ID_IMAGEFORMAT);

  // As a task, the report is a command inside a reply that carries the current task and reply ids;
  // otherwise it stands alone. The same flag picks the closing calls at the end, and the two
  // choices must stay paired.
  if (a_blAsTask) {
    posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
    posxmltask->StartCommand("reportwindowlist", 1);
  } else {
    posxmltask->StartNonTask("reportwindowlist", 1);
  }
  for (int i = 0; i < iCount; i++) {
    int iWindowBin = pdatabase->EnumGetItem(pdbdatumWindowBin, i);
    if (!AddWindowItem(pdatabase, posxmltask, pdblookup2WindowBin, pdblookup2Format, iWindowBin)) {
      // Nothing of a half-written list reaches the caller.
      pdatabase->CreateTaskReportStatus("fail", posxmltask, true);
      return OS_STS_FAIL;
    }
  }
  // Closing runs in the reverse order of opening: the command first, then the task around it.
  if (a_blAsTask) {
    posxmltask->FinalizeCommand("reportwindowlist");
    posxmltask->FinalizeTask(false);
  } else {
    posxmltask->FinalizeNonTask("reportwindowlist");
  }
  return OS_STS_SUCCESS;
}
