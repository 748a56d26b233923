// db_cdbsorter.h: the sort manager (CDbSorter): the one entry to the sorting
// features (1 barcode, 2 multifeed, 3 patch, 4 size) for the rest of the
// system. It creates a feature when the scanner's inquiry announces it,
// keeps a model configuration of its own with the lists and ranges the
// sorting values may take, runs the sortmgr commands with their command
// state, and offers the features the checks and report writers they share.
//
// Texts: a text of Get(feature, datatype) belongs to the feature; every
// other text returned is a new g_posmem block the caller frees. Texts grow
// as needed: nothing is cut; a text that cannot be had fails the call.
// No lock and no thread: callers hold the driver's interface lock.
#pragma once

#include "db_types.h"

class CDatabase;
class CDbConfig;
class CDbSortFeature;
class CDbSortRange;
class CDbSortString;
class COsXmlTask;
class SortText;

enum EDB_SORTER_DATATYPE : int {
  DB_SORTER_DATATYPE_INQUIRY = 1,
  DB_SORTER_DATATYPE_DEFAULT = 2,
  DB_SORTER_DATATYPE_CURRENT = 3,
  DB_SORTER_DATATYPE_PROFILE = 4,
  DB_SORTER_DATATYPE_NODATA = 5,
};

enum EDB_SORTER_FEATURE : int {
  DB_SORTER_FEATURE_BARCODE = 1,
  DB_SORTER_FEATURE_MULTIFEED = 2,
  DB_SORTER_FEATURE_PATCH = 3,
  DB_SORTER_FEATURE_SIZE = 4,
};

enum E_SORTER_CMD_ACTION : int {
  SORTER_CMD_ACTION_MOVEUP = 8,
  SORTER_CMD_ACTION_MOVEDOWN = 9,
};

// What a running command concerns: nothing, a whole rule or rule group, a
// rule inside a barcode rule group.
enum E_SORTER_REPORTCONTEXT : int {
  SORTER_REPORTCONTEXT_NONE = 0,
  SORTER_REPORTCONTEXT_RULEORGROUP = 1,
  SORTER_REPORTCONTEXT_GROUPRULE = 2,
};

// The command being run (current command; 0 none).
enum E_SORTER_COMMAND : int {
  SORTER_COMMAND_NONE = 0,
  SORTER_COMMAND_GET = 1,
  SORTER_COMMAND_SET = 2,
  SORTER_COMMAND_ADDBEGIN = 3,
  SORTER_COMMAND_ADDEND = 4,
  SORTER_COMMAND_CHANGEBEGIN = 5,
  SORTER_COMMAND_CHANGEEND = 6,
  SORTER_COMMAND_DELETE = 7,
  SORTER_COMMAND_MOVE = 9,
  SORTER_COMMAND_SETTINGCHANGED = 10,
};

// How the next report is written ("completelist", "completeitem",
// "changes", "empty").
enum E_SORTER_REPORTMODE : int {
  SORTER_REPORTMODE_COMPLETELIST = 1,
  SORTER_REPORTMODE_COMPLETEITEM = 2,
  SORTER_REPORTMODE_CHANGES = 3,
  SORTER_REPORTMODE_EMPTY = 4,
};

// Feature selectors of Set/Reset/Clear/ProcessSortmgrSet: the barcode
// feature alone, every feature (any other value selects every feature too).
constexpr int DB_SORTER_SELECT_BARCODE = 0x10000000;
constexpr int DB_SORTER_SELECT_ALL = 0x30000000;

// A feature's status for a parsed value that is a bad argument.
constexpr EOSSTS DB_SORTER_STS_BADARG = (EOSSTS)3;

// The command warning of a sortmgrsettingchanged that tolerated a bad argument.
constexpr int DB_SORTER_WARNING_BADARG = 7;

// One entry of an order table of a value list; the list ends with an empty name.
struct SorterUIOrder {
  const char* szName;
  int iReserved;
};

