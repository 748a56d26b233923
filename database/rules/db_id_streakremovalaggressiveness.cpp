// db_id_streakremovalaggressiveness.cpp: the rules of
// STREAKREMOVALAGGRESSIVENESS.
#include "db_id_streakremovalaggressiveness.h"

#include "db_rules.h"

// Lets the aggressiveness of a bin be edited only while streak removal is on in that same bin; a
// missing switch disables it too.
EOSSTS CSTREAKREMOVALAGGRESSIVENESS::FixAccess() {
  return DbRuleDependentAccess(this, DB_ID_STREAKREMOVALENABLED, GetBin(), DB_ID_STREAKREMOVALENABLED_ENUM_TRUE,
                               DB_ACCESS_DISABLED, DB_ACCESS_DISABLED);
}

EOSSTS CSTREAKREMOVALAGGRESSIVENESS::FixCurrent() {
  DbModified m;
  // A switch changed in another bin is ignored.
  if (DbRuleModified(&m) && m.iId == DB_ID_STREAKREMOVALENABLED && m.iBin == GetBin()) FixAccess();
  return DB_STS_SUCCESS;
}
