// Tests of the report parser: its templates, the status words and their
// numbers, what a reply of an odd shape answers, and how the elements of a
// reply reach their handlers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dev_devicelog.h"
#include "dev_dispatch_template.h"
#include "dev_reportsfixture.h"

namespace {

int Count(const std::string& a_str, const std::string& a_strWhat) {
  int n = 0;
  for (size_t i = a_str.find(a_strWhat); i != std::string::npos; i = a_str.find(a_strWhat, i + 1)) n++;
  return n;
}

std::string Status(const char* a_szWord) {
  return std::string("<reportstatus><status>") + a_szWord + "</status></reportstatus>";
}

}  // namespace

// The report template holds the 26 report elements under <task> and 187
// bindings, each line an element indented by its depth; xmllint judges it
// well formed.
TEST(DevDispatchTemplate, ShapeAndBindings) {
  int iLength = 0;
  const std::string strTemplate = DevDispatchReportTemplate(&iLength);
  EXPECT_EQ((size_t)iLength, strTemplate.size());
  EXPECT_EQ(Count(strTemplate, " enter='") + Count(strTemplate, " exit='"), 187);
  EXPECT_EQ(Count(strTemplate, "\n\t<") - Count(strTemplate, "\n\t</"), 26);
  EXPECT_EQ(Count(strTemplate, "\n\t\t<reportconfig") + Count(strTemplate, "'reportconfig.EnterReportconfig"), 73);
  EXPECT_NE(strTemplate.find("\t\t<intelligentdocumentprotection "
                             "enter='reportconfig.EnterReportconfigIntelligentDocumentProtection'>"
                             "</intelligentdocumentprotection>\n"),
            std::string::npos);
  testsupport::TempDir tmp;
  for (const char* szTemplate : {strTemplate.c_str(), DevDispatchOutputTemplate(nullptr)}) {
    const std::string strFile = tmp / "template.xml";
    FILE* pf = fopen(strFile.c_str(), "w");
    ASSERT_TRUE(pf);
    fputs(szTemplate, pf);
    fclose(pf);
    EXPECT_EQ(system(("xmllint --noout '" + strFile + "'").c_str()), 0);
  }
}

using DevDispatch = ReportsFixture;

