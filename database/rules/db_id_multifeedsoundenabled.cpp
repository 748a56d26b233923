// db_id_multifeedsoundenabled.cpp: the rules of MULTIFEEDSOUNDENABLED.
#include "db_id_multifeedsoundenabled.h"

#include <initializer_list>

#include "db_rules.h"
#include "db_rules_multifeed.h"

EOSSTS CMULTIFEEDSOUNDENABLED::FixAccess() {
  return DbRuleMultifeedAccess(this, DbRuleMultifeedDetectionOn() && !DbRuleMultifeedFlatbed());
}

EOSSTS CMULTIFEEDSOUNDENABLED::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  // The ids whose change makes FixAccess worth running again. CMULTIFEEDRESPONSE inherits this
  // method, so an id added here also moves the access of the response.
  for (int iId : {DB_ID_MULTIFEEDLENGTHENABLED, DB_ID_PAPERSOURCE, DB_ID_ULTRASONICSENSITIVITY})
    if (m.iId == iId) return FixAccess();
  return DB_STS_SUCCESS;
}
