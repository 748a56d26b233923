// db_rulesmodel_rframe.h: what the frame, page size and snap-to-size rule
// tests add to the rule models (db_rulesmodel.h): the model edited before
// the default pass (a sheet of another size, the "snaptosize" key), and the
// frame of a window and bin read in one go.
#pragma once

#include <functional>
#include <vector>

#include "db_rulesmodel.h"

// As DbRulesConfigure, with a_fnEdit run on the configured model before the
// default pass.
inline bool DbRulesConfigureEdited(CDatabase& a_db, const DbRulesModel& a_model,
                                   const std::function<void(CDatabase&)>& a_fnEdit) {
  simmodel::BuiltInDatabase();
  if (!a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_interfaceopen.xml").c_str(), 0, true, false, 1) ||
      !a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_device.xml").c_str(), 0, false, false, 1))
    return false;
  a_db.ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
  if (!a_db.ConfigProcessReportInquiry(nullptr, nullptr)) return false;
  if (!a_model.blDuplex) a_db.ConfigDelete("duplex", DB_CONFIGTARGET_COMMON);
  rulesmodel::ListWindows(a_model.iWindows);
  if (a_fnEdit) a_fnEdit(a_db);
  a_db.FixDefaultAll();
  return true;
}

namespace rulesmodel {

// Height, width, x offset and y offset of a window and bin (the window's
// copy, or the window-0 object).
inline std::vector<int> Frame(int a_iWindow, int a_iBin) {
  std::vector<int> vec;
  for (int iId : {DB_ID_FRAMEHEIGHT, DB_ID_FRAMEWIDTH, DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET}) {
    CDbDatum* p = CDbDatum::DbDatumFind(a_iWindow, iId, a_iBin);
    if (!p) p = CDbDatum::Slot(0, iId, a_iBin);
    vec.push_back(p->GetCurrentLongNoCallback());
  }
  return vec;
}

inline CDbRange* Range(int a_iId, int a_iBin) { return static_cast<CDbRange*>(CDbDatum::Slot(0, a_iId, a_iBin)); }

}  // namespace rulesmodel
