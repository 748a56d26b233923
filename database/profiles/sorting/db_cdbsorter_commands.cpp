// db_cdbsorter_commands.cpp: the sortmgr commands: get, set (all or
// nothing), add and change in two steps with cancel, delete, moves, and the
// report of what a changed setting does.
#include <cstring>

#include "db_cdbsorter.h"
#include "db_cdbsortfeature.h"
#include "db_cdbsortstring.h"
#include "db_sortfeaturetable.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"

// Sets the current command and report mode for the length of one command;
// the current command goes back to none on every path.
class SortCommandRun {
 public:
  // The previous command is not kept and the destructor sets none, so runs must not nest: an inner
  // run would leave the rest of the outer command without its number. LoadPlainForm, which works
  // inside other commands, therefore saves and restores the number itself.
  SortCommandRun(CDbSorter* a_pdbsorter, int a_iCommand, int a_iReportMode) : m_pdbsorter(a_pdbsorter) {
    m_pdbsorter->m_iCurrentCommand = a_iCommand;
    m_pdbsorter->m_iReportMode = a_iReportMode;
  }
  ~SortCommandRun() {
    // The edit ends here and not in EndEdit, so the features still see it as open while the
    // command works. The end commands ask for this at their start, a begin only when it fails:
    // after a successful add begin m_iEditInProgress stays 3 past this destructor.
    if (m_blEndEdit) m_pdbsorter->m_iEditInProgress = 0;
    m_pdbsorter->m_iCurrentCommand = SORTER_COMMAND_NONE;
  }
  SortCommandRun(const SortCommandRun&) = delete;
  SortCommandRun& operator=(const SortCommandRun&) = delete;
  // The mode outlives the run, because the destructor resets only the command number and, on
  // request, the edit.
  void SetReportMode(int a_i) { m_pdbsorter->m_iReportMode = a_i; }
  // The edit ends with the command, whatever path it takes.
  void EndEdit() { m_blEndEdit = true; }

 private:
  CDbSorter* m_pdbsorter;
  bool m_blEndEdit = false;
};

namespace {

// The begin tags of the commands, in the order they are looked for.
enum ESortCommandTag { TAG_GET, TAG_SET, TAG_ADDBEGIN, TAG_ADDEND, TAG_CHANGEBEGIN, TAG_CHANGEEND, TAG_DELETE,
                       // These values index s_aszCommandTag and select the case in
                       // ProcessSortmgrSend, so a new command needs the same position in both
                       // lists, before TAG_COUNT.
                       TAG_MOVEUP, TAG_MOVEDOWN, TAG_SETTINGCHANGED, TAG_COUNT };
// The closing bracket belongs to each tag and keeps similar names apart: without it the search for
// sortmgrset would also match sortmgrsettingchanged.
const char* const s_aszCommandTag[TAG_COUNT] = {
    "<sortmgrget>",    "<sortmgrset>",        "<sortmgraddbegin>", "<sortmgraddend>",  "<sortmgrchangebegin>",
    "<sortmgrchangeend>", "<sortmgrdelete>",  "<sortmgrmoveup>",   "<sortmgrmovedown>", "<sortmgrsettingchanged>"};

// Whether the feature's element name occurs anywhere in the text.
bool Names(const char* a_szText, const SortFeatureRow& a_row) { return strstr(a_szText, a_row.szConfig) != nullptr; }

// Where the content of the command element lies, or the whole text.
void CommandSpan(const char* a_szText, const char* a_szTag, const char** a_psz, size_t* a_psizet) {
  char szEnd[64] = "</";
  // Appends the tag without its opening bracket, so sortmgrget in brackets gets the matching end
  // tag with the slash. The limit of 64 - 3 = 61 characters leaves room for the two already there
  // and the final NUL.
  strncat(szEnd, a_szTag + 1, sizeof szEnd - 3);
  // A missing command element is no error: the caller may pass the bare feature element and gets
  // all of it. In both cases the result points into the caller's text and is bounded by the
  // length, not by a NUL.
  if (SortFindContent(a_szText, a_szTag, szEnd, a_psz, a_psizet)) return;
  *a_psz = a_szText;
  *a_psizet = strlen(a_szText);
}

// The content of the command element, or the whole text: a new block or null.
char* CommandContent(const char* a_szText, const char* a_szTag) {
  const char* sz = nullptr;
  size_t sizet = 0;
  CommandSpan(a_szText, a_szTag, &sz, &sizet);
  return SortCopy(sz, sizet);
}

// The content from the feature's element on.
const char* ElementTail(const char* a_szContent, const SortFeatureRow& a_row) {
  // The result points into a_szContent and must be used before that block is freed. Anything ahead
  // of the feature's element, such as a leading cancel element, is skipped. The whole content
  // comes back when the begin tag is missing, so RunCancelAdd has to look for the tag again.
  const char* sz = strstr(a_szContent, a_row.szBegin);
  return sz ? sz : a_szContent;
}

// Cancelled when the first cancel element holds exactly "true".
bool IsCancelled(const char* a_szText) {
  const char* sz = nullptr;
  size_t sizet = 0;
  // The length is compared as well because the content is not NUL-terminated at its end. "false"
  // fails with length 5, "TRUE" fails the comparison, and a text without a cancel element counts
  // as not cancelled.
  return SortFindContent(a_szText, "<cancel>", "</cancel>", &sz, &sizet) && sizet == 4 && !strncmp(sz, "true", 4);
}

}  // namespace

