// db_cdbsortfeature.h: what the sort manager asks of each sorting feature
// (CDbSortFeature). A feature keeps its texts per data type (inquiry from
// the model configuration, a built-in default, current, profile copy), the
// live values its loader parses into, one backup copy of the current
// configuration and, with rules, one backup rule. Statuses: 0 done, 1
// failed, 2 no memory, 3 a parsed value was a bad argument, 14 the
// feature's element is not in the text.
#pragma once

#include "db_cdbsorter.h"

class CDbSortFeature {
 public:
  virtual ~CDbSortFeature() = default;

  // 1: limits from the inquiry (0); 2: refused; 3, 4: keeps the feature's
  // element of the text (14 without it; 4 with null clears the profile copy).
  virtual EOSSTS Set(EDB_SORTER_DATATYPE a_edbsorterdatatype, const char* a_szText) = 0;
  // The feature's own text of the data type, or null.
  virtual const char* Get(EDB_SORTER_DATATYPE a_edbsorterdatatype) = 0;
  // Parses the text into the values (unless a_blValidateOnly), then checks them.
  virtual EOSSTS Validate(const char* a_szText, bool a_blValidateOnly) = 0;
  // Drops the current values back to the built-in default (the profile copy stays).
  virtual EOSSTS Cleanup() = 0;
  virtual EOSSTS SaveBackupCopy(EDB_SORTER_DATATYPE a_edbsorterdatatype) = 0;
  virtual EOSSTS RestoreBackupCopy(EDB_SORTER_DATATYPE a_edbsorterdatatype) = 0;
  // Forgets the backup copy once a command has committed (a later cancel
  // must not bring back an older state).
  virtual void DropBackupCopy() = 0;
  // The configuration as a new text (plain: every value; report: the report
  // elements as the sort manager's command state asks); null on failure.
  virtual char* ReconstructXML(bool a_blReport) = 0;
  // Whether the plain form differs from the profile copy (the default when
  // there is none); a form that cannot be built counts as modified.
  virtual bool IsProfileModified() = 0;
  virtual void ClearModifiedFlags() = 0;
  virtual EOSSTS Dump(EDB_SORTER_DATATYPE a_edbsorterdatatype) = 0;
  // Rule commands; a feature without rules refuses them (logged).
  virtual EOSSTS BackupRule(const char* a_szText) = 0;
  virtual EOSSTS RestoreBackupRule(const char* a_szText) = 0;
  virtual EOSSTS ClearBackupRule(const char* a_szText) = 0;
  virtual EOSSTS MoveRuleGroup(const char* a_szText, E_SORTER_CMD_ACTION a_action) = 0;
  virtual EOSSTS DeleteRuleOrGroup(const char* a_szText) = 0;
  // The report context of a command text for this feature.
  virtual E_SORTER_REPORTCONTEXT ReportContextOf(const char* a_szText) = 0;
  // Work the commands do after an add or change ends (patch: "all" types last).
  virtual EOSSTS AfterEditEnd() { return DB_STS_SUCCESS; }
};
