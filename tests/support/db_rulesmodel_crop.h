// db_rulesmodel_crop.h: SIMDUPLEX1 (db_rulesmodel.h) with model keys added
// or removed before the model default pass, for the rules of cropping,
// multi-document location and image merge: a flatbed beside the feeder
// with "flatbedmultidoclocate", an "imagemerge" enumeration, a short
// "imagecroppingmode" list. Needs testsupport::SourceDir().
#pragma once

#include <string>
#include <vector>

#include "db_rulesmodel.h"

struct DbCropModel {
  DbRulesModel rules;
  bool blFlatbed = false;               // papersource adf, flatbed, adfflatbed; "flatbedmultidoclocate"
  std::vector<std::string> vecMerge;    // "imagemerge" words; none: no enumeration
  std::vector<std::string> vecCropping; // "imagecroppingmode" words; none: the model's own
};

// The model configured as the device layer configures it, with the edits
// above: false when a step before the default pass fails.
inline bool DbCropConfigure(CDatabase& a_db, const DbCropModel& a_model) {
  simmodel::BuiltInDatabase();
  if (!a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_interfaceopen.xml").c_str(), 0, true, false, 1) ||
      !a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_device.xml").c_str(), 0, false, false, 1))
    return false;
  a_db.ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
  if (!a_db.ConfigProcessReportInquiry(nullptr, nullptr)) return false;
  const DbRulesModel& r = a_model.rules;
  if (!r.blDuplex) a_db.ConfigDelete("duplex", DB_CONFIGTARGET_COMMON);
  if (!r.blBitonal) a_db.ConfigEnumDelete("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  if (!r.blColour) {
    a_db.ConfigEnumDelete("imageformat", "rgb_24", DB_CONFIGTARGET_COMMON);
    a_db.ConfigEnumDelete("imageformat", "gray_8", DB_CONFIGTARGET_COMMON);
  }
  if (a_model.blFlatbed) {
    a_db.ConfigAdd("flatbedmultidoclocate", DB_CONFIGTARGET_COMMON);
    a_db.ConfigAdd("flatbedtype", DB_CONFIGTARGET_COMMON);  // the paper source offers a flatbed only with one
    for (const char* sz : {"adfflatbed", "flatbed"}) a_db.ConfigEnumAdd("papersource", sz, DB_CONFIGTARGET_COMMON);
  }
  for (const std::string& str : a_model.vecMerge) a_db.ConfigEnumAdd("imagemerge", str.c_str(), DB_CONFIGTARGET_COMMON);
  if (!a_model.vecCropping.empty()) {
    for (const char* sz : {"automatic", "aggressive", "fixed", "relative", "longpaper"})
      a_db.ConfigEnumDelete("imagecroppingmode", sz, DB_CONFIGTARGET_COMMON);
    for (const std::string& str : a_model.vecCropping)
      a_db.ConfigEnumAdd("imagecroppingmode", str.c_str(), DB_CONFIGTARGET_COMMON);
  }
  rulesmodel::ListWindows(r.iWindows);
  a_db.FixDefaultAll();
  return true;
}