// ---- Entry --------------------------------------------------------------------------

char* CDbSorter::ProcessSortmgrSend(const char* a_szText) {
  int iTag = TAG_COUNT;
  // A null text skips the loop, leaves iTag at TAG_COUNT and ends in the default branch. When
  // several command tags occur, the first in table order wins, not the first in the text.
  for (int i = 0; a_szText && i < TAG_COUNT; i++)
    if (strstr(a_szText, s_aszCommandTag[i])) {
      iTag = i;
      break;
    }
  switch (iTag) {
    case TAG_GET: return ProcessSortmgrGet(a_szText, true);
    case TAG_SET: return ProcessSortmgrSet(DB_SORTER_SELECT_ALL, a_szText);
    case TAG_ADDBEGIN: return ProcessSortmgrAddBegin(a_szText);
    case TAG_ADDEND: return ProcessSortmgrAddEnd(a_szText);
    case TAG_CHANGEBEGIN: return ProcessSortmgrChangeBegin(a_szText);
    case TAG_CHANGEEND: return ProcessSortmgrChangeEnd(a_szText);
    case TAG_DELETE: return ProcessSortmgrDelete(a_szText);
    case TAG_MOVEUP: return ProcessSortmgrMove(a_szText, SORTER_CMD_ACTION_MOVEUP);
    case TAG_MOVEDOWN: return ProcessSortmgrMove(a_szText, SORTER_CMD_ACTION_MOVEDOWN);
    case TAG_SETTINGCHANGED: return ProcessSortmgrSettingChanged(a_szText);
    default:
      OSLOG(OS_LOG_ASSERT, "Command not recognized...<%s>", a_szText ? a_szText : "");
      return nullptr;
  }
}

// ---- Shared steps -------------------------------------------------------------------

EDB_SORTER_FEATURE CDbSorter::OneFeature(const char* a_szText, const char* a_szCommand) {
  int iCount = 0, iNamed = 0;
  EDB_SORTER_FEATURE e = (EDB_SORTER_FEATURE)0;
  const SortFeatureRow* arow = SortFeatureRows(&iCount);
  // The loop goes on after a match because a second named feature must be noticed. A name counts
  // wherever it stands in the text, even inside a value, so one such mention next to the real
  // element makes iNamed 2 and refuses the command.
  for (int i = 0; i < iCount; i++)
    if (Names(a_szText, arow[i])) {
      iNamed++;
      e = arow[i].edbsorterfeature;
    }
  if (iNamed == 1) return e;
  OSLOG(OS_LOG_ERROR, "Illegal XML encountered for <%s>. Only 1 feature allowed...", a_szCommand);
  return (EDB_SORTER_FEATURE)0;
}