class CDbSorter {
 public:
  // Creates the own configuration (without reading the model block a second
  // time) and the two edit id holders; no feature exists yet.
  explicit CDbSorter(CDatabase* a_pdatabase);
  ~CDbSorter();
  CDbSorter(const CDbSorter&) = delete;
  CDbSorter& operator=(const CDbSorter&) = delete;

  // Edit state back to none, both edit ids "", warning 0.
  void Initialize();

  // ---- Features ----
  bool FeatureExists(EDB_SORTER_FEATURE a_edbsorterfeature);
  // "barcode", "multifeed", "patch", "size"; null (logged) for another value.
  static const char* GetFeatureName(EDB_SORTER_FEATURE a_edbsorterfeature);
  // The 105-word vocabulary of the packed scan history, NUL-separated and
  // ended by an empty word; order and the repeated "all" are the format.
  static const char* GetStringList();
  // The feature object, or null.
  CDbSortFeature* GetFeature(EDB_SORTER_FEATURE a_edbsorterfeature);

  // ---- Data ----
  // Data type 3: ProcessSortmgrSet; 0 with a reply, 1 without. Other types:
  // each selected feature's Set (inquiry first creates announced features);
  // the first status other than 0 and 14 is returned (logged).
  EOSSTS Set(int a_iGroup, EDB_SORTER_DATATYPE a_edbsorterdatatype, const char* a_szText);
  // One feature's Set: its status, 1 for an absent or unknown feature.
  EOSSTS Set(EDB_SORTER_FEATURE a_edbsorterfeature, EDB_SORTER_DATATYPE a_edbsorterdatatype, const char* a_szText);
  // The feature's own text of the data type (not the caller's), or null.
  const char* Get(EDB_SORTER_FEATURE a_edbsorterfeature, EDB_SORTER_DATATYPE a_edbsorterdatatype);
  // Current only: the feature's (every feature's) configuration as a new
  // text, empty when the feature does not exist; null (logged) for other types.
  char* Get(EDB_SORTER_FEATURE a_edbsorterfeature, EDB_SORTER_DATATYPE a_edbsorterdatatype, bool a_blReport);
  char* GetAll(EDB_SORTER_DATATYPE a_edbsorterdatatype, bool a_blReport);
  // The feature's configuration rebuilt: plain (every value) or report form;
  // null (logged) for an absent feature or when no text can be had.
  char* ReconstructXML(EDB_SORTER_FEATURE a_edbsorterfeature, bool a_blReport);
  // Every selected feature back to its default configuration: 0, else 1.
  EOSSTS Reset(int a_iGroup);
  // Reset, then the selected profile copies cleared (the barcode's alone for
  // the barcode selector): 0, else the failing status.
  EOSSTS Clear(int a_iGroup);
  // Appends each existing feature's inquiry block to the task: 0.
  EOSSTS UpdateReportInquiry(COsXmlTask* a_posxmltask);
  // Refills the own configuration from the features' inquiry blocks and the
  // fixed lists: 0, 1 (not loaded) or 2 (no memory).
  EOSSTS LoadSorterDbConfig();
  // The own configuration (valid until the next LoadSorterDbConfig).
  CDbConfig* GetSorterDbConfig() { return m_pdbconfig; }
  CDatabase* GetDatabase() { return m_pdatabase; }

  // ---- Profile ----
  // Each existing feature's plain form kept as its profile copy: 0 or the
  // first failing status.
  EOSSTS SaveProfile();
  // True when any existing feature differs from its profile copy.
  bool IsProfileModified();
  EOSSTS ClearAllModifiedFlags();

