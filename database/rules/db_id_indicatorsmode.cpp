// db_id_indicatorsmode.cpp: the rules of INDICATORSMODE.
#include "db_id_indicatorsmode.h"

#include <initializer_list>

#include "db_rules.h"
#include "db_rules_cfgkeys.h"
#include "db_rules_indicators.h"

namespace {

// Keeps the list of offered message kinds in step with INDICATORS and INDICATORSWARMUP. FixDefault
// builds the starting list from the configuration, and FixCurrent reshapes it after a change of
// either setting. Both edit the current list through Offer and Withdraw, which leave the built-in
// list alone.
constexpr int INDICATORS_NONE = DB_ID_INDICATORSMODE_ENUM_NONE;
constexpr int INFO = DB_ID_INDICATORSMODE_ENUM_INFO;
constexpr int WARNING = DB_ID_INDICATORSMODE_ENUM_WARNING;
constexpr int ERROR_ = DB_ID_INDICATORSMODE_ENUM_ERROR;
constexpr int WARMUP = DB_ID_INDICATORSMODE_ENUM_WARMUP;

// Adds each kind that is a built-in one and not yet offered.
void Offer(CDbEnum* a_p, std::initializer_list<int> a_list) {
  for (int i : a_list)
    if (a_p->HasDefaultItem(i) && !a_p->HasCurrentItem(i)) a_p->AddCurrentItem(i);
}
void Withdraw(CDbEnum* a_p, std::initializer_list<int> a_list) {
  for (int i : a_list) a_p->DeleteCurrentItem(i);
}

}  // namespace

EOSSTS CINDICATORSMODE::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  // Indicators turned off match no branch here, so the list stays as it is.
  if (m.iId == DB_ID_INDICATORS && m.iValue == DB_ID_INDICATORS_ENUM_TRUE) {
    Offer(this, {INDICATORS_NONE, INFO, ERROR_, WARNING, WARMUP});
  } else if (m.iId == DB_ID_INDICATORSWARMUP && m.iValue == DB_ID_INDICATORSWARMUP_ENUM_TRUE) {
    // From a full list this removes info and error, and the offer that follows adds nothing, as
    // none, warning and warm-up are still there.
    Withdraw(this, {INFO, ERROR_});
    Offer(this, {INDICATORS_NONE, WARNING, WARMUP});
  } else if (m.iId == DB_ID_INDICATORSWARMUP) {
    // An error kind already in the list is neither withdrawn nor added here.
    Withdraw(this, {WARNING, WARMUP});
    Offer(this, {INDICATORS_NONE, INFO});
  }
  return DB_STS_SUCCESS;
}

EOSSTS CINDICATORSMODE::FixDefault() {
  // Without a configuration store the number is 0, which takes the default branch.
  const long lForce = DbRuleCfgPresent() ? DbRuleCfgNumber(DB_RULECFG_SECTION, DB_RULECFG_FORCEINDICATORSWARMUP) : 0;
  switch (lForce) {
    case 1:
      Offer(this, {WARNING});
      Offer(this, {WARMUP, INDICATORS_NONE});
      break;
    case 4:
      Offer(this, {WARMUP, INDICATORS_NONE});
      break;
    case 2: {
      const EDBRULECALLER edbrulecaller = DbRuleIndicatorCaller();
      if (edbrulecaller == DB_RULECALLER_OTHER) break;
      // Emptying the list first drops kinds such as info and error, which Offer would leave in
      // place. A modern caller ends with none alone, an old one also gets warning and warm-up.
      DeleteAllCurrentItems();
      AddCurrentItem(INDICATORS_NONE);
      if (edbrulecaller == DB_RULECALLER_OLD) Offer(this, {WARNING, WARMUP});
      break;
    }
    case 3:
      break;
    default:
      Withdraw(this, {WARNING, WARMUP});
      Offer(this, {INDICATORS_NONE});
      break;
  }
  return DB_STS_SUCCESS;
}
