// db_cdbsortfeature.h: what the sort manager asks of each sorting feature
// (CDbSortFeature). A feature keeps its texts per data type (inquiry from
// the model configuration, a built-in default, current, profile copy), the
// live values its loader parses into, one backup copy of the current
// configuration and, with rules, one backup rule. Statuses: 0 done, 1
// failed, 2 no memory, 3 a parsed value was a bad argument, 14 the
// feature's element is not in the text.
#pragma once

#include "db_cdbsorter.h"
#include "os_cosmem.h"

class CSortDispatch;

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

 protected:
  // What the features keep alike: the texts of one feature and its tags.
  struct FeatureTexts {
    char* szCurrent;
    char* szProfile;
    char* szBackup;
    const char* szDefault;
    const char* szBegin;  // "<sortpatchconfig>"
    const char* szEnd;    // "</sortpatchconfig>"
  };
  // Set of data types 2 to 5 (1 is the feature's own): status as Set.
  static EOSSTS SetText(FeatureTexts* a_ptexts, EDB_SORTER_DATATYPE a_edt, const char* a_szText);
  // Get of data types 2 to 5 (1 is the feature's own).
  static const char* GetText(const FeatureTexts* a_ptexts, EDB_SORTER_DATATYPE a_edt);
  // The inquiry text of the model configuration entry (logged when missing).
  static const char* GetInquiry(CDbSorter* a_pdbsorter, const char* a_szEntry);
  // Data type 3 keeps the plain form (a_szPlain, taken over) as the backup.
  static EOSSTS SaveBackup(FeatureTexts* a_ptexts, EDB_SORTER_DATATYPE a_edt, char* a_szPlain);
  // Data type 3 brings the backup back as a set would load it.
  static EOSSTS RestoreBackup(FeatureTexts* a_ptexts, EDB_SORTER_DATATYPE a_edt, CDbSorter* a_pdbsorter,
                              EDB_SORTER_FEATURE a_e, const char* a_szTitle);
  // Whether the plain form (taken over; null counts as a change) differs
  // from the profile copy, or the default without one, ignoring layout.
  static bool DiffersFromProfile(const FeatureTexts* a_ptexts, char* a_szPlain, const char* a_szWhat);
  // The rangemax of the range a_szId (">sortpatchrulecount<") in the model
  // configuration's entry a_szEntry, at most 256; 0 without one.
  static int InquiryRangeMax(CDbSorter* a_pdbsorter, const char* a_szEntry, const char* a_szId);
  // Loads the feature's own element of a text through its loader, made and
  // set up at the first call (a failure logged with the title): the status
  // of the handler that stopped the load, 14 without the element.
  template <class TLoader, class TFeature>
  static EOSSTS ParseOwnElement(TLoader*& a_ploader, TFeature* a_pfeature, const FeatureTexts* a_ptexts,
                                const char* a_szText, const char* a_szTitle) {
    if (!a_ploader) {
      a_ploader = OSMEMNEW(TLoader, a_pfeature);
      const EOSSTS eossts = SetUpLoader(a_ploader, a_szTitle);
      if (eossts != DB_STS_SUCCESS) {
        OSMEMDELETE(a_ploader);
        return eossts;
      }
    }
    return LoadOwnElement(a_ploader, a_ptexts, a_szText);
  }
  static EOSSTS SetUpLoader(CSortDispatch* a_ploader, const char* a_szTitle);
  static EOSSTS LoadOwnElement(CSortDispatch* a_ploader, const FeatureTexts* a_ptexts, const char* a_szText);
  // A copy of the feature's own element of a text (status 14 without it).
  static EOSSTS OwnElement(const FeatureTexts* a_ptexts, const char* a_szText, char** a_pszElement);
};