  // ---- Forwarders to one feature (unknown: logged, 1 or null) ----
  EOSSTS Validate(EDB_SORTER_FEATURE a_e, const char* a_szText, bool a_blValidateOnly);
  EOSSTS Cleanup(EDB_SORTER_FEATURE a_e);
  EOSSTS SaveBackupCopy(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edbsorterdatatype);
  EOSSTS RestoreBackupCopy(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edbsorterdatatype);
  EOSSTS BackupRule(EDB_SORTER_FEATURE a_e, const char* a_szText);
  EOSSTS RestoreBackupRule(EDB_SORTER_FEATURE a_e, const char* a_szText);
  EOSSTS ClearBackupRule(EDB_SORTER_FEATURE a_e, const char* a_szText);
  EOSSTS MoveRuleGroup(const char* a_szText, EDB_SORTER_FEATURE a_e, E_SORTER_CMD_ACTION a_action);
  EOSSTS DeleteRuleOrGroup(const char* a_szText, EDB_SORTER_FEATURE a_e);
  EOSSTS Dump(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edbsorterdatatype);
  // Dump of every existing feature; stops at the first failure.
  EOSSTS DumpAll(EDB_SORTER_DATATYPE a_edbsorterdatatype);

  // ---- Shared checks and texts (used by the features) ----
  // 0 for exactly "true" or "false", else 1 (logged with the name).
  static EOSSTS ValidateTrueFalse(const char* a_szName, const char* a_szValue);
  // Whether the value lies within its limits; with a_blFix an outside value
  // is set to the limit it passes and the answer is true.
  static bool ValidateRange(CDbSortRange* a_pRange, bool a_blFix);
  // Whether the own configuration lists the value under the name (target 1).
  bool ValidateEnum(const char* a_szName, const char* a_szValue);
  // Keeps the element a_szBegin..a_szEnd of a text in *a_pszSlot (a null
  // text clears it): 0; 14 without the begin tag, 1 without the end tag or
  // memory (the slot unchanged but on no memory).
  static EOSSTS SetCommon(const char* a_szText, const char* a_szBegin, const char* a_szEnd, char** a_pszSlot);
  // The holder's SetCurrentString: 0, 2 without holder, 1 on failure (logged).
  static EOSSTS SetSortString(CDbSortString* a_pHolder, const char* a_szValue, const char* a_szId);
  // The element a_szBegin..a_szEnd of a text rebuilt around its content
  // (CDATA unwrapped) as a new text; null when missing or empty.
  static char* GetFeatureBlock(const char* a_szText, const char* a_szBegin, const char* a_szEnd);
  // Whether the inner element inside the outer one holds exactly a_szExpected.
  static bool CheckForCommandOption(const char* a_szText, const char* a_szOuterBegin, const char* a_szOuterEnd,
                                    const char* a_szInnerBegin, const char* a_szInnerEnd, const char* a_szExpected);
  void SetReportContext(E_SORTER_REPORTCONTEXT a_e) { m_ereportcontext = a_e; }
  // The context of a command text for the feature (barcode: rule or group;
  // the others: none): the new context.
  E_SORTER_REPORTCONTEXT SetReportContext(EDB_SORTER_FEATURE a_e, const char* a_szText);
  // Report elements as new texts; null when only changes are reported (a
  // running command in report mode 3) and the holder is unmodified, or when
  // no text can be had. Enum values come from the database's configuration
  // (a_blDatabaseLists, labels "enum_<id>_<value>") or the own one (labels
  // "<id>_<value>"), in the order table's order when one is given.
  char* ReportEnum(const char* a_szId, CDbSortString* a_pValue, const char* a_szEnumName, bool a_blDatabaseLists,
                   EDBCONFIGTARGET a_edbconfigtarget, const SorterUIOrder* a_pOrder);
  char* ReportRange(const char* a_szId, CDbSortRange* a_pValue);
  char* ReportString(const char* a_szId, CDbSortString* a_pValue);
  // The same elements appended to a text (nothing where the above give
  // null for a left-out holder): false once the text failed.
  bool AppendReportEnum(SortText* a_ptext, const char* a_szId, CDbSortString* a_pValue, const char* a_szEnumName,
                        bool a_blDatabaseLists, EDBCONFIGTARGET a_edbconfigtarget, const SorterUIOrder* a_pOrder);
  bool AppendReportRange(SortText* a_ptext, const char* a_szId, CDbSortRange* a_pValue);
  bool AppendReportString(SortText* a_ptext, const char* a_szId, CDbSortString* a_pValue);
  // Whether a report element of a holder with that modified flag is left out.
  bool ReportOmits(bool a_blModified) const;

