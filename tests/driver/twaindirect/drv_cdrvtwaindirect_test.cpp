// The TWAIN Direct task processor over the simulated model's settings
// database: the replies of tasks that cannot be read or run, the default
// exceptions, the mapping of sources, pixel formats and attributes onto
// settings, encryption profiles and the reply file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db_cdatabase.h"
#include "db_def.h"
#include "db_simmodel.h"
#include "db_testdb.h"
#include "dev_cfgkeys.h"
#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"
#include "json_validate.h"
#include "os_coscfg_seam.h"
#include "os_cosjson.h"
#include "os_cosxmltask.h"

namespace {

// The pretty form only adds tabs and line feeds between members (texts
// carry theirs escaped), so dropping them gives the compact form.
std::string Compact(const std::string& a_str) {
  std::string str;
  for (char c : a_str)
    if (c != '\t' && c != '\n') str += c;
  return str;
}

std::string Values(const std::vector<std::string>& a_values) {
  std::string str;
  for (const std::string& s : a_values) str += (str.empty() ? "" : ",") + std::string("{\"value\":\"") + s + "\"}";
  return str;
}
std::string Attribute(const std::string& a_strName, const std::vector<std::string>& a_values) {
  return "{\"attribute\":\"" + a_strName + "\",\"values\":[" + Values(a_values) + "]}";
}
std::string PixelFormat(const std::string& a_strWord, const std::string& a_strAttributes = "") {
  return "{\"pixelFormat\":\"" + a_strWord + "\",\"attributes\":[" + a_strAttributes + "]}";
}
std::string Configure(const std::string& a_strSource, const std::string& a_strPixelFormats) {
  return "{\"actions\":[{\"action\":\"configure\",\"streams\":[{\"sources\":[{\"source\":\"" + a_strSource +
         "\",\"pixelFormats\":[" + a_strPixelFormats + "]}]}]}]}";
}

class TwainDirectTask : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver's own keys, at their defaults (the compact form among them).
    DevCfgKeysSetDefaults();
    OsCfgTestSetLocalTable(g_poscfg, s_oscfglookuplocalSection, s_oscfglookuplocalTag, &s_oscfglookupLocal[0][0]);
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(SimModelConfigure(m_db.Db()));
  }

  // Reads and runs the task; the published reply in the compact form (and
  // it must be one valid JSON document).
  std::string Run(const std::string& a_strTask, bool* a_pblRan = nullptr) {
    COsJson json;
    CProcessSwordTask process(&m_db.Db());
    bool blRan = process.Deserialize(a_strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json);
    if (a_pblRan) *a_pblRan = blRan;
    const std::string str = process.GetTaskReply();
    EXPECT_TRUE(jsonvalidate::IsValidJson(str.c_str(), str.size())) << str;
    m_strXml = m_db->GetXmlTask()->GetTaskBuffer();
    return Compact(str);
  }
  void TearDown() override { OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr); }
  int Current(int a_iId, int a_iBin) { return m_db->GetCurrentLongFromIdBin(a_iId, a_iBin); }

  DbTestDatabase m_db;

  std::string m_strXml;
};

// Replies of tasks as a whole, each compared whole.
TEST_F(TwainDirectTask, RepliesOfTasksThatCannotBeRead) {
  struct Case {
    const char* szTask;
    const char* szReply;
    bool blRan;
  } const acase[] = {
      {R"({"actions":{}})", R"({"actions":[{"action":"","results":{"success":false,"code":"invalidTask","jsonKey":"actions"}}]})", false},
      {R"({"actions":[{"action":"configure","streams":[{"action":"x"}]}]})",
       R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions[0].streams[0].action"}}]})",
       false},
      {R"({"streams":[],"actions":[{"action":"configure"}]})",
       R"({"actions":[{"action":"","results":{"success":false,"code":"invalidTask","jsonKey":"streams"}}]})", false},
      // A foreign action goes with everything below it; the next keeps its index.
      {R"({"actions":[{"action":"x","vendor":"elsewhere","streams":7},{"action":"configure","streams":{}}]})",
       R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask","jsonKey":"actions[1].streams"}}]})",
       false},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szTask);
    bool blRan = !c.blRan;
    EXPECT_EQ(Run(c.szTask, &blRan), c.szReply);
    EXPECT_EQ(blRan, c.blRan);
    EXPECT_NE(m_strXml.find("<id>twaindirect</id>"), std::string::npos) << m_strXml;
  }
  const std::string str = Run("{\"actions\":[");
  EXPECT_NE(str.find(R"("code":"invalidJson","characterOffset":)"), std::string::npos) << str;
}

