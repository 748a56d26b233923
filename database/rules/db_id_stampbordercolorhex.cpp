// db_id_stampbordercolorhex.cpp: the rules of STAMPBORDERCOLORHEX and
// STAMPTEXTCOLORHEX.
#include "db_id_stampbordercolorhex.h"

#include <cstdint>

#include "db_rules.h"
#include "db_rules_stamp.h"
#include "os_coslog.h"

// Keeps a colour as text and leaves its access, its reaction to changes and its default to the
// shared stamp rules. Validate and MakeXml are its own: one checks the digits, the other writes
// the element.
EOSSTS CSTAMPBORDERCOLORHEX::FixAccess() { return DbRuleStampFixAccess(this); }
EOSSTS CSTAMPBORDERCOLORHEX::FixCurrent() { return DbRuleStampFollow(this); }
EOSSTS CSTAMPBORDERCOLORHEX::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}

EOSSTS CSTAMPBORDERCOLORHEX::Validate(EDBID_WINDOW, const char* a_szText) {
  if (!IsModifiable()) return DB_STS_NOTMODIFIABLE;
  return DbRuleHexColourValidate(a_szText);
}

EOSSTS CSTAMPBORDERCOLORHEX::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  const DbLookup2* pdblookup2 = GetLookup();
  // The lexicon names the element, so without it there is nothing to write and the call fails.
  if (!pdblookup2 || !pdblookup2->szLexicon) {
    OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL...");
    return DB_STS_FAIL;
  }
  // The long carries the address of the text, which must stay valid during the call; null is
  // written as an empty text.
  const char* szText = (const char*)(intptr_t)a_lValue;
  return DbRuleOwnElement(this, pdblookup2->szLexicon, szText ? szText : "", a_edbdevicedata);
}