char* CDbSorter::ReportOf(EDB_SORTER_FEATURE a_e) {
  // The report is written in the mode and context current at this moment, so callers set both
  // before they call.
  CDbSortFeature* pfeature = GetFeature(a_e);
  return pfeature ? pfeature->ReconstructXML(true) : nullptr;
}

void CDbSorter::Commit(EDB_SORTER_FEATURE a_e) {
  CDbSortFeature* pfeature = GetFeature(a_e);
  if (!pfeature) return;
  // The plain form is stored, not the report form, so that the snapshot holds every value whatever
  // the report mode is. Call this only once the change is accepted: without the backup it can no
  // longer be undone.
  char* sz = pfeature->ReconstructXML(false);
  if (sz) pfeature->Set(DB_SORTER_DATATYPE_CURRENT, sz);
  OSMEMFREE(sz);
  pfeature->DropBackupCopy();
}

char* CDbSorter::ApplyConfigurations(const EDB_SORTER_FEATURE* a_ae, char* const* a_aszElement, int a_iCount) {
  // Every named feature is backed up before any is touched, so that one
  // refusal can bring all of them back.
  int iBackedUp = 0;
  bool blOk = true;
  for (; iBackedUp < a_iCount && blOk; iBackedUp++) {
    if (SaveBackupCopy(a_ae[iBackedUp], DB_SORTER_DATATYPE_CURRENT) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "SaveBackupCopy() failed...");
      blOk = false;
    }
  }
  // Loading stops at the first refusal. With barcode and patch elements and a bad patch element,
  // barcode already holds its new values by then, so both features are restored below and the
  // reply is null.
  for (int i = 0; i < a_iCount && blOk; i++) {
    const EOSSTS eossts = LoadPlainForm(a_ae[i], a_aszElement[i]);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error parsing/validating 'current' Sort by %s XML string...%d", GetFeatureName(a_ae[i]),
            (int)eossts);
      blOk = false;
    }
  }
  // The plain forms are built whole before any is stored.
  char* aszPlain[DB_SORTER_FEATURE_SIZE] = {};
  // Building a text can fail too, so all of them are collected while the backups still exist.
  // Storing each one at once could leave one feature with a new snapshot and another one refused.
  for (int i = 0; i < a_iCount && blOk; i++) {
    aszPlain[i] = GetFeature(a_ae[i])->ReconstructXML(false);
    blOk = aszPlain[i] != nullptr;
  }
  SortText reply;
  // The reports are also made before anything is committed, so a report that fails still leads to
  // the restore. They follow the order of a_ae.
  for (int i = 0; i < a_iCount && blOk; i++) blOk = reply.AppendFree(ReportOf(a_ae[i]));
  if (!blOk) {
    for (int i = 0; i < iBackedUp; i++)
      if (RestoreBackupCopy(a_ae[i], DB_SORTER_DATATYPE_CURRENT) != DB_STS_SUCCESS)
        OSLOG(OS_LOG_ASSERT, "RestoreBackupCopy() failed...");
  }
  // This runs for both outcomes, since the plain forms have to be freed after a failure as well;
  // slots that were not reached are still null.
  for (int i = 0; i < a_iCount; i++) {
    if (blOk) {
      // The enum argument selects the Set of one feature. The overload taking an int group would
      // run ProcessSortmgrSet again for this data type.
      Set(a_ae[i], DB_SORTER_DATATYPE_CURRENT, aszPlain[i]);
      GetFeature(a_ae[i])->DropBackupCopy();
    }
    OSMEMFREE(aszPlain[i]);
  }
  // With a_iCount 0 every loop is skipped and the caller gets the same empty text that a cancel
  // answers with, not null.
  return blOk ? reply.Take() : nullptr;
}

