// The device-event forwarder, through the DeviceEvent entry point of the
// built driver.so with the stand-in deviceevent.so beside it (a child
// process per case): what the library receives, the end rules, a missing
// library, and the forwarder object's own failure paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_cdrvdeviceevent.h"
#include "drv_entryfixture.h"
#include "os_cosxmltask.h"

namespace {

using drventrytest::EntryProcess;
using drventrytest::kClose;
using drventrytest::kOpen;

const std::string kSuccess = COsXmlTask::ReportStatusSuccess();
const std::string kFail = COsXmlTask::ReportStatusFail();
const std::string kInherit = "<interfaceopen><inherit>true</inherit>";

std::string V(const std::string& a_strTask) { return "V:" + a_strTask; }
bool Says(const std::string& a_strReply, const char* a_szStatus) {
  return a_strReply.find(std::string("<status>") + a_szStatus + "</status>") != std::string::npos;
}
// The tasks the library received, in order.
std::vector<std::string> Received(const std::string& a_strTrace) {
  std::vector<std::string> tasks;
  for (size_t i = a_strTrace.find(">>> "); i != std::string::npos; i = a_strTrace.find("\n>>> ", i)) {
    i += a_strTrace[i] == '\n' ? 5 : 4;
    tasks.push_back(a_strTrace.substr(i, a_strTrace.find("\n<<< ", i) - i));
  }
  return tasks;
}

// The open reaches the library with the inherit element after each
// "<interfaceopen>", every other task unchanged; the close is the last task.
TEST(DriverDeviceEvent, LibraryReceivesTheTasks) {
  EntryProcess process;
  const std::string strTwice = "<task><interfaceopen><note>x<interfaceopen></note></interfaceopen></task>";
  const std::string strOther = "<task><monitorbegin><callername>t</callername></monitorbegin></task>";
  const std::vector<std::string> replies =
      process.Run({V(strTwice), V(strOther), V(kClose), V(strOther), V(kOpen)});
  EXPECT_TRUE(Says(replies[0], "success")) << replies[0];
  EXPECT_TRUE(Says(replies[1], "success")) << replies[1];
  EXPECT_TRUE(Says(replies[2], "success")) << replies[2];
  EXPECT_EQ(replies[3], kFail) << "no instance after the close";
  EXPECT_EQ(replies[4], kFail) << "the services started once in the process";
  const std::vector<std::string> tasks = Received(process.TraceText());
  ASSERT_EQ(tasks.size(), 3u) << process.TraceText();
  EXPECT_EQ(tasks[0], "<task>" + kInherit + "<note>x" + kInherit + "</note></interfaceopen></task>");
  EXPECT_EQ(tasks[1], strOther);
  EXPECT_EQ(tasks[2], kClose);
}

// An open far longer than 2,048 bytes reaches the library whole, with the
// inherit element.
TEST(DriverDeviceEvent, LongOpenIsForwardedWhole) {
  EntryProcess process;
  const std::string strPad(6000, 'p');
  const std::string strOpen = "<task><interfaceopen><pad>" + strPad + "</pad></interfaceopen></task>";
  const std::vector<std::string> replies = process.Run({V(strOpen), V(kClose)});
  EXPECT_TRUE(Says(replies[0], "success")) << replies[0];
  const std::vector<std::string> tasks = Received(process.TraceText());
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0], "<task>" + kInherit + "<pad>" + strPad + "</pad></interfaceopen></task>");
}

// The library's reply to the close comes back whole from the copy kept after
// the library is unloaded, however long it is.
TEST(DriverDeviceEvent, LongLastReplyIsReturnedWhole) {
  EntryProcess process;
  const std::string strEcho(3000, 'e');
  const std::string strShort = "<task><interfaceclose><echo>s</echo></interfaceclose></task>";
  const std::vector<std::string> replies =
      process.Run({V(kOpen), V("<task><interfaceclose><echo>" + strEcho + "</echo></interfaceclose></task>")});
  EXPECT_TRUE(Says(replies[1], "success")) << replies[1];
  EXPECT_NE(replies[1].find("<echo>" + strEcho + "</echo>"), std::string::npos) << replies[1].size();
}

