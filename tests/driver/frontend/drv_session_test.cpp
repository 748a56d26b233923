// A whole session through the exported DriverEntry of the built driver.so,
// as a front end loads it: the library installed in a model's lib folder
// below a temporary root with the simulated scanner as its device library,
// one child process per case. The open and close, the state machine's
// refusal before the session begins, session begin, the event-list
// short-cut, the offline gate, a busy scanner, the gets of the supported
// features and of settings, the device-event stand-in, and every reply of a
// session read by xmllint.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "os_cosxmltask.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Attribute;
using drvsessionsteps::Element;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

// The scanner's connectionchange is raised by its event thread (every 20 ms):
// the event list is asked until it names the device on line.
const std::string kOnline = "UNTIL:<event>deviceonline</event>|" + Task(9, "<get><id>eventlist</id></get>");

std::string Padded(int a_i) {
  char sz[24];
  snprintf(sz, sizeof(sz), "%020d", a_i);
  return sz;
}

// The ids listed in the reply's first <a_strList> element, in order.
std::vector<std::string> ListedIds(const std::string& a_str, const std::string& a_strList) {
  std::vector<std::string> vec;
  const std::string strList = Element(a_str, a_strList);
  for (size_t at = strList.find("<id>"); at != std::string::npos; at = strList.find("<id>", at + 1))
    vec.push_back(strList.substr(at + 4, strList.find("</id>", at) - at - 4));
  return vec;
}

// True when xmllint reads the text as one well-formed document.
bool WellFormed(const std::string& a_str, std::string* a_pstrOut) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "reply.xml", a_str);
  return testsupport::RunArgv({"xmllint", "--noout", tmp / "reply.xml"}, a_pstrOut) == 0;
}

// ---- Open and close ----------------------------------------------------------------------------

TEST(DriverSessionEntry, OpenAnswersTheEventNameAndProfileFolderAndCloseSucceeds) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies =
      process.Run({kOpenStep, Task(3, "<interfaceopen><callername>other</callername></interfaceopen>"), kCloseStep,
                   kOpenStep});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_EQ(Element(replies[0], "eventname").rfind("DriverEvent_", 0), 0u) << replies[0];
  EXPECT_NE(Element(replies[0], "reportinterface").find("<profiledirectory>"), std::string::npos) << replies[0];
  EXPECT_NE(Element(replies[0], "profiledirectory").find(process.Root() + "/"), std::string::npos)
      << "below the root: " << replies[0];
  const std::string strFolder = Element(replies[0], "profiledirectory");
  const std::string strEnd = "/profiles/entrytest";
  EXPECT_EQ(strFolder.size() > strEnd.size() ? strFolder.substr(strFolder.size() - strEnd.size()) : strFolder, strEnd)
      << replies[0];
  EXPECT_EQ(Status(replies[1]), "invalidstate") << "a second open in the running session: " << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Attribute(replies[2], "reply"), Padded(91)) << replies[2];
  EXPECT_EQ(replies[3], COsXmlTask::ReportStatusFail()) << "a second session in one process is refused whole";
}

TEST(DriverSessionEntry, AnOpenWithoutCallernameUsesTheRodaProfileFolder) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies = process.Run({Task(1, "<interfaceopen></interfaceopen>"), kCloseStep});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  const std::string strFolder = Element(replies[0], "profiledirectory");
  const std::string strEnd = "/profiles/roda";
  EXPECT_EQ(strFolder.size() > strEnd.size() ? strFolder.substr(strFolder.size() - strEnd.size()) : strFolder, strEnd)
      << replies[0];
}

// Before the session begins a get is refused by the state machine with its
// own id as the reply, and the refusal is logged.
TEST(DriverSessionEntry, AGetBeforeSessionBeginIsAnInvalidStateForItsTask) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies = process.Run({kOpenStep, Get(5, "imageformat"), kCloseStep});
  EXPECT_EQ(Status(replies[1]), "invalidstate") << replies[1];
  EXPECT_EQ(Attribute(replies[1], "reply"), Padded(5)) << replies[1];
  EXPECT_EQ(Element(replies[1], "reportstatus").find("<reportstatus>"), std::string::npos);
  EXPECT_EQ(replies[1].find("<report", replies[1].find("</reportstatus>")), std::string::npos)
      << "status only: " << replies[1];
  const std::string strLogs = process.FilesText();
  EXPECT_NE(strLogs.find("The Xml command <get> is not valid in the Opened command state."), std::string::npos);
  EXPECT_NE(strLogs.find("Command not allowed in current state."), std::string::npos);
}

// The override file beside driver.so moves the caller's folders (its log
// folder among them) with every other folder, before the services start.
TEST(DriverSessionEntry, TheCallersFoldersFollowTheOverrideRoot) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies = process.Run({kOpenStep, kCloseStep});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  struct stat st;
  EXPECT_EQ(0, stat((process.Root() + "/var/zunar/simduplex1/entrytest").c_str(), &st));
  EXPECT_NE(0, stat((process.Root() + "/.scannerlogs").c_str(), &st)) << "the caller's folders ignored the override";
}

// ---- A begun session ---------------------------------------------------------------------------

TEST(DriverSessionEntry, SessionBeginAnswersTheInquiryAndTheEventListItsOwnIds) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep,
                   "UNTIL:<event>deviceonline</event>|D:<task id='00000000000000000041' "
                   "reply='00000000000000000017'><get><id>eventlist</id></get></task>",
                   kEndStep, kCloseStep});
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Element(Element(replies[1], "reportinquiry"), "value"), "SIMDUPLEX1") << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Attribute(replies[2], "id"), Padded(41)) << replies[2];
  EXPECT_EQ(Attribute(replies[2], "reply"), Padded(17)) << replies[2];
  EXPECT_NE(replies[2].find("<event>deviceonline</event>"), std::string::npos) << replies[2];
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
}

