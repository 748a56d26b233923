// The TWAIN Direct task processor over the simulated model's settings
// database: the replies of tasks that cannot be read or run, the default
// exceptions, the mapping of sources, pixel formats and attributes onto
// settings, encryption profiles and the reply file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace
