// db_cdbsorter.cpp: the sort manager's life, its features, their data and
// profile copies, and the forwarders to one feature.
#include "db_cdbsorter.h"

#include <cstring>

#include "db_cdbconfig.h"
#include "db_cdbsortfeature.h"
#include "db_cdbsortstring.h"
#include "db_sortfeaturetable.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

// A status a feature may answer where its element was simply not there.
bool IsDone(EOSSTS a_eossts) { return a_eossts == DB_STS_SUCCESS || a_eossts == DB_STS_NOTMODIFIABLE; }

// The request texts of Get and GetAll: the features' empty elements.
const char s_szSortGetAllCurrent[] =
    "<sortbarcodeconfig>\n</sortbarcodeconfig>\n<sortmultifeedconfig>\n</sortmultifeedconfig>\n"
    "<sortpatchconfig>\n</sortpatchconfig>\n<sortsizeconfig>\n</sortsizeconfig>\n";

// Words are separated by zero bytes, so strlen would see just the first one. The last word has its
// own \0 and the literal adds another, which leaves an empty word at the end. A word starting with
// a digit from 0 to 7 must open a new literal, because \0 followed by such a digit is read as one
// octal escape.
const char s_szSorterStringList[] =
    "sortmgr\0sortbarcodeconfig\0sortbarcodeenable\0true\0false\0sortbarcodeuserotatedimage\0"
    "sortbarcoderulegroup\0sortbarcodefollowingcount\0sortbarcodefollowingmode\0all\0"
    "sortbarcodefollowingpaperdestination\0sortbarcodepaperdestination\0uppertray\0lowertray\0rearexit\0"
    "sortbarcoderule\0sortbarcodecomparemodenumber\0equal\0notequal\0lessthan\0greaterthan\0lessthanequal\0"
    "greaterthanequal\0sortbarcodecomparemodestring\0contains\0startswith\0notstartwith\0endswith\0notendwith\0"
    "sortbarcodecomparenumber\0sortbarcodecomparestring\0sortbarcodecomparemode\0none\0number\0string\0"
    "sortbarcodesearcharea\0entiredocument\0partialdocument\0sortbarcodesearchmode\0horizontal\0vertical\0"
    "horizontalandvertical\0sortbarcodeindex\0sortbarcodelength1\0sortbarcodelength2\0sortbarcodelengthmode\0"
    "between\0sortbarcodeside\0bothsides\0front\0rear\0sortbarcodetype\0any1d\0nonedetected\0interleaved2of5\0"
    "code3of9\0codabar\0code128\0ean13\0ean8\0upca\0upce\0pdf417\0qrcode\0sortmultifeedconfig\0"
    "sortmultifeedenable\0sortmultifeedpaperdestination\0sortpatchconfig\0sortpatchenable\0sortpatchrule\0"
    "sortpatchdeleteimage\0sortpatchfollowingcount\0sortpatchfollowingmode\0some\0"
    "sortpatchfollowingpaperdestination\0sortpatchpaperdestination\0sortpatchtype\0patchtransfer\0patchtype1\0"
    "patchtype2\0patchtype3\0patchtype4\0patchtype6\0patchtype10\0patchtype11\0patchtype12\0patchtype13\0"
    "patchtype14\0patchtype15\0all\0sortsizeconfig\0sortsizeenable\0sortsizerule\0sortsizelength1\0"
    "sortsizelength2\0sortsizelengthmode\0sortsizepaperdestination\0barcode\0barcodesearcharea\0"
    "barcodesearchmode\0region\0imageoffsetx\0imageoffsety\0imagewidth\0imageheight\0";

}  // namespace

// ---- Life ---------------------------------------------------------------------------

