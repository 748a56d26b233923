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
#define DB_SORT_HANDLER(Name, Step, Setter) OS_EXPORT static EOSSTS CDbSortPatch_##Name(OsXmlCallback* a_p);
#include "db_cdbsortpatch_handlers.inc"
#undef DB_SORT_HANDLER
};