// Default exceptions: the next action or stream where one follows, else ignore.
TEST_F(TwainDirectTask, DefaultExceptionsTurnIntoTheWordsOfTheirPlace) {
  COsJson json;
  CProcessSwordTask process(&m_db.Db());
  ASSERT_TRUE(process.Deserialize(
      R"({"actions":[{"action":"configure","streams":[{"sources":[{"pixelFormats":[{"attributes":[{"attribute":"x",)"
      R"("values":[{"value":300},{"value":true}]}]}]}]},{"exception":"@nextActionOrIgnore","sources":[{}]}]},)"
      R"({"action":"encryptionReport"}]})",
      DRV_TD_VENDOR_MAKER_GUID, &json));
  CSwordAction* pfirst = process.GetTask()->GetFirstAction();
  ASSERT_TRUE(pfirst && pfirst->GetNextAction());
  EXPECT_STREQ(pfirst->GetException(), "nextAction");
  EXPECT_STREQ(pfirst->GetNextAction()->GetException(), "ignore");
  CSwordStream* ps = pfirst->GetFirstStream();
  CSwordAttribute* pa = ps->GetFirstSource()->GetFirstPixelFormat()->GetFirstAttribute();
  EXPECT_STREQ(ps->GetException(), "nextStream");
  EXPECT_STREQ(pa->GetException(), "nextStream");
  EXPECT_STREQ(pa->GetFirstValue()->GetValue(), "300");
  EXPECT_STREQ(pa->GetFirstValue()->GetNextValue()->GetValue(), "true");
  EXPECT_STREQ(ps->GetNextStream()->GetException(), "ignore");
  EXPECT_STREQ(ps->GetNextStream()->GetFirstSource()->GetException(), "ignore");
}

