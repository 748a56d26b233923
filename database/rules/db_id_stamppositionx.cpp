// db_id_stamppositionx.cpp: the rules of STAMPPOSITIONX and STAMPPOSITIONY.
#include "db_id_stamppositionx.h"

#include "db_rules.h"
#include "db_rules_stamp.h"

EOSSTS CSTAMPPOSITIONX::FixDefault() {
  if (!DbRuleStampGate(this)) return DB_STS_SUCCESS;
  const DbLookup2* pdblookup2 = GetLookup();
  if (!pdblookup2 || !pdblookup2->szLexicon) return DB_STS_SUCCESS;
  // The range is named after the setting: "stamppositionx", "stamppositiony".
  if (!DbRuleRangeDefault(this, pdblookup2->szLexicon, DB_CONFIGTARGET_COMMON, DB_RULERANGE_MIN, 0, true))
    return DB_STS_SUCCESS;
  return CDbRange::FixDefault();
}
