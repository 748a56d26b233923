// db_id_transporttimeout.cpp: the rules of TRANSPORTTIMEOUT.
#include "db_id_transporttimeout.h"

#include "db_rules.h"
#include "db_rules_image.h"
#include "db_rules_transport.h"
#include "os_cosstring.h"

// Shares its access rule with the timeout response and turns one value into two elements for the
// scanner. FixAccess runs again only when the enabling switch is the modified object.
EOSSTS CTRANSPORTTIMEOUT::FixAccess() { return DbRuleTimeoutAccess(this); }

EOSSTS CTRANSPORTTIMEOUT::FixCurrent() {
  DbModified m;
  return DbRuleModifiedIn({DB_ID_ADFTIMEOUTENABLED}, &m) ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CTRANSPORTTIMEOUT::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  CDbRange::MakeXml(a_lValue, a_edbdevicedata);
  // With the feeder-or-flatbed source the scanner does not wait for the
  // first page.
  const bool blNoWait = !TestDbState(DB_STATE_ECDOLEARN) &&
                        DbRuleFoundValue(DB_ID_PAPERSOURCE, 0) == DB_ID_PAPERSOURCE_ENUM_ADFFLATBED &&
                        DbRuleFoundValue(DB_ID_INPUTDOCUMENT, 0) != DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR;
  char szNumber[24];
  // With a value of 15 and no waiting, the base call above gets 15 and this element gets 0. The
  // buffer has room for any int in base 10, sign and terminator included.
  COsString::SStrFromNum(blNoWait ? 0 : (int)a_lValue, szNumber, sizeof szNumber, 10);
  return DbRuleOwnElement(this, "adftimeoutfirstpage", szNumber, a_edbdevicedata);
}
