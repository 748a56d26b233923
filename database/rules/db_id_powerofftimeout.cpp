// db_id_powerofftimeout.cpp: the rules of POWEROFFTIMEOUT.
#include "db_id_powerofftimeout.h"

#include "db_rules.h"
#include "os_cosstring.h"

// Disabled only when the model supports the enabling switch and it is not true. A model without
// the switch keeps the timeout writable.
EOSSTS CPOWEROFFTIMEOUT::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  const bool blOff = pdatabase && pdatabase->IsIdSupported(DB_ID_POWEROFFTIMEOUTENABLED) &&
                     pdatabase->GetCurrentLongFromId(DB_ID_POWEROFFTIMEOUTENABLED) !=
                         DB_ID_POWEROFFTIMEOUTENABLED_ENUM_TRUE;
  SetAccess(blOff ? DB_ACCESS_DISABLED : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}

EOSSTS CPOWEROFFTIMEOUT::FixCurrent() {
  DbModified m;
  return DbRuleModified(&m) && m.iId == DB_ID_POWEROFFTIMEOUTENABLED ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CPOWEROFFTIMEOUT::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  CDatabase* pdatabase = GetDatabase();
  // Only a flatbed scan on a model without ENERGYSTAR takes the path below; otherwise the base
  // class writes the value.
  if (!pdatabase || !pdatabase->NeedScanFromFlatbed(false) || pdatabase->IsIdSupported(DB_ID_ENERGYSTAR))
    return CDbRange::MakeXml(a_lValue, a_edbdevicedata);
  // Ample for a 32-bit int in decimal, at most 11 characters and the terminator.
  char szNumber[24];
  // The value goes out as the low power timeout and the power-off timeout as 0: a value of 15
  // writes 15 first, then 0.
  DbRuleOwnElement(this, "lowpowermodetimeout", COsString::SStrFromNum((int)a_lValue, szNumber, sizeof szNumber, 10),
                   a_edbdevicedata);
  return DbRuleOwnElement(this, "powerofftimeout", "0", a_edbdevicedata);
}
