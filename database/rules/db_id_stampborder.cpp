// db_id_stampborder.cpp: the rules of STAMPBORDER, STAMPFIRSTPAGEONLY,
// STAMPGRAPHIC, STAMPORIENTATION and STAMPTEXT.
#include "db_id_stampborder.h"

#include "db_rules_stamp.h"

EOSSTS CSTAMPBORDER::FixDefault() {
  DbRuleStampGate(this);
  return DB_STS_SUCCESS;
}
