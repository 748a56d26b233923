// What the device tells and is told in a whole session through the exported
// DriverEntry, with the simulated scanner installed below a temporary root
// (one child process per case): the event list after a connection that
// flaps while nobody collects, device texts that need escaping, the
// simulation texts of the open and the button watch of the session begin as
// the scanner's trace shows them, the labels of the session's language, the
// printer cartridges asked of the scanner, and a device change list.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Attribute;
using drvsessionsteps::Element;
using drvsessionsteps::Elements;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

bool WellFormed(const std::string& a_str, std::string* a_pstrOut) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "reply.xml", a_str);
  return testsupport::RunArgv({"xmllint", "--noout", tmp / "reply.xml"}, a_pstrOut) == 0;
}

// The tasks of one command in the scanner's trace, in order.
std::vector<std::string> TracedTasks(const std::string& a_strTrace, const std::string& a_strCommand) {
  std::vector<std::string> vec;
  for (size_t at = a_strTrace.find(">>> "); at != std::string::npos; at = a_strTrace.find("\n>>> ", at + 1)) {
    const size_t sizetEnd = a_strTrace.find("\n<<< ", at);
    const std::string strTask = a_strTrace.substr(at, sizetEnd == std::string::npos ? std::string::npos : sizetEnd - at);
    if (strTask.find("\n\t<" + a_strCommand + ">") != std::string::npos) vec.push_back(strTask);
  }
  return vec;
}

// Waits for the scanner to have called its a_iCount-th procedure, after
// the scenario given mid-session.
std::vector<std::string> MidSession(EntryProcess& a_process, const std::string& a_strScenario, int a_iCount) {
  return {kOpenStep, kBeginStep, "WRITE:" + a_process.ScenarioPath() + "=" + a_strScenario,
          "UNTIL:" + a_process.ScannerTracePath() + "=!!! " + std::to_string(a_iCount) + " <"};
}

// 2,012 connection reports, the last one off line, while nobody collects
// events: the list ends in the state that a get sees.
TEST(DriverSessionDevice, AConnectionThatFlapsUnwatchedEndsTheListInTheStateAGetSees) {
  EntryProcess process(true, true);
  std::vector<std::string> steps = MidSession(process, "flap 2012\n", 2012);
  // The open's own event collected first: the flaps alone fill the table.
  steps.insert(steps.begin() + 2, Get(4, "eventlist"));
  steps.insert(steps.end(), {Get(5, "eventlist"), Get(6, "imageformat"), kEndStep, kCloseStep});
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  ASSERT_EQ(Elements(replies[2], "event"), std::vector<std::string>{"deviceonline"}) << replies[2];
  ASSERT_EQ(replies[4], "found") << process.ScannerTraceText().substr(0, 4000);
  std::vector<std::string> vecEvents = Elements(replies[5], "event");
  std::vector<std::string> vecConnection;
  for (const std::string& str : vecEvents)
    if (str == "deviceonline" || str == "deviceoffline") vecConnection.push_back(str);
  ASSERT_FALSE(vecConnection.empty()) << replies[5];
  EXPECT_EQ(vecConnection.back(), "deviceoffline") << replies[5];
  EXPECT_EQ(Status(replies[6]), "disconnected") << replies[6];
}

// A device change the scanner reports during a begun session reaches the
// caller as the "pnpchange" event with the change list (a model without a
// flatbed of its own passes every device on), in one well-formed list.
TEST(DriverSessionDevice, ADeviceChangeReachesTheCallerWithItsList) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Get(4, "eventlist"),
       "WRITE:" + process.ScenarioPath() + "=pnpchange added:SIMDUPLEX1:scanner:usb2 removed:OTHER1\n",
       "UNTIL:pnpchange|" + Get(5, "eventlist"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  const std::string& strEvents = replies[4];
  EXPECT_EQ(Elements(strEvents, "event"), std::vector<std::string>{"pnpchange"}) << strEvents;
  std::vector<std::string> vecDevices = Elements(strEvents, "device");
  ASSERT_EQ(vecDevices.size(), 2u) << strEvents;
  EXPECT_EQ(Element(vecDevices[0], "model"), "SIMDUPLEX1");
  EXPECT_EQ(Element(vecDevices[0], "devicefilename"), "usb2");
  EXPECT_EQ(Element(vecDevices[1], "pnp"), "removed");
  std::string strOut;
  EXPECT_TRUE(WellFormed(strEvents, &strOut)) << strOut << strEvents;
}

// A button value holding '&' keeps the event list one well-formed document.
TEST(DriverSessionDevice, AButtonValueWithAnAmpersandKeepsTheListWellFormed) {
  EntryProcess process(true, true);
  std::vector<std::string> steps = MidSession(process, "raise buttonevent button=a&b\n", 1);
  steps.insert(steps.end(), {Get(5, "eventlist"), kEndStep, kCloseStep});
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(replies[3], "found") << process.ScannerTraceText();
  std::string strOut;
  EXPECT_TRUE(WellFormed(replies[4], &strOut)) << replies[4] << strOut;
  EXPECT_NE(replies[4].find("<value><![CDATA[a&b]]></value>"), std::string::npos) << replies[4];
}

