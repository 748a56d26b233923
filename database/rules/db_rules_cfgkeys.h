// db_rules_cfgkeys.h: the driver's own configuration keys the setting
// rules read (their numbers in the driver's key table, section 1001
// "dsIdentity"), and reading one as a number.
#pragma once

enum EDBRULECFGKEY : unsigned int {
  DB_RULECFG_SECTION = 1001,
  DB_RULECFG_FORCEINDICATORSWARMUP = 1009,
  DB_RULECFG_FORCEINDICATORS = 1010,
  DB_RULECFG_FORCEINDICATORSWARMUPNOFIX = 1014,
  DB_RULECFG_FORCEPATCHCODEDETECTIONENABLED = 1023,
  DB_RULECFG_FORCESHEETCOUNT = 1026,
  DB_RULECFG_FORCEIMAGECOUNT = 1027,
};

// A key as a number (base from the text, strtol); a_lUnset when there is
// no configuration store or the key has no text.
long DbRuleCfgNumber(unsigned int a_uSection, unsigned int a_uTag, long a_lUnset = 0);
// True when a configuration store is there.
bool DbRuleCfgPresent();
