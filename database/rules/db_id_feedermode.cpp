// db_id_feedermode.cpp: the rules of FEEDERMODE.
#include "db_id_feedermode.h"

#include "db_rules.h"

EOSSTS CFEEDERMODE::FixDefault() {
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  if (GetDefaultItemCount() < 2) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  if (HasDefaultItem(GetDefaultLong())) return DB_STS_SUCCESS;
  // Never a default (nor a current value) outside the list.
  const int iDefault =
      HasDefaultItem(DB_ID_FEEDERMODE_ENUM_NORMAL) ? (int)DB_ID_FEEDERMODE_ENUM_NORMAL : GetDefaultItem(0);
  SetDefaultLong(iDefault);
  SetCurrentLong(iDefault);
  return DB_STS_SUCCESS;
}