// The processing pass alone (nothing applied): the status and number of
// the last value of one attribute, by pixel format and source.
TEST_F(TwainDirectTask, ProcessingConvertsEachValueForItsSetting) {
  struct Case {
    const char* szSource;
    const char* szPixelFormat;
    const char* szAttribute;
    std::vector<std::string> values;
    int iStatus;
    int iNumber;
  } const acase[] = {
      {"feeder", "bw1", "resolution", {"75"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_75_DPI},
      {"feeder", "bw1", "resolution", {"50"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "resolution", {"closest"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_200_DPI},
      {"feeder", "bw1", "resolution", {"abc", "closest"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_200_DPI},
      {"feeder", "bw1", "resolution", {"249", "closest"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_250_DPI},
      {"feeder", "bw1", "resolution", {"280", "closestGreaterThan"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_300_DPI},
      {"feeder", "bw1", "resolution", {"280", "closestLessThan"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_260_DPI},
      {"feeder", "bw1", "resolution", {"90000", "closestLessThan"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_1200_DPI},
      {"feeder", "bw1", "resolution", {"maximum"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_1200_DPI},
      {"feeder", "bw1", "resolution", {"minimum"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_75_DPI},
      {"feeder", "bw1", "resolution", {"preview"}, SWORD_STATUS_READY, DB_ID_XRESOLUTION_ENUM_150_DPI},
      {"feeder", "bw1", "threshold", {"-1"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "threshold", {"xyz"}, SWORD_STATUS_READY, 0},
      {"feeder", "bw1", "numberOfSheets", {"12a"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "numberOfSheets", {"maximum"}, SWORD_STATUS_READY, -1},
      {"feeder", "gray8", "compression", {"autoVersion1"}, SWORD_STATUS_READY, 7},
      {"feeder", "bw1", "compression", {"autoVersion1"}, SWORD_STATUS_READY, 6},
      {"feeder", "bw1", "rotation", {"45"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "doubleFeedDetectionSensitivity", {"on"}, SWORD_STATUS_READY, 3},
      {"feeder", "bw1", "brightness", {"-7"}, SWORD_STATUS_READY, -7},
      {"feeder", "bw1", "brightness", {"bright"}, SWORD_STATUS_IGNORE, 0},
      {"feeder", "bw1", "sheetSize", {"a4"}, SWORD_STATUS_READY, 18},
      {"feeder", "bw1", "barcodes", {"anything"}, SWORD_STATUS_READY, 0},
      {"nowhere", "bw1", "brightness", {"5"}, SWORD_STATUS_READY, 5},
  };
  for (const Case& c : acase) {
    const std::string strTask = Configure(c.szSource, PixelFormat(c.szPixelFormat, Attribute(c.szAttribute, c.values)));
    SCOPED_TRACE(strTask);
    COsJson json;
    CProcessSwordTask process(&m_db.Db());
    ASSERT_TRUE(process.Deserialize(strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json));
    CSwordAction* paction = process.GetTask()->GetFirstAction();
    paction->Process();
    CSwordValue* pv = paction->GetFirstStream()->GetFirstSource()->GetFirstPixelFormat()->GetFirstAttribute()->GetFirstValue();
    while (pv->GetNextValue()) pv = pv->GetNextValue();
    EXPECT_EQ(pv->GetSwordStatus(), c.iStatus);
    EXPECT_EQ(pv->GetNumber(), c.iNumber);
  }
}

// A source "feederFront" with a gray pixel format: the front's gray bin, the
// feeder's paper source and one-sided input as the internal attributes' values.
TEST_F(TwainDirectTask, SourcesAndPixelFormatsGiveTheirBins) {
  struct Case {
    const char* szTask;
    int iBin;
    const char* szPaper;
    const char* szInput;
  } const acase[] = {
      {R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feederFront","pixelFormats":[{"pixelFormat":"gray8"}]}]}]}]})",
       TD_BIN_FEEDERFRONT_GRAY, "adf", "onesidedfront"},
      {R"({"actions":[{"action":"configure","vendor":"com.zunar","streams":[{"sources":[{"source":"adfRear","pixelFormats":[{"pixelFormat":"rgb_24"}]}]}]}]})",
       TD_BIN_FEEDERREAR_COLOR, "adf", "onesidedrear"},
      {R"({"actions":[{"action":"configure","streams":[{"sources":[{"pixelFormats":[{"pixelFormat":"bw1"}]}]}]}]})",
       TD_BIN_ANY_BITONAL, "adf", "twosided"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szTask);
    COsJson json;
    CProcessSwordTask process(&m_db.Db());
    ASSERT_TRUE(process.Deserialize(c.szTask, DRV_TD_VENDOR_MAKER_GUID, &json));
    CSwordAction* paction = process.GetTask()->GetFirstAction();
    EXPECT_EQ(paction->Process(), SWORD_STATUS_READY);
    CSwordPixelFormat* ppf = paction->GetFirstStream()->GetFirstSource()->GetFirstPixelFormat();
    EXPECT_EQ(ppf->GetBin(), c.iBin);
    EXPECT_STREQ(ppf->GetAttribute(DB_ID_PAPERSOURCE, false)->GetFirstValue()->GetValue(), c.szPaper);
    EXPECT_STREQ(ppf->GetAttribute(DB_ID_INPUTDOCUMENT, false)->GetFirstValue()->GetValue(), c.szInput);
  }
}

}  // namespace
