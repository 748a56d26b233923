// db_id_ecdotuning.cpp: the rules of ECDOAGGRESSIVENESS, ECDOINCLUDENONDROPPED
// and ECDOTREATASCOLOR.
#include "db_id_ecdotuning.h"

#include "db_rules.h"
#include "db_rules_ecdo.h"
#include "db_rules_image.h"

namespace {

int EcdoOfBin(int a_iBin) { return DbRuleValue(DbRulePresent(DB_ID_ECDO, a_iBin), DB_ID_ECDO_ENUM_NONE); }

// The access of the aggressiveness in a bin whose dropouts apply.
EDBACCESS AggressivenessAccess(int a_iBin, bool a_blSelected, bool a_blAny) {
  if (EcdoOfBin(a_iBin) == DB_ID_ECDO_ENUM_NONE) return DB_ACCESS_READWRITEHIDDEN;
  if (a_blSelected) return DB_ACCESS_READWRITE;
  return a_blAny ? DB_ACCESS_DISABLED : DB_ACCESS_READWRITEHIDDEN;
}

// The access of including non-dropped colours in a bin whose dropouts apply.
EDBACCESS NonDroppedAccess(int a_iBin) {
  return EcdoOfBin(a_iBin) == DB_ID_ECDO_ENUM_NONE ? DB_ACCESS_READWRITEHIDDEN : DB_ACCESS_READWRITE;
}

// True when the dropouts apply to the object's bin: a bitonal bin, or a
// colour bin set to gray; logs a bin outside the camera bins.
bool DropoutsApply(CDbDatum* a_p, bool* a_pblCameraBin) {
  const int iBin = a_p->GetBin();
  *a_pblCameraBin = DbRuleBitonalBin(iBin) || DbRuleColourBin(iBin);
  if (!*a_pblCameraBin) DbRuleLogBin(iBin);
  return DbRuleBitonalBin(iBin) || (DbRuleColourBin(iBin) && DbRuleGray(a_p->GetWindow(), iBin));
}

// A change that moves the tuning's access: the bin's dropout, custom
// dropout or format, or a window bin of this bin.
template <class T>
EOSSTS ReactToDropout(T* a_p) {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  bool blRefix = false;
  if (m.iId == DB_ID_ECDO || m.iId == DB_ID_ECDOCUSTOM || m.iId == DB_ID_IMAGEFORMAT) blRefix = m.iBin == a_p->GetBin();
  if (m.iId == DB_ID_WINDOWBIN) {
    int iWindow = 0, iBin = 0;
    blRefix = CDatabase::DecomposeWindowBin(m.iValue, &iWindow, &iBin) && iBin == a_p->GetBin();
  }
  return blRefix ? a_p->FixAccess() : DB_STS_SUCCESS;
}

}  // namespace

// ---- ECDOAGGRESSIVENESS -----------------------------------------------------------------------------------------

EOSSTS CECDOAGGRESSIVENESS::FixAccess() {
  if (!DbRuleEcdoGate(this)) return DB_STS_SUCCESS;
  const bool blSelected = DbRuleEcdoKind(EcdoOfBin(GetBin()), DB_ECDO_ALGORITHM_MULTIPLECOLOR);
  const bool blAny = DbRuleEcdoAnyKind(DB_ECDO_ALGORITHM_MULTIPLECOLOR);
  bool blCameraBin = false;
  if (DropoutsApply(this, &blCameraBin))
    SetAccess(AggressivenessAccess(GetBin(), blSelected, blAny));
  else if (blCameraBin)
    SetAccess(DB_ACCESS_READWRITEHIDDEN);
  return DB_STS_SUCCESS;
}

EOSSTS CECDOAGGRESSIVENESS::FixCurrent() { return ReactToDropout(this); }

EOSSTS CECDOAGGRESSIVENESS::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return GetAccess() == DB_ACCESS_READWRITE ? CDbRange::MakeXml(a_lValue, a_edbdevicedata) : DB_STS_SUCCESS;
}

// ---- ECDOINCLUDENONDROPPED --------------------------------------------------------------------------------------

EOSSTS CECDOINCLUDENONDROPPED::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !pdatabase->ConfigExists("ecdoincludenondropped", DB_CONFIGTARGET_ADF)) {
    SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  return CDbEnum::FixDefault();
}

EOSSTS CECDOINCLUDENONDROPPED::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  if (!pdatabase->IsIdSupported(DB_ID_ECDO) || !pdatabase->IsIdSupported(DB_ID_ECDOINCLUDENONDROPPED)) {
    SetAccess(DB_ACCESS_DISABLED);
    return DB_STS_SUCCESS;
  }
  bool blCameraBin = false;
  if (DropoutsApply(this, &blCameraBin))
    SetAccess(NonDroppedAccess(GetBin()));
  else if (blCameraBin)
    SetAccess(DB_ACCESS_READWRITEHIDDEN);
  return DB_STS_SUCCESS;
}

EOSSTS CECDOINCLUDENONDROPPED::FixCurrent() { return ReactToDropout(this); }

EOSSTS CECDOINCLUDENONDROPPED::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  if (GetAccess() != DB_ACCESS_READWRITE) return DB_STS_SUCCESS;
  return CDbEnum::MakeXml(DbRuleInPreview() ? (long)DB_ID_ECDOINCLUDENONDROPPED_ENUM_FALSE : a_lValue, a_edbdevicedata);
}

// ---- ECDOTREATASCOLOR -------------------------------------------------------------------------------------------

EOSSTS CECDOTREATASCOLOR::FixDefault() {
  if (!DbRuleEcdoGate(this) || !DbRuleFeatureGate(this, "ecdocustom")) return DB_STS_SUCCESS;
  return CDbEnum::FixDefault();
}

EOSSTS CECDOTREATASCOLOR::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  // A model without colour dropout has no ECDO object to read.
  CDbDatum* pEcdo = pdatabase->Find(DB_ID_ECDO);
  const bool blFormData = pEcdo && DbRuleEcdoKind(pdatabase->GetCurrentLong(pEcdo), "normalformdata");
  SetAccess(blFormData ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS CECDOTREATASCOLOR::FixCurrent() {
  DbModified m;
  return DbRuleModified(&m) ? FixAccess() : DB_STS_SUCCESS;
}

EOSSTS CECDOTREATASCOLOR::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  return GetAccess() == DB_ACCESS_READWRITE ? CDbEnum::MakeXml(a_lValue, a_edbdevicedata) : DB_STS_SUCCESS;
}
