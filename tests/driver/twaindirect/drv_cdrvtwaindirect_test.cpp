// The TWAIN Direct task processor over the simulated model's settings
// database: the replies of tasks that cannot be read or run, the default
// exceptions, the mapping of sources, pixel formats and attributes onto
// settings, encryption profiles and the reply file.
#include <gtest/gtest.h>
#include <unistd.h>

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
    if (blRan) blRan = process.ProcessAndRun(m_szProfile, sizeof(m_szProfile));
    if (a_pblRan) *a_pblRan = blRan;
    const std::string str = process.GetTaskReply();
    EXPECT_TRUE(jsonvalidate::IsValidJson(str.c_str(), str.size())) << str;
    m_strXml = m_db->GetXmlTask()->GetTaskBuffer();
    return Compact(str);
  }
  void TearDown() override { OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr); }
  int Current(int a_iId, int a_iBin) { return m_db->GetCurrentLongFromIdBin(a_iId, a_iBin); }

  DbTestDatabase m_db;
  char m_szProfile[SWORD_PROFILESIZE] = {};
  std::string m_strXml;
};

const char kEmptyReply[] = R"({"actions":[{"action":"","results":{"success":true}}]})";

// Replies of tasks as a whole, each compared whole.
TEST_F(TwainDirectTask, RepliesOfTasksThatCannotBeReadOrRunAsAWhole) {
  struct Case {
    const char* szTask;
    const char* szReply;
    bool blRan;
  } const acase[] = {
      {R"({"actions":[]})", kEmptyReply, true},
      {"{}", kEmptyReply, true},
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
      {R"({"actions":[{"action":"bogus","exception":"fail"},{"action":"configure"}]})",
       R"({"actions":[{"action":"bogus","results":{"success":false,"code":"invalidValue","jsonKey":"actions[0].action"}}]})",
       false},
      {R"({"actions":[{"action":"bogus"},{"action":"configure"}]})",
       R"({"actions":[{"action":"bogus","results":{"success":false,"code":"invalidValue","jsonKey":"actions[0].action"}},)"
       R"({"action":"configure","results":{"success":true},"streams":[]}]})",
       true},
      {R"({"actions":[{"action":"bogus","exception":"ignore"},{"action":"configure","streams":[{"sources":[]}]}]})",
       R"({"actions":[{"action":"configure","results":{"success":true},"streams":[{"name":"stream0","sources":[]}]}]})",
       true},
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

// The reply file holds the text, exactly; the data file report names it
// with the text's length. The form follows ForceTwainDirectPackJson read
// with its base prefix.
TEST_F(TwainDirectTask, TheReplyFileHoldsTheTextExactly) {
  for (const char* szPack : {"1", "0x0", "010", "0"}) {
    SCOPED_TRACE(szPack);
    ASSERT_EQ(g_poscfg->Set(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCETWAINDIRECTPACKJSON, szPack), OS_STS_SUCCESS);
    Run(R"({"actions":[]})");
    const std::string strText = testsupport::ReadFile(m_db.Services().LogFolder() + "/twaindirect.json");
    EXPECT_EQ(strText.find('\0'), std::string::npos);
    EXPECT_EQ(Compact(strText), kEmptyReply);
    EXPECT_NE(m_strXml.find("<datasize>" + std::to_string(strText.size()) + "</datasize>"), std::string::npos);
    EXPECT_NE(m_strXml.find("<status>success</status>"), std::string::npos) << m_strXml;
    const bool blPretty = !strcmp(szPack, "0") || !strcmp(szPack, "0x0");
    EXPECT_EQ(strText.substr(0, 14) == "{\n\t\"actions\":[", blPretty) << strText;
  }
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

// What a configure stream leaves in the settings: {id, bin, value} after
// each task, and a piece the reply must hold.
TEST_F(TwainDirectTask, AConfigureStreamSetsItsSettings) {
  struct Check {
    int iId, iBin, iValue;
  };
  struct Case {
    std::string strTask;
    std::vector<Check> checks;
    const char* szReply;
  } const acase[] = {
      {Configure("feeder", PixelFormat("bw1", Attribute("resolution", {"2400", "300"}))),
       {{DB_ID_XRESOLUTION, 2, 9}, {DB_ID_XRESOLUTION, 3, 9}, {DB_ID_XRESOLUTION, 4, 9}, {DB_ID_XRESOLUTION, 5, 9}},
       R"("attribute":"resolution","values":[{"value":300}])"},
      {Configure("feeder", PixelFormat("bw1", Attribute("resolution", {"280", "closest"}))),
       {{DB_ID_XRESOLUTION, 2, 9}},
       nullptr},
      {Configure("feeder", PixelFormat("bw1", Attribute("resolution", {"160", "closest"}))),
       {{DB_ID_XRESOLUTION, 2, 4}},
       R"("values":[{"value":150}])"},
      {Configure("feeder", PixelFormat("bw1") + "," + PixelFormat("rgb24")),
       {{DB_ID_CAMERAENABLE, 2, 2}, {DB_ID_CAMERAENABLE, 3, 2}, {DB_ID_CAMERAENABLE, 4, 1}, {DB_ID_CAMERAENABLE, 5, 1},
        {DB_ID_AUTOCOLORCONTENT, 4, 2}, {DB_ID_WINDOWBIN, 1, 2}, {DB_ID_IMAGEFORMAT, 4, 3}},
       nullptr},
      // The threshold counts once thresholding is chosen (an attribute applied earlier in the order).
      {Configure("feeder", PixelFormat("gray8", Attribute("bitDepthReduction", {"thresholding"}) + "," +
                                                    Attribute("threshold", {"128"}))),
       {},
       R"("attribute":"bitDepthReduction","values":[{"value":"thresholding"}]}])"},
      {Configure("feeder", PixelFormat("bw1", Attribute("threshold", {"128"}) + "," +
                                                  Attribute("bitDepthReduction", {"thresholding"}))),
       {{DB_ID_THRESHOLD, 2, 128}},
       R"("values":[{"value":128}])"},
      {Configure("feeder", PixelFormat("bw1", Attribute("numberOfSheets", {"0"}))), {}, R"("attributes":[])"},
      {Configure("feeder", PixelFormat("bw1", Attribute("numberOfSheets", {"25"}))), {{DB_ID_PAGECOUNT, 1, 25}},
       nullptr},
      {Configure("feeder", PixelFormat("rgb24", Attribute("jpegQuality", {"85"}) + "," + Attribute("compression", {"jpeg"}))),
       {{DB_ID_JPEGQUALITY, 4, DB_ID_JPEGQUALITY_ENUM_85}},
       nullptr},
      // Two kinds of side in one stream: the sides differ.
      {R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feederRear","pixelFormats":)"
       R"([{"pixelFormat":"bw1"}]},{"source":"feederFront","pixelFormats":[{"pixelFormat":"bw1"}]}]}]}]})",
       {{DB_ID_SIDESDIFFERENT, 1, 2}, {DB_ID_CAMERAENABLE, 2, 2}, {DB_ID_CAMERAENABLE, 3, 2}},
       R"("source":"feederFront")"},
      // Two streams: the first is the one applied and shown.
      {R"({"actions":[{"action":"configure","streams":[{"name":"one","sources":[{"pixelFormats":[{"pixelFormat":"bw1"}]}]},)"
       R"({"name":"two","sources":[{"pixelFormats":[{"pixelFormat":"gray8"}]}]}]}]})",
       {{DB_ID_IMAGEFORMAT, 2, DB_ID_IMAGEFORMAT_ENUM_BW}},
       R"("streams":[{"name":"one","sources":[{"source":"any","name":"source0","pixelFormats":[{"pixelFormat":"bw1",)"
       R"("name":"pixelFormat0","attributes":[]}]}]}]}]})"},
      {Configure("feeder", PixelFormat("bw1", Attribute("brightness", {"bright", "12"}))),
       {{DB_ID_BRIGHTNESS, 2, 12}},
       R"("values":[{"value":12}])"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.strTask);
    bool blRan = false;
    const std::string str = Run(c.strTask, &blRan);
    EXPECT_TRUE(blRan) << str;
    for (const Check& check : c.checks)
      EXPECT_EQ(Current(check.iId, check.iBin), check.iValue) << check.iId << " bin " << check.iBin << "\n" << str;
    if (c.szReply) {
      EXPECT_NE(str.find(c.szReply), std::string::npos) << str;
    }
  }
}

// A stream name given in single quotes holding a double quote stays one
// JSON text; an escape of the task stays as written (one backslash).
TEST_F(TwainDirectTask, TextsOfTheTaskAreWrittenAsValidJsonStrings) {
  const std::string str = Run(
      R"({"actions":[{"action":"configure","streams":[{"name":'a"b',"sources":[{"name":"c\\d","pixelFormats":[]}]}]}]})");
  EXPECT_NE(str.find(R"("name":"a\"b")"), std::string::npos) << str;
  EXPECT_NE(str.find(R"("name":"c\\d")"), std::string::npos) << str;
}

}  // namespace

namespace {

// Stored profiles: one chosen by name in another case (the buffer gets the
// whole stored value), one missed under "fail" (reported, the buffer stays
// empty), one too long for the buffer (never chosen cut), and the report.
TEST_F(TwainDirectTask, EncryptionProfilesAreChosenByNameAndListed) {
  const std::string strBig = "<name>Big</name><profile>p</profile><passwordUser>" + std::string(2100, 'x') + "</passwordUser>";
  const std::string strSecure = "<name>Secure</name><profile>td</profile><passwordUser>UserPw9</passwordUser>";
  ASSERT_EQ(g_poscfg->Set(DEV_CFGSECTION_ENCRYPTIONPROFILES, DEV_CFGTAG_ENCRYPTIONPROFILE00, strSecure.c_str()),
            OS_STS_SUCCESS);
  ASSERT_EQ(g_poscfg->Set(DEV_CFGSECTION_ENCRYPTIONPROFILES, DEV_CFGTAG_ENCRYPTIONPROFILE01, strBig.c_str()),
            OS_STS_SUCCESS);
  struct Case {
    const char* szName;
    const char* szReply;
    const std::string* pstrChosen;
  } const acase[] = {
      {"secure", R"({"actions":[{"action":"encryptionProfiles","results":{"success":true}}]})", &strSecure},
      {"nosuch", R"({"actions":[{"action":"encryptionProfiles","results":{"success":false,"code":"invalidValue",)"
                 R"("jsonKey":"actions[0].encryptionProfiles[0]"}}]})", nullptr},
      {"big", R"({"actions":[{"action":"encryptionProfiles","results":{"success":false,"code":"invalidValue",)"
              R"("jsonKey":"actions[0].encryptionProfiles[0]"}}]})", nullptr},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    bool blRan = false;
    EXPECT_EQ(Run(std::string(R"({"actions":[{"action":"encryptionProfiles","encryptionProfiles":[{"name":")") +
                      c.szName + R"(","exception":"fail"}]}]})", &blRan),
              c.szReply);
    EXPECT_EQ(blRan, c.pstrChosen != nullptr);
    EXPECT_EQ(std::string(m_szProfile), c.pstrChosen ? *c.pstrChosen : "");
  }
  EXPECT_EQ(Run(R"({"actions":[{"action":"encryptionReport"},{"action":"configure"}]})"),
            R"({"actions":[{"action":"encryptionReport","encryptionReport":{"encryptionProfiles":[{"name":"Secure",)"
            R"("profile":"td"},{"name":"Big","profile":"p"}],"encryptionPublicKeys":[]}},)"
            R"({"action":"configure","results":{"success":true},"streams":[]}]})");
  EXPECT_TRUE(m_db.Services().Log().HasNot("UserPw9"));
}

}  // namespace

