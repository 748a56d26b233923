// db_id_transporttimeoutresponse.cpp: the rules of TRANSPORTTIMEOUTRESPONSE.
#include "db_id_transporttimeoutresponse.h"

#include "db_rules.h"
#include "db_rules_transport.h"

// Takes the list of responses from the model where it gives one and otherwise repairs the built-in
// list, with the access following the timeout switch through the rule it shares with the timeout
// itself. All three branches of FixDefault end in the base rules.
EOSSTS CTRANSPORTTIMEOUTRESPONSE::FixAccess() { return DbRuleTimeoutAccess(this); }

EOSSTS CTRANSPORTTIMEOUTRESPONSE::FixCurrent() {
  DbModified m;
  return DbRuleModifiedIn({DB_ID_ADFTIMEOUTENABLED}, &m) ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CTRANSPORTTIMEOUTRESPONSE::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (pdatabase && pdatabase->ConfigEnumGetFirst("adftimeoutresponse", DB_CONFIGTARGET_COMMON)) {
    pdatabase->BuildOrderedListFromDbConfig(this, DB_ID_TRANSPORTTIMEOUTRESPONSE_ENUM_STOPFEEDER, 4,
                                            "adftimeoutresponse", DB_CONFIGTARGET_COMMON);
    pdatabase->ProfileUpdateShare(DB_ID_TRANSPORTTIMEOUTRESPONSE);
  } else if (GetDefaultItemCount() > 0) {
    SetAccess(DB_ACCESS_READWRITE);
    const int iFirst = GetCurrentItem(0);
    // Current and default value are checked apart, each against its own list, and only a value
    // that is no longer listed is replaced. With items 2 and 3, a current value of 1 becomes 2
    // while 3 stays.
    if (!HasCurrentItem(GetCurrentLongNoCallback()) && iFirst != DB_ENUM_NOITEM) SetCurrentLong(iFirst);
    if (!HasDefaultItem(GetDefaultLong()) && iFirst != DB_ENUM_NOITEM) SetDefaultLong(iFirst);
  } else {
    SetAccess(DB_ACCESS_UNDEFINED);
  }
  return CDbEnum::FixDefault();
}