// Off line (the scanner reports it gone at once, or after it was on line)
// a get answers disconnected while notifydevicestatus still runs.
TEST(DriverSessionEntry, OffLineAGetIsDisconnectedButNotifydevicestatusRuns) {
  for (const char* szScenario : {"offline\n", "online\nraise connectionchange deviceonline=false\n"}) {
    EntryProcess process(true, true);
    process.Scenario(szScenario);
    const std::vector<std::string> replies =
        process.Run({kOpenStep, kBeginStep, "UNTIL:<status>disconnected</status>|" + Get(7, "imageformat"),
                     Task(8, "<notifydevicestatus><deviceonline>true</deviceonline></notifydevicestatus>"), kEndStep,
                     kCloseStep});
    EXPECT_EQ(Status(replies[2]), "disconnected") << szScenario << replies[2];
    EXPECT_EQ(Attribute(replies[2], "reply"), Padded(7)) << replies[2];
    EXPECT_NE(Status(replies[3]), "disconnected") << szScenario << replies[3];
    EXPECT_EQ(Attribute(replies[3], "reply"), Padded(8)) << replies[3];
    EXPECT_EQ(Status(replies[5]), "success") << replies[5];
  }
}

// A scanner that refuses its lock makes session begin busy; the session
// stays opened and begins once the scanner lets go.
TEST(DriverSessionEntry, AScannerHoldingItsLockMakesSessionBeginBusy) {
  EntryProcess process(true, true);
  process.Scenario("status resourcelock busy 1\n");
  const std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, Task(3, "<sessionbegin></sessionbegin>"),
                                                        kEndStep, kCloseStep});
  EXPECT_EQ(Status(replies[1]), "busy") << replies[1];
  EXPECT_EQ(Attribute(replies[1], "reply"), Padded(2)) << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
}

// Once the scanner says it is on line, the gets of a begun session are
// answered from the settings the built-in profile gave the model.
TEST(DriverSessionEntry, GetsOfFeaturesAndSettings) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, kOnline, Get(10, "supported"), Get(11, "Supported"),
                   Get(12, "windowenabled"), Get(13, "nosuchsetting"), Get(14, "outputimagecount"), kEndStep,
                   kCloseStep});
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(ListedIds(replies[3], "supported"),
            std::vector<std::string>({"dzlogprogress", "dzloguseszip", "devicebusy"}))
      << replies[3];
  EXPECT_EQ(Status(replies[4]), "fail") << "a setting name, and none is called so: " << replies[4];
  const std::string& strEnum = replies[5];
  EXPECT_EQ(Status(strEnum), "success") << strEnum;
  const std::string strReport = Element(strEnum, "reportenum");
  for (const char* szElement : {"id", "windowtag", "readonly", "valuecurrent", "context", "validcontext"})
    EXPECT_NE(strReport.find(std::string("<") + szElement + ">"), std::string::npos) << szElement << "\n" << strEnum;
  EXPECT_EQ(Element(strReport, "id"), "windowenabled");
  EXPECT_NE(strReport.find("false"), std::string::npos) << strEnum;
  EXPECT_NE(strReport.find("true"), std::string::npos) << strEnum;
  EXPECT_NE(strEnum.find("<reportenumdefault>"), std::string::npos) << strEnum;
  EXPECT_EQ(Status(replies[6]), "fail") << replies[6];
  // The image count the next scan would deliver, as a read-only range.
  const std::string& strCount = replies[7];
  EXPECT_EQ(Status(strCount), "success") << strCount;
  const std::string strRange = Element(strCount, "reportrange");
  EXPECT_EQ(Element(strRange, "id"), "outputimagecount") << strCount;
  EXPECT_EQ(Element(strRange, "readonly"), "true") << strCount;
  EXPECT_EQ(Element(strRange, "context"), "$configuration") << strCount;
  EXPECT_GE(atoi(Element(strRange, "valuecurrent").c_str()), -1) << strCount;
  EXPECT_EQ(Element(Element(strCount, "reportrangedefault"), "valuecurrent"), "0") << strCount;
}

// The device-event stand-in beside driver.so is opened through DeviceEvent
// while the driver session runs, inheriting its services.
TEST(DriverSessionEntry, TheDeviceEventStandInIsOpenedThroughItsExport) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies =
      process.Run({kOpenStep, "V:<task><interfaceopen></interfaceopen></task>",
                   "V:<task><interfaceclose></interfaceclose></task>", kCloseStep});
  EXPECT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_NE(process.TraceText().find("<interfaceopen><inherit>true</inherit>"), std::string::npos)
      << process.TraceText();
}

// A front end that exits with its session still open (no close) ends
// normally: the scanner's event thread is stopped, not left to abort exit.
TEST(DriverSessionEntry, AProcessThatExitsWithItsSessionOpenEndsNormally) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, kOnline});
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
}

// Every reply of a whole session is one well-formed document.
TEST(DriverSessionEntry, EveryReplyOfASessionIsWellFormed) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> steps = {
      kOpenStep,          kBeginStep,          kOnline,          Get(10, "supported"), Get(11, "windowenabled"),
      Get(12, "imageformat"), Get(13, "Supported"), Get(14, "eventlist"), kEndStep, kCloseStep};
  const std::vector<std::string> replies = process.Run(steps);
  for (size_t i = 0; i < replies.size(); i++) {
    std::string strOut;
    EXPECT_TRUE(WellFormed(replies[i], &strOut)) << steps[i] << "\n" << replies[i] << "\n" << strOut;
  }
}

}  // namespace

#endif