CDbSorter::CDbSorter(CDatabase* a_pdatabase)
    : m_pdatabase(a_pdatabase),
      m_pdbconfig(nullptr),
      m_apfeature{},
      m_iCurrentCommand(0),
      m_iReportMode(0),
      m_ereportcontext(SORTER_REPORTCONTEXT_NONE),
      m_iEditInProgress(0),
      m_pEditGroupId(nullptr),
      m_pEditRuleId(nullptr),
      m_iCommandWarning(0) {
  // The model's block is applied to the database's configuration already;
  // this one holds only the sorting lists.
  m_pdbconfig = OSMEMNEW(CDbConfig, a_pdatabase, false);
  // Creates the two edit ids. No feature exists yet after this; Set makes them when an inquiry
  // text names them.
  Initialize();
}

// The features go first: each was created with a pointer to this sorter and may still reach the
// edit ids or the configuration while it is being deleted. The loop variable is a reference, so
// the macro works on the array slot itself. The database is borrowed and not deleted.
CDbSorter::~CDbSorter() {
  for (CDbSortFeature*& pfeature : m_apfeature) OSMEMDELETE(pfeature);
  OSMEMDELETE(m_pEditGroupId);
  OSMEMDELETE(m_pEditRuleId);
  OSMEMDELETE(m_pdbconfig);
}

// Ends any edit in progress by emptying both ids and clearing the warning. Holders that already
// exist are reused, so calling it again does not leak. The features, the current command and the
// report mode are left alone.
void CDbSorter::Initialize() {
  if (!m_pEditGroupId) m_pEditGroupId = OSMEMNEW(CDbSortString);
  if (!m_pEditRuleId) m_pEditRuleId = OSMEMNEW(CDbSortString);
  m_iEditInProgress = 0;
  if (m_pEditGroupId) m_pEditGroupId->SetCurrentString("");
  if (m_pEditRuleId) m_pEditRuleId->SetCurrentString("");
  m_iCommandWarning = 0;
}

// ---- Features -----------------------------------------------------------------------

bool CDbSorter::FeatureExists(EDB_SORTER_FEATURE a_e) { return GetFeature(a_e) != nullptr; }

// The range test also guards the array index, since a_e is used as the index directly. Null
// therefore means either an unknown feature or one that has not been created.
CDbSortFeature* CDbSorter::GetFeature(EDB_SORTER_FEATURE a_e) {
  return a_e >= DB_SORTER_FEATURE_BARCODE && a_e <= DB_SORTER_FEATURE_SIZE ? m_apfeature[a_e] : nullptr;
}

// The name comes from the feature table, so it is available even while the feature itself does not
// exist.
const char* CDbSorter::GetFeatureName(EDB_SORTER_FEATURE a_e) {
  const SortFeatureRow* prow = SortFeatureRowOf(a_e);
  return prow ? prow->szName : nullptr;
}

const char* CDbSorter::GetStringList() { return s_szSorterStringList; }

const char* CDbSorter::GetReportTypeName(int a_iReportMode) {
  switch (a_iReportMode) {
    case SORTER_REPORTMODE_COMPLETELIST: return "completelist";
    case SORTER_REPORTMODE_COMPLETEITEM: return "completeitem";
    case SORTER_REPORTMODE_CHANGES: return "changes";
    case SORTER_REPORTMODE_EMPTY: return "empty";
    default: return "undefined";
  }
}

// ---- Data ---------------------------------------------------------------------------

