// db_id_dualstackinglength1.cpp: the rules of DUALSTACKINGLENGTH1 and
// DUALSTACKINGLENGTH2.
#include "db_id_dualstackinglength1.h"

#include "db_rules.h"
#include "db_rules_transport.h"
#include "os_cosstring.h"

// Governs access, order and range of the two stacking lengths, with one body for both that tells
// them apart by GetId. FixAccess works from the current switch and length mode, so FixCurrent can
// simply call it again when either changes. A change of the other length goes to
// DbRuleLengthFollow instead, to keep the pair in order.
EOSSTS CDUALSTACKINGLENGTH1::FixAccess() {
  const bool blOn = DbRuleFoundValue(DB_ID_DUALSTACKINGENABLED, 0) == DB_ID_DUALSTACKINGENABLED_ENUM_TRUE;
  const int iMode = DbRuleFoundValue(DB_ID_DUALSTACKINGLENGTHMODE, DB_ID_DUALSTACKINGLENGTHMODE_ENUM_NONE);
  // With the switch on and a mode other than none and between, the first is writable and the
  // second hidden. With between and the switch off, both are disabled.
  if (GetId() == DB_ID_DUALSTACKINGLENGTH1)
    SetAccess(blOn && iMode != DB_ID_DUALSTACKINGLENGTHMODE_ENUM_NONE ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  else if (iMode != DB_ID_DUALSTACKINGLENGTHMODE_ENUM_BETWEEN)
    SetAccess(DB_ACCESS_HIDDEN);
  else
    SetAccess(blOn ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CDUALSTACKINGLENGTH1::FixCurrent() {
  DbModified m;
  // When the change is neither of these two, m still describes it and is read below.
  if (DbRuleModifiedIn({DB_ID_DUALSTACKINGENABLED, DB_ID_DUALSTACKINGLENGTHMODE}, &m)) return FixAccess();
  const bool blFirst = GetId() == DB_ID_DUALSTACKINGLENGTH1;
  if (m.iId == (blFirst ? DB_ID_DUALSTACKINGLENGTH2 : DB_ID_DUALSTACKINGLENGTH1))
    DbRuleLengthFollow(this, m.iValue, blFirst);
  return DB_STS_SUCCESS;
}

EOSSTS CDUALSTACKINGLENGTH1::FixDefault() {
  if (!DbRuleFeatureGate(this, "dualstacking") || !GetLookup() || !GetLookup()->szLexicon) return DB_STS_SUCCESS;
  CDatabase* pdatabase = GetDatabase();
  char szMin[128], szMax[128];
  // The model's keys are the lexicon plus an ending, so each length has its own range.
  COsString::SStrPrintf(szMin, sizeof szMin, "%s_rangemin", GetLookup()->szLexicon);
  COsString::SStrPrintf(szMax, sizeof szMax, "%s_rangemax", GetLookup()->szLexicon);
  // Both ends or the built-in range.
  if (pdatabase && pdatabase->ConfigExists(szMin, DB_CONFIGTARGET_COMMON) &&
      pdatabase->ConfigExists(szMax, DB_CONFIGTARGET_COMMON))
    DbRuleRangeDefault(this, GetLookup()->szLexicon, DB_CONFIGTARGET_COMMON, DB_RULERANGE_MIN, 0, false);
  return DB_STS_SUCCESS;
}
