// db_rules_multifeed.h: what the multifeed settings share: whether
// multifeed detection is on, the flatbed test, and the access they follow.
#pragma once

#include "db_cdbdatum.h"

// Ultrasonic detection (ULTRASONICSENSITIVITY supported and not none) or
// length detection (MULTIFEEDLENGTHENABLED true).
bool DbRuleMultifeedDetectionOn();
// True when the paper source is the flatbed.
bool DbRuleMultifeedFlatbed();
// Access 4 when a_blReadWrite, else 1; DB_STS_SUCCESS.
EOSSTS DbRuleMultifeedAccess(CDbDatum* a_pdbdatum, bool a_blReadWrite);
