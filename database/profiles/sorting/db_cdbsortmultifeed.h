// db_cdbsortmultifeed.h: the multifeed sorting feature (CDbSortMultifeed):
// when enabled, the scanner sends a sheet on which it detects a multifeed
// to the chosen pocket. Two values, no rules; the pocket is editable only
// while the feature is enabled.
#pragma once

#include "db_cdbsortfeature.h"
#include "os_def.h"

class CDbSortString;
class CSortMultifeedDispatch;
struct OsXmlCallback;

class CDbSortMultifeed : public CDbSortFeature {
 public:
  // Values at their defaults; no profile copy yet.
  explicit CDbSortMultifeed(CDbSorter* a_pdbsorter);
  ~CDbSortMultifeed() override;
  CDbSortMultifeed(const CDbSortMultifeed&) = delete;
  CDbSortMultifeed& operator=(const CDbSortMultifeed&) = delete;

  // The current text and the values back to the built-in default; unlike
  // the rule features, the profile copy is kept. Cleanup is Initialize.
  EOSSTS Initialize();

  EOSSTS Set(EDB_SORTER_DATATYPE a_edt, const char* a_szText) override;
  const char* Get(EDB_SORTER_DATATYPE a_edt) override;
  // Parses (unless a_blValidateOnly) and checks: enable exactly "true" or
  // "false", the pocket one the model lists (when it lists any).
  EOSSTS Validate(const char* a_szText, bool a_blValidateOnly) override;
  EOSSTS Cleanup() override { return Initialize(); }
  EOSSTS SaveBackupCopy(EDB_SORTER_DATATYPE a_edt) override;
  EOSSTS RestoreBackupCopy(EDB_SORTER_DATATYPE a_edt) override;
  void DropBackupCopy() override;
  char* ReconstructXML(bool a_blReport) override;
  bool IsProfileModified() override;
  void ClearModifiedFlags() override;
  EOSSTS Dump(EDB_SORTER_DATATYPE a_edt) override;
  // No rules: the rule commands are refused or do nothing (logged).
  EOSSTS BackupRule(const char* a_szText) override;
  EOSSTS RestoreBackupRule(const char* a_szText) override;
  EOSSTS ClearBackupRule(const char* a_szText) override;
  EOSSTS MoveRuleGroup(const char* a_szText, E_SORTER_CMD_ACTION a_action) override;
  EOSSTS DeleteRuleOrGroup(const char* a_szText) override;
  E_SORTER_REPORTCONTEXT ReportContextOf(const char*) override { return SORTER_REPORTCONTEXT_NONE; }

  // Runs the feature's element of the text through the loader: 0 or its status.
  EOSSTS ParseCurrent(const char* a_szText);
  // Store a value: 0, 1 refused, 2 no holder. Enable also sets the pocket's
  // access (enabled only for "true") and marks the pocket changed.
  EOSSTS SetSortMultifeedEnable(const char* a_szValue);
  EOSSTS SetSortMultifeedPaperDestination(const char* a_szValue);
  // The value, "" without a holder.
  const char* GetSortMultifeedEnable();
  const char* GetSortMultifeedPaperDestination();

  // Handler forwarders of the loader's template (bound by name).
  OS_EXPORT static EOSSTS CDbSortMultifeed_EnterSortmultifeedconfig(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortMultifeed_ExitSortmultifeedconfig(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortMultifeed_EnterSortmultifeedconfigSortmultifeedenable(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortMultifeed_EnterSortmultifeedconfigSortmultifeedpaperdestination(OsXmlCallback* a_p);

 private:
  FeatureTexts m_texts;
  CDbSorter* m_pdbsorter;
  CSortMultifeedDispatch* m_pdispatch;
  CDbSortString* m_pEnable;
  CDbSortString* m_pPaperDestination;
};
