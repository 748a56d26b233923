// db_rules_cfgkeys.cpp: reading the configuration keys of the rules.
#include "db_rules_cfgkeys.h"

#include <cstdlib>

#include "os_coscfg.h"

long DbRuleCfgNumber(unsigned int a_uSection, unsigned int a_uTag, long a_lUnset) {
  const char* sz = g_poscfg ? g_poscfg->Get(a_uSection, a_uTag) : nullptr;
  return sz && sz[0] ? strtol(sz, nullptr, 0) : a_lUnset;
}

bool DbRuleCfgPresent() { return g_poscfg != nullptr; }
