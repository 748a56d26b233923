// db_rules_stamp.h: the patterns the digital stamp settings share: the
// "stamp" gate, access that follows an on/off stamp switch, the stamp text
// check with one value replaced, and the hex colour rule.
#pragma once

#include "db_cdatabase.h"
#include "db_cdbdatum.h"

// Feature gate on the model's common "stamp" key: access 0 without it.
// True when the setting stays.
bool DbRuleStampGate(CDbDatum* a_pdbdatum);

// Access 4 while the switch a_iController (STAMPTEXT, STAMPGRAPHIC or
// STAMPBORDER) is on, else 1 (also when the switch is missing).
EOSSTS DbRuleStampAccess(CDbDatum* a_pdbdatum, int a_iController);
// True when the running pass's modified setting is a_iId.
bool DbRuleStampModifiedIs(int a_iId);
// The switch a setting's access follows (0 for none).
int DbRuleStampController(int a_iId);
// FixAccess of a setting that follows its switch.
EOSSTS DbRuleStampFixAccess(CDbDatum* a_pdbdatum);
// FixCurrent of such a setting: its access again when the switch changed.
EOSSTS DbRuleStampFollow(CDbDatum* a_pdbdatum);

// The stamp text check on the current stamp settings with setting a_iId
// taking the candidate a_lValue (a number) or a_szText (a text) instead of
// its current value: CDatabase::ValidateStampTextStrings's status.
EOSSTS DbRuleStampTextCheck(int a_iId, long a_lValue, const char* a_szText);

// The hex colour rule: DB_STS_SUCCESS for 1 to 6 hexadecimal digits, else
// DB_STS_FAIL with the cause logged.
EOSSTS DbRuleHexColourValidate(const char* a_szText);
