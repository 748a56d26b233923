// db_id_patchtype.cpp: the rules of PATCHTYPE10 to PATCHTYPE15.
#include "db_id_patchtype.h"

#include "db_rules.h"

namespace {

// The none value of PATCHTYPE10 serves all six types, which share these methods.
constexpr int PATCHTYPE_NONE = DB_ID_PATCHTYPE10_ENUM_NONE;

bool HasActions() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase && pdatabase->ConfigEnumGetFirst("patchtypeaction", DB_CONFIGTARGET_COMMON);
}

}  // namespace

EOSSTS CPATCHTYPE10::FixAccess() {
  SetAccess(HasActions() ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CPATCHTYPE10::FixCurrent() {
  DbModified m;
  // The range test relies on the six ids being consecutive. A type skips its own change, or it
  // would clear the action it had just been given.
  if (!DbRuleModified(&m) || m.iId == GetId() || m.iId < DB_ID_PATCHTYPE10 || m.iId > DB_ID_PATCHTYPE15)
    return DB_STS_SUCCESS;
  // If this type holds 4 and another is set to 4, this one drops to none. None is exempt, so
  // several types can hold it.
  if (m.iValue != PATCHTYPE_NONE && m.iValue == GetCurrentLong()) SetCurrentLong(PATCHTYPE_NONE);
  return DB_STS_SUCCESS;
}

EOSSTS CPATCHTYPE10::FixDefault() {
  if (!DbRuleEnumDefault(this, 1, 5, "patchtypeaction", DB_CONFIGTARGET_COMMON, false)) return DB_STS_SUCCESS;
  FixDefaultReset();
  return CDbEnum::FixDefault();
}
