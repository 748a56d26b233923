// db_id_indicatorswarmup.cpp: the rules of INDICATORSWARMUP.
#include "db_id_indicatorswarmup.h"

#include "db_rules.h"
#include "db_rules_cfgkeys.h"
#include "db_rules_indicators.h"
#include "os_coscfg.h"

// Derives whether the warm-up message is on from the indicators switch or from the offered message
// kinds. It is the counterpart of CINDICATORSMODE::FixCurrent, which derives the kinds from this
// setting, so a change to one rule has to be checked against the other.
EOSSTS CINDICATORSWARMUP::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  if (m.iId == DB_ID_INDICATORS && m.iValue == DB_ID_INDICATORS_ENUM_FALSE) {
    // Either configuration number being non-zero is enough, and the value is then set to true even
    // if it was false before.
    const bool blKeep = DbRuleCfgNumber(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_TAPSTART) != 0 ||
                        DbRuleCfgNumber(DB_RULECFG_SECTION, DB_RULECFG_FORCEINDICATORSWARMUPNOFIX) != 0;
    SetCurrentLong(blKeep ? DB_ID_INDICATORSWARMUP_ENUM_TRUE : DB_ID_INDICATORSWARMUP_ENUM_FALSE);
  } else if (m.iId == DB_ID_INDICATORSMODE) {
    CDbEnum* pMode = static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_INDICATORSMODE, DB_BIN_MACHINE));
    // A list of none, warning and warm-up gives true, and none with info gives false, which
    // matches the lists CINDICATORSMODE builds for on and off. The none kind itself is not tested.
    const bool blWarmupOnly = pMode && !pMode->HasCurrentItem(DB_ID_INDICATORSMODE_ENUM_INFO) &&
                              !pMode->HasCurrentItem(DB_ID_INDICATORSMODE_ENUM_ERROR) &&
                              pMode->HasCurrentItem(DB_ID_INDICATORSMODE_ENUM_WARNING) &&
                              pMode->HasCurrentItem(DB_ID_INDICATORSMODE_ENUM_WARMUP);
    SetCurrentLong(blWarmupOnly ? DB_ID_INDICATORSWARMUP_ENUM_TRUE : DB_ID_INDICATORSWARMUP_ENUM_FALSE);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CINDICATORSWARMUP::FixDefault() {
  const long lForce = DbRuleCfgPresent() ? DbRuleCfgNumber(DB_RULECFG_SECTION, DB_RULECFG_FORCEINDICATORSWARMUP) : 0;
  int iValue = DB_ID_INDICATORSWARMUP_ENUM_FALSE;
  if (lForce == 3) return DB_STS_SUCCESS;
  if (lForce == 1) iValue = DB_ID_INDICATORSWARMUP_ENUM_TRUE;
  if (lForce == 2) {
    const EDBRULECALLER edbrulecaller = DbRuleIndicatorCaller();
    if (edbrulecaller == DB_RULECALLER_OTHER) return DB_STS_SUCCESS;
    iValue = edbrulecaller == DB_RULECALLER_OLD ? DB_ID_INDICATORSWARMUP_ENUM_TRUE : DB_ID_INDICATORSWARMUP_ENUM_FALSE;
  }
  // Only the current value is written; the default value is left as it was. Numbers other than 1,
  // 2 and 3 arrive here with false.
  SetCurrentLong(iValue);
  return DB_STS_SUCCESS;
}
