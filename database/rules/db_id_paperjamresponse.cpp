// db_id_paperjamresponse.cpp: the rules of PAPERJAMRESPONSE.
#include "db_id_paperjamresponse.h"

#include "db_rules.h"

namespace {

constexpr const char* kPaperJamResponseKey = "paperjamresponse";

bool Listed() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase && pdatabase->ConfigEnumGetFirst(kPaperJamResponseKey, DB_CONFIGTARGET_COMMON);
}

}  // namespace

// Fails before anything is deleted, so a missing database or lookup record leaves the old lists
// whole.
EOSSTS BuildListFromDbConfig(CPAPERJAMRESPONSE* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  const DbLookup2* pdblookup2 = pdatabase ? pdatabase->LookupEdbid(DB_ID_PAPERJAMRESPONSE) : nullptr;
  if (!a_p || !pdblookup2) return DB_STS_FAIL;
  // Saved before the items are deleted, so that the choice can be restored once the new list
  // stands.
  const int iValue = a_p->GetCurrentLong();
  a_p->DeleteAllDefaultItems();
  for (const char* sz = pdatabase->ConfigEnumGetFirst(kPaperJamResponseKey, DB_CONFIGTARGET_COMMON); sz;
       sz = pdatabase->ConfigEnumGetNext(kPaperJamResponseKey, sz, DB_CONFIGTARGET_COMMON)) {
    const DbLookup2Enum* p = pdatabase->LookupLexiconEnum(pdblookup2, sz);
    if (p) a_p->AddDefaultItem((int)p->u32Value);
  }
  // The current items are consulted only after this reset, since the loop above fills just the
  // default list.
  a_p->FixDefaultReset();
  const int iFirst = a_p->GetCurrentItem(0);
  // If the value was 2 and the new list holds 2, it stays; if the list holds only 1, the value
  // becomes 1. An empty list gives DB_ENUM_NOITEM and no value is set here.
  if (a_p->HasCurrentItem(iValue))
    a_p->SetCurrentLong(iValue);
  else if (iFirst != DB_ENUM_NOITEM)
    a_p->SetCurrentLong(iFirst);
  return DB_STS_SUCCESS;
}

EOSSTS CPAPERJAMRESPONSE::FixAccess() {
  SetAccess(Listed() ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CPAPERJAMRESPONSE::FixDefault() {
  if (!Listed()) {
    // Without the enumeration the setting is undefined and no list is built, whereas FixAccess
    // only disables it.
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  BuildListFromDbConfig(this);
  return CDbEnum::FixDefault();
}
