// db_simmodel.h: the simulated duplex model SIMDUPLEX1 configured the way
// the device layer configures a database when it opens the scanner: the
// built-in database, the model's canned report inquiries
// (tests/database/data/inquiry/), their processing and the model default
// pass. Needs testsupport::SourceDir().
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "testpaths.h"
#include "testsupport.h"

namespace simmodel {

inline std::vector<std::string> Split(const std::string& a_str, char a_c) {
  std::vector<std::string> vec;
  std::stringstream ss(a_str);
  for (std::string str; std::getline(ss, str, a_c);) vec.push_back(str);
  return vec;
}

inline int AccessFromName(const std::string& a_str) {
  static const char* const s_asz[] = {"UNDEFINED",         "DISABLED",        "HIDDEN",         "READONLY", "READWRITE",
                                      "READWRITEDISABLED", "READWRITEHIDDEN", "READONLYHIDDEN", "ENABLED"};
  for (int i = 0; i < 9; i++)
    if (a_str == s_asz[i]) return i;
  return 0;
}

// One setting object as the built-in record describes it.
inline void ApplyRecord(CDbDatum* a_p, int a_iId, int a_iBin, int a_iAccess, int a_iDevice,
                        const std::string& a_strDefault, const std::string& a_strLimits) {
  if (CDbEnum* pdbenum = dynamic_cast<CDbEnum*>(a_p)) {
    const int iDefault = atoi(a_strDefault.c_str());
    pdbenum->InitEnumLong((EDBID)a_iId, (EDBBIN)a_iBin, (EDBACCESS)a_iAccess, (EDBDEVICEDATA)a_iDevice, iDefault,
                          iDefault);
    std::vector<int> vec;
    const DbLookup2* pdblookup2 = a_p->GetLookup();
    if (a_strLimits == "*") {
      for (int k = 0; pdblookup2 && k < pdblookup2->i32EnumCount; k++)
        vec.push_back((int)pdblookup2->pdblookup2enum[k].u32Value);
    } else {
      for (const std::string& str : Split(a_strLimits, ',')) vec.push_back(atoi(str.c_str()));
    }
    for (int i : vec) {
      pdbenum->AddDefaultItem(i);
      pdbenum->AddCurrentItem(i);
    }
  } else if (CDbRange* pdbrange = dynamic_cast<CDbRange*>(a_p)) {
    int iMin = 0, iMax = 0, iStep = 1;
    sscanf(a_strLimits.c_str(), "%d..%d/%d", &iMin, &iMax, &iStep);
    const int iDefault = atoi(a_strDefault.c_str());
    pdbrange->InitRangeLong((EDBID)a_iId, (EDBBIN)a_iBin, (EDBACCESS)a_iAccess, (EDBDEVICEDATA)a_iDevice, iDefault,
                            iMin, iMax, iStep, iDefault, iMin, iMax, iStep);
  } else if (CDbString* pdbstring = dynamic_cast<CDbString*>(a_p)) {
    const std::string strText = a_strDefault == "-" ? "" : a_strDefault;
    pdbstring->InitString((EDBID)a_iId, (EDBBIN)a_iBin, (EDBACCESS)a_iAccess, (EDBDEVICEDATA)a_iDevice,
                          (size_t)atoi(a_strLimits.c_str()), strText.c_str(), strText.c_str(), "", "");
  }
}

// The built-in database from its source table (database/catalogue/
// db_settings.tsv): access, device data, default and limits of each
// setting, the bitonal record in bins 2 and 3, the colour one in 4 and 5.
// It stands in for applying the built-in profile, which profiles do and
// which this library does not have yet.
inline void BuiltInDatabase() {
  std::stringstream ss(testsupport::ReadFile(std::string(testsupport::SourceDir()) + "/database/catalogue/db_settings.tsv"));
  for (std::string strLine; std::getline(ss, strLine);) {
    if (strLine.empty() || strLine[0] == '#') continue;
    const std::vector<std::string> vec = Split(strLine, '\t');
    if (vec.size() < 13) continue;
    const int iId = atoi(vec[1].c_str());
    const int iAccess = AccessFromName(vec[8]);
    const int iDevice = vec[7] == "FWADFFLATBED" ? DB_DEVICEDATA_FWADFFLATBED : DB_DEVICEDATA_NONE;
    if (vec[3] == "machine") {
      if (CDbDatum* p = CDbDatum::Slot(0, iId, DB_BIN_MACHINE))
        ApplyRecord(p, iId, DB_BIN_MACHINE, iAccess, iDevice, vec[9], vec[10]);
      continue;
    }
    for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) {
      const bool blColour = b >= DB_BIN_COLOR_FRONT;
      const std::string& strDefault = blColour && vec[11] != "-" ? vec[11] : vec[9];
      const std::string& strLimits = blColour && vec[12] != "-" ? vec[12] : vec[10];
      if (CDbDatum* p = CDbDatum::Slot(0, iId, b)) ApplyRecord(p, iId, b, iAccess, iDevice, strDefault, strLimits);
    }
  }
}

inline std::string Inquiry(const char* a_szName) {
  return testsupport::ReadFile(std::string(testsupport::SourceDir()) + "/tests/database/data/inquiry/" + a_szName);
}

}  // namespace simmodel

// Built-in database, the feeder's interface-open and device inquiries, the
// model name, ProcessReportInquiry and FixDefaultAll: false when a step
// before the default pass fails.
inline bool SimModelConfigure(CDatabase& a_db) {
  simmodel::BuiltInDatabase();
  if (!a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_interfaceopen.xml").c_str(), 0, true, false, 1) ||
      !a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_device.xml").c_str(), 0, false, false, 1))
    return false;
  a_db.ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
  if (!a_db.ConfigProcessReportInquiry(nullptr, nullptr)) return false;
  a_db.FixDefaultAll();
  return true;
}
