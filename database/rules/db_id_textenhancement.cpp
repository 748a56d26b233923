// db_id_textenhancement.cpp: the rules of TEXTENHANCEMENT.
#include "db_id_textenhancement.h"

#include "db_rules.h"

EOSSTS CTEXTENHANCEMENT::FixDefault() {
  DbRuleFeatureGate(this, "textenhancement");
  return DB_STS_SUCCESS;
}
