// db_rulesmodel.h: models for the setting-rule tests. Each starts from the
// simulated duplex model SIMDUPLEX1 (db_simmodel.h) and is edited before
// the model default pass: without "duplex", without an image kind, or with
// more windows (as a model's override database would give them: WINDOW
// lists windows 0 to n-1 and WINDOWBIN their window bins, bitonal first).
// Needs testsupport::SourceDir().
#pragma once

#include <initializer_list>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_simmodel.h"

struct DbRulesModel {
  bool blDuplex = true;
  bool blBitonal = true;  // "bw"
  bool blColour = true;   // "rgb_24" and "gray_8"
  int iWindows = 1;
};

namespace rulesmodel {

inline void ListWindows(int a_iWindows) {
  CDbEnum* pWindow = static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_WINDOW, DB_BIN_MACHINE));
  CDbEnum* pWindowBin = static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_WINDOWBIN, DB_BIN_MACHINE));
  for (int w = 0; w < a_iWindows; w++) {
    pWindow->AddDefaultItem(w);
    pWindow->AddCurrentItem(w);
    for (int k : {0, 2, 1, 3}) {
      pWindowBin->AddDefaultItem(w * 4 + k);
      pWindowBin->AddCurrentItem(w * 4 + k);
    }
  }
}

}  // namespace rulesmodel

// The model configured as the device layer configures it: false when a
// step before the default pass fails.
inline bool DbRulesConfigure(CDatabase& a_db, const DbRulesModel& a_model) {
  simmodel::BuiltInDatabase();
  if (!a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_interfaceopen.xml").c_str(), 0, true, false, 1) ||
      !a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_device.xml").c_str(), 0, false, false, 1))
    return false;
  a_db.ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
  if (!a_db.ConfigProcessReportInquiry(nullptr, nullptr)) return false;
  if (!a_model.blDuplex) a_db.ConfigDelete("duplex", DB_CONFIGTARGET_COMMON);
  if (!a_model.blBitonal) a_db.ConfigEnumDelete("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  if (!a_model.blColour) {
    a_db.ConfigEnumDelete("imageformat", "rgb_24", DB_CONFIGTARGET_COMMON);
    a_db.ConfigEnumDelete("imageformat", "gray_8", DB_CONFIGTARGET_COMMON);
  }
  rulesmodel::ListWindows(a_model.iWindows);
  a_db.FixDefaultAll();
  return true;
}

// Reading and storing the way the rule tests do.
namespace rulesmodel {

inline CDbDatum* Camera(int a_iWindow, int a_iBin) {
  return CDbDatum::DbDatumFind(a_iWindow, DB_ID_CAMERAENABLE, a_iBin);
}
inline int CameraValue(int a_iWindow, int a_iBin) { return Camera(a_iWindow, a_iBin)->GetCurrentLongNoCallback(); }
inline int Access(int a_iId, int a_iBin) { return (int)CDbDatum::Slot(0, a_iId, a_iBin)->GetAccess(); }
inline int Value(int a_iId, int a_iBin = DB_BIN_MACHINE) {
  return CDbDatum::Slot(0, a_iId, a_iBin)->GetCurrentLongNoCallback();
}
inline CDbEnum* Enum(int a_iId, int a_iBin = DB_BIN_MACHINE) {
  return static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, a_iBin));
}
// The current list of a window-0 enumeration.
inline std::vector<int> Items(int a_iId, int a_iBin = DB_BIN_MACHINE) {
  std::vector<int> vec;
  CDbEnum* p = Enum(a_iId, a_iBin);
  for (int i = 0; i < p->GetCurrentItemCount(); i++) vec.push_back(p->GetCurrentItem(i));
  return vec;
}
// The four cameras of a window, bins 2-5, as 1 (false) and 2 (true).
inline std::vector<int> Cameras(int a_iWindow) {
  std::vector<int> vec;
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) vec.push_back(CameraValue(a_iWindow, b));
  return vec;
}
// Sets the four cameras of a window without any rule (a test's start state).
inline void SetCameras(int a_iWindow, std::initializer_list<int> a_list) {
  int b = DB_BIN_BITONAL_FRONT;
  for (int i : a_list) Camera(a_iWindow, b++)->SetCurrentLongSimple(i);
}

}  // namespace rulesmodel
