// db_id_calibrationtype.cpp: the rules of CALIBRATIONTYPE.
#include "db_id_calibrationtype.h"

#include "db_rules.h"

namespace {

// Keeps the list of calibration kinds in step with the device. FixDefault and FixCurrent both
// rebuild it through BuildList, which takes the configured kinds or, failing such a key, the
// default items trimmed for the target. Only when it returns true do they open access and choose a
// value; on false the fallback is already selected and hidden, and FixAccess preserves that state.
constexpr const char* kCalibrationTypeKey = "calibrationtype";

// The kinds a flatbed cannot run; the second list also drops the
// magnification test (a device switched by FIRMWARE).
const int s_aiNotOnFlatbed[] = {DB_ID_CALIBRATIONTYPE_ENUM_UDDS, DB_ID_CALIBRATIONTYPE_ENUM_MAGNIFICATION,
                                DB_ID_CALIBRATIONTYPE_ENUM_PATCHREADER, DB_ID_CALIBRATIONTYPE_ENUM_MAGNIFICATIONTEST};

// Rebuilds the current list for the target: true when it holds kinds;
// else it holds "image" alone, selected and hidden.
bool BuildList(CCALIBRATIONTYPE* a_p, EDBCONFIGTARGET a_edbconfigtarget, size_t a_sizetDropped) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // Both branches below only add to the list, so kinds of the previous device would survive
  // without this.
  a_p->DeleteAllCurrentItems();
  if (pdatabase && pdatabase->ConfigExists("calibrationtypeenabled", a_edbconfigtarget)) {
    BuildListFromDbConfig(a_p, a_edbconfigtarget);
  } else {
    for (int i = 0; i < a_p->GetDefaultItemCount(); i++) a_p->AddCurrentItem(a_p->GetDefaultItem(i));
    // a_sizetDropped counts leading entries of s_aiNotOnFlatbed: 3 stops before the magnification
    // test, 4 includes it. The order of that array therefore matters.
    if (a_edbconfigtarget == DB_CONFIGTARGET_FLATBED)
      for (size_t i = 0; i < a_sizetDropped; i++) a_p->DeleteCurrentItem(s_aiNotOnFlatbed[i]);
    if (a_p->HasCurrentItem(DB_ID_CALIBRATIONTYPE_ENUM_IMAGE))
      a_p->DeleteCurrentItem(DB_ID_CALIBRATIONTYPE_ENUM_IMAGENOTARGET);
  }
  // Also catches a configured list whose names all failed to match, since the status of
  // BuildListFromDbConfig is not looked at.
  if (a_p->GetCurrentItemCount() > 0) return true;
  a_p->AddCurrentItem(DB_ID_CALIBRATIONTYPE_ENUM_IMAGE);
  a_p->SetCurrentLong(DB_ID_CALIBRATIONTYPE_ENUM_IMAGE);
  a_p->SetAccess(DB_ACCESS_HIDDEN);
  return false;
}

}  // namespace

EOSSTS BuildListFromDbConfig(CCALIBRATIONTYPE* a_p, EDBCONFIGTARGET a_edbconfigtarget) {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  const DbLookup2* pdblookup2 = pdatabase ? pdatabase->LookupEdbid(DB_ID_CALIBRATIONTYPE) : nullptr;
  if (!a_p || !pdblookup2) return DB_STS_FAIL;
  for (const char* sz = pdatabase->ConfigEnumGetFirst(kCalibrationTypeKey, a_edbconfigtarget); sz;
       sz = pdatabase->ConfigEnumGetNext(kCalibrationTypeKey, sz, a_edbconfigtarget)) {
    // A name without a lexicon entry, or whose value is no default item, is skipped without an
    // error. The name itself is the cursor for the next step.
    const DbLookup2Enum* p = pdatabase->LookupLexiconEnum(pdblookup2, sz);
    if (p && a_p->HasDefaultItem((int)p->u32Value)) a_p->AddCurrentItem((int)p->u32Value);
  }
  return DB_STS_SUCCESS;
}

EOSSTS CCALIBRATIONTYPE::FixAccess() {
  const EDBACCESS edbaccess = GetAccess();
  if (edbaccess == DB_ACCESS_UNDEFINED || edbaccess == DB_ACCESS_HIDDEN) return DB_STS_SUCCESS;
  SetAccess(GetCurrentItemCount() > 0 ? DB_ACCESS_READWRITE : DB_ACCESS_HIDDEN);
  return DB_STS_SUCCESS;
}

EOSSTS CCALIBRATIONTYPE::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m) || m.pdbdatum == this || m.iId != DB_ID_FIRMWARE || !GetDatabase()) return DB_STS_SUCCESS;
  const bool blFlatbed = GetDatabase()->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED;
  if (BuildList(this, blFlatbed ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF, 4)) {
    SetAccess(DB_ACCESS_READWRITE);
    // Item 0 exists here because BuildList returned true.
    SetCurrentLong(HasCurrentItem(GetDefaultLong()) ? GetDefaultLong() : GetCurrentItem(0));
  }
  // Runs after the new kind is stored, and for the hidden fallback too, because the keep-image
  // access depends on the kind.
  CDbDatum* pKeep = CDbDatum::Slot(0, DB_ID_CALIBRATEKEEPIMAGE, DB_BIN_MACHINE);
  if (DbRuleAccessible(pKeep)) static_cast<CDbEnum*>(pKeep)->FixAccess();
  return DB_STS_SUCCESS;
}

EOSSTS CCALIBRATIONTYPE::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  const bool blFlatbed = pdatabase && pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  if (BuildList(this, blFlatbed ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF, 3)) {
    SetAccess(DB_ACCESS_READWRITE);
    if (!HasCurrentItem(GetDefaultLong())) SetCurrentLong(GetCurrentItem(0));
  }
  return CDbEnum::FixDefault();
}