EOSSTS CDbSorter::Set(int a_iGroup, EDB_SORTER_DATATYPE a_edt, const char* a_szText) {
  // Current data takes the request path through ProcessSortmgrSet. The text it returns serves here
  // as a sign of success alone and is freed at once.
  if (a_edt == DB_SORTER_DATATYPE_CURRENT) {
    char* sz = ProcessSortmgrSet(a_iGroup, a_szText);
    if (!sz) return DB_STS_FAIL;
    OSMEMFREE(sz);
    return DB_STS_SUCCESS;
  }
  int iCount = 0;
  const SortFeatureRow* arow = SortFeatureRows(&iCount);
  for (int i = 0; i < iCount; i++) {
    const SortFeatureRow& row = arow[i];
    // This ends the loop instead of skipping the row, so the barcode row has to stand first in the
    // table; a row ahead of it would stop a barcode-only call before it reached its feature.
    if (a_iGroup == DB_SORTER_SELECT_BARCODE && row.edbsorterfeature != DB_SORTER_FEATURE_BARCODE) break;
    // A reference to the slot, so the object created below is stored in m_apfeature.
    CDbSortFeature*& pfeature = m_apfeature[row.edbsorterfeature];
    // A feature is born just from an inquiry text that contains its tag. Other data arriving
    // before that finds no object and is passed over.
    if (!pfeature && a_edt == DB_SORTER_DATATYPE_INQUIRY && a_szText && strstr(a_szText, row.szInquiryTag)) {
      // A row may lack a create function; the feature is then logged, its slot stays null and the
      // next test skips it.
      if (row.pfnCreate) {
        pfeature = row.pfnCreate(this);
      } else {
        OSLOG(OS_LOG_INFO, "Sorting by %s is announced but not part of this driver...", row.szName);
      }
    }
    // An absent feature is not an error here: if none exists, the method still returns success.
    if (!pfeature) {
      OSLOG(OS_LOG_DEBUG, "%s", row.szNoData);
      continue;
    }
    const EOSSTS eossts = pfeature->Set(a_edt, a_szText);
    // A missing element is accepted, and the loop goes on. A real failure stops it, and the
    // features handled before keep the data they took.
    if (!IsDone(eossts)) {
      OSLOG(OS_LOG_ERROR, "%s -> Set() failed...%d", row.szLogPrefix, (int)eossts);
      return eossts;
    }
  }
  return DB_STS_SUCCESS;
}

// Addresses one feature and differs from the group form above in three ways. An absent feature is
// an error, none is ever created, and current data goes straight to the feature instead of through
// ProcessSortmgrSet. DB_STS_NOTMODIFIABLE is not logged but is returned as it is, so callers must
// expect it beside success.
EOSSTS CDbSorter::Set(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edt, const char* a_szText) {
  const SortFeatureRow* prow = SortFeatureRowOf(a_e);
  if (!prow) return DB_STS_FAIL;
  CDbSortFeature* pfeature = GetFeature(a_e);
  if (!pfeature) {
    OSLOG(OS_LOG_ERROR, "%s", prow->szNotInitialized);
    return DB_STS_FAIL;
  }
  const EOSSTS eossts = pfeature->Set(a_edt, a_szText);
  if (!IsDone(eossts)) OSLOG(OS_LOG_ERROR, "%s -> Set() failed...%d", prow->szLogPrefix, (int)eossts);
  return eossts;
}

// Passes any data type on to the feature, while the overload with a_blReport takes current data
// alone. Null covers both an unknown and an absent feature.
const char* CDbSorter::Get(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edt) {
  if (!SortFeatureRowOf(a_e)) return nullptr;
  CDbSortFeature* pfeature = GetFeature(a_e);
  return pfeature ? pfeature->Get(a_edt) : nullptr;
}

char* CDbSorter::Get(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edt, bool a_blReport) {
  if (a_edt != DB_SORTER_DATATYPE_CURRENT) {
    OSLOG(OS_LOG_ERROR, "Get() is only supported for 'current'. You asked for <%d>...", (int)a_edt);
    return nullptr;
  }
  const SortFeatureRow* prow = SortFeatureRowOf(a_e);
  if (!prow) return nullptr;
  SortText text;
  // Builds a request holding one empty element, in the same shape as the elements of
  // s_szSortGetAllCurrent, and lets ProcessSortmgrGet answer it.
  text.Appendf("%s\n%s\n", prow->szBegin, prow->szEnd);
  return text.Failed() ? nullptr : ProcessSortmgrGet(text.Get(), a_blReport);
}

