// db_rules_indicators.h: what the indicator settings read of their caller:
// the keys that force a behaviour, and whether the front end is a modern
// one (the bridge's version is known) or an old one (an application
// protocol of 202 or less).
#pragma once

// What calls the driver, as the indicator defaults see it.
enum EDBRULECALLER : int { DB_RULECALLER_OTHER = 0, DB_RULECALLER_MODERN = 1, DB_RULECALLER_OLD = 2 };

EDBRULECALLER DbRuleIndicatorCaller();
// QVM_APPPROTOCOL as a number (0 when unset).
int DbRuleAppProtocol();
