// db_id_stamptextmessage1.cpp: the rules of STAMPTEXTMESSAGE1 to
// STAMPTEXTMESSAGE6.
#include "db_id_stamptextmessage1.h"

#include "db_rules_stamp.h"

// Hands access and default to the shared stamp rules and checks a new message as part of the whole
// stamp text.
EOSSTS CSTAMPTEXTMESSAGE1::FixAccess() { return DbRuleStampFixAccess(this); }
EOSSTS CSTAMPTEXTMESSAGE1::FixCurrent() { return DbRuleStampFollow(this); }
EOSSTS CSTAMPTEXTMESSAGE1::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CSTAMPTEXTMESSAGE1::Validate(EDBID_WINDOW, const char* a_szText) {
  if (!IsModifiable()) return DB_STS_NOTMODIFIABLE;
  // The id tells which message is replaced; the number argument is unused here, hence 0.
  return DbRuleStampTextCheck(GetId(), 0, a_szText);
}