  // Replaces the feature's values with a plain form, parsed as a set is
  // (whatever command or edit is running): the feature's Validate status.
  EOSSTS LoadPlainForm(EDB_SORTER_FEATURE a_e, const char* a_szText);

  // ---- Commands ----
  // Runs the command named in the text; the reply, or null on failure.
  char* ProcessSortmgrSend(const char* a_szText);
  char* ProcessSortmgrGet(const char* a_szText, bool a_blReport);
  // Replaces the named features' configurations all or nothing: the reply,
  // or null with every named feature as it was.
  char* ProcessSortmgrSet(int a_iGroup, const char* a_szText);
  // One feature's configuration replaced, undone on refusal: the report, or null.
  char* ProcessSortmgrSetCommon(EDB_SORTER_FEATURE a_e, EDB_SORTER_DATATYPE a_edbsorterdatatype,
                                const char* a_szElement);
  char* ProcessSortmgrAddBegin(const char* a_szText);
  char* ProcessSortmgrAddEnd(const char* a_szText);
  char* ProcessSortmgrChangeBegin(const char* a_szText);
  char* ProcessSortmgrChangeEnd(const char* a_szText);
  char* ProcessSortmgrDelete(const char* a_szText);
  char* ProcessSortmgrMove(const char* a_szText, E_SORTER_CMD_ACTION a_action);
  char* ProcessSortmgrSettingChanged(const char* a_szText);

  // ---- Command state (read by the features and the command handlers) ----
  int GetCurrentCommand() const { return m_iCurrentCommand; }
  int GetReportMode() const { return m_iReportMode; }
  E_SORTER_REPORTCONTEXT GetReportContext() const { return m_ereportcontext; }
  int GetEditInProgress() const { return m_iEditInProgress; }
  CDbSortString* GetEditGroupId() { return m_pEditGroupId; }
  CDbSortString* GetEditRuleId() { return m_pEditRuleId; }
  int GetCommandWarning() const { return m_iCommandWarning; }
  void SetCommandWarning(int a_i) { m_iCommandWarning = a_i; }
  // The report type word of a report mode ("undefined" for another value).
  static const char* GetReportTypeName(int a_iReportMode);

 private:
  friend class SortCommandRun;
  // The one feature a begin, end, delete or move names; 0 (logged) unless exactly one.
  EDB_SORTER_FEATURE OneFeature(const char* a_szText, const char* a_szCommand);
  // Replaces the features' configurations with the elements, all or nothing.
  char* ApplyConfigurations(const EDB_SORTER_FEATURE* a_ae, char* const* a_aszElement, int a_iCount);
  char* RunBegin(const char* a_szText, int a_iCommand, const char* a_szCommand);
  char* RunCancel(EDB_SORTER_FEATURE a_e);
  // A cancelled add: the feature parses the end's element with the report
  // mode "empty", its handlers removing what the add made.
  char* RunCancelAdd(EDB_SORTER_FEATURE a_e, const char* a_szTail);
  // The feature's current snapshot follows its committed values; the backup goes.
  void Commit(EDB_SORTER_FEATURE a_e);
  // The report form of one feature as the reply; null on failure.
  char* ReportOf(EDB_SORTER_FEATURE a_e);

  CDatabase* m_pdatabase;
  CDbConfig* m_pdbconfig;
  CDbSortFeature* m_apfeature[5];  // by feature, [0] unused
  int m_iCurrentCommand;
  int m_iReportMode;
  E_SORTER_REPORTCONTEXT m_ereportcontext;
  int m_iEditInProgress;
  CDbSortString* m_pEditGroupId;
  CDbSortString* m_pEditRuleId;
  int m_iCommandWarning;
};