namespace {

// A task of a_n configure actions, each one stream, source, pixel format,
// attribute and value: 12 tracked blocks an action (the action with its
// writer and text, the pixel format with its four internal attributes).
std::string ManyActions(int a_n) {
  std::string str = "{\"actions\":[";
  for (int i = 0; i < a_n; i++)
    str += std::string(i ? "," : "") + R"({"action":"configure","streams":[{"sources":[{"source":"feeder","pixelFormats":[)" +
           PixelFormat("bw1", Attribute("resolution", {"300"})) + "]}]}]}";
  return str + "]}";
}

// A task past the bound of its tree is refused as a whole with the same
// reply however far past it goes, before anything is applied; one at the
// bound runs whole. Neither runs the process-wide memory table out.
TEST_F(TwainDirectTask, ATaskPastTheBoundOfItsTreeIsRefusedWithTheSameReply) {
  static_assert(SWORD_TASKBLOCKS == 512, "42 actions of 12 blocks fit, the 43rd's pixel format does not");
  bool blRan = false;
  const std::string strFits = Run(ManyActions(42), &blRan);
  EXPECT_TRUE(blRan);
  size_t sizetActions = 0;
  for (size_t sizet = strFits.find("\"action\":\"configure\",\"results\":{\"success\":true}"); sizet != std::string::npos;
       sizet = strFits.find("\"action\":\"configure\",\"results\":{\"success\":true}", sizet + 1))
    sizetActions++;
  EXPECT_EQ(sizetActions, 42u);
  const std::string strLog = m_db.Services().LogFolder() + "/twaindirect.json";
  for (int n : {43, 500, 1000, 2000}) {
    SCOPED_TRACE(n);
    // 150 dpi, which the task's 300 would replace.
    ASSERT_EQ(m_db->SetCurrentLongFromIdBin(DB_ID_XRESOLUTION, 2, 4), OS_STS_SUCCESS);
    blRan = true;
    const std::string str = Run(ManyActions(n), &blRan);
    EXPECT_EQ(str, R"({"actions":[{"action":"configure","results":{"success":false,"code":"invalidTask",)"
                   R"("jsonKey":"actions[42].streams[0].sources[0].pixelFormats[0]"}}]})");
    EXPECT_FALSE(blRan);
    EXPECT_EQ(Current(DB_ID_XRESOLUTION, 2), 4);
    EXPECT_NE(m_strXml.find("<id>twaindirect</id>"), std::string::npos) << m_strXml;
    EXPECT_EQ(Compact(testsupport::ReadFile(strLog).c_str()), str);
  }
  EXPECT_TRUE(m_db.Services().Log().HasNot("No free slots"));
  EXPECT_NE(access((strLog + ".new").c_str(), F_OK), 0);
}

}  // namespace