// The open passes the caller's debug and simulation texts to the scanner;
// a simulated scanner's session does not watch buttons, a real one's does;
// the message relay of a session begin takes at most two rounds.
TEST(DriverSessionDevice, TheScannerIsToldTheCallersSimulationAndWatchesButtonsOnlyWhenReal) {
  const std::string strSimulate =
      "<debug><imagesfromscanner>on</imagesfromscanner></debug>"
      "<simulate><simulation>true</simulation><simmodel>SIMDUPLEX1</simmodel><simflatbed>flat1</simflatbed>"
      "<simflag><id>paper</id><value>true</value><text>a page</text></simflag></simulate>";
  for (bool blSimulated : {true, false}) {
    SCOPED_TRACE(blSimulated ? "simulated" : "real");
    EntryProcess process(true, true);
    const std::vector<std::string> replies = process.Run(
        {Task(1, "<interfaceopen><callername>entrytest</callername>" + (blSimulated ? strSimulate : "") +
                     "</interfaceopen>"),
         Task(2, "<sessionbegin><monitorbuttonevents>true</monitorbuttonevents></sessionbegin>"), kEndStep,
         kCloseStep});
    ASSERT_EQ(Status(replies[1]), "success") << replies[1];
    const std::string strTrace = process.ScannerTraceText();
    const std::vector<std::string> vecOpen = TracedTasks(strTrace, "interfaceopen");
    ASSERT_EQ(vecOpen.size(), 1u) << strTrace;
    const std::string strSent =
        blSimulated ? "\t\t<debug>\n\t\t\t<imagesfromscanner>on</imagesfromscanner>\n\t\t</debug>\n"
                      "\t\t<simulate>\n\t\t\t<simulation>true</simulation>\n\t\t\t<simmodel>SIMDUPLEX1</simmodel>\n"
                      "\t\t\t<simflatbed>flat1</simflatbed>\n\t\t\t<simflag>\n\t\t\t\t<id>paper</id>\n"
                      "\t\t\t\t<value>true</value>\n\t\t\t\t<text>a page</text>\n\t\t\t</simflag>\n\t\t</simulate>\n"
                    : "\t\t<debug>\n\t\t\t<imagesfromscanner>off</imagesfromscanner>\n\t\t</debug>\n"
                      "\t\t<simulate>\n\t\t\t<simulation>false</simulation>\n\t\t\t<simmodel></simmodel>\n"
                      "\t\t\t<simflatbed></simflatbed>\n\t\t</simulate>\n";
    EXPECT_NE(vecOpen[0].find(strSent), std::string::npos) << vecOpen[0];
    const std::vector<std::string> vecBegin = TracedTasks(strTrace, "sessionbegin");
    ASSERT_EQ(vecBegin.size(), 1u) << strTrace;
    EXPECT_EQ(Element(vecBegin[0], "monitorbuttonevents"), blSimulated ? "false" : "true") << vecBegin[0];
    EXPECT_LE(TracedTasks(strTrace, "messagerelay").size(), 2u);
  }
}

// The labels of the session's language are loaded when it begins: the
// reports name the setting and each of its values.
TEST(DriverSessionDevice, ReportsOfABegunSessionCarryTheLabelTexts) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, Get(5, "imageformat"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  const std::string strReport = Element(replies[2], "reportenum");
  const std::vector<std::string> vecTexts = Elements(strReport, "text");
  ASSERT_FALSE(vecTexts.empty()) << replies[2];
  for (const std::string& str : vecTexts) {
    EXPECT_FALSE(str.empty()) << replies[2];
    EXPECT_NE(str, "???") << replies[2];
  }
}

// The printer report asks the scanner where its cartridges sit; a model
// without cartridge detection answers fail without asking.
TEST(DriverSessionDevice, ThePrinterReportIsTheScannersAnswer) {
  struct Case {
    const char* szScenario;
    const char* szStatus;
    const char* szValue;  // the positions the report lists
    size_t sizetQueries;
  };
  const Case acase[] = {{"online\ncartridgedetect postimagerear\n", "success", "postimagerear", 1},
                        {"online\ncartridgedetect\n", "success", "none", 1},
                        {"online\ncartridgedetect\nstatus getcartridgedetected busy\n", "notavailable", "", 1},
                        {"online\n", "fail", "", 0}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szScenario);
    EntryProcess process(true, true);
    process.Scenario(c.szScenario);
    const std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, Get(5, "printer"), kEndStep, kCloseStep});
    ASSERT_EQ(Status(replies[1]), "success") << replies[1];
    EXPECT_EQ(Status(replies[2]), c.szStatus) << replies[2];
    if (c.szValue[0]) {
      const std::string strReport = Element(replies[2], "reportenum");
      EXPECT_EQ(Element(strReport, "id"), "printer") << replies[2];
      EXPECT_EQ(Elements(Element(strReport, "enum"), "value"), std::vector<std::string>{c.szValue}) << replies[2];
    }
    EXPECT_EQ(TracedTasks(process.ScannerTraceText(), "getcartridgedetected").size(), c.sizetQueries);
  }
}

