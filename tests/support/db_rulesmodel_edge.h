// db_rulesmodel_edge.h: configured models for the edge-fill, border,
// rotation and deskew rule tests: SIMDUPLEX1 as DbRulesConfigure sets it up,
// with the model configuration edited before the default pass (an
// "edgefill" enumeration listing only none, or none at all), and the
// readers of ranges and sent elements those tests share.
#pragma once

#include <functional>
#include <string>

#include "db_cdbrange.h"
#include "db_rulesmodel.h"
#include "db_taskrecorder.h"

namespace rulesmodeledge {

// DbRulesConfigure with a_fnEdit run on the model configuration just
// before the default pass.
inline bool Configure(CDatabase& a_db, const std::function<void(CDatabase&)>& a_fnEdit) {
  simmodel::BuiltInDatabase();
  if (!a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_interfaceopen.xml").c_str(), 0, true, false, 1) ||
      !a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_device.xml").c_str(), 0, false, false, 1))
    return false;
  a_db.ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
  if (!a_db.ConfigProcessReportInquiry(nullptr, nullptr)) return false;
  rulesmodel::ListWindows(1);
  if (a_fnEdit) a_fnEdit(a_db);
  a_db.FixDefaultAll();
  return true;
}

// An "edgefill" enumeration of one word, as a model that paints no fill.
inline void EdgeFillNoneOnly(CDatabase& a_db) {
  for (const char* sz : {"white", "black", "automatic", "automaticwithtear"})
    a_db.ConfigEnumDelete("edgefill", sz, DB_CONFIGTARGET_COMMON);
}
// No "edgefill" enumeration at all.
inline void NoEdgeFill(CDatabase& a_db) {
  EdgeFillNoneOnly(a_db);
  a_db.ConfigEnumDelete("edgefill", "none", DB_CONFIGTARGET_COMMON);
  a_db.ConfigDelete("edgefill", DB_CONFIGTARGET_COMMON);
}

inline CDbRange* Range(int a_iId, int a_iBin) { return static_cast<CDbRange*>(CDbDatum::Slot(0, a_iId, a_iBin)); }

// The content of the first <a_szName> element of a text, "" without one.
inline std::string Element(const std::string& a_str, const char* a_szName) {
  const std::string strOpen = std::string("<") + a_szName + ">";
  const size_t at = a_str.find(strOpen);
  if (at == std::string::npos) return "";
  const size_t from = at + strOpen.size();
  return a_str.substr(from, a_str.find('<', from) - from);
}

// The windowadd task of a window bin ("window_00<bin>") of a recorded
// MakeXmlAll, "" without one.
inline std::string WindowAdd(const Recorder& a_rec, int a_iBin) {
  const std::string strId = "<windowid>window_00" + std::to_string(a_iBin) + "</windowid>";
  for (const Sent& s : a_rec.vecDevice)
    if (s.strTask.find("<windowadd>") != std::string::npos && s.strTask.find(strId) != std::string::npos)
      return s.strTask;
  return "";
}

}  // namespace rulesmodeledge
