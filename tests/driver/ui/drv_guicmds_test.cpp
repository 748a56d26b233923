// The UI program's commands in a driver session, in-process, with the
// simulated scanner below a temporary root: the test opens the session as
// the application (DriverEntry), begins the UI with uibegin and then plays
// the UI program over the real link. Replies and tasks to the UI must be
// well-formed (xmllint), each request is answered once, and what a command
// does shows in the session (images, driver events, files, settings).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db_devicesimulation.h"
#include "drv_guicmdsfixture.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using namespace drvguicmds;

// ---- Preview, scan, OK and Cancel -----------------------------------------------------------

// The first image of a preview goes to the UI with the request's success;
// imageend answers with the request's whole 64-bit id. A preview without an
// image (empty feeder) has one answer: "fail".
TEST_F(GuiCommands, APreviewReportsItsImageOrFailsOnce) {
  Scenario("sheets 1\n");
  const std::string strPreview = Ui("\t<requestpreview>\n\t</requestpreview>\n", 5);
  EXPECT_EQ("success", Element(strPreview, "status")) << strPreview;
  EXPECT_NE("", Element(strPreview, "reportimage")) << strPreview;
  const std::string strEnd = Ui("\t<imageend>\n\t</imageend>\n", 4294967297LL);
  EXPECT_NE(std::string::npos, strEnd.find("reply='00000000004294967297'")) << strEnd;
  EXPECT_EQ("success", Element(strEnd, "status")) << strEnd;
  EXPECT_FALSE(AnotherReplyBefore(5, 6)) << "one reply per request";

  Scenario("sheets 0\n");
  const std::string strEmpty = Ui("\t<requestpreview>\n\t</requestpreview>\n", 7);
  EXPECT_EQ("fail", Element(strEmpty, "status")) << strEmpty;
  EXPECT_FALSE(AnotherReplyBefore(7, 8)) << "one reply per request";
}

// The scan the UI starts hands its images to the application's getoutput;
// while it runs, the health checks count the images delivered in this scan
// and, once a page is through, name it.
TEST_F(GuiCommands, RequestScanHandsTheImagesToTheApplication) {
  Scenario("sheets 1\n");
  EXPECT_EQ("success", Element(Ui("\t<requestscan>\n\t</requestscan>\n", 5), "status"));
  // Nothing delivered yet.
  EXPECT_EQ("0", Element(After(UiTaskWith("<id>imagestransferred</id>"), "<id>imagestransferred</id>"), "value"));
  std::vector<std::string> vecstrCamera;
  std::string strEnd;
  std::string strPage;
  testsupport::PollUntil([&] {
    const std::string strReply = Run(Task(11, "<getoutput></getoutput>"));
    const std::string strStatus = Element(strReply, "status");
    if (strStatus == "success") {
      vecstrCamera.push_back(Element(strReply, "cameratype"));
      // The scan still runs: a health check names the page delivered.
      if (strPage.empty()) strPage = UiTaskWith("<id>pagetransferred</id>");
    } else if (strStatus != "noimageready" && strStatus != "endofsheet") {
      strEnd = strStatus;
    }
    return !strEnd.empty();
  }, 60000);
  EXPECT_EQ((std::vector<std::string>{"front", "rear"}), vecstrCamera);
  EXPECT_EQ("endofoutput", strEnd);
  EXPECT_NE("0", Element(After(strPage, "<id>imagestransferred</id>"), "value")) << strPage;
  EXPECT_NE("", Element(After(strPage, "<id>pagetransferred</id>"), "value")) << strPage;
  EXPECT_NE("", Element(After(strPage, "<id>sheettransferred</id>"), "value")) << strPage;
  EXPECT_TRUE(WellFormed(strPage)) << strPage;
}

