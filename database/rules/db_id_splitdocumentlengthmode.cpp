// db_id_splitdocumentlengthmode.cpp: the rules of SPLITDOCUMENTLENGTHMODE.
#include "db_id_splitdocumentlengthmode.h"

#include "db_rules.h"
#include "db_rules_transport.h"

// Makes the mode depend on the split count twice: on its current value for the access, and on its
// configured list for being offered at all. FixCurrent therefore watches that one setting and just
// runs FixAccess again.
EOSSTS CSPLITDOCUMENTLENGTHMODE::FixAccess() {
  // Without an accessible split count the mode stays disabled.
  const bool blSplit = DbRuleFoundValue(DB_ID_SPLITDOCUMENTCOUNT, DB_ID_SPLITDOCUMENTCOUNT_ENUM_NONE) !=
                       DB_ID_SPLITDOCUMENTCOUNT_ENUM_NONE;
  SetAccess(blSplit ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CSPLITDOCUMENTLENGTHMODE::FixCurrent() {
  DbModified m;
  return DbRuleModifiedIn({DB_ID_SPLITDOCUMENTCOUNT}, &m) ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CSPLITDOCUMENTLENGTHMODE::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  // The count's list is looked up before the mode's own, so without it the mode is withdrawn and
  // its list is never filtered.
  if (!pdatabase || !pdatabase->ConfigEnumGetFirst("splitdocumentcount", DB_CONFIGTARGET_COMMON)) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  if (GetDefaultItemCount() < 2) SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}
