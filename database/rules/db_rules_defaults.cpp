// db_rules_defaults.cpp: the model's defaults, lists, ranges and feature
// gates, as the setting classes' FixDefault takes them.
#include <climits>
#include <cstdint>

#include "db_rules.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

// Turns the model's configuration into defaults: feature gates keep or close a setting,
// enumeration lists are built from a key, and ranges are bounded and stored. The feature tests end
// in Gate, which leaves the access as it is or sets it to undefined and returns which of the two
// happened, so a gate never opens a setting. A null setting counts as closed.
bool Gate(CDbDatum* a_p, bool a_blKeep) {
  if (!a_p) return false;
  if (!a_blKeep) a_p->SetAccess(DB_ACCESS_UNDEFINED);
  return a_blKeep;
}

// A configured range bound as an int (the store keeps 64 bits).
int Bound(uint64_t a_u64) {
  // The cast makes the stored bits signed again, so all ones reads as -1. Values outside the int
  // range saturate instead of losing their high bits: 3000000000 becomes 2147483647.
  const int64_t i64 = (int64_t)a_u64;
  return i64 > INT_MAX ? INT_MAX : i64 < INT_MIN ? INT_MIN : (int)i64;
}

}  // namespace

bool DbRuleFeatureGate(CDbDatum* a_p, const char* a_szKey) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return Gate(a_p, pdatabase && a_szKey && pdatabase->ConfigExists(a_szKey, DB_CONFIGTARGET_COMMON));
}

bool DbRuleFeatureGateOnId(CDbDatum* a_p, int a_iId) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return Gate(a_p, pdatabase && pdatabase->IsIdSupported(a_iId));
}

bool DbRuleFeatureGateOnIa(CDbDatum* a_p) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return Gate(a_p, pdatabase && pdatabase->GetDbIa());
}

bool DbRuleEnumDefault(CDbEnum* a_p, int a_iFirst, int a_iLast, const char* a_szKey,
                       EDBCONFIGTARGET a_edbconfigtarget, bool a_blKeepWhenMissing) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!a_p || !pdatabase || !a_szKey) return false;
  // A key without a first entry is settled by the caller's flag: true leaves the setting's list
  // and access as they are, false closes it.
  if (!pdatabase->ConfigEnumGetFirst(a_szKey, a_edbconfigtarget)) return Gate(a_p, a_blKeepWhenMissing);
  if (pdatabase->BuildOrderedListFromDbConfig(a_p, a_iFirst, a_iLast, a_szKey, a_edbconfigtarget) != DB_STS_SUCCESS)
    return false;
  // A build that succeeds but yields no default item also closes the setting.
  return Gate(a_p, a_p->GetDefaultItemCount() > 0);
}

void DbRuleListFilter(CDbEnum* a_p, EDBCONFIGTARGET a_edbconfigtarget, const char* a_szPrefix) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (a_p && pdatabase) pdatabase->FixDefaultEnumFromDbConfig(a_p, a_edbconfigtarget, a_szPrefix);
}

bool DbRuleRangeDefault(CDbRange* a_p, const char* a_szKey, EDBCONFIGTARGET a_edbconfigtarget,
                        EDBRULERANGEDEFAULT a_edbrulerangedefault, int a_iValue, bool a_blOptional) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (!a_p || !pdatabase || !a_szKey) return false;
  char szKey[256];
  if (a_blOptional) {
    const DbLookup2* pdblookup2 = a_p->GetLookup();
    // The optional gate is named after the setting's own lexicon word, not a_szKey, and
    // DbRuleFeatureGate looks it up in the common target whatever target the range itself uses.
    COsString::SStrPrintf(szKey, sizeof szKey, "%s_rangemax",
                          pdblookup2 && pdblookup2->szLexicon ? pdblookup2->szLexicon : "");
    if (!DbRuleFeatureGate(a_p, szKey)) return false;
  }
  // A range is kept as two numbers, "<key>_rangemin" and "<key>_rangemax".
  COsString::SStrPrintf(szKey, sizeof szKey, "%s_rangemax", a_szKey);
  if (!pdatabase->ConfigExists(szKey, a_edbconfigtarget)) return false;
  const int iMin = Bound(pdatabase->ConfigRangeGetMin(a_szKey, a_edbconfigtarget));
  const int iMax = Bound(pdatabase->ConfigRangeGetMax(a_szKey, a_edbconfigtarget));
  // An inverted range is refused before anything is stored, because no default could lie within
  // both bounds.
  if (iMin > iMax) {
    OSLOG(OS_LOG_ERROR, "min is greater than max...%s %d %d", a_szKey, iMin, iMax);
    return false;
  }
  int iDefault = a_edbrulerangedefault == DB_RULERANGE_MIN   ? iMin
                 : a_edbrulerangedefault == DB_RULERANGE_MAX ? iMax
                                                             : a_iValue;
  // A fixed default is pulled into the model's range: with 50 to 400, a value of 600 becomes 400
  // and 10 becomes 50.
  if (iDefault < iMin) iDefault = iMin;
  if (iDefault > iMax) iDefault = iMax;
  if (a_p->SetDefault(iDefault, iMin, iMax, a_p->GetDefaultStep()) != DB_STS_SUCCESS) return false;
  a_p->FixDefaultReset();
  return true;
}
