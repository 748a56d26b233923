// db_cdatabase_access.cpp: access levels the setting rules take from the
// model configuration (meters, calibrations, diagnostics, edge fill) and
// the ECDO (colour dropout) helpers.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_container.h"
#include "db_deviceheaders.h"
#include "os_coslog.h"

// The side the configuration is asked about: the flatbed while FIRMWARE
// names it, else the feeder.
static EDBCONFIGTARGET CurrentSide(CDatabase* a_pdatabase) {
  return a_pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
}

// When a_szEnabled exists for the current side, the a_szType list alone decides and
// a_blHideOnFlatbed is ignored. Without it, the setting stays usable unless the flatbed is current
// and the flag asks for hiding.
EOSSTS CDatabase::SetAccessMetersAndCals(CDbDatum* a_p, const char* a_szValue, bool a_blHideOnFlatbed,
                                         const char* a_szEnabled, const char* a_szType) {
  const EDBCONFIGTARGET edbconfigtarget = CurrentSide(this);
  EDBACCESS edbaccess;
  if (ConfigExists(a_szEnabled, edbconfigtarget))
    edbaccess = ConfigEnumExists(a_szType, a_szValue, edbconfigtarget) ? DB_ACCESS_READWRITE : DB_ACCESS_HIDDEN;
  else
    edbaccess = a_blHideOnFlatbed && edbconfigtarget == DB_CONFIGTARGET_FLATBED ? DB_ACCESS_HIDDEN : DB_ACCESS_READWRITE;
  return SetAccess(a_p, edbaccess);
}

EOSSTS CDatabase::SetAccessMeters(CDbDatum* a_p, const char* a_szValue, bool a_blHideOnFlatbed) {
  return SetAccessMetersAndCals(a_p, a_szValue, a_blHideOnFlatbed, "metertypeenabled", "metertype");
}

// Unlike the meters, there is no enabling item to ask first: a value not listed under
// "diagnostictype" for the current side is hidden.
EOSSTS CDatabase::SetAccessDiag(CDbDatum* a_p, const char* a_szValue) {
  const bool bl = ConfigEnumExists("diagnostictype", a_szValue, CurrentSide(this));
  return SetAccess(a_p, bl ? DB_ACCESS_READWRITE : DB_ACCESS_HIDDEN);
}

EDBACCESS CDatabase::FixAccessEdgeFill(CDbDatum* a_p) {
  if (!a_p) return DB_ACCESS_UNDEFINED;
  // Without a configured "edgefill" list the rule does not apply, so the edge keeps the access it
  // has.
  if (!ConfigEnumGetFirst("edgefill", DB_CONFIGTARGET_COMMON)) return a_p->GetAccess();
  CDbDatum* pFill = CDbDatum::DbDatumFind(a_p->GetWindow(), DB_ID_IMAGEEDGEFILL, a_p->GetBin());
  if (!pFill) return DB_ACCESS_UNDEFINED;
  if (pFill->GetAccess() == DB_ACCESS_UNDEFINED) {
    SetAccess(a_p, DB_ACCESS_UNDEFINED);
    return DB_ACCESS_UNDEFINED;
  }
  // Only the bottom edge goes on to narrow the fill list; for the other edges the fill's present
  // access has already settled the answer.
  if (a_p->GetId() != DB_ID_IMAGEEDGEBOTTOM) return a_p->GetAccess();
  FixDefaultEnumFromDbConfig(pFill, DB_CONFIGTARGET_COMMON, nullptr);
  // When narrowing leaves the single value 1, the fill setting is withdrawn together with the
  // bottom edge. A list of 1 and 2 would keep both.
  if (EnumGetDefaultItemCount(pFill) == 1 && EnumGetDefaultItem(pFill, 0) == 1) {
    SetAccess(pFill, DB_ACCESS_UNDEFINED);
    SetAccess(a_p, DB_ACCESS_UNDEFINED);
    return DB_ACCESS_UNDEFINED;
  }
  return a_p->GetAccess();
}

void CDatabase::ReloadEcdo() {
  if (!IsIdSupported(DB_ID_ECDO) || !IsIdSupported(DB_ID_LANGUAGE)) return;
  CDbDatum* pLanguage = nullptr;
  for (int b = DB_BIN_MACHINE; b <= DB_BIN_COLOR_REAR && !pLanguage; b++) {
    CDbDatum* p = CDbDatum::Slot(0, DB_ID_LANGUAGE, b);
    if (p && p->GetAccess() != 0) pLanguage = p;
  }
  // The mark must be set before the FixCurrent calls and is cleared after them, so it is in force
  // while the ECDO objects work out their current values.
  if (pLanguage) pLanguage->SetModified();
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++)
    if (CDbEnum* p = DbAsEnum(CDbDatum::Slot(0, DB_ID_ECDO, b))) p->FixCurrent();
  CDbDatum::ClearModified();
}

int CDatabase::IsEcdoMultipleColor(int a_iEcdo) {
  const DbEcdoHeader* pdbecdoheader = (const DbEcdoHeader*)DeviceGetEcdoHeader();
  if (!pdbecdoheader) return 0;
  // The length includes the terminator, so an algorithm name that merely begins with the marker
  // does not match.
  const size_t sizetMarker = strlen(DB_ECDO_ALGORITHM_MULTIPLECOLOR) + 1;
  for (int i = 0; i < DB_ECDO_HEADERS && pdbecdoheader[i].szEcdo[0]; i++) {
    if (pdbecdoheader[i].i32Value != a_iEcdo) continue;
    // The first header with this value decides; later headers with the same value are not looked
    // at.
    return memcmp(pdbecdoheader[i].szAlgorithm, DB_ECDO_ALGORITHM_MULTIPLECOLOR, sizetMarker) == 0 ? 1 : 0;
  }
  return 0;
}
