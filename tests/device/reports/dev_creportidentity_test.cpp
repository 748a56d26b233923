// Tests of the identity reports: the simulation choices of a simulated
// device, the flatbed's resource entries, and the version-number text.
#include <gtest/gtest.h>

#include <string>

#include "db_cdbversion.h"
#include "dev_creportversion.h"
#include "dev_reportsfixture.h"

namespace {

const std::string kSuccess = "<reportstatus><status>success</status></reportstatus>";

std::string Simulate(const std::string& a_strChildren) {
  return kSuccess + "<reportinterfaceopen><simulate>" + a_strChildren + "</simulate></reportinterfaceopen>";
}

}  // namespace

using DevReportIdentity = ReportsFixture;

// A model named like a flatbed listed before it (any case) is not a model;
// a later report with fewer models leaves the earlier ones beyond its count.
TEST_F(DevReportIdentity, SimulationRecord) {
  DbDeviceSimulation* psim = Db()->GetDeviceSimulation(true);
  ASSERT_TRUE(psim);
  EXPECT_EQ(Reply(Simulate("<simmodel>FB-200</simmodel><simulation>once</simulation>"
                           "<simflatbed>fb-200</simflatbed><simflatbedintegrated>FBI</simflatbedintegrated>"
                           "<simmodel>M1</simmodel><simmodel>Fb-200</simmodel><simmodel>fbi</simmodel>"
                           "<simmodel>M2</simmodel><simmodel>M3</simmodel><simmodel>M4</simmodel>"
                           "<simflag><id>a</id><value>1</value><text>first</text></simflag>"
                           "<simflag><id>b</id><value>2</value></simflag>")),
            0);
  EXPECT_STREQ(psim->szSimulation, "once");
  const char* aszModels[] = {"FB-200", "M1", "M2", "M3", "M4", ""};
  for (int i = 0; i < 6; i++) EXPECT_STREQ(psim->aszModel[i], aszModels[i]) << i;
  EXPECT_STREQ(psim->aszFlatbed[0], "fb-200");
  EXPECT_STREQ(psim->szFlatbedIntegrated, "FBI");
  EXPECT_STREQ(psim->adbsimulationflag[0].szId, "a");
  EXPECT_STREQ(psim->adbsimulationflag[0].szText, "first");
  EXPECT_STREQ(psim->adbsimulationflag[1].szValue, "2");
  EXPECT_STREQ(psim->adbsimulationflag[1].szText, "");
  // The requested record is another one.
  EXPECT_STREQ(Db()->GetDeviceSimulation(false)->aszModel[0], "");
  EXPECT_EQ(Reply(Simulate("<simmodel>N1</simmodel><simmodel>N2</simmodel><simmodel>N3</simmodel>")), 0);
  const char* aszAfter[] = {"N1", "N2", "N3", "M3", "M4", ""};
  for (int i = 0; i < 6; i++) EXPECT_STREQ(psim->aszModel[i], aszAfter[i]) << i;
}