// An ordinary open and session begin asks the model's configuration only
// for what it holds: no assertion-class line (level letter A) is written,
// since each costs the log a sync.
TEST(DriverSessionDevice, AnOpenAndBeginWriteNoAssertionLine) {
  EntryProcess process(true, true);
  // Ended and closed, so the process stops its services before it exits.
  const std::vector<std::string> replies = process.Run({kOpenStep, kBeginStep, kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  const std::string strLog = process.FilesText();
  // The session's end saves the profile item through the profile list, which
  // answers "not available" until profile files are built.
  const std::string strProfileListStandIn = "Profile operation not available...";
  std::string strAsserts;
  for (size_t at = strLog.find(" VA "); at != std::string::npos; at = strLog.find(" VA ", at + 1)) {
    const size_t sizetEnd = strLog.find_first_of("\r\n", at);
    const std::string strText = strLog.substr(at + 4, sizetEnd == std::string::npos ? std::string::npos : sizetEnd - at - 4);
    // The banner takes the first line's letter.
    if (strText.rfind("### ", 0) != 0 && strText.rfind(strProfileListStandIn, 0) != 0) strAsserts += strText + "\n";
  }
  EXPECT_EQ(strAsserts, "");
}

// A get of a setting that its get callback reads from the scanner takes the
// device lock around the scanner's task, as every task that reaches it.
TEST(DriverSessionDevice, AGetThatAsksTheScannerHoldsTheDeviceLock) {
  const char* const aszIds[] = {"serialnumber", "timedateutc", "magnificationfrontx", "iascanner"};
  EntryProcess process(true, true);
  process.Scenario("online\n");
  std::vector<std::string> steps = {kOpenStep, kBeginStep};
  for (const char* sz : aszIds) steps.push_back(Get(5, sz));
  steps.insert(steps.end(), {kEndStep, kCloseStep});
  const std::vector<std::string> replies = process.Run(steps);
  for (size_t i = 0; i < sizeof aszIds / sizeof aszIds[0]; i++)
    EXPECT_EQ(Status(replies[2 + i]), "success") << replies[2 + i];
  // The scanner's commands after the session begin, in order.
  const std::string strTrace = process.ScannerTraceText();
  // The scanner's commands, in order, the getconfig of a get named by its id.
  std::vector<std::string> vecCommands;
  for (size_t at = strTrace.find(">>> "); at != std::string::npos; at = strTrace.find("\n>>> ", at + 1)) {
    const size_t sizetOpen = strTrace.find("\n\t<", at);
    const size_t sizetNext = strTrace.find("\n>>> ", at + 1);
    if (sizetOpen == std::string::npos || sizetOpen > sizetNext) continue;
    std::string strCommand =
        strTrace.substr(sizetOpen + 3, strTrace.find_first_of(">/ ", sizetOpen + 3) - (sizetOpen + 3));
    const std::string strTask = strTrace.substr(at, sizetNext == std::string::npos ? std::string::npos : sizetNext - at);
    for (const char* sz : aszIds)
      if (strCommand == "getconfig" && strTask.find(std::string("<id>") + sz + "</id>") != std::string::npos)
        strCommand += std::string(" ") + sz;
    vecCommands.push_back(strCommand);
  }
  for (const char* sz : aszIds) {
    SCOPED_TRACE(sz);
    // The last one is the get's (the open and the session begin ask too).
    const auto it = std::find(vecCommands.rbegin(), vecCommands.rend(), std::string("getconfig ") + sz);
    ASSERT_NE(it, vecCommands.rend()) << "the get reached the scanner";
    ASSERT_TRUE(it != vecCommands.rbegin() && it + 1 != vecCommands.rend());
    EXPECT_EQ(*(it + 1), "resourcelock");
    EXPECT_EQ(*(it - 1), "resourceunlock");
  }
}

// getconsumablemeters answers the scanner's meters in a well-formed reply.
TEST(DriverSessionDevice, TheConsumableMetersAreTheScannersAnswer) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Task(5, "<getconsumablemeters></getconsumablemeters>"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  std::string strOut;
  EXPECT_TRUE(WellFormed(replies[2], &strOut)) << strOut << replies[2];
  const std::string strMeters = Element(replies[2], "reportconsumablemeters");
  const std::vector<std::string> vecConsumables = Elements(strMeters, "consumable");
  ASSERT_EQ(vecConsumables.size(), 1u) << replies[2];
  EXPECT_EQ(Element(vecConsumables[0], "name"), "rollers") << replies[2];
  EXPECT_EQ(Element(vecConsumables[0], "pagecount"), "5400") << replies[2];
}

}  // namespace

#endif
