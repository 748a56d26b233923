// db_rulesmodel_inquiry.h: models for the setting-rule tests built from
// canned report inquiries (tests/database/data/inquiry/), configured the way
// the device layer configures a database: the built-in database, the
// inquiries kept per side, the model's DBCONFIG block, their processing and,
// with DbInquiryModelConfigure, the model default pass.
//
// The models:
//   FeederFlatbed()   SIMDUPLEX1's feeder with a flatbed device inquiry
//                     ("modeldirectoryflatbed", "flatbedtype", papersource
//                     adf/elevator250/flatbed, "papersourcedefaultflatbed"
//                     flatbed, "snaptosize", "flatbedmultidoclocate", a
//                     ledger sheet: 13200 x 20400)
//   SimplexBitonal()  one side, bitonal only (SIMINQUIRY1: the block adds
//                     nothing, the inquiry is the whole model)
//   LetterSheet()     SIMDUPLEX1 with an 8.5-inch (10200) sheet
//   Windows(n)        SIMDUPLEX1 with windows 0 to n-1 in use
//   EdgeFillNone()    SIMDUPLEX1's lists, "edgefill" listing only none
// Needs testsupport::SourceDir().
#pragma once

#include <string>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_rulesmodel.h"
#include "db_simmodel.h"

struct DbInquiryModel {
  const char* szBlock = "SIMDUPLEX1";             // the DBCONFIG block the "model" picks
  const char* szAdfDevice = "adf_device.xml";      // the feeder's device inquiry
  const char* szAdfInterfaceOpen = "adf_interfaceopen.xml";
  const char* szFlatbedDevice = nullptr;           // the flatbed's device inquiry, if any
  int iWindows = 1;                                // windows in use
  const char* szModelDb = nullptr;                 // a model override text (<db>...</db>)
};

namespace inquirymodel {

inline DbInquiryModel FeederFlatbed() {
  DbInquiryModel model;
  model.szFlatbedDevice = "feederflatbed_flatbed.xml";
  return model;
}

inline DbInquiryModel SimplexBitonal() {
  DbInquiryModel model;
  model.szBlock = "SIMINQUIRY1";
  model.szAdfDevice = "simplexbitonal_device.xml";
  return model;
}

inline DbInquiryModel LetterSheet() {
  DbInquiryModel model;
  model.szAdfDevice = "letter_device.xml";
  return model;
}

// The windows a model's override database gives: WINDOW lists 0 to n-1,
// WINDOWBIN their window bins (the override text of this tree carries
// defaults only, so the lists are added as DbRulesConfigure adds them).
inline DbInquiryModel Windows(int a_iWindows) {
  DbInquiryModel model;
  model.iWindows = a_iWindows;
  model.szModelDb =
      "<db><enum id='DB_ID_WINDOW'><bin id='DB_BIN_MACHINE'><default>DB_ID_WINDOW_ENUM_BASE</default></bin></enum>"
      "</db>";
  return model;
}

inline DbInquiryModel EdgeFillNone() {
  DbInquiryModel model;
  model.szBlock = "SIMINQUIRY1";
  model.szAdfDevice = "edgefillnone_device.xml";
  return model;
}

}  // namespace inquirymodel

// Everything up to the model default pass, so that a test can still edit
// the model configuration: false when a step fails.
inline bool DbInquiryModelLoad(CDatabase& a_db, const DbInquiryModel& a_model) {
  simmodel::BuiltInDatabase();
  auto Load = [&a_db](const char* a_szFile, bool a_blInterfaceOpen, int a_iFirmware) {
    return !a_szFile ||
           a_db.ConfigLoadReportInquiry(simmodel::Inquiry(a_szFile).c_str(), 0, a_blInterfaceOpen, false, a_iFirmware);
  };
  if (!Load(a_model.szAdfInterfaceOpen, true, 1) || !Load(a_model.szAdfDevice, false, 1) ||
      !Load(a_model.szFlatbedDevice, false, 2))
    return false;
  if (!a_db.ConfigProcessReportInquiry(a_model.szBlock, nullptr)) return false;
  if (a_model.szModelDb && a_db.GetDbConfig()->SetModelDb(a_model.szModelDb) != DB_STS_SUCCESS) return false;
  rulesmodel::ListWindows(a_model.iWindows);
  return true;
}

// The model loaded and its default pass run.
inline bool DbInquiryModelConfigure(CDatabase& a_db, const DbInquiryModel& a_model) {
  if (!DbInquiryModelLoad(a_db, a_model)) return false;
  a_db.FixDefaultAll();
  return true;
}