EOSSTS CDbSorter::LoadPlainForm(EDB_SORTER_FEATURE a_e, const char* a_szText) {
  // A plain form is a whole configuration: its rules are new rules, not the
  // rule of an edit that may be open.
  const int iCommand = m_iCurrentCommand, iEdit = m_iEditInProgress;
  // For example, a restore inside a changed setting during an open add finds command 10 and edit
  // 3, parses with 2 and 0, and puts 10 and 3 back whatever the status is.
  m_iCurrentCommand = SORTER_COMMAND_SET;
  m_iEditInProgress = 0;
  Cleanup(a_e);
  // A refusal is returned but not undone here. The caller needs its own way back, such as the
  // backups ApplyConfigurations takes first.
  const EOSSTS eossts = Validate(a_e, a_szText, false);
  m_iCurrentCommand = iCommand;
  m_iEditInProgress = iEdit;
  return eossts;
}

// ---- Get and set --------------------------------------------------------------------

char* CDbSorter::ProcessSortmgrGet(const char* a_szText, bool a_blReport) {
  SortCommandRun run(this, SORTER_COMMAND_GET, SORTER_REPORTMODE_COMPLETELIST);
  SortText reply;
  int iCount = 0;
  const SortFeatureRow* arow = SortFeatureRows(&iCount);
  // Features that are not named or do not exist are passed over without an error, so a get that
  // finds none, or a null text, gives an empty reply. One report that cannot be built fails the
  // whole command.
  for (int i = 0; a_szText && i < iCount; i++)
    if (Names(a_szText, arow[i]) && GetFeature(arow[i].edbsorterfeature) &&
        !reply.AppendFree(ReconstructXML(arow[i].edbsorterfeature, a_blReport)))
      return nullptr;
  return reply.Take();
}

char* CDbSorter::ProcessSortmgrSet(int a_iGroup, const char* a_szText) {
  SortCommandRun run(this, SORTER_COMMAND_SET, SORTER_REPORTMODE_COMPLETELIST);
  const char* szContent = nullptr;
  size_t sizetContent = 0;
  // The span only serves to refuse a null text or an empty command; the elements below are cut
  // from a_szText itself.
  if (a_szText) CommandSpan(a_szText, "<sortmgrset>", &szContent, &sizetContent);
  if (!sizetContent) {
    OSLOG(OS_LOG_ASSERT, "OsXmlGetContent failed...");
    return nullptr;
  }
  EDB_SORTER_FEATURE ae[DB_SORTER_FEATURE_SIZE] = {};
  char* aszElement[DB_SORTER_FEATURE_SIZE] = {};
  int iNamed = 0;
  bool blOk = true;
  int iCount = 0;
  const SortFeatureRow* arow = SortFeatureRows(&iCount);
  for (int i = 0; i < iCount && blOk; i++) {
    const SortFeatureRow& row = arow[i];
    // This leaves the loop instead of skipping the row, so the barcode row has to come before the
    // others in the table.
    if (a_iGroup == DB_SORTER_SELECT_BARCODE && row.edbsorterfeature != DB_SORTER_FEATURE_BARCODE) break;
    if (!Names(a_szText, row) || !GetFeature(row.edbsorterfeature)) continue;
    ae[iNamed] = row.edbsorterfeature;
    // An empty element gives null just as a missing one does, and refuses the whole set before any
    // feature has been touched.
    aszElement[iNamed] = GetFeatureBlock(a_szText, row.szBegin, row.szEnd);
    if (!aszElement[iNamed]) {
      OSLOG(OS_LOG_ASSERT, "Empty or missing <%s> element...%s", row.szConfig, a_szText);
      blOk = false;
    }
    iNamed++;
  }
  char* szReply = blOk ? ApplyConfigurations(ae, aszElement, iNamed) : nullptr;
  for (int i = 0; i < iNamed; i++) OSMEMFREE(aszElement[i]);
  return szReply;
}

