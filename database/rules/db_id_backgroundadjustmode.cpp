// db_id_backgroundadjustmode.cpp: the rules of BACKGROUNDADJUSTMODE and
// of the adjustment values that follow it.
#include "db_id_backgroundadjustmode.h"

#include "db_rules.h"
#include "db_rules_image.h"

namespace {

// The access of an adjustment value under the bin's mode (colour bins of
// an accessible value only).
void FixByMode(CDbDatum* a_p, bool (*a_pfnReadWrite)(int a_iMode)) {
  if (!DbRuleAccessible(a_p) || !DbRuleColourBin(a_p->GetBin())) return;
  const int iMode = DbRuleValue(DbRuleInWindow(0, DB_ID_BACKGROUNDADJUSTMODE, a_p->GetBin()), 0);
  a_p->SetAccess(a_pfnReadWrite(iMode) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
}

bool AggressivenessWritable(int a_iMode) {
  return a_iMode != DB_ID_BACKGROUNDADJUSTMODE_ENUM_NONE && a_iMode != DB_ID_BACKGROUNDADJUSTMODE_ENUM_AUTOMATICBASIC;
}

bool ApplyToWritable(int a_iMode) { return a_iMode == DB_ID_BACKGROUNDADJUSTMODE_ENUM_CHANGETOWHITE; }

// True when the running pass's change is the mode of a_p's bin.
bool ModeChanged(CDbDatum* a_p) {
  DbModified m;
  return DbRuleModified(&m) && m.iId == DB_ID_BACKGROUNDADJUSTMODE && m.iBin == a_p->GetBin();
}

}  // namespace

EOSSTS CBACKGROUNDADJUSTMODE::FixDefault() {
  DbRuleEnumDefault(this, 1, 5, "backgroundadjustmode", DB_CONFIGTARGET_COMMON, true);
  return DB_STS_SUCCESS;
}

EOSSTS CBACKGROUNDADJUSTAGGRESSIVENESS::FixAccess() {
  FixByMode(this, AggressivenessWritable);
  return DB_STS_SUCCESS;
}

EOSSTS CBACKGROUNDADJUSTAGGRESSIVENESS::FixCurrent() { return ModeChanged(this) ? FixAccess() : DB_STS_SUCCESS; }

EOSSTS CBACKGROUNDADJUSTAPPLYTO::FixAccess() {
  FixByMode(this, ApplyToWritable);
  return DB_STS_SUCCESS;
}

EOSSTS CBACKGROUNDADJUSTAPPLYTO::FixCurrent() { return ModeChanged(this) ? FixAccess() : DB_STS_SUCCESS; }