// Cancel posts "cancel" and puts back the values the UI began with; OK
// posts one "ok", however often it is pressed.
TEST_F(GuiCommands, CancelAndOkPostTheirUiButtonEvents) {
  Ui("\t<register><id>colorbrightness</id></register>\n", 2);
  // A refused value is answered with the value as it stands.
  const std::string strRead = "\t<setvalue><id>colorbrightness</id><value>12a</value></setvalue>\n";
  const std::string strBefore = Element(Ui(strRead, 3), "value");
  EXPECT_NE("", strBefore);
  EXPECT_EQ("success", Element(Ui("\t<setvalue><id>colorbrightness</id><value>12</value></setvalue>\n", 4), "status"));
  EXPECT_EQ("12", Element(Ui(strRead, 5), "value"));
  EXPECT_EQ("success", Element(Ui("\t<requestcancel>\n\t</requestcancel>\n", 6), "status"));
  std::string strEvents = EventsUntil("uibutton");
  EXPECT_NE(std::string::npos, strEvents.find("cancel")) << strEvents;
  EXPECT_EQ(strBefore, Element(Ui(strRead, 7), "value")) << "the values of uibegin";

  EXPECT_EQ("success", Element(Ui("\t<requestok>\n\t</requestok>\n", 8), "status"));
  EXPECT_EQ("success", Element(Ui("\t<requestok>\n\t</requestok>\n", 9), "status"));
  strEvents = EventsUntil("uibutton");
  strEvents += Run(Task(41, "<get><id>eventlist</id></get>"));
  EXPECT_EQ(1, Count(strEvents, "uibutton")) << strEvents;
  EXPECT_NE(std::string::npos, strEvents.find("ok")) << strEvents;
}

// ---- Profiles, logs, inquiry -----------------------------------------------------------------

// A diagnostic-log package named "*.DZLOG" is written as that name with
// ".zip" appended; python3 reads it as a zip archive.
TEST_F(GuiCommands, ExportOfTheDzlogPackageAppendsZipToItsName) {
  testsupport::TempDir tmp;
  const std::string strName = tmp / "x.DZLOG";
  const std::string strReply =
      Ui("\t<export>\n\t\t<id>dzlog</id>\n\t\t<filename>" + strName + "</filename>\n\t</export>\n", 5);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_FALSE(std::filesystem::exists(strName));
  ASSERT_TRUE(std::filesystem::exists(strName + ".zip"));
  if (system("command -v python3 >/dev/null 2>&1") == 0) {
    const std::string strCheck = "python3 -c 'import sys,zipfile; sys.exit(not zipfile.ZipFile(sys.argv[1]).namelist())' '" +
                                 strName + ".zip' 2>&1";
    EXPECT_EQ(0, system(strCheck.c_str())) << "a zip archive with entries";
  }
}

// The inquiry and the test options, each reply well-formed: the printer
// "none" on a model without one; names that are not element names are
// refused; pairs beyond the record's room are dropped with a log line;
// "once" reads as "false".
TEST_F(GuiCommands, InquiryAndTestOptions) {
  std::string strReply = Ui("\t<querysupport>\n\t</querysupport>\n", 5);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ("none", Element(strReply, "printer")) << strReply;
  EXPECT_EQ("SIMDUPLEX1", Element(strReply, "model")) << strReply;
  EXPECT_EQ("65536", Element(strReply, "profilemax")) << strReply;
  strReply = Ui("\t<getallversions>\n\t</getallversions>\n", 9);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_NE("", Element(strReply, "driver")) << strReply;
  strReply = Ui("\t<getlogdirectory>\n\t</getlogdirectory>\n", 10);
  EXPECT_NE(std::string::npos, strReply.find("<reportlogdirectory>")) << strReply;

  std::string strPairs;
  for (int i = 0; i < DB_SIMULATION_FLAGS + 2; i++)
    strPairs += "<p" + std::to_string(i) + ">v&amp;]]&gt;</p" + std::to_string(i) + ">";
  strReply = Ui("\t<setsimulation><simulation>once</simulation><simmodel>a&lt;b</simmodel>" + strPairs +
                    "</setsimulation>\n",
                6);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ("false", Element(strReply, "simulation")) << strReply;
  EXPECT_NE("", Element(strReply, "p31")) << strReply;
  EXPECT_EQ("", Element(strReply, "p32")) << strReply;
  EXPECT_TRUE(m_services.Log().Has("setsimulation: no room for <p32>, dropped..."));
  strReply = Ui("\t<querysimulation>\n\t</querysimulation>\n", 7);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_NE("", Element(strReply, "reportsimulationflatbed")) << strReply;

  strReply = Ui(
      "\t<setdebug><logging>custom</logging><logginglevel>5</logginglevel><imagestoapp>on</imagestoapp></setdebug>\n",
      8);
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  EXPECT_EQ("5", Element(strReply, "logginglevel")) << strReply;
  EXPECT_EQ("on", Element(strReply, "imagestoapp")) << strReply;
}