// No SortCommandRun is opened here, so the report is written in the mode already set.
char* CDbSorter::ProcessSortmgrSetCommon(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edt, const char* a_szElement) {
  if (!GetFeature(a_e) || a_edt != DB_SORTER_DATATYPE_CURRENT) {
    const char* szName = SortFeatureRowOf(a_e) ? GetFeatureName(a_e) : nullptr;
    OSLOG(OS_LOG_ERROR, "Feature does not exist...<%s>", szName ? szName : "");
    return nullptr;
  }
  // A null element is passed on as an empty text, leaving the verdict to the feature's Validate.
  char* szElement = SortCopy(a_szElement ? a_szElement : "", a_szElement ? strlen(a_szElement) : 0);
  if (!szElement) return nullptr;
  char* szReply = ApplyConfigurations(&a_e, &szElement, 1);
  OSMEMFREE(szElement);
  return szReply;
}

// ---- Add and change -----------------------------------------------------------------

char* CDbSorter::RunBegin(const char* a_szText, int a_iCommand, const char* a_szCommand) {
  SortCommandRun run(this, a_iCommand, SORTER_REPORTMODE_COMPLETEITEM);
  const EDB_SORTER_FEATURE e = a_szText ? OneFeature(a_szText, a_szCommand) : (EDB_SORTER_FEATURE)0;
  // Nothing has been changed yet, so a begin refused here leaves an edit that is already open as
  // it was.
  if (!e) return nullptr;
  SetReportContext(e, a_szText);
  // Holds 3 for an add or 5 for a change, and tells later commands that an edit is open and of
  // which kind.
  m_iEditInProgress = a_iCommand;
  m_pEditGroupId->SetCurrentString("");
  m_pEditRuleId->SetCurrentString("");
  // The whole configuration is kept for the end's cancel, and brings the
  // feature back when this begin fails.
  if (SaveBackupCopy(e, DB_SORTER_DATATYPE_CURRENT) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SaveBackupCopy() failed...");
    run.EndEdit();
    return nullptr;
  }
  // Only a change has an existing rule to keep. This must come before Validate, which already
  // writes the new values into the feature.
  if (a_iCommand == SORTER_COMMAND_CHANGEBEGIN && BackupRule(e, a_szText) != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "Backup Rule failed...");
    RestoreBackupCopy(e, DB_SORTER_DATATYPE_CURRENT);
    run.EndEdit();
    return nullptr;
  }
  char* szContent = CommandContent(a_szText, a_iCommand == SORTER_COMMAND_ADDBEGIN ? "<sortmgraddbegin>"
                                                                                  : "<sortmgrchangebegin>");
  const EOSSTS eossts = szContent ? Validate(e, szContent, false) : DB_STS_NOMEMORY;
  OSMEMFREE(szContent);
  char* szReply = eossts == DB_STS_SUCCESS ? ReportOf(e) : nullptr;
  // A report that could not be built is undone like a refused text, although eossts is 0 then;
  // that is why the parse error is logged only under its own test. On success the backup stays for
  // the end command, where Commit drops it.
  if (!szReply) {
    if (eossts != DB_STS_SUCCESS)
      OSLOG(OS_LOG_ERROR, "Error parsing/validating 'current' Sort by %s XML string...%d", GetFeatureName(e),
            (int)eossts);
    if (a_iCommand == SORTER_COMMAND_CHANGEBEGIN) ClearBackupRule(e, a_szText);
    RestoreBackupCopy(e, DB_SORTER_DATATYPE_CURRENT);
    run.EndEdit();
  }
  return szReply;
}

