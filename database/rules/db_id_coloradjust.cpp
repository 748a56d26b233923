// db_id_coloradjust.cpp: the rules of the colour balance, colour
// brightness and contrast settings.
#include "db_id_coloradjust.h"

#include <cstddef>

#include "db_rules.h"
#include "db_rules_ecdo.h"
#include "db_rules_image.h"
#include "os_coslog.h"

namespace {

// True when the running pass's change is one of a_aiIds (the class's
// Follows list) in a_p's bin.
template <size_t N>
bool AnyChangedInBin(const CDbDatum* a_p, const int (&a_aiIds)[N]) {
  DbModified m;
  if (!DbRuleModified(&m) || m.iBin != a_p->GetBin()) return false;
  for (int iId : a_aiIds)
    if (m.iId == iId) return true;
  return false;
}

// The value of an accessible mode setting of the bin, 0 when it has none.
int ModeOf(int a_iId, int a_iBin) { return DbRuleValue(DbRulePresent(a_iId, a_iBin), 0); }

// The configured-list filter of a mode setting, run after side gating and
// only when the object stays and the model lists its modes.
EOSSTS ModeDefault(CDbEnum* a_p, const char* a_szKey) {
  a_p->CDbDatum::FixDefault();
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase && DbRuleAccessible(a_p) && pdatabase->ConfigEnumGetFirst(a_szKey, DB_CONFIGTARGET_COMMON))
    DbRuleListFilter(a_p, DB_CONFIGTARGET_COMMON, nullptr);
  return DB_STS_SUCCESS;
}

// The colour-bin access of brightness and contrast: readwrite under the
// manual brightness mode, else editable but disabled.
void BrightnessAccess(CDbDatum* a_p) {
  a_p->SetAccess(ModeOf(DB_ID_COLORBRIGHTNESSMODE, a_p->GetBin()) == DB_ID_COLORBRIGHTNESSMODE_ENUM_MANUAL
                     ? DB_ACCESS_READWRITE
                     : DB_ACCESS_READWRITEDISABLED);
}

// The halftone methods under which a bitonal bin's contrast applies.
bool ContrastMethod(int a_iMethod) {
  return a_iMethod == DB_ID_HALFTONES_ENUM_ATP || a_iMethod == DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDING ||
         a_iMethod == DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGWITHQUALITYCHECK ||
         a_iMethod == DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGBASIC;
}

}  // namespace

// ---- Colour balance --------------------------------------------------------------------------------------------

EOSSTS CCOLORBALANCEMODE::FixDefault() { return ModeDefault(this, "colorbalancemode"); }

EOSSTS CCOLORBALANCEMODE::FixAccess() {
  if (DbRuleColourBin(GetBin()))
    SetAccess(DbRuleGray(GetWindow(), GetBin()) ? DB_ACCESS_DISABLED : DB_ACCESS_READWRITE);
  else if (!DbRuleBitonalBin(GetBin()))
    DbRuleLogBin(GetBin());
  return DB_STS_SUCCESS;
}

EOSSTS CCOLORBALANCEMODE::FixCurrent() {
  return AnyChangedInBin(this, Follows::kaiIds) ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CCOLORBALANCERED::FixAccess() {
  const int iBin = GetBin();
  if (DbRuleBitonalBin(iBin))
    SetAccess(DB_ACCESS_DISABLED);
  else if (!DbRuleColourBin(iBin))
    DbRuleLogBin(iBin);
  else if (DbRuleGray(GetWindow(), iBin))
    SetAccess(DB_ACCESS_DISABLED);
  else
    SetAccess(ModeOf(DB_ID_COLORBALANCEMODE, iBin) == DB_ID_COLORBALANCEMODE_ENUM_MANUAL ? DB_ACCESS_READWRITE
                                                                                        : DB_ACCESS_READWRITEDISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CCOLORBALANCERED::FixCurrent() {
  return AnyChangedInBin(this, Follows::kaiIds) ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CCOLORBALANCEAUTOMATICAGGRESSIVENESS::FixAccess() {
  const int iBin = GetBin();
  if (DbRuleColourBin(iBin)) {
    const bool blAutomatic = !DbRuleGray(GetWindow(), iBin) &&
                             ModeOf(DB_ID_COLORBALANCEMODE, iBin) == DB_ID_COLORBALANCEMODE_ENUM_AUTOMATIC;
    SetAccess(blAutomatic ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  } else if (!DbRuleBitonalBin(iBin)) {
    DbRuleLogBin(iBin);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CCOLORBALANCEAUTOMATICAGGRESSIVENESS::FixCurrent() {
  return AnyChangedInBin(this, Follows::kaiIds) ? FixAccess() : DB_STS_SUCCESS;
}

// ---- Brightness and contrast -----------------------------------------------------------------------------------

EOSSTS CCOLORBRIGHTNESSMODE::FixDefault() { return ModeDefault(this, "colorbrightnessmode"); }

EOSSTS CBRIGHTNESS::FixAccess() {
  if (DbRuleColourBin(GetBin())) BrightnessAccess(this);
  return DB_STS_SUCCESS;
}

EOSSTS CBRIGHTNESS::FixCurrent() {
  return AnyChangedInBin(this, Follows::kaiIds) ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CCONTRAST::FixAccess() {
  const int iBin = GetBin();
  if (DbRuleBitonalBin(iBin))
    SetAccess(ContrastMethod(ModeOf(DB_ID_HALFTONES, iBin)) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  else if (DbRuleColourBin(iBin))
    BrightnessAccess(this);
  else
    OSLOG(OS_LOG_ASSERT, "Unknown bin ...%d", iBin);
  return DB_STS_SUCCESS;
}

EOSSTS CCONTRAST::FixCurrent() {
  return AnyChangedInBin(this, Follows::kaiIds) ? FixAccess() : DB_STS_SUCCESS;
}
