// Tests of the UI program stand-in: its framer and script reader, and its
// conversation with a fake of the driver's side (uilink_driverfake.h) that
// listens on the two links, starts the program and checks what it says and
// traces.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testpaths.h"
#include "uilink_driverfake.h"

// Checks the program from two sides: the parsing functions called directly on strings, and the
// whole program run as a child process at the far end of a link. In the second kind a DriverFake
// starts the program with a script, Send and Next carry tasks in turn, and the traced records
// ("argv", "env", "in", "out", "note", "state") are compared afterwards. Tasks are numbered by
// each side on its own, and a reply names the other side's number. The order of Send, Next and
// Noted matters, since each step relies on the program having acted on the one before.
OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_SERVICES);

namespace {

using scanpanel::FrameFind;
using uilinktest::CommandOf;
using uilinktest::StateLine;
using uilinktest::Task;
using uilinktest::WellFormed;
using uilinktest::WriteWhole;

// ---- The framer ------------------------------------------------------------------

TEST(ScanpanelFrame, CutsTasksAndRefusesWhatCannotBeFramed) {
  // A complete frame, from which the table cuts one byte short, exact and overlong inputs.
  const std::string strTask = Task("\t<uiexit>\n\t</uiexit>\n");
  // The bytes value counts the whole frame, start tag included. With twenty digits the start tag
  // is 35 bytes long, so 36 ends right after the "x" and not at </task>, while 43 covers the tag,
  // the 7 bytes of </task> and the newline. '12' is refused because its own tag already takes 17
  // bytes. Input that may still become a frame gives FRAME_MORE, even when it stops inside the
  // number.
  struct Case {
    std::string strData;
    scanpanel::EFRAME eframe;
    size_t sizetFrame;
    const char* szWhy;
  } acase[] = {
      {"", scanpanel::FRAME_MORE, 0, ""},
      {"<ta", scanpanel::FRAME_MORE, 0, ""},
      {strTask.substr(0, strTask.size() - 1), scanpanel::FRAME_MORE, 0, ""},
      {strTask, scanpanel::FRAME_TASK, strTask.size(), ""},
      {strTask + strTask.substr(0, 9), scanpanel::FRAME_TASK, strTask.size(), ""},
      {"<task bytes='123", scanpanel::FRAME_MORE, 0, ""},
      {"x<task bytes='1'>", scanpanel::FRAME_BAD, 0, "does not start with <task"},
      {"<task bytes='12'>", scanpanel::FRAME_BAD, 0, "bytes shorter than the start tag"},
      {"<task bytes='20' id='1'>..</task>", scanpanel::FRAME_BAD, 0, "bytes shorter than the start tag"},
      {"<task bytes='393217'>", scanpanel::FRAME_BAD, 0, "bytes too large"},
      {"<task bytes='000000000000000000001'>", scanpanel::FRAME_BAD, 0, "bytes has too many digits"},
      {"<task bytes='12x'>", scanpanel::FRAME_BAD, 0, "bytes is not a number"},
      {"<task bytes=''>", scanpanel::FRAME_BAD, 0, "bytes is not a number"},
      {"<task bytes='00000000000000000036'>x</task>", scanpanel::FRAME_BAD, 0, "does not end with </task>"},
      {"<task bytes='00000000000000000043'></task>\n", scanpanel::FRAME_TASK, 43, ""},
      {"<task id='1'>" + std::string(scanpanel::FRAME_MAX, ' '), scanpanel::FRAME_BAD, 0, "no bytes attribute"},
  };
  for (const Case& c : acase) {
    // Both outputs start with values no case expects, so FrameFind has to set them on every
    // outcome: 0 and an empty text when there is nothing to say.
    size_t sizetFrame = 99;
    const char* szWhy = nullptr;
    // The message is cut to 60 characters because the last case holds more than FRAME_MAX bytes.
    EXPECT_EQ(c.eframe, FrameFind(c.strData.data(), c.strData.size(), &sizetFrame, &szWhy)) << c.strData.substr(0, 60);
    EXPECT_EQ(c.sizetFrame, sizetFrame) << c.strData.substr(0, 60);
    EXPECT_STREQ(c.szWhy, szWhy) << c.strData.substr(0, 60);
  }
  EXPECT_EQ(1ull, scanpanel::FrameAttribute(strTask.data(), strTask.size(), "id"));
  EXPECT_EQ(0ull, scanpanel::FrameAttribute(strTask.data(), strTask.size(), "reply"));
  // Only the start tag counts: an attribute-like text in the content does not.
  const std::string strContentId = "<task bytes='1'>\n\t<a b id='7'/></task>";
  // An attribute the start tag lacks reads as 0, so a caller cannot tell it from one written as 0.
  EXPECT_EQ(0ull, scanpanel::FrameAttribute(strContentId.data(), strContentId.size(), "id"));
}

// ElementNext is walked over one level at a time: first the task, then the children inside its
// body. ElementText is tested apart on a text that mixes CDATA and entities.
TEST(ScanpanelFrame, ElementsNestAndTextsUnwrap) {
  const std::string str =
      "<task a='1'>\n\t<!-- x --><reportvalues>\n\t\t<id>a</id>\n\t\t<enum><value>x</value></enum>\n"
      "\t\t<text><![CDATA[<b> & ]]>&lt;c&gt;&amp;</text>\n\t</reportvalues>\n\t<e/>\n\t<reportvalues><reportvalues>"
      "</reportvalues></reportvalues>\n</task>";
  const char* pch = str.data();
  scanpanel::Element task;
  ASSERT_TRUE(scanpanel::ElementNext(&pch, str.data() + str.size(), &task));
  EXPECT_EQ("task", task.strName);
  std::vector<std::string> vstr;
  // The walk runs on a pointer of its own within the body, which ElementNext moves past each child
  // it returns.
  const char* pchChild = task.pchBody;
  scanpanel::Element child;
  while (scanpanel::ElementNext(&pchChild, task.pchBody + task.sizetBody, &child))
    vstr.push_back(child.strName + "=" + std::to_string(child.sizetBody));
  // The XML comment and the white space between elements are not children; only the two outer
  // reportvalues and the empty e are.
  ASSERT_EQ(3u, vstr.size());
  EXPECT_EQ("e=0", vstr[1]);
  // An inner element of the same name must not close the outer one: the body is the inner
  // <reportvalues> (14) and </reportvalues> (15), 29 bytes. Stopping at the first closing tag
  // would give 14.
  EXPECT_EQ("reportvalues=29", vstr[2]);
  const std::string strText = "<![CDATA[<b> & ]]>&lt;c&gt;&amp;";
  // The CDATA part is taken as it stands, so its bare "<" and "&" survive, while the entities
  // outside it are decoded.
  EXPECT_EQ("<b> & <c>&", scanpanel::ElementText(strText.data(), strText.size()));
  // An element that is not closed ends the walk.
  const std::string strOpen = "<a><b></a>";
  // Skips the 3 bytes of <a>, so the walk begins at <b>, whose closing tag never comes.
  pchChild = strOpen.data() + 3;
  EXPECT_FALSE(scanpanel::ElementNext(&pchChild, strOpen.data() + strOpen.size(), &child));
}

// ---- The program, with a fake of the driver's side ----------------------------------

// The driver's side, starting scanpanel with the variables the driver sets for it.
class DriverFake : public uilinktest::DriverFake {
 public:
  // Hands the base class the names of the trace and script variables and the further environment
  // of the program. A null value stands apart from an empty one: the "env" record then shows the
  // bare name without "=".
  DriverFake(EOSSOCKETTYPE a_ekind, const testsupport::TempDir& a_tmp)
      : uilinktest::DriverFake(a_ekind, a_tmp,
                               {"QVM_SCANPANEL_TRACE",
                                "QVM_SCANPANEL_SCRIPT",
                                {{"QVM_UIRESOURCEFILE", "/opt/driver"}, {"QVM_FIRMWARE", "fw.bin"}, {"UI_TIMEOUT", nullptr}}}) {}
  // Gives the arguments a default of the program alone. The vector is the whole argv, so a test
  // that adds an option must put the program's path first.
  bool Start(const std::string& a_strScript, const std::vector<std::string>& a_vstrArgs = {testsupport::PeerScanpanel()}) {
    return uilinktest::DriverFake::Start(a_strScript, a_vstrArgs);
  }
};

// Runs each of its tests once per socket type, which the test reads with GetParam.
class ScanpanelLink : public ::testing::TestWithParam<EOSSOCKETTYPE> {
 protected:
  // Runs before the test body, so testenv::Start has been called by the time a DriverFake is built
  // on the same folder.
  void SetUp() override { testenv::Start(m_tmp.path(), m_tmp.path()); }
  // Belongs to the fixture, so it outlives the DriverFake, which is local to the test body.
  testsupport::TempDir m_tmp;
};

// The default operator over each kind of link: uiready, uivisible after
// uicreate, "ok" to a dialog, imageend after a preview, exit on uiexit; every
// task in and out traced verbatim.
TEST_P(ScanpanelLink, DefaultOperatorConversation) {
  DriverFake driver(GetParam(), m_tmp);
  // The empty script leaves the program to its default answers.
  ASSERT_TRUE(driver.Start("", {testsupport::PeerScanpanel(), "-newlayout"})) << testing::PrintToString(driver.Records("note"));
  const std::string strReady = driver.Next();
  EXPECT_EQ("uiready", CommandOf(strReady));
  // The size in the tag includes the tag itself. It is padded to 20 digits, here 17 zeros and the
  // size, so this check also needs the task to be 100 to 999 bytes long. Reply 0 means that it
  // answers no task.
  EXPECT_EQ(0u, strReady.find("<task bytes='" + std::string(17, '0') + std::to_string(strReady.size()) +
                              "' id='00000000000000000001' reply='00000000000000000000'>"))
      << strReady;

  ASSERT_TRUE(driver.Send("\n\t<uicreate>\n\t\t<uimode>scan</uimode>\n\t\t<modal>false</modal>\n\t</uicreate>\n"));
  const std::string strVisible = driver.Next();
  EXPECT_EQ("uivisible", CommandOf(strVisible));
  // The program's own ids go up by one per task: uiready had 1.
  EXPECT_EQ(2ull, scanpanel::FrameAttribute(strVisible.data(), strVisible.size(), "id"));

  ASSERT_TRUE(driver.Send(
      "\n\t<dialogupdate>\n\t\t<dialogtype>scanning</dialogtype>\n\t\t<messagetype>multifeed</messagetype>\n\t\t"
      "<text>multifeed</text>\n\t\t<messagetimeout></messagetimeout>\n\t\t<buttons>ok</buttons>\n\t</dialogupdate>\n"));
  const std::string strCleared = driver.Next();
  EXPECT_NE(std::string::npos,
            strCleared.find("<dialogcleared>\n\t\t<dialogtype>scanning</dialogtype>\n\t\t<button>ok</button>"))
      << strCleared;
  // One task with two commands: the label only goes into the state, the dialog is answered.
  ASSERT_TRUE(driver.Send("\n\t<reportlabels>\n\t\t<label>mainform</label>\n\t\t<text><![CDATA[x]]></text>\n\t"
                          "</reportlabels>\n\t<dialogshow>\n\t\t<dialogtype>message</dialogtype>\n\t\t<messagetype>"
                          "info</messagetype>\n\t\t<text>t</text>\n\t\t<messagetimeout></messagetimeout>\n\t\t"
                          "<buttons>okcancel</buttons>\n\t</dialogshow>\n"));
  // A dialogshow of type message is answered with messagecleared, without the dialogtype that
  // dialogcleared carries. The button is "ok" although cancel was offered too.
  EXPECT_NE(std::string::npos, driver.Next().find("<messagecleared>\n\t\t<button>ok</button>"));

  // A preview reply to a command of its own; then imageend. An empty image report holds nothing.
  ASSERT_TRUE(driver.Send("\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n\t<reportimage>\n\t\t"
                          "<imagesize>10</imagesize>\n\t</reportimage>\n",
                          2));
  // The 2 passed to Send above is the id of uivisible, which is why the state later reads
  // "uivisible success".
  const std::string strImageEnd = driver.Next();
  EXPECT_EQ("imageend", CommandOf(strImageEnd));
  ASSERT_TRUE(driver.Send("\n\t<uiexit>\n\t</uiexit>\n"));
  // The records below are read after the program has ended, when it can add nothing more to them.
  EXPECT_EQ(0, driver.Exit());

  const std::vector<std::string> vstrArgv = driver.Records("argv");
  EXPECT_EQ((std::vector<std::string>{testsupport::PeerScanpanel(), "-newlayout"}), vstrArgv);
  const std::vector<std::string> vstrEnv = driver.Records("env");
  EXPECT_EQ((std::vector<std::string>{"QVM_UISOCKETS=" + driver.UiSockets(),
                                      "QVM_UISOCKETSUNICODE=" + driver.UiSockets(), "QVM_UIRESOURCEFILE=/opt/driver",
                                      "QVM_FIRMWARE=fw.bin", "UI_TIMEOUT"}),
            vstrEnv);
  const std::vector<std::string> vstrOut = driver.Records("out");
  // The fourth task was read above without being kept, so the record stands for itself there. The
  // size test keeps the index in range; with fewer records the expected vector still has five
  // entries and the comparison fails.
  EXPECT_EQ((std::vector<std::string>{strReady, strVisible, strCleared, vstrOut.size() > 3 ? vstrOut[3] : "",
                                      strImageEnd}),
            vstrOut);
  EXPECT_TRUE(WellFormed(m_tmp, vstrOut));
  EXPECT_EQ(5u, driver.Records("in").size());
  // The driver's side counts its own ids from 1, so the fifth task sent has 5. Its tag puts id
  // first, so the program has to find bytes at any place in the tag.
  EXPECT_EQ(0u, driver.Records("in")[4].find("<task id='00000000000000000005'"));
  const std::vector<std::string> vstrState = driver.Records("state");
  ASSERT_EQ(1u, vstrState.size());
  EXPECT_EQ("scan", StateLine(vstrState[0], "uimode"));
  EXPECT_EQ("held", StateLine(vstrState[0], "preview"));
  // Both dialogs were answered, so none is left in the state; StateLine gives "(missing)" for a
  // line that is not there.
  EXPECT_EQ("(missing)", StateLine(vstrState[0], "dialog"));
  EXPECT_EQ("mainform x", StateLine(vstrState[0], "label"));
  EXPECT_EQ("uivisible success", StateLine(vstrState[0], "reply"));
  EXPECT_TRUE(driver.Noted("exit uiexit"));
}

// The conversation has to come out the same over TCP and over message queues.
INSTANTIATE_TEST_SUITE_P(Kinds, ScanpanelLink,
                         ::testing::Values(OS_SOCKETTYPE_TCP, OS_SOCKETTYPE_MESSAGEQUEUE));

// For tests that choose their link themselves and so run once.
class Scanpanel : public ::testing::Test {
 protected:
  void SetUp() override { testenv::Start(m_tmp.path(), m_tmp.path()); }
  testsupport::TempDir m_tmp;
};

// A script: ids from 4294967297, commands at start and on a reply, answers
// by type, reports kept in the state, uiexit ignored, a script replaced
// whole acts at once; the closed link ends the program.
TEST_F(Scanpanel, ScriptedOperatorKeepsWhatItIsTold) {
  DriverFake driver(OS_SOCKETTYPE_TCP, m_tmp);
  // 4294967297 is 2^32 + 1, so an id cut to 32 bits would show up as 1. uiready takes that number,
  // the raw task the next and setvalue 4294967299. The last line is wrong on purpose and must not
  // stop the lines before it from working.
  ASSERT_TRUE(driver.Start("# operator\nnextid 4294967297\nignoreuiexit\nanswer multifeed cancel 5\n"
                           "answer message none\nstart raw <nosuchcommand/><getvalues><id>x</id></getvalues>\n"
                           "start setvalue id=colorbrightness value=12a%20b\non reply:setvalue state\n"
                           "every notifydevicestatus +1 getvalues id=imagesize\nbogus line\n"));
  EXPECT_EQ("uiready", CommandOf(driver.Next()));
  const std::string strRaw = driver.Next();
  EXPECT_NE(std::string::npos, strRaw.find("id='00000000004294967298'"));
  // Raw text goes out unchanged, even with a command that does not exist.
  EXPECT_NE(std::string::npos, strRaw.find("\n<nosuchcommand/><getvalues><id>x</id></getvalues>\n</task>"));
  const std::string strSet = driver.Next();
  // Spaces separate the words of a script line, so a value writes its space as %20.
  EXPECT_NE(std::string::npos, strSet.find("<setvalue>\n\t\t<id>colorbrightness</id>\n\t\t<value>12a b</value>"));

  ASSERT_TRUE(driver.Send("\t<reportstatus>\n\t\t<status>badvalue</status>\n\t</reportstatus>\n"
                          "\t<reportvalues>\n\t\t<id>colorbrightness</id>\n\t\t<value>50</value>\n\t\t<text>50</text>\n"
                          "\t</reportvalues>\n\t<reportrange>\n\t\t<id>colorbrightness</id>\n\t\t<rangemin>0</rangemin>\n"
                          "\t\t<rangemax>100</rangemax>\n\t\t<rangestep>1</rangestep>\n\t</reportrange>\n"
                          "\t<reportaccesses>\n\t\t<id>colorbrightness</id>\n\t\t<access>readwrite</access>\n"
                          "\t</reportaccesses>\n\t<reportundefines>\n\t\t<id>nosuch</id>\n\t</reportundefines>\n",
                          4294967299ull));
  // The note names the command by looking up the replied id: 4294967299 was the setvalue.
  ASSERT_TRUE(driver.Noted("reply 4294967299 setvalue badvalue"));
  ASSERT_TRUE(driver.Send(
      "\n\t<notifydevicestatus>\n\t\t<id>deviceonline</id>\n\t\t<value>true</value>\n\t\t<text>true</text>\n"
      "\t\t<id>scansource</id>\n\t\t<value>adf</value>\n\t\t<text>scanningfromadf</text>\n\t\t<id>imagestransferred"
      "</id>\n\t\t<value>3</value>\n\t\t<text>3</text>\n\t</notifydevicestatus>\n"));
  // Sent by the script's "every notifydevicestatus" line.
  EXPECT_NE(std::string::npos, driver.Next().find("<getvalues>\n\t\t<id>imagesize</id>"));
  ASSERT_TRUE(driver.Send("\n\t<dialogupdate>\n\t\t<dialogtype>scanning</dialogtype>\n\t\t<messagetype>multifeed"
                          "</messagetype>\n\t\t<buttons>ok</buttons>\n\t</dialogupdate>\n\t<dialogshow>\n\t\t<dialogtype>"
                          "message</dialogtype>\n\t\t<messagetype>info</messagetype>\n\t\t<buttons>ok</buttons>\n\t"
                          "</dialogshow>\n"));
  // The script's answer wins over the dialog's buttons, which offer only ok.
  EXPECT_NE(std::string::npos, driver.Next().find("<dialogtype>scanning</dialogtype>\n\t\t<button>cancel</button>"));
  ASSERT_TRUE(driver.Send("\n\t<uiexit>\n\t</uiexit>\n"));
  // Must be seen before Running is asked; otherwise the program might be running only because it
  // had not read the uiexit yet.
  ASSERT_TRUE(driver.Noted("uiexit ignored"));
  EXPECT_TRUE(driver.Running());

  // The script replaced whole: its start line is done at once.
  WriteWhole(driver.ScriptPath(), "start getvalues id=later\n");
  // Also shows that "answer message none" held: a messagecleared would have come out ahead of this
  // task.
  EXPECT_NE(std::string::npos, driver.Next().find("<getvalues>\n\t\t<id>later</id>"));
  driver.Close();
  EXPECT_EQ(0, driver.Exit());
  EXPECT_TRUE(driver.Noted("exit link closed"));
  // Lines are counted from 1 with the "#" line included, which makes the bogus one the tenth.
  EXPECT_TRUE(driver.Noted("script line not understood 10: bogus line"));

  const std::vector<std::string> vstrState = driver.Records("state");
  // The first record comes from "on reply:setvalue state", the second holds what was told after
  // it.
  ASSERT_EQ(2u, vstrState.size());
  // The reports follow the status within the same task and are still in this record, so the script
  // acts on a reply only after the whole task is taken in.
  EXPECT_EQ("colorbrightness 50", StateLine(vstrState[0], "value"));
  EXPECT_EQ("colorbrightness range 0 100 1", StateLine(vstrState[0], "container"));
  EXPECT_EQ("colorbrightness readwrite", StateLine(vstrState[0], "access"));
  EXPECT_EQ("nosuch", StateLine(vstrState[0], "undefined"));
  EXPECT_EQ("setvalue badvalue", StateLine(vstrState[0], "reply"));
  // The state keeps the value, "adf", and not the text beside it, "scanningfromadf".
  EXPECT_EQ("adf", StateLine(vstrState[1], "scansource"));
  EXPECT_EQ("3", StateLine(vstrState[1], "imagestransferred"));
  EXPECT_EQ("1", StateLine(vstrState[1], "healthchecks"));
  // Left unanswered by the script, so the dialog still stands in the state.
  EXPECT_EQ("message info", StateLine(vstrState[1], "dialog"));
}

// A silent program sends nothing; dieafter ends it as if killed.
TEST_F(Scanpanel, SilentDiesAfterTheTasksItWasGiven) {
  DriverFake driver(OS_SOCKETTYPE_MESSAGEQUEUE, m_tmp);
  ASSERT_TRUE(driver.Start("silent\ndieafter 2\n"));
  ASSERT_TRUE(driver.Send("\n\t<uicreate>\n\t\t<uimode>scan</uimode>\n\t\t<modal>false</modal>\n\t</uicreate>\n"));
  ASSERT_TRUE(driver.Send("\n\t<uiexit>\n\t</uiexit>\n"));
  // Differs from the 0 of an ordered end and the 4 of a bad frame.
  EXPECT_EQ(-1, driver.Exit());
  EXPECT_TRUE(driver.Noted("die after 2 tasks"));
  // Silent holds back even the uiready that otherwise opens the conversation.
  EXPECT_TRUE(driver.Records("out").empty());
  // The uiexit is traced and counted as the second task, and the death comes before it can end the
  // program in order.
  EXPECT_EQ(2u, driver.Records("in").size());
}

// The bad frames a script can send, as the driver's side receives them; and
// a stream from the driver that cannot be framed ends the program.
TEST_F(Scanpanel, BadFramesBothWays) {
  DriverFake driver(OS_SOCKETTYPE_TCP, m_tmp);
  ASSERT_TRUE(driver.Start("start badframe unparsable\nstart badframe short\n"));
  EXPECT_EQ("uiready", CommandOf(driver.Next()));
  const std::string strUnparsable = driver.Next();
  EXPECT_NE("", strUnparsable);
  // The frame's size is right, so Next can cut it out; only its XML is broken.
  EXPECT_FALSE(WellFormed(m_tmp, {strUnparsable}));
  size_t sizetFrame = 0;
  const char* szWhy = "";
  // Read as plain bytes and judged by FrameFind here, because this frame states no size it could
  // be cut by.
  const std::string strShort = driver.Raw(20);
  EXPECT_EQ(scanpanel::FRAME_BAD, FrameFind(strShort.data(), strShort.size(), &sizetFrame, &szWhy));
  EXPECT_STREQ("bytes shorter than the start tag", szWhy);

  // SendBytes puts the text on the link as it is. The start tag alone is 42 bytes, more than the
  // 10 it states.
  ASSERT_TRUE(driver.SendBytes("<task bytes='00000000000000000010' id='1'>\n</task>"));
  EXPECT_EQ(4, driver.Exit());
  EXPECT_TRUE(driver.Noted("badframe bytes shorter than the start tag"));
  EXPECT_TRUE(driver.Noted("exit badframe"));
}

}  // namespace