char* CDbSorter::RunCancel(EDB_SORTER_FEATURE a_e) {
  // The configuration of the begin comes back whole; only an undo that
  // worked may be answered as an empty report.
  const EOSSTS eossts = RestoreBackupCopy(a_e, DB_SORTER_DATATYPE_CURRENT);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error restoring saved Rule - Sort by %s XML string...%d", GetFeatureName(a_e), (int)eossts);
    return nullptr;
  }
  // Set directly because the SortCommandRun object belongs to the calling command.
  m_iReportMode = SORTER_REPORTMODE_EMPTY;
  return SortText().Take();
}

char* CDbSorter::RunCancelAdd(EDB_SORTER_FEATURE a_e, const char* a_szTail) {
  // The ends of the elements the add made take them away again (a
  // document without them takes nothing away); only an undo that worked
  // is answered as an empty report.
  m_iReportMode = SORTER_REPORTMODE_EMPTY;
  // The mode has to be "empty" before this call, as the feature's handlers take that as the sign
  // to remove. The edit is also still open here, because the caller's run closes it only on
  // return.
  const EOSSTS eossts =
      strstr(a_szTail, SortFeatureRowOf(a_e)->szBegin) ? Validate(a_e, a_szTail, false) : DB_STS_SUCCESS;
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error parsing/validating 'current' Sort by %s XML string...%d", GetFeatureName(a_e),
          (int)eossts);
    m_iReportMode = SORTER_REPORTMODE_COMPLETELIST;
    // A half-undone add is not left for the next scan: the configuration of the begin comes back.
    RestoreBackupCopy(a_e, DB_SORTER_DATATYPE_CURRENT);
    return nullptr;
  }
  // The removal changed the feature's values, so the snapshot has to be renewed even though the
  // user cancelled.
  Commit(a_e);
  return SortText().Take();
}

char* CDbSorter::ProcessSortmgrAddBegin(const char* a_szText) {
  return RunBegin(a_szText, SORTER_COMMAND_ADDBEGIN, "sortmgraddbegin");
}

char* CDbSorter::ProcessSortmgrChangeBegin(const char* a_szText) {
  return RunBegin(a_szText, SORTER_COMMAND_CHANGEBEGIN, "sortmgrchangebegin");
}

char* CDbSorter::ProcessSortmgrAddEnd(const char* a_szText) {
  SortCommandRun run(this, SORTER_COMMAND_ADDEND, SORTER_REPORTMODE_COMPLETELIST);
  // Requested before the first return, so that an end naming no feature or several also closes the
  // edit.
  run.EndEdit();
  const EDB_SORTER_FEATURE e = a_szText ? OneFeature(a_szText, "sortmgraddend") : (EDB_SORTER_FEATURE)0;
  if (!e) return nullptr;
  char* szContent = CommandContent(a_szText, "<sortmgraddend>");
  if (IsCancelled(a_szText)) {
    char* szReply = szContent ? RunCancelAdd(e, ElementTail(szContent, *SortFeatureRowOf(e))) : nullptr;
    OSMEMFREE(szContent);
    return szReply;
  }
  // A rule inside a barcode group is reported as a complete item; all other additions keep the
  // complete list, which the test before AfterEditEnd relies on.
  if (SetReportContext(e, a_szText) == SORTER_REPORTCONTEXT_GROUPRULE) run.SetReportMode(SORTER_REPORTMODE_COMPLETEITEM);
  // Validate-only, because the begin and the changed settings have already put the values into the
  // feature.
  const EOSSTS eossts = szContent ? Validate(e, ElementTail(szContent, *SortFeatureRowOf(e)), true) : DB_STS_NOMEMORY;
  OSMEMFREE(szContent);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error (addend) validating 'current' Sort by %s XML string...%d", GetFeatureName(e),
          (int)eossts);
    return nullptr;
  }
  if (m_iReportMode == SORTER_REPORTMODE_COMPLETELIST) {
    // This may reorder the rules, so it must come before Commit and ReportOf for the snapshot and
    // the reply to show the final order. It is left out for a rule inside a group.
    const EOSSTS eosstsMove = GetFeature(e)->AfterEditEnd();
    if (eosstsMove != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error moving Rule with patch type 'all'...%d", (int)eosstsMove);
      return nullptr;
    }
  }
  Commit(e);
  return ReportOf(e);
}

