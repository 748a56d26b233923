// db_cdbsortpatch.h: the patch-code sorting feature (CDbSortPatch): an
// enable switch and an ordered list of patch rules (the rule for every
// type, "all", kept last), with the access words of the list and its rules.
#pragma once

#include "db_sortrulefeature.h"
#include "os_def.h"

class CDbSortPatchRule;
class CSortPatchDispatch;

class CDbSortPatch : public SortRuleFeature<CDbSortPatchRule, CSortPatchDispatch, CDbSortPatch> {
 public:
  explicit CDbSortPatch(CDbSorter* a_pdbsorter);

  EOSSTS AfterEditEnd() override { return MovePatchTypeAllRuleToLast(); }
  // The rule of type "all" to the end of the list, every rule renumbered: 0.
  EOSSTS MovePatchTypeAllRuleToLast();
  // Whether a rule other than the asking one (by its sortmgrid holder) has the type.
  bool IsPatchTypeInUse(const char* a_szType, const CDbSortString* a_pAskingId) const;
  const char* GetSortPatchEnable() const { return GetEnable(); }
  EOSSTS SetSortPatchEnable(const char* a_szValue) { return SetEnable(a_szValue); }

  // Handler forwarders of the loader's template (bound by name).
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfig(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_ExitSortpatchconfig(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchenable(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchrule(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_ExitSortpatchconfigSortpatchrule(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortmgrid(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchtype(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchdeleteimage(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchpaperdestination(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchfollowingmode(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchfollowingcount(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbSortPatch_EnterSortpatchconfigSortpatchruleSortpatchfollowingpaperdestination(
      OsXmlCallback* a_p);
};
