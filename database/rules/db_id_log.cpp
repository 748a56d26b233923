// db_id_log.cpp: the rules of LOG.
#include "db_id_log.h"

EOSSTS CLOG::FixAccess() {
  SetAccess(GetCurrentItemCount() < 2 ? DB_ACCESS_READONLY : DB_ACCESS_READWRITE);
  return DB_STS_SUCCESS;
}