// The end rules: a fail answer to the open ends the instance, a fail answer
// to another task does not, no answer at all ends it with a fail reply.
TEST(DriverDeviceEvent, EndRules) {
  {
    EntryProcess process;
    process.SetEnv("QVM_DEVICEEVENT_OPEN", "fail");
    const std::vector<std::string> replies = process.Run({V(kOpen), V("<task><monitorbegin/></task>"), "A:" + std::string(kOpen)});
    EXPECT_TRUE(Says(replies[0], "fail")) << replies[0];
    EXPECT_NE(replies[0], kFail) << "the library's own reply";
    EXPECT_EQ(replies[1], kFail) << "the instance has ended";
    EXPECT_EQ(replies[2], kFail) << "and given its count back: the services stopped";
    EXPECT_EQ(Received(process.TraceText()).size(), 1u);
  }
  {
    EntryProcess process;
    process.SetEnv("QVM_DEVICEEVENT_OPEN", "null");
    const std::vector<std::string> replies = process.Run({V(kOpen), V("<task><monitorbegin/></task>")});
    EXPECT_EQ(replies[0], kFail) << "an open without an answer is no success";
    EXPECT_EQ(replies[1], kFail);
  }
  {
    // While open, a second open further in than 256 characters is no open:
    // the library answers it fail and the instance goes on.
    EntryProcess process;
    const std::string strLate = "<task>" + std::string(300, ' ') + "<interfaceopen></interfaceopen></task>";
    const std::vector<std::string> replies = process.Run({V(kOpen), V(strLate), V("<task><monitorend/></task>"), V(kClose)});
    EXPECT_TRUE(Says(replies[1], "fail")) << replies[1];
    EXPECT_TRUE(Says(replies[2], "success")) << replies[2];
    EXPECT_TRUE(Says(replies[3], "success")) << replies[3];
    const std::vector<std::string> tasks = Received(process.TraceText());
    ASSERT_EQ(tasks.size(), 4u);
    EXPECT_EQ(tasks[1], strLate) << "forwarded unchanged";
  }
  {
    // A close ends the instance whatever the library answers.
    EntryProcess process;
    const std::vector<std::string> replies = process.Run({V(kOpen), V(kClose), V(kClose), V(kClose)});
    EXPECT_TRUE(Says(replies[1], "success"));
    EXPECT_EQ(replies[2], kSuccess) << "no instance: the canned answer";
    EXPECT_EQ(Received(process.TraceText()).size(), 2u);
  }
}

// Without the library the open is refused and the services counted down.
TEST(DriverDeviceEvent, MissingLibrary) {
  EntryProcess process(false);
  const std::vector<std::string> replies = process.Run({V(kOpen), V("<task><monitorbegin/></task>"), "A:" + std::string(kOpen)});
  EXPECT_EQ(replies, std::vector<std::string>({kFail, kFail, kFail}));
  EXPECT_NE(process.FilesText().find("SharedLibraryLoad failed...<"), std::string::npos);
  EXPECT_NE(process.FilesText().find("Init failed..."), std::string::npos);
}

// Several threads sending tasks at once: each call reaches the library on
// its own and gets its answer.
TEST(DriverDeviceEvent, ThreadsForwardOneAtATime) {
  EntryProcess process;
  const std::vector<std::string> replies =
      process.Run({V(kOpen), "VTHREADS:6:<task><monitorbegin/></task>", V(kClose)});
  EXPECT_EQ(replies[1].substr(0, 8), "0 other,") << replies[1];
  EXPECT_EQ(Received(process.TraceText()).size(), 1u + 1u + 6u * 20u + 1u);
}

// The object alone: without the services there is no driver folder to load
// from, and a second clean-up (and the destructor's) does nothing.
TEST(DriverDeviceEvent, InitFailureAndRepeatedCleanup) {
  CDrvDeviceEvent drvdeviceevent;
  EXPECT_EQ(drvdeviceevent.Init(nullptr), 1);
  drvdeviceevent.Cleanup();
  drvdeviceevent.Cleanup();
  const char* szReply = nullptr;
  EXPECT_TRUE(drvdeviceevent.DeviceEvent("<task><monitorbegin/></task>", &szReply)) << "nothing to forward to";
  EXPECT_STREQ(szReply, COsXmlTask::ReportStatusFail());
  EXPECT_TRUE(drvdeviceevent.DeviceEvent(kClose, &szReply));
  EXPECT_STREQ(szReply, COsXmlTask::ReportStatusSuccess());
}

}  // namespace
