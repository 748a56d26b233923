// db_id_halftones.cpp: the rules of HALFTONES and the adaptive-method test.
#include "db_id_halftones.h"

#include "db_rules.h"

namespace {

constexpr int ATP = DB_ID_HALFTONES_ENUM_ATP;
constexpr int HALFTONES_FIXED = DB_ID_HALFTONES_ENUM_FIXED;
constexpr int QUALITYCHECK = DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGWITHQUALITYCHECK;
constexpr int BASIC = DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDINGBASIC;

// Fixed thresholding is listed too; callers of HalftonesAdaptive that do not want it pass
// a_blWithFixed as false.
const int s_aiAdaptive[] = {ATP, HALFTONES_FIXED, DB_ID_HALFTONES_ENUM_ADAPTIVETHRESHOLDING, QUALITYCHECK, BASIC};

}  // namespace

bool HalftonesAdaptive(int a_iBin, bool a_blWithFixed) {
  const int iMethod = DbRuleValue(DbRulePresent(DB_ID_HALFTONES, a_iBin), 0);
  // With a_blWithFixed false, ATP gives true but HALFTONES_FIXED gives false at once.
  for (int i : s_aiAdaptive)
    if (i == iMethod) return a_blWithFixed || i != HALFTONES_FIXED;
  return false;
}

EOSSTS FixAccessByHalftones(CDbDatum* a_p) {
  // Passing true keeps the dependent setting writable under fixed thresholding as well.
  if (a_p) a_p->SetAccess(HalftonesAdaptive(a_p->GetBin(), true) ? DB_ACCESS_READWRITE : DB_ACCESS_DISABLED);
  return DB_STS_SUCCESS;
}

EOSSTS FixCurrentByHalftones(CDbDatum* a_p) {
  DbModified m;
  // Only a change in the object's own bin counts, as the method is read per bin.
  if (a_p && DbRuleModified(&m) && m.iId == DB_ID_HALFTONES && m.iBin == a_p->GetBin()) FixAccessByHalftones(a_p);
  return DB_STS_SUCCESS;
}

EOSSTS CHALFTONES::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  // The quality check needs both entries; lacking either one removes it.
  if (!pdatabase->ConfigEnumExists("app_binarizationmode", "adaptivethresholdingwithqualitycheck",
                                   DB_CONFIGTARGET_COMMON) ||
      !pdatabase->ConfigEnumExists("app_binarizationmode_action", "support", DB_CONFIGTARGET_COMMON)) {
    DeleteDefaultItem(QUALITYCHECK);
    FixDefaultReset();
  }
  // Tested separately from the quality check, so one model can lose both methods before the base
  // rules see the list.
  if (!pdatabase->ConfigExists("adaptivethresholdingbasic", DB_CONFIGTARGET_COMMON)) {
    DeleteDefaultItem(BASIC);
    FixDefaultReset();
  }
  return CDbEnum::FixDefault();
}