char* CDbSorter::GetAll(EDB_SORTER_DATATYPE a_edt, bool a_blReport) {
  if (a_edt != DB_SORTER_DATATYPE_CURRENT) {
    OSLOG(OS_LOG_ERROR, "GetAll() is only supported for 'current'. You asked for <%d>...", (int)a_edt);
    return nullptr;
  }
  // The fixed request names all four features, whether or not they have been created.
  return ProcessSortmgrGet(s_szSortGetAllCurrent, a_blReport);
}

// Asks the feature directly, without a request text. The result is allocated and belongs to the
// caller, who frees it with OSMEMFREE as SaveProfile does.
char* CDbSorter::ReconstructXML(EDB_SORTER_FEATURE a_e, bool a_blReport) {
  const SortFeatureRow* prow = SortFeatureRowOf(a_e);
  if (!prow) return nullptr;
  CDbSortFeature* pfeature = GetFeature(a_e);
  if (!pfeature) {
    OSLOG(OS_LOG_ERROR, "%s", prow->szNotInitialized);
    return nullptr;
  }
  return pfeature->ReconstructXML(a_blReport);
}

EOSSTS CDbSorter::Reset(int a_iGroup) {
  // One text of every selected default, so the reset is all or nothing too.
  SortText text;
  // Counts through the enumeration, not the table rows, and begins at barcode, so a barcode-only
  // reset handles that feature and breaks at the next number.
  for (int i = DB_SORTER_FEATURE_BARCODE; i <= DB_SORTER_FEATURE_SIZE; i++) {
    if (a_iGroup == DB_SORTER_SELECT_BARCODE && i != DB_SORTER_FEATURE_BARCODE) break;
    CDbSortFeature* pfeature = m_apfeature[i];
    if (pfeature) text.Append(pfeature->Get(DB_SORTER_DATATYPE_DEFAULT));
  }
  if (text.Failed()) return DB_STS_FAIL;
  // Nothing was collected, for example because no feature exists, so there is nothing to reset and
  // no request is sent.
  if (!text.Length()) return DB_STS_SUCCESS;
  char* sz = ProcessSortmgrSet(a_iGroup, text.Get());
  if (!sz) {
    OSLOG(OS_LOG_ERROR, "Error resetting Sorter data to its defaults...");
    return DB_STS_FAIL;
  }
  OSMEMFREE(sz);
  return DB_STS_SUCCESS;
}

// Works in two steps: the current values go back to their defaults, then each present feature gets
// a null text as its profile. If the first step fails, no profile is touched. If a feature fails
// in the second, the reset values stay and the profiles cleared before it stay cleared.
EOSSTS CDbSorter::Clear(int a_iGroup) {
  EOSSTS eossts = Reset(a_iGroup);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error Resetting Current Sorter data to Defaults...%d", (int)eossts);
    return eossts;
  }
  int iCount = 0;
  const SortFeatureRow* arow = SortFeatureRows(&iCount);
  for (int i = 0; i < iCount; i++) {
    const SortFeatureRow& row = arow[i];
    // Depends on the barcode row being first in the table, just as in Set.
    if (a_iGroup == DB_SORTER_SELECT_BARCODE && row.edbsorterfeature != DB_SORTER_FEATURE_BARCODE) break;
    CDbSortFeature* pfeature = m_apfeature[row.edbsorterfeature];
    if (!pfeature) continue;
    eossts = pfeature->Set(DB_SORTER_DATATYPE_PROFILE, nullptr);
    if (!IsDone(eossts)) {
      OSLOG(OS_LOG_ERROR, "%s -> Set() failed...%d", row.szLogPrefix, (int)eossts);
      return eossts;
    }
  }
  return DB_STS_SUCCESS;
}

// ---- Profile ------------------------------------------------------------------------

