// db_id_sleevemultidoclocate.cpp: the rules of SLEEVEMULTIDOCLOCATE.
#include "db_id_sleevemultidoclocate.h"

#include "db_rules.h"
#include "db_rules_transport.h"

EOSSTS CSLEEVEMULTIDOCLOCATE::FixAccess() {
  // Both lookups read 0 when the setting is not found. Each condition below blocks by itself, and
  // all are read afresh, so the result does not depend on which setting changed last.
  const int iSleeve = DbRuleFoundValue(DB_ID_SLEEVEDOCUMENT, 0);
  const bool blBlocked = iSleeve == DB_ID_SLEEVEDOCUMENT_ENUM_NONE || iSleeve == DB_ID_SLEEVEDOCUMENT_ENUM_FOLDED ||
                         DbRuleFoundValue(DB_ID_PAPERSOURCE, 0) == DB_ID_PAPERSOURCE_ENUM_FLATBED ||
                         DbRuleOptionActive(DB_ID_IMAGEMERGE, DB_ID_IMAGEMERGE_ENUM_NONE) ||
                         DbRuleOptionActive(DB_ID_TOGGLEPATCH, DB_ID_TOGGLEPATCH_ENUM_NONE);
  if (!blBlocked) {
    SetAccess(DB_ACCESS_READWRITE);
    return DB_STS_SUCCESS;
  }
  // The value is switched off along with the access, so ON does not stay behind a disabled
  // setting. When the block ends only the access returns; the value stays off until it is set
  // again.
  SetCurrentLong(DB_ID_SLEEVEMULTIDOCLOCATE_ENUM_OFF);
  SetAccess(DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CSLEEVEMULTIDOCLOCATE::FixCurrent() {
  DbModified m;
  return DbRuleModifiedIn({DB_ID_AUTOCOLORCONTENT, DB_ID_IMAGEMERGE, DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE,
                           DB_ID_SIDESDIFFERENT, DB_ID_SLEEVEDOCUMENT, DB_ID_TOGGLEPATCH},
                          &m)
             ? FixAccess()
             : DB_STS_SUCCESS;
}

EOSSTS CSLEEVEMULTIDOCLOCATE::FixDefault() {
  if (DbRuleFeatureGate(this, "sleevemultidoclocate")) SetAccess(DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}
