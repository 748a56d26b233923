// db_id_paperdestination.cpp: the rules of PAPERDESTINATION.
#include "db_id_paperdestination.h"

#include "db_rules.h"

namespace {
const char s_szKey[] = "paperdestination";
}  // namespace

EOSSTS CPAPERDESTINATION::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !pdatabase->ConfigEnumGetFirst(s_szKey, DB_CONFIGTARGET_COMMON)) SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}

EOSSTS CPAPERDESTINATION::FixDefault() {
  CDbDatum::FixDefault();
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || GetAccess() == DB_ACCESS_UNDEFINED) return DB_STS_SUCCESS;
  // Built whether or not the model lists the enumeration: FixAccess takes
  // the setting away when it does not.
  pdatabase->BuildOrderedListFromDbConfig(this, 1, 4, s_szKey, DB_CONFIGTARGET_COMMON);
  if (GetDefaultItemCount() == 0) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  FixDefaultReset();
  return CDbEnum::FixDefault();
}
