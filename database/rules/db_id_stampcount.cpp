// db_id_stampcount.cpp: the rules of STAMPCOUNT.
#include "db_id_stampcount.h"

#include "db_rules.h"
#include "db_rules_stamp.h"
#include "os_coslog.h"

namespace {

// The settings whose change checks the count again.
const int s_aiRecheck[] = {DB_ID_STAMPCOUNT, DB_ID_STAMPGRAPHIC, DB_ID_STAMPTEXT, DB_ID_STAMPTEXTINDEXDIGITS};

int DigitCount(long a_l) {
  int i = 1;
  for (long l = a_l < 0 ? -a_l : a_l; l >= 10; l /= 10) i++;
  return i;
}

}  // namespace

EOSSTS CSTAMPCOUNT::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !pdatabase->ConfigExists("stampcount", DB_CONFIGTARGET_COMMON)) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  SetAccess(pdatabase->IsDigitalStampingEnabled() ? DB_ACCESS_READWRITE : DB_ACCESS_READWRITEDISABLED);
  return DB_STS_SUCCESS;
}

// Only a change of the count or of the stamp settings checks it again and
// decides its access: any other change (the device coming on line at the
// start of the open, before the inquiry has named "stampcount") must not take
// its access away, since no later pass would visit it again.
EOSSTS CSTAMPCOUNT::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  for (int iId : s_aiRecheck) {
    if (iId != m.iId) continue;
    if (Validate(DB_ID_WINDOW_ENUM_BASE, GetCurrentLongNoCallback()) != DB_STS_SUCCESS) SetCurrentLong(0);
    return FixAccess();
  }
  return DB_STS_SUCCESS;
}

EOSSTS CSTAMPCOUNT::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || DbRuleLoading() || !pdatabase->IsIdSupported(DB_ID_STAMPCOUNT))
    return CDbRange::Validate(a_edbidwindow, a_iValue);
  if (pdatabase->IsIdSupported(DB_ID_STAMPTEXT) &&
      DbRuleValue(CDbDatum::Slot(0, DB_ID_STAMPTEXT, DB_BIN_MACHINE), 0) == DB_ID_STAMPTEXT_ENUM_ON) {
    CDbDatum* pDigits = CDbDatum::Slot(0, DB_ID_STAMPTEXTINDEXDIGITS, DB_BIN_MACHINE);
    if (pDigits && DigitCount(a_iValue) > pDigits->GetCurrentLongNoCallback()) {
      OSLOG(OS_LOG_ERROR, "Length of Stamp Count exceeds the maximum number of digits");
      pdatabase->SetLastPrinterError("E_EXCEEDSMAXIMUMDIGITS");
      return DB_STS_REFUSED;
    }
    // A count whose stamp lines do not fit is refused, as the printer error
    // the check leaves says.
    const EOSSTS eossts = DbRuleStampTextCheck(DB_ID_STAMPCOUNT, a_iValue, nullptr);
    if (eossts != DB_STS_SUCCESS) return DB_STS_REFUSED;
  }
  return CDbRange::Validate(a_edbidwindow, a_iValue);
}