EOSSTS CDbSorter::SaveProfile() {
  int iCount = 0;
  const SortFeatureRow* arow = SortFeatureRows(&iCount);
  for (int i = 0; i < iCount; i++) {
    CDbSortFeature* pfeature = m_apfeature[arow[i].edbsorterfeature];
    if (!pfeature) continue;
    // The plain form is asked for, since a profile holds values and not the access words of a
    // report.
    char* sz = pfeature->ReconstructXML(false);
    // No text means the feature keeps the profile it had, and the others are still saved.
    if (!sz) continue;
    const EOSSTS eossts = pfeature->Set(DB_SORTER_DATATYPE_PROFILE, sz);
    // Freed before the status is tested, so the early return below does not leak it. It also means
    // that Set must copy whatever it wants to keep of the text.
    OSMEMFREE(sz);
    if (!IsDone(eossts)) {
      OSLOG(OS_LOG_ERROR, "%s -> Set() failed...%d", arow[i].szLogPrefix, (int)eossts);
      return eossts;
    }
  }
  return DB_STS_SUCCESS;
}

// Each present feature is asked, even after one has answered yes.
bool CDbSorter::IsProfileModified() {
  bool bl = false;
  for (CDbSortFeature* pfeature : m_apfeature)
    if (pfeature && pfeature->IsProfileModified()) bl = true;
  return bl;
}

EOSSTS CDbSorter::ClearAllModifiedFlags() {
  for (CDbSortFeature* pfeature : m_apfeature)
    if (pfeature) pfeature->ClearModifiedFlags();
  return DB_STS_SUCCESS;
}

// ---- Forwarders ---------------------------------------------------------------------

// The row and object of a forwarded call; null (logged with the row's
// a_blNoData line at debug level, else its not-initialized line) when absent.
#define SORT_FEATURE_OR(e, noData, ret)                           \
  const SortFeatureRow* prow = SortFeatureRowOf(e);               \
  if (!prow) return (ret);                                        \
  CDbSortFeature* pfeature = GetFeature(e);                       \
  if (!pfeature) {                                                \
    if (noData) OSLOG(OS_LOG_DEBUG, "%s", prow->szNoData);        \
    else OSLOG(OS_LOG_ERROR, "%s", prow->szNotInitialized);       \
    return (ret);                                                 \
  }

EOSSTS CDbSorter::Validate(EDB_SORTER_FEATURE a_e, const char* a_szText, bool a_blValidateOnly) {
  // The macro declares prow and pfeature for the lines below and may return from the method, so
  // nothing that needs undoing should stand before it.
  SORT_FEATURE_OR(a_e, true, DB_STS_FAIL);
  const EOSSTS eossts = pfeature->Validate(a_szText, a_blValidateOnly);
  // Just plain success passes quietly here. DB_STS_NOTMODIFIABLE is logged as a failure too,
  // unlike in Set or Dump, but the caller gets it unchanged.
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "%s -> Validate() failed...%d", prow->szLogPrefix, (int)eossts);
  return eossts;
}

EOSSTS CDbSorter::Cleanup(EDB_SORTER_FEATURE a_e) {
  SORT_FEATURE_OR(a_e, true, DB_STS_FAIL);
  // The feature cleans up its own data; the object stays in its slot and FeatureExists still
  // answers true.
  pfeature->Cleanup();
  return DB_STS_SUCCESS;
}

EOSSTS CDbSorter::SaveBackupCopy(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edt) {
  SORT_FEATURE_OR(a_e, false, DB_STS_FAIL);
  const EOSSTS eossts = pfeature->SaveBackupCopy(a_edt);
  // An element that was not there is no failure for a backup, so it goes unlogged, yet the caller
  // still sees that status.
  if (!IsDone(eossts)) OSLOG(OS_LOG_ERROR, "%s -> SaveBackupCopy() failed...%d", prow->szBackupPrefix, (int)eossts);
  return eossts;
}

EOSSTS CDbSorter::RestoreBackupCopy(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edt) {
  SORT_FEATURE_OR(a_e, false, DB_STS_FAIL);
  const EOSSTS eossts = pfeature->RestoreBackupCopy(a_edt);
  if (!IsDone(eossts))
    OSLOG(OS_LOG_ERROR, "%s -> RestoreBackupCopy() failed...%d", prow->szBackupPrefix, (int)eossts);
  return eossts;
}