char* CDbSorter::ProcessSortmgrChangeEnd(const char* a_szText) {
  SortCommandRun run(this, SORTER_COMMAND_CHANGEEND, SORTER_REPORTMODE_COMPLETELIST);
  run.EndEdit();
  const EDB_SORTER_FEATURE e = a_szText ? OneFeature(a_szText, "sortmgrchangeend") : (EDB_SORTER_FEATURE)0;
  if (!e) return nullptr;
  char* szContent = CommandContent(a_szText, "<sortmgrchangeend>");
  if (!szContent) return nullptr;
  const char* szTail = ElementTail(szContent, *SortFeatureRowOf(e));
  char* szReply = nullptr;
  if (IsCancelled(a_szText)) {
    // The rule's own backup is not needed to cancel, since RunCancel brings back the whole
    // configuration saved by the begin.
    ClearBackupRule(e, szTail);
    szReply = RunCancel(e);
  } else {
    ClearBackupRule(e, szTail);
    if (SetReportContext(e, a_szText) == SORTER_REPORTCONTEXT_GROUPRULE) {
      run.SetReportMode(SORTER_REPORTMODE_COMPLETEITEM);
    }
    // Unlike the add end, no Validate runs here: the values parsed by the begin and the changed
    // settings are taken as they are. The context tested was set just above.
    const EOSSTS eossts =
        m_ereportcontext == SORTER_REPORTCONTEXT_GROUPRULE ? DB_STS_SUCCESS : GetFeature(e)->AfterEditEnd();
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error moving Rule with patch type 'all'...%d", (int)eossts);
    } else {
      Commit(e);
      szReply = ReportOf(e);
    }
  }
  // szTail points into this block, so it is freed only after the last use of the tail.
  OSMEMFREE(szContent);
  return szReply;
}

// ---- Delete and move ----------------------------------------------------------------

char* CDbSorter::ProcessSortmgrDelete(const char* a_szText) {
  SortCommandRun run(this, SORTER_COMMAND_DELETE, SORTER_REPORTMODE_COMPLETELIST);
  const EDB_SORTER_FEATURE e = a_szText ? OneFeature(a_szText, "sortmgrdelete") : (EDB_SORTER_FEATURE)0;
  if (!e) return nullptr;
  // A cancelled delete has deleted nothing.
  if (IsCancelled(a_szText)) {
    run.SetReportMode(SORTER_REPORTMODE_EMPTY);
    return SortText().Take();
  }
  // Deleting one rule of a barcode group reports the complete item, deleting a whole rule or group
  // the complete list.
  if (SetReportContext(e, a_szText) == SORTER_REPORTCONTEXT_GROUPRULE) run.SetReportMode(SORTER_REPORTMODE_COMPLETEITEM);
  char* szContent = CommandContent(a_szText, "<sortmgrdelete>");
  const EOSSTS eossts = szContent ? DeleteRuleOrGroup(szContent, e) : DB_STS_NOMEMORY;
  OSMEMFREE(szContent);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error deleting Rule/Group ('Sort by %s')...%d", GetFeatureName(e), (int)eossts);
    return nullptr;
  }
  // Reached only when the deletion worked; the snapshot must follow it before the report goes out.
  Commit(e);
  return ReportOf(e);
}

