// Tests of the driver-assistant stand-in: its conversation with a fake of
// the driver's side of the link (uilink_driverfake.h) that listens on the
// two links, starts the program, plays the driver's tasks and checks what
// the program answers and traces; its script's cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testpaths.h"
#include "uilink_driverfake.h"

// Each test starts the program through DriverFake, and Open then trades interfaceopen and
// sessionbegin with it before anything else is sent. Show sends a whole multifeed without reading,
// so the test body collects the answers with Next in the order the program wrote them. Both sides
// number their own tasks, and an answer is matched by its reply attribute, so the expected ids
// follow from the count of tasks sent before. After the exit, the trace records (in, out, env,
// state, note) are checked against what crossed the link.
OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_SERVICES);

namespace {

using uilinktest::CommandOf;
using uilinktest::StateLine;
using uilinktest::WellFormed;

// The driver's tasks, as the driver writes them.
const char kInterfaceOpen[] =
    "\t<interfaceopen>\n\t\t<reportinquiry>\n\t\t\t<supported>\n\t\t\t\t<id>interactivemultifeed</id>\n\t\t\t"
    "</supported>\n\t\t</reportinquiry>\n\t</interfaceopen>\n";
// This is a printf format, not a finished task: Open fills the %s with "Main", which gives the
// label text "Main & more". Any other percent sign added here has to be doubled.
const char kSessionBegin[] =
    "\t<sessionbegin>\n\t\t<languageinfo>\n\t\t\t<language>en_usa</language>\n\t\t</languageinfo>\n\t\t<mainform>"
    "<![CDATA[Simulated Duplex Scanner 1]]></mainform>\n\t\t<model><![CDATA[SIMDUPLEX1]]></model>\n\t\t<reportlabels>\n"
    "\t\t\t<label>mainform</label>\n\t\t\t<text><![CDATA[%s & more]]></text>\n\t\t\t<label>nosuchkey</label>\n"
    "\t\t\t<text><![CDATA[???]]></text>\n\t\t</reportlabels>\n\t</sessionbegin>\n";
// The program sends nothing back for this task; it shows only in the state, as healthchecks 1 and
// deviceonline true.
const char kHealthCheck[] =
    "\t<notifydevicestatus>\n\t\t<id>deviceonline</id>\n\t\t<value>true</value>\n\t\t<text>true</text>\n"
    "\t</notifydevicestatus>\n";
const char kShowBegin[] = "\t<showbegin>\n\t\t<useraction>show</useraction>\n\t</showbegin>\n";
const char kShowEnd[] = "\t<showend>\n\t</showend>\n";
const char kInterfaceClose[] = "\t<interfaceclose>\n\t</interfaceclose>\n";

// The name goes into CDATA, so an ampersand travels raw here, while the program's imageend returns
// it escaped: a&1.img comes back as a&amp;1.img.
std::string ShowImage(const std::string& a_strName) {
  return "\t<showimage>\n\t\t<cameratype>front</cameratype>\n\t\t<imagefilename><![CDATA[" + a_strName +
         "]]></imagefilename>\n\t\t<multifeed>true</multifeed>\n\t</showimage>\n";
}
std::string UserInput(const std::string& a_strAction) {
  return "\t<userinput>\n\t\t<useraction>" + a_strAction + "</useraction>\n\t</userinput>\n";
}
// Sent with a reply number, this is the driver's answer to a task the program itself began, such
// as its userinput.
const char kSuccess[] = "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n";

// Gives an attribute's text, or an empty string when it is absent. The leading space keeps a name
// from matching the tail of a longer one, and the 3 skips that space, the equals sign and the
// opening quote: for id the value starts 5 characters after the match. The first match in the
// whole text counts, so head attributes win over the body.
std::string Attr(const std::string& a_strTask, const std::string& a_strName) {
  const size_t sizet = a_strTask.find(" " + a_strName + "='");
  if (sizet == std::string::npos) return "";
  const size_t sizetValue = sizet + a_strName.size() + 3;
  return a_strTask.substr(sizetValue, a_strTask.find('\'', sizetValue) - sizetValue);
}

class DriverFake : public uilinktest::DriverFake {
 public:
  DriverFake(EOSSOCKETTYPE a_ekind, const testsupport::TempDir& a_tmp)
      : uilinktest::DriverFake(a_ekind, a_tmp,
                               {"QVM_GUIDEPOST_TRACE", "QVM_GUIDEPOST_SCRIPT", {{"QVM_UIRESOURCEFILE", "/opt/driver.so"}}}) {}
  bool Start(const std::string& a_strScript) {
    return uilinktest::DriverFake::Start(a_strScript, {testsupport::PeerGuidepost()});
  }
  // Sends the opening and the session (labels as the script asked).
  void Open(std::string* a_pstrReportOpen, std::string* a_pstrReportSession) {
    // A failed ASSERT leaves only this function, not the calling test, which then goes on with
    // empty strings.
    ASSERT_TRUE(Send(kInterfaceOpen));
    *a_pstrReportOpen = Next();
    char szSession[1024];
    // The filled session must stay below 1024 bytes, as snprintf would cut a longer one without
    // any error here.
    snprintf(szSession, sizeof(szSession), kSessionBegin, "Main");
    ASSERT_TRUE(Send(szSession));
    // Null means the answer is not read: either none is due, as with neverready, or the test takes
    // it from Next itself.
    if (a_pstrReportSession) *a_pstrReportSession = Next();
  }
  // One interactive multifeed: show begun, two images, show ended, the proposal.
  void Show(const std::string& a_strProposal) {
    // None of the five sends waits for an answer, so whatever the program writes meanwhile queues
    // up for the caller's Next.
    ASSERT_TRUE(Send(kShowBegin));
    ASSERT_TRUE(Send(ShowImage("/blocks/a&1.img")));
    ASSERT_TRUE(Send(ShowImage("/blocks/b.img")));
    ASSERT_TRUE(Send(kShowEnd));
    ASSERT_TRUE(Send(UserInput(a_strProposal)));
  }
  // The last state record is the one that counts, since earlier ones describe the program before
  // later tasks; without any record the result is empty.
  std::string State() {
    const std::vector<std::string> vstr = Records("state");
    return vstr.empty() ? "" : vstr.back();
  }
};

// The parameter is the kind of link, so a test written on this fixture runs once over each kind
// listed in the instantiation below.
class Guidepost : public ::testing::TestWithParam<EOSSOCKETTYPE> {
 protected:
  void SetUp() override { testenv::Start(m_tmp.path(), m_tmp.path()); }
  testsupport::TempDir m_tmp;
};

// The default operator over each kind of link: interfaceopen answered
// without getlabels, sessionbegin with reportsessionbegin, the show kept
// and its images ended before the proposal goes back; exit on
// interfaceclose; every task in and out traced verbatim.
TEST_P(Guidepost, DefaultOperatorSettlesTheShowWithTheProposal) {
  DriverFake driver(GetParam(), m_tmp);
  ASSERT_TRUE(driver.Start("")) << testing::PrintToString(driver.Records("note"));
  std::string strOpen, strSession;
  driver.Open(&strOpen, &strSession);
  // The bytes field has 20 digits, and 17 zeros leave room for a size of exactly three, so this
  // holds for answers of 100 to 999 bytes.
  EXPECT_EQ(0u, strOpen.find("<task bytes='" + std::string(17, '0') + std::to_string(strOpen.size()) +
                             "' id='00000000000000000001' reply='00000000000000000001'>\n"))
      << strOpen;
  EXPECT_NE(std::string::npos, strOpen.find("\t<reportinterfaceopen>\n\t</reportinterfaceopen>\n</task>")) << strOpen;
  EXPECT_EQ("reportsessionbegin", CommandOf(strSession));
  EXPECT_EQ("00000000000000000002", Attr(strSession, "reply"));
  ASSERT_TRUE(driver.Send(kHealthCheck));
  driver.Show("continue");
  // A braced list evaluates its elements from left to right, so the three Next calls fill the
  // vector in arrival order; as function arguments they would have no such order.
  const std::vector<std::string> vstrAnswer = {driver.Next(), driver.Next(), driver.Next()};
  EXPECT_NE(std::string::npos, vstrAnswer[0].find("<imageend>\n\t\t<imagefilename>/blocks/a&amp;1.img</imagefilename>"))
      << vstrAnswer[0];
  EXPECT_NE(std::string::npos, vstrAnswer[1].find("<imagefilename>/blocks/b.img</imagefilename>")) << vstrAnswer[1];
  EXPECT_NE(std::string::npos, vstrAnswer[2].find("<userinput>\n\t\t<useraction>continue</useraction>\n\t</userinput>"))
      << vstrAnswer[2];
  // The program's earlier tasks were the two opening reports and the two imageends, ids 1 to 4, so
  // the proposal goes out as 5 and the success below must name 5.
  EXPECT_EQ("00000000000000000005", Attr(vstrAnswer[2], "id"));
  ASSERT_TRUE(driver.Send(kSuccess, 5));
  ASSERT_TRUE(driver.Noted("reply 5 userinput success"));
  ASSERT_TRUE(driver.Send(kInterfaceClose));
  EXPECT_EQ(0, driver.Exit());
  EXPECT_TRUE(driver.Noted("exit interfaceclose"));

  EXPECT_EQ((std::vector<std::string>{testsupport::PeerGuidepost()}), driver.Records("argv"));
  EXPECT_EQ((std::vector<std::string>{"QVM_UISOCKETS=" + driver.UiSockets(), "QVM_UISOCKETSUNICODE=" + driver.UiSockets(),
                                      "QVM_UIRESOURCEFILE=/opt/driver.so"}),
            driver.Records("env"));
  const std::vector<std::string> vstrIn = driver.Records("in");
  // Ten tasks went in: open, session, health check, five from Show, the success and the close,
  // which therefore has id 10.
  ASSERT_EQ(10u, vstrIn.size());
  EXPECT_EQ(uilinktest::Task(kInterfaceOpen, 1), vstrIn[0]);
  EXPECT_EQ(uilinktest::Task(kInterfaceClose, 10), vstrIn[9]);
  // Equality with the five answers read also proves that the health check and the success drew
  // none.
  EXPECT_EQ((std::vector<std::string>{strOpen, strSession, vstrAnswer[0], vstrAnswer[1], vstrAnswer[2]}),
            driver.Records("out"));
  EXPECT_TRUE(WellFormed(m_tmp, driver.Records("out")));
  const std::string strState = driver.State();
  // The final state is read after the exit: shown no longer names an image because both were
  // ended, and nextid is 6 after five tasks sent.
  const std::pair<const char*, const char*> akeys[] = {
      {"supported", "interactivemultifeed"}, {"language", "en_usa"},  {"mainform", "Simulated Duplex Scanner 1"},
      {"model", "SIMDUPLEX1"},               {"label", "mainform Main & more"}, {"ready", "true"},
      {"healthchecks", "1"},                 {"deviceonline", "true"}, {"show", "closed"},
      {"useraction", "show"},                {"shows", "1"},          {"imagesshown", "2"},
      {"shown", "(missing)"},                {"proposal", "continue"}, {"answered", "continue"},
      {"reply", "userinput success"},        {"nextid", "6"}};
  for (const auto& key : akeys) EXPECT_EQ(key.second, StateLine(strState, key.first)) << key.first;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Guidepost, ::testing::Values(OS_SOCKETTYPE_TCP, OS_SOCKETTYPE_MESSAGEQUEUE));

class GuidepostScript : public ::testing::Test {
 protected:
  void SetUp() override { testenv::Start(m_tmp.path(), m_tmp.path()); }
  testsupport::TempDir m_tmp;
};

// Scripted: ids from 7, two labels asked, a userinput while the show is
// open, another answer than the proposal after a delay, interfaceclose
// ignored until the link closes; a line not understood is noted.
TEST_F(GuidepostScript, AsksLabelsAnswersItsOwnWayAndStays) {
  DriverFake driver(OS_SOCKETTYPE_TCP, m_tmp);
  // The bare labels on the seventh line is the one not understood; the note checked at the end
  // carries that line number.
  ASSERT_TRUE(driver.Start("nextid 7\nlabels mainform no<such\nanswer endofjob\ndelay 20\nignoreinterfaceclose\n"
                           "on showbegin userinput useraction=continue\nlabels\n"));
  std::string strOpen, strSession;
  driver.Open(&strOpen, &strSession);
  EXPECT_EQ("00000000000000000007", Attr(strOpen, "id"));
  EXPECT_NE(std::string::npos, strOpen.find("\t<reportinterfaceopen>\n\t\t<getlabels>\n\t\t\t<labels>mainform</labels>\n"
                                            "\t\t\t<labels>no&lt;such</labels>\n\t\t</getlabels>\n\t</reportinterfaceopen>"))
      << strOpen;
  driver.Show("continue");
  EXPECT_NE(std::string::npos, driver.Next().find("<useraction>continue</useraction>"));  // during the show
  EXPECT_EQ("imageend", CommandOf(driver.Next()));
  EXPECT_EQ("imageend", CommandOf(driver.Next()));
  const std::string strAnswer = driver.Next();
  EXPECT_NE(std::string::npos, strAnswer.find("<useraction>endofjob</useraction>")) << strAnswer;
  // Counting from 7: open 7, session 8, the userinput during the show 9, the imageends 10 and 11,
  // and the answer 12.
  EXPECT_EQ("00000000000000000012", Attr(strAnswer, "id"));
  ASSERT_TRUE(driver.Send(kInterfaceClose));
  ASSERT_TRUE(driver.Noted("interfaceclose ignored"));
  // The program has to be still running here, or the exit that follows could not be put down to
  // Close.
  EXPECT_TRUE(driver.Running());
  driver.Close();
  EXPECT_EQ(0, driver.Exit());
  EXPECT_TRUE(driver.Noted("exit link closed"));
  EXPECT_TRUE(driver.Noted("script line not understood 7: labels"));
  EXPECT_EQ("continue", StateLine(driver.State(), "proposal"));
  EXPECT_EQ("endofjob", StateLine(driver.State(), "answered"));
}

// Every label asked, never ready, an operator who never answers (the shown
// images stay held), and an exit at a point: nothing goes out after
// reportinterfaceopen.
TEST_F(GuidepostScript, NeverReadyNeverAnswersAndExitsAtAPoint) {
  DriverFake driver(OS_SOCKETTYPE_MESSAGEQUEUE, m_tmp);
  ASSERT_TRUE(driver.Start("labels all\nneverready\nanswer none\non userinput exit\n"));
  std::string strOpen;
  // No session answer is awaited, because a program that is never ready does not send
  // reportsessionbegin.
  driver.Open(&strOpen, nullptr);
  EXPECT_NE(std::string::npos, strOpen.find("\t<reportinterfaceopen>\n\t\t<getlabels>\n\t\t</getlabels>\n")) << strOpen;
  ASSERT_TRUE(driver.Noted("never ready"));
  driver.Show("continue");
  EXPECT_EQ(0, driver.Exit());
  EXPECT_TRUE(driver.Noted("exit script exit"));
  EXPECT_TRUE(driver.Noted("no answer to continue"));
  // The single record is reportinterfaceopen; an imageend for either image would raise the count.
  EXPECT_EQ(1u, driver.Records("out").size());
  EXPECT_EQ("false", StateLine(driver.State(), "ready"));
  EXPECT_EQ("/blocks/a&1.img", StateLine(driver.State(), "shown"));
}

// A bad frame of its own when the session begins; a stream from the driver
// that cannot be framed ends the program (exit status 4).
TEST_F(GuidepostScript, BadFramesBothWays) {
  DriverFake driver(OS_SOCKETTYPE_TCP, m_tmp);
  ASSERT_TRUE(driver.Start("on sessionbegin badframe nobytes\n"));
  std::string strOpen;
  driver.Open(&strOpen, nullptr);
  EXPECT_EQ("reportinterfaceopen", CommandOf(strOpen));
  EXPECT_EQ("reportsessionbegin", CommandOf(driver.Next()));
  // Next is not used for a frame without a byte count. Twenty bytes suffice, since a regular head
  // would show bytes= within its first 13.
  const std::string strBad = driver.Raw(20);
  EXPECT_EQ(0u, strBad.find("<task id=")) << strBad;
  EXPECT_EQ(std::string::npos, strBad.find("bytes=")) << strBad;
  // SendBytes passes the text on as it stands. It declares 10 bytes but is 50 long, and its head
  // alone takes 43, so the count cannot be right.
  ASSERT_TRUE(driver.SendBytes("<task bytes='00000000000000000010' id='1'>\n</task>"));
  EXPECT_EQ(4, driver.Exit());
  EXPECT_TRUE(driver.Noted("exit badframe"));
}

}  // namespace