EOSSTS CDbSorter::BackupRule(EDB_SORTER_FEATURE a_e, const char* a_szText) {
  SORT_FEATURE_OR(a_e, false, DB_STS_FAIL);
  const EOSSTS eossts = pfeature->BackupRule(a_szText);
  // The rule calls here and below compare with success alone, so any other status is logged, where
  // the backup copy calls above also accept DB_STS_NOTMODIFIABLE.
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "%s -> BackupRule() failed...%d", prow->szLogPrefix, (int)eossts);
  return eossts;
}

EOSSTS CDbSorter::RestoreBackupRule(EDB_SORTER_FEATURE a_e, const char* a_szText) {
  SORT_FEATURE_OR(a_e, false, DB_STS_FAIL);
  const EOSSTS eossts = pfeature->RestoreBackupRule(a_szText);
  if (eossts != DB_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "%s -> RestoreBackupRule() failed...%d", prow->szLogPrefix, (int)eossts);
  return eossts;
}

EOSSTS CDbSorter::ClearBackupRule(EDB_SORTER_FEATURE a_e, const char* a_szText) {
  SORT_FEATURE_OR(a_e, false, DB_STS_FAIL);
  const EOSSTS eossts = pfeature->ClearBackupRule(a_szText);
  if (eossts != DB_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "%s -> ClearBackupRule() failed...%d", prow->szLogPrefix, (int)eossts);
  return eossts;
}

EOSSTS CDbSorter::MoveRuleGroup(const char* a_szText, EDB_SORTER_FEATURE a_e, E_SORTER_CMD_ACTION a_action) {
  SORT_FEATURE_OR(a_e, false, DB_STS_FAIL);
  // The status goes back without a log line of its own here; an absent feature is logged by the
  // macro.
  return pfeature->MoveRuleGroup(a_szText, a_action);
}

EOSSTS CDbSorter::DeleteRuleOrGroup(const char* a_szText, EDB_SORTER_FEATURE a_e) {
  SORT_FEATURE_OR(a_e, false, DB_STS_FAIL);
  return pfeature->DeleteRuleOrGroup(a_szText);
}

EOSSTS CDbSorter::Dump(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edt) {
  // Success is the answer for an absent feature because DumpAll stops at the first failure; with
  // any failing status, one feature that was never created would hide the dumps of those after it.
  SORT_FEATURE_OR(a_e, true, DB_STS_SUCCESS);
  const EOSSTS eossts = pfeature->Dump(a_edt);
  if (!IsDone(eossts)) OSLOG(OS_LOG_ERROR, "%s -> Dump() failed...%d", prow->szLogPrefix, (int)eossts);
  return eossts;
}

EOSSTS CDbSorter::DumpAll(EDB_SORTER_DATATYPE a_edt) {
  for (int i = DB_SORTER_FEATURE_BARCODE; i <= DB_SORTER_FEATURE_SIZE; i++) {
    const EOSSTS eossts = Dump((EDB_SORTER_FEATURE)i, a_edt);
    if (!IsDone(eossts)) return eossts;
  }
  return DB_STS_SUCCESS;
}

// Stores the context as well as returning it, and CDbSortBarcodeRuleGroup::Reports reads it later
// through GetReportContext. It must therefore be set before the report is written. An unknown or
// absent feature resets it to none, so no context from an earlier request lingers.
E_SORTER_REPORTCONTEXT CDbSorter::SetReportContext(EDB_SORTER_FEATURE a_e, const char* a_szText) {
  CDbSortFeature* pfeature = SortFeatureRowOf(a_e) ? GetFeature(a_e) : nullptr;
  m_ereportcontext = pfeature ? pfeature->ReportContextOf(a_szText) : SORTER_REPORTCONTEXT_NONE;
  return m_ereportcontext;
}

#undef SORT_FEATURE_OR