// A broken import has one reply: "fail" with the state as it now is; an id
// a command does not know is refused by name.
TEST_F(GuiCommands, ProfileCommandsAnswerOnce) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "broken.package", "not a package");
  std::string strReply = Ui("\t<import>\n\t\t<id>profilelist</id>\n\t\t<filename>" + (tmp / "broken.package") +
                                "</filename>\n\t</import>\n",
                            5);
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_NE("", Element(strReply, "reportprofilesdirectory")) << "the list as it now is\n" << strReply;
  EXPECT_FALSE(AnotherReplyBefore(5, 6)) << "one reply per request";
  strReply = Ui("\t<create>\n\t\t<id>window</id>\n\t</create>\n", 7);
  EXPECT_EQ("fail", Element(strReply, "status")) << strReply;
  EXPECT_TRUE(m_services.Log().Has("Unsupported Id for create command (window)..."));
}

// ---- Learning, pass-through and test options -------------------------------------------------

// The UI's custom colour-dropout learning runs the dropout learning scan.
TEST_F(GuiCommands, EcdoCustomLearnVariabilityRunsTheDropoutLearning) {
  Scenario("sheets 1\n");
  const std::string strReply = Ui("\t<ecdocustomlearnvariability>\n\t</ecdocustomlearnvariability>\n", 5);
  // One sheet: the automatic colour learning would have failed (too few).
  EXPECT_EQ("success", Element(strReply, "status")) << strReply;
  bool blTold = false;
  for (const std::string& str : m_vecstrTasks) blTold = blTold || Element(str, "messagetype") == "success";
  EXPECT_TRUE(blTold) << "the user is told the colour was learned";
}

// A pass-through request goes on only when it is elements: the component's
// list shows what reached it.
TEST_F(GuiCommands, PassThroughContentMustBeElements) {
  struct {
    const char* szBody;
    const char* szStatus;
  } acase[] = {
      {"\t<ecdocustomnew>plain</ecdocustomnew>\n", "fail"},
      {"\t<ecdocustomnew><![CDATA[<name>cdata</name>]]></ecdocustomnew>\n", "fail"},
      {"\t<ecdocustomnew>\n\t\t<name>red</name>\n\t</ecdocustomnew>\n", "success"},
      {"\t<passthroughtapir>plain</passthroughtapir>\n", "fail"},
  };
  long long llId = 10;
  for (const auto& c : acase) {
    const std::string strReply = Ui(c.szBody, ++llId);
    EXPECT_EQ(c.szStatus, Element(strReply, "status")) << c.szBody << strReply;
  }
  const std::string strList = Ui("\t<getecdocustom>\n\t</getecdocustom>\n", ++llId);
  EXPECT_EQ("success", Element(strList, "status")) << strList;
  EXPECT_NE(std::string::npos, strList.find("red")) << strList;
  EXPECT_EQ(std::string::npos, strList.find("cdata")) << strList;
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
