// db_id_splitdocumentcount.cpp: the rules of SPLITDOCUMENTCOUNT.
#include "db_id_splitdocumentcount.h"

#include "db_rules.h"
#include "db_rules_transport.h"

// Derives the access from three other settings, any one of which is enough to block writing, and
// trims the value list by the configuration. FixCurrent holds no rule of its own: it picks the
// changes after which FixAccess runs again, so a setting newly read in FixAccess must join its
// list too.
EOSSTS CSPLITDOCUMENTCOUNT::FixAccess() {
  const bool blBlocked = DbRuleOptionActive(DB_ID_IMAGEMERGE, DB_ID_IMAGEMERGE_ENUM_NONE) ||
                         DbRuleOptionActive(DB_ID_TOGGLEPATCH, DB_ID_TOGGLEPATCH_ENUM_NONE) ||
                         DbRuleWritableAt(DB_ID_SLEEVEDOCUMENT, DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED);
  SetAccess(blBlocked ? DB_ACCESS_READWRITEDISABLED : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

EOSSTS CSPLITDOCUMENTCOUNT::FixCurrent() {
  DbModified m;
  return DbRuleModifiedIn({DB_ID_AUTOCOLORCONTENT, DB_ID_IMAGEMERGE, DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE,
                           DB_ID_SIDESDIFFERENT, DB_ID_SLEEVEDOCUMENT, DB_ID_SLEEVEMULTIDOCLOCATE,
                           DB_ID_TOGGLEPATCH},
                          &m)
             ? FixAccess()
             : DB_STS_SUCCESS;
}

EOSSTS CSPLITDOCUMENTCOUNT::FixDefault() {
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  // The count is taken after the filter, so it is the filtered list that must still offer a
  // choice.
  if (GetDefaultItemCount() < 2) SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}