// Every status word gives its number; "success" 0 and the words of the
// device's conditions; anything else is FAIL with "Unrecognized status".
TEST_F(DevDispatch, StatusWordsMapToTheirNumbers) {
  const struct {
    const char* szWord;
    long lStatus;
  } acase[] = {
      {"success", 0},          {"fail", 1},          {"busy", 2},
      {"calibrationrequired", 3}, {"cleanguides", 4}, {"coveropen", 5},
      {"criticalerror", 6},    {"disconnected", 7},  {"ecdocustomlearnfail", 8},
      {"endofmessages", 9},    {"endofinput", 10},   {"endofoutput", 11},
      {"endofsheet", 12},      {"invalidstate", 13}, {"lampswarming", 14},
      {"multifeed", 15},       {"nofeederfound", 16}, {"noimageready", 17},
      {"noprintheadfound", 18}, {"notcomplete", 19}, {"notenoughcolor", 20},
      {"notenoughpages", 21},  {"nowhitepatchfound", 22}, {"paperjam", 23},
      {"useraction", 24},      {"notowner", 25},
  };
  for (const auto& c : acase) {
    EXPECT_EQ(Reply(Status(c.szWord)), c.lStatus) << c.szWord;
    EXPECT_EQ(m_dispatch.GetStatus(), c.lStatus) << c.szWord;
  }
  for (const char* szWord : {"Success", "success ", "", "paperJam"}) {
    EXPECT_EQ(Reply(Status("busy")), 2);
    EXPECT_EQ(Reply(Status(szWord)), 1) << "<" << szWord << ">";
  }
  EXPECT_TRUE(Log().Has("Unrecognized status Success", "dp_creportstatus"));
  EXPECT_TRUE(Log().Has("Unrecognized status paperJam", "dp_creportstatus"));
  // An unknown word does not stop the reply: the rest is still processed.
  Db()->ConfigDelete("lampwarmuptime", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(Reply(Status("Busy") + "<reportlampstatus><lampwarmuptime>12</lampwarmuptime></reportlampstatus>"), 1);
  EXPECT_EQ(Db()->ConfigGetNumber("lampwarmuptime", DB_CONFIGTARGET_COMMON), 12u);
}

// Each reply starts at FAIL: a reply without a status, with another root,
// that is not XML or that is missing answers 1, never the number of the
// reply before it.
TEST_F(DevDispatch, ARepliesStatusIsItsOwnOrFail) {
  const struct {
    const char* szWhat;
    const char* szReply;
  } acase[] = {
      {"no status element", "<task><reportlampstatus><lampwarmuptime>3</lampwarmuptime></reportlampstatus></task>"},
      {"an empty task", "<task></task>"},
      {"a status outside reportstatus", "<task><status>success</status></task>"},
      {"another root", "<reply><reportstatus><status>success</status></reportstatus></reply>"},
      {"a task below another root", "<x><task><reportstatus><status>success</status></reportstatus></task></x>"},
      {"not XML", "this is not xml at all"},
      {"cut short", "<task><reportstatus><status>success</status></reportstatus>"},
      {"too short to load", "<t/>"},
  };
  for (const auto& c : acase) {
    ASSERT_EQ(Reply(Status("success")), 0);
    EXPECT_EQ(m_dispatch.Process(c.szReply, Db(), false, DB_ID_FIRMWARE_ENUM_ADF), 1) << c.szWhat;
    EXPECT_EQ(m_dispatch.GetStatus(), 1) << c.szWhat;
  }
  ASSERT_EQ(Reply(Status("success")), 0);
  EXPECT_EQ(m_dispatch.Process(nullptr, Db(), false, DB_ID_FIRMWARE_ENUM_ADF), 1);
  EXPECT_TRUE(Log().Has("Xml task is empty", "dp_cdispatch"));
  EXPECT_TRUE(Log().Has("DocumentLoadAndDispatch failed...<18>", "dp_cdispatch"));
  // The output template follows the same rule.
  EXPECT_EQ(m_dispatch.ProcessOutput("<task><reportstatus><status>endofsheet</status></reportstatus></task>", nullptr),
            12);
  EXPECT_EQ(m_dispatch.GetOutputStatus(), 12);
  EXPECT_EQ(m_dispatch.ProcessOutput("<task></task>", nullptr), 1);
  EXPECT_EQ(m_dispatch.ProcessOutput(nullptr, nullptr), 1);
  // The output template knows nothing but the status.
  EXPECT_EQ(m_dispatch.ProcessOutput(("<task>" + Status("busy") +
                                      "<reportlampstatus><lampwarmuptime>77</lampwarmuptime></reportlampstatus></task>")
                                         .c_str(),
                                     Db()),
            2);
  EXPECT_NE(Db()->ConfigGetNumber("lampwarmuptime", DB_CONFIGTARGET_COMMON), 77u);
}

// Elements the template does not name are skipped with all they hold; the
// known ones around them are processed, in any order.
TEST_F(DevDispatch, UnknownElementsAreSkippedWithTheirChildren) {
  EXPECT_EQ(Reply("<reportlampstatus><lampwarmuptime>5</lampwarmuptime><extra>1</extra></reportlampstatus>"
                  "<reportfuture><reportstatus><status>success</status></reportstatus>"
                  "<reportlampstatus><lampwarmuptime>99</lampwarmuptime></reportlampstatus></reportfuture>" +
                  Status("paperjam") +
                  "<reportocpbutton><unknown><ocpbutton>8</ocpbutton></unknown><ocpbutton>3</ocpbutton>"
                  "</reportocpbutton>"),
            23);
  EXPECT_EQ(Db()->ConfigGetNumber("lampwarmuptime", DB_CONFIGTARGET_COMMON), 5u);
  EXPECT_EQ(Db()->ConfigGetNumber("ocpbutton", DB_CONFIGTARGET_COMMON), 3u);
}

// A repeated element calls its handler once per occurrence: several status
// words (the last counts), several data files, several simulated models.
TEST_F(DevDispatch, RepeatedElementsCallTheirHandlerEachTime) {
  EXPECT_EQ(Reply(Status("busy") + "<reportscanend><multifeedcount>1</multifeedcount>"
                                    "<multifeedcount>2</multifeedcount></reportscanend>" +
                  Status("multifeed")),
            15);
  EXPECT_EQ(Db()->ConfigGetNumber("multifeedcount", DB_CONFIGTARGET_COMMON), 2u);
  EXPECT_EQ(Reply("<reportinterfaceopen><simulate><simmodel>A</simmodel><simmodel>B</simmodel>"
                  "<simmodel>C</simmodel></simulate></reportinterfaceopen>" +
                  Status("success")),
            0);
  DbDeviceSimulation* psim = Db()->GetDeviceSimulation(true);
  EXPECT_STREQ(psim->aszModel[0], "A");
  EXPECT_STREQ(psim->aszModel[1], "B");
  EXPECT_STREQ(psim->aszModel[2], "C");
  EXPECT_STREQ(psim->aszModel[3], "");
}

// A handler that stops the reply makes it FAIL; what was stored before stays.
TEST_F(DevDispatch, AStoppedReplyFailsAndKeepsWhatWasStored) {
  ASSERT_TRUE(MakeSetting(DB_ID_CARTRIDGEDETECTED));
  EXPECT_EQ(Reply(Status("success") + "<reportcartridgedetected><printer><value>preimagefront</value></printer>"
                                      "<printer><value>nowhere</value></printer></reportcartridgedetected>"
                                      "<reportlampstatus><lampwarmuptime>44</lampwarmuptime></reportlampstatus>"),
            1);
  EXPECT_EQ(Db()->EnumGetCurrentItemCount(Db()->Find(DB_ID_CARTRIDGEDETECTED)), 1);
  EXPECT_NE(Db()->ConfigGetNumber("lampwarmuptime", DB_CONFIGTARGET_COMMON), 44u);
  EXPECT_TRUE(Log().Has("DocumentLoadAndDispatch failed...<1>", "dp_cdispatch"));
}

// Each handler writes only into a context of its own kind: a log report in a
// reply parsed for the database, or a database report in a reply parsed for
// a log record, is skipped with a log line; the status still counts.
TEST_F(DevDispatch, HandlersSkipAContextOfAnotherKind) {
  DeviceLog devicelog{};
  for (int32_t& i : devicelog.ai32FileOffset) i = DEVICELOG_NOFILE;
  EXPECT_EQ(ReplyWith(Status("success") + "<reportlampstatus><lampwarmuptime>61</lampwarmuptime></reportlampstatus>"
                                          "<reportlog><filename>/tmp/x.log</filename></reportlog>",
                      &devicelog),
            0);
  EXPECT_STREQ(devicelog.szFilePath, "/tmp/x.log");
  EXPECT_NE(Db()->ConfigGetNumber("lampwarmuptime", DB_CONFIGTARGET_COMMON), 61u);
  EXPECT_TRUE(Log().Has("No database for <lampwarmuptime>, element skipped...", "dp_creportlampstatus"));
  EXPECT_EQ(Reply(Status("busy") + "<reportlog><filename>/tmp/y.log</filename></reportlog>"), 2);
  EXPECT_TRUE(Log().Has("No log record for <reportlog>, element skipped...", "dp_creportlog"));
  // No context at all: a status-only reply is fine, anything else is skipped.
  EXPECT_EQ(ReplyWith(Status("endofoutput") + "<reportconfig><model>M</model></reportconfig>"
                                              "<reportdebuglog><logfilename>f</logfilename></reportdebuglog>",
                      nullptr),
            11);
}

// A parser whose setup failed, or that was never set up, answers FAIL.
TEST(DevDispatchSetup, WithoutTemplatesEveryReplyFails) {
  DbTestDatabase db;
  CDispatch dispatch;
  EXPECT_EQ(dispatch.Process("<task><reportstatus><status>success</status></reportstatus></task>", &db.Db(), false,
                             DB_ID_FIRMWARE_ENUM_ADF),
            1);
  ASSERT_EQ(dispatch.SetupDispatchTemplate(), 0);
  EXPECT_EQ(dispatch.Process("<task><reportstatus><status>success</status></reportstatus></task>", &db.Db(), false,
                             DB_ID_FIRMWARE_ENUM_ADF),
            0);
  dispatch.FreeDispatchTemplate();
  EXPECT_EQ(dispatch.Process("<task><reportstatus><status>success</status></reportstatus></task>", &db.Db(), false,
                             DB_ID_FIRMWARE_ENUM_ADF),
            1);
}