// Copies are bounded by their fields and the counts by their lists: an
// overlong name leaves its field as it was; entries beyond the room are
// dropped with a log line.
TEST_F(DevReportIdentity, SimulationRecordStaysInItsBounds) {
  DbDeviceSimulation* psim = Db()->GetDeviceSimulation(true);
  std::string strModels, strFlatbeds, strFlags;
  for (int i = 0; i < DB_SIMULATION_MODELS + 3; i++) strModels += "<simmodel>M" + std::to_string(i) + "</simmodel>";
  for (int i = 0; i < DB_SIMULATION_FLATBEDS + 2; i++)
    strFlatbeds += "<simflatbed>F" + std::to_string(i) + "</simflatbed>";
  for (int i = 0; i < DB_SIMULATION_FLAGS + 2; i++)
    strFlags += "<simflag><id>I" + std::to_string(i) + "</id><value>v</value><text>t</text></simflag>";
  const std::string strLong(300, 'L');
  const std::string strLongText(2000, 'T');
  EXPECT_EQ(Reply(Simulate("<simulation>" + strLong + "</simulation>" + strFlatbeds + strModels + strFlags +
                           "<simflatbedintegrated>" + strLong + "</simflatbedintegrated>")),
            0);
  EXPECT_STREQ(psim->szSimulation, "");
  EXPECT_STREQ(psim->szFlatbedIntegrated, "");
  EXPECT_STREQ(psim->aszModel[DB_SIMULATION_MODELS - 1], ("M" + std::to_string(DB_SIMULATION_MODELS - 1)).c_str());
  EXPECT_STREQ(psim->aszFlatbed[DB_SIMULATION_FLATBEDS - 1], ("F" + std::to_string(DB_SIMULATION_FLATBEDS - 1)).c_str());
  EXPECT_STREQ(psim->adbsimulationflag[DB_SIMULATION_FLAGS - 1].szId,
               ("I" + std::to_string(DB_SIMULATION_FLAGS - 1)).c_str());
  EXPECT_TRUE(Log().Has("No room for another simulated model, <M32> dropped...", "dp_creportinterfaceopen"));
  EXPECT_TRUE(Log().Has("No room for another simulated flatbed, <F8> dropped...", "dp_creportinterfaceopen"));
  EXPECT_TRUE(Log().Has("No room for another simulation flag", "dp_creportinterfaceopen"));
  // An overlong flag text leaves the field; the entry still counts.
  EXPECT_EQ(Reply(Simulate("<simflag><id>x</id><text>" + strLongText + "</text></simflag><simflag><id>y</id></simflag>")),
            0);
  EXPECT_STREQ(psim->adbsimulationflag[0].szId, "x");
  EXPECT_STREQ(psim->adbsimulationflag[0].szText, "t");
  EXPECT_STREQ(psim->adbsimulationflag[1].szId, "y");
}

TEST_F(DevReportIdentity, FlatbedResourceEntries) {
  EXPECT_FALSE(Db()->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON));
  EXPECT_EQ(Reply(kSuccess + "<reportresource><flatbed>simflatbed1</flatbed><resource><devicetype>flatbed"
                             "</devicetype><devicefilename>device.so</devicefilename></resource></reportresource>"),
            0);
  EXPECT_EQ(Config("modeldirectoryflatbed"), "simflatbed1");
  EXPECT_EQ(Config("devicetypeflatbed"), "flatbed");
  EXPECT_EQ(Config("devicefilenameflatbed"), "device.so");
}

// A number with a dot stands; others are written as fields of the integer.
TEST(DevReportVersion, VersionNumberText) {
  const struct {
    const char* szContent;
    const char* szText;
  } acase[] = {
      {"1.2.3", "1.2.3"},         {"15110000", "15.11"},      {"15110002", "15.11.0.2"},
      {"15110100", "15.11.1"},    {"15110102", "15.11.1.2"},  {"0", "0.0"},
      {"abc", "0.0"},             {"", "0.0"},                {"2000000", "2.0"},
      {"99999999999", "2147.48.36.47"},
  };
  char szText[DEV_VERSION_NUMBERSIZE];
  for (const auto& c : acase) {
    ASSERT_TRUE(CReportVersion::FormatVersionNumber(c.szContent, szText, sizeof szText)) << c.szContent;
    EXPECT_STREQ(szText, c.szText) << c.szContent;
  }
  const std::string strLong(DEV_VERSION_NUMBERSIZE, '1');
  EXPECT_FALSE(CReportVersion::FormatVersionNumber(strLong.c_str(), szText, sizeof szText));
  EXPECT_STREQ(szText, "");
  EXPECT_TRUE(CReportVersion::FormatVersionNumber(strLong.substr(1).c_str(), szText, sizeof szText));
}

// The inquiry text goes to the slot the reply's interface-open flag and
// firmware choose; a filled slot keeps its text and the reply fails. The flag
// holds only for the reply it came with.
TEST_F(DevReportIdentity, InquiryTextsFillTheirSlotsOnce) {
  const std::string strInquiry = kSuccess + "<reportinquiry><supported><id>endofsheet</id></supported></reportinquiry>";
  EXPECT_EQ(Reply(strInquiry, true, DB_ID_FIRMWARE_ENUM_ADF), 0);
  EXPECT_EQ(Reply(strInquiry, true, DB_ID_FIRMWARE_ENUM_ADF), 1);
  EXPECT_TRUE(Log().Has("ConfigLoadReportInquiry failed...", "dp_creportinquiry"));
  EXPECT_EQ(Reply(strInquiry, false, DB_ID_FIRMWARE_ENUM_ADF), 0);  // the general slot
  EXPECT_EQ(Reply(strInquiry, false, DB_ID_FIRMWARE_ENUM_ADF), 1);
  EXPECT_EQ(Reply(strInquiry, true, DB_ID_FIRMWARE_ENUM_FLATBED), 0);  // the flatbed's slots
  EXPECT_EQ(Reply(strInquiry, false, DB_ID_FIRMWARE_ENUM_FLATBED), 0);
  EXPECT_EQ(Reply(strInquiry, false, DB_ID_FIRMWARE_ENUM_FLATBED), 1);
}

// Versions go to the side FIRMWARE names; a number is kept as the side's
// version number and firmware version.
TEST_F(DevReportIdentity, VersionsGoToTheAnsweringSide) {
  ASSERT_TRUE(MakeSetting(DB_ID_FIRMWARE));
  CDbVersion* pv = Db()->GetDbVersion();
  ASSERT_TRUE(pv);
  ASSERT_EQ(Db()->SetCurrentLongFromId(DB_ID_FIRMWARE, DB_ID_FIRMWARE_ENUM_ADF, false), OS_STS_SUCCESS);
  EXPECT_EQ(Reply(kSuccess + "<reportversion><versionnumber>15110002</versionnumber><versiontext>Scanner 1"
                             "</versiontext></reportversion><reportversionuser><versionui>3.2</versionui>"
                             "<versiondevice>4.0</versiondevice><versiontapir>5.1</versiontapir>"
                             "<versionfirmwaretcm>6.2</versionfirmwaretcm><versiondevicemanager>7.3"
                             "</versiondevicemanager></reportversionuser>"),
            0);
  EXPECT_STREQ(pv->GetVersionNumberAdf(), "15.11.0.2");
  EXPECT_STREQ(pv->GetVersionFirmwareAdf(), "15.11.0.2");
  EXPECT_STREQ(pv->GetVersionTextAdf(), "Scanner 1");
  EXPECT_STREQ(pv->GetVersionUi(), "3.2");
  EXPECT_STREQ(pv->GetVersionDeviceAdf(), "4.0");
  EXPECT_STREQ(pv->GetVersionTapirAdf(), "5.1");
  EXPECT_STREQ(pv->GetVersionFirmwareTcmAdf(), "6.2");
  EXPECT_STREQ(pv->GetVersionDeviceManagerAdf(), "7.3");
  EXPECT_STREQ(pv->GetVersionFirmwareFlatbed(), "");
  ASSERT_EQ(Db()->SetCurrentLongFromId(DB_ID_FIRMWARE, DB_ID_FIRMWARE_ENUM_FLATBED, false), OS_STS_SUCCESS);
  EXPECT_EQ(Reply(kSuccess + "<reportversionuser><versionfirmware>9.9</versionfirmware></reportversionuser>"
                             "<reportversion><versionnumber>1.2.3</versionnumber></reportversion>"),
            0);
  EXPECT_STREQ(pv->GetVersionNumberFlatbed(), "1.2.3");
  EXPECT_STREQ(pv->GetVersionFirmwareFlatbed(), "1.2.3");
  EXPECT_STREQ(pv->GetVersionFirmwareAdf(), "15.11.0.2");
}