char* CDbSorter::ProcessSortmgrMove(const char* a_szText, E_SORTER_CMD_ACTION a_action) {
  SortCommandRun run(this, SORTER_COMMAND_MOVE, SORTER_REPORTMODE_COMPLETELIST);
  const EDB_SORTER_FEATURE e = a_szText ? OneFeature(a_szText, "sortmgrmovexxx") : (EDB_SORTER_FEATURE)0;
  if (!e) return nullptr;
  if (IsCancelled(a_szText)) {
    run.SetReportMode(SORTER_REPORTMODE_EMPTY);
    return SortText().Take();
  }
  SetReportContext(e, a_szText);
  // A text with neither move tag falls to the second choice, and CommandContent then returns it
  // whole. The direction itself comes from a_action.
  char* szContent =
      CommandContent(a_szText, strstr(a_szText, "<sortmgrmovedown>") ? "<sortmgrmovedown>" : "<sortmgrmoveup>");
  const EOSSTS eossts = szContent ? MoveRuleGroup(szContent, e, a_action) : DB_STS_NOMEMORY;
  OSMEMFREE(szContent);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Error Moving Rule Group ('Sort by %s')...%d", GetFeatureName(e), (int)eossts);
    return nullptr;
  }
  Commit(e);
  return ReportOf(e);
}

// ---- Setting changed ----------------------------------------------------------------

char* CDbSorter::ProcessSortmgrSettingChanged(const char* a_szText) {
  // Flags left from earlier work would show up as changes of this command, because the report mode
  // "changes" leaves out unmodified values.
  ClearAllModifiedFlags();
  SortCommandRun run(this, SORTER_COMMAND_SETTINGCHANGED, SORTER_REPORTMODE_CHANGES);
  char* szContent = a_szText ? CommandContent(a_szText, "<sortmgrsettingchanged>") : nullptr;
  if (!szContent) return nullptr;
  SortText reply;
  bool blOk = true;
  int iCount = 0;
  const SortFeatureRow* arow = SortFeatureRows(&iCount);
  for (int i = 0; i < iCount && blOk; i++) {
    const SortFeatureRow& row = arow[i];
    if (!Names(a_szText, row)) continue;
    // A named feature that does not exist fails this command, whereas get and set pass over it.
    if (!GetFeature(row.edbsorterfeature)) {
      OSLOG(OS_LOG_ERROR, "%s", row.szNotInitialized);
      blOk = false;
      break;
    }
    // The values before the change: a refused change must not stay in the
    // feature, where the next scan would send it.
    char* szBefore = GetFeature(row.edbsorterfeature)->ReconstructXML(false);
    // Each named feature receives the complete command content, not just its own element.
    const EOSSTS eossts = szBefore ? Validate(row.edbsorterfeature, szContent, false) : DB_STS_NOMEMORY;
    // Status 3 from barcode or multifeed keeps the new values, sets warning 7 and still produces a
    // report. The same status from patch or size counts as a refusal.
    const bool blTolerated = eossts == DB_SORTER_STS_BADARG && (row.edbsorterfeature == DB_SORTER_FEATURE_BARCODE ||
                                                              row.edbsorterfeature == DB_SORTER_FEATURE_MULTIFEED);
    if (blTolerated) {
      OSLOG(OS_LOG_ERROR, "Bad arg error returned from %s validate()...", row.szTitle);
      m_iCommandWarning = DB_SORTER_WARNING_BADARG;
    } else if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error parsing/validating 'current' Sort by %s XML string...%d", row.szTitle, (int)eossts);
      // Only the feature that refused is reloaded, from the plain form taken just before its
      // Validate.
      if (szBefore) LoadPlainForm(row.edbsorterfeature, szBefore);
      OSMEMFREE(szBefore);
      blOk = false;
      break;
    }
    OSMEMFREE(szBefore);
    // Must run before the flags are cleared below, or the changes would be missing from the
    // report.
    blOk = reply.AppendFree(ReconstructXML(row.edbsorterfeature, true));
  }
  OSMEMFREE(szContent);
  ClearAllModifiedFlags();
  return blOk ? reply.Take() : nullptr;
}
