// The UI program through the exported DriverEntry: scanpanel (the UI
// stand-in, installed beside driver.so) is forced, the simulated model asks
// for the new layout; uibegin starts it by its absolute path with its variables, the
// link carries the driver's first task with id 1, and sessionend sends
// uiexit, after which the program leaves. Forced onto the shared-memory
// link, the same program holds a whole UI session with the driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../frontend/drv_entryfixture.h"
#include "../frontend/drv_sessionsteps.h"

#if defined(QVM_HAVE_PEER_SIMSCANNER) && defined(QVM_HAVE_PEER_SCANPANEL)
#include "scanpanel_tracefile.h"
#include "testpaths.h"

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::Get;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

std::vector<std::string> Records(const std::string& a_strTrace, const char* a_szKind) {
  std::vector<std::string> vstr;
  for (const scanpanel::TraceEntry& entry : scanpanel::TraceRead(a_strTrace))
    if (entry.strKind == a_szKind) vstr.push_back(entry.strText);
  return vstr;
}

std::string Attr(const std::string& a_strTask, const std::string& a_strName) {
  size_t pos = a_strTask.find(a_strName + "='");
  if (pos == std::string::npos) return "";
  pos += a_strName.size() + 2;
  return a_strTask.substr(pos, a_strTask.find('\'', pos) - pos);
}

// The text between a_strOpen and a_strClose in a_str; "" without them.
std::string Between(const std::string& a_str, const std::string& a_strOpen, const std::string& a_strClose) {
  size_t pos = a_str.find(a_strOpen);
  if (pos == std::string::npos) return "";
  pos += a_strOpen.size();
  const size_t end = a_str.find(a_strClose, pos);
  return end == std::string::npos ? "" : a_str.substr(pos, end - pos);
}

TEST(DriverSessionUiLink, UibeginStartsTheProgramAndSessionendEndsIt) {
  EntryProcess process(true, true);
  const std::string strProgram = process.Lib() + "/scanpanel";
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerScanpanel(), strProgram, ec)) << ec.message();
  chmod(strProgram.c_str(), 0755);
  const std::string strTrace = process.Root() + "/../scanpanel.trace";
  process.SetEnv("QVM_SCANPANEL_TRACE", strTrace.c_str());
  process.SetEnv("QVM_FORCESCANPANEL", strProgram.c_str());
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Task(3, "<uibegin><uimode>scan</uimode></uibegin>"),
                   "UNTIL:" + strTrace + "=<uiready>", "UNTIL:" + strTrace + "=<uicreate>", kEndStep,
                   "UNTIL:" + strTrace + "=<uiexit>", kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(replies[4], "found") << "uibegin asks the program for its window";
  EXPECT_EQ(Status(replies[5]), "success") << replies[5];

  std::vector<std::string> vstrArgv = Records(strTrace, "argv");
  EXPECT_EQ(vstrArgv, (std::vector<std::string>{std::filesystem::canonical(strProgram).string(), "-newlayout"}));
  std::string strSockets, strUnicode, strResource;
  for (const std::string& str : Records(strTrace, "env")) {
    if (str.rfind("QVM_UISOCKETS=", 0) == 0) strSockets = str.substr(14);
    if (str.rfind("QVM_UISOCKETSUNICODE=", 0) == 0) strUnicode = str.substr(21);
    if (str.rfind("QVM_UIRESOURCEFILE=", 0) == 0) strResource = str.substr(19);
  }
  EXPECT_EQ(strSockets.rfind("<uisockets>\n\t<drv2gui>\n\t\t<address><![CDATA[@MESSAGEQUEUE]]></address>", 0), 0u)
      << strSockets;
  EXPECT_EQ(strUnicode, strSockets);
  EXPECT_NE(strResource.find("driver.so"), std::string::npos) << strResource;
  std::vector<std::string> vstrIn = Records(strTrace, "in");
  ASSERT_FALSE(vstrIn.empty());
  EXPECT_EQ(Attr(vstrIn[0], "id"), "00000000000000000001") << vstrIn[0];
  EXPECT_EQ(std::stoul(Attr(vstrIn[0], "bytes")), vstrIn[0].size()) << vstrIn[0];
  EXPECT_NE(vstrIn.back().find("<uiexit>"), std::string::npos) << vstrIn.back();
  // The window asked for is the one of uibegin's mode.
  std::string strCreate;
  for (const std::string& str : vstrIn)
    if (str.find("<uicreate>") != std::string::npos) strCreate = Between(str, "<uicreate>", "</uicreate>");
  EXPECT_NE(strCreate.find("<uimode>scan</uimode>"), std::string::npos) << strCreate;
}

// A UI program that never links up (over TCP; it ends before it connects)
// shows no window: uibegin answers "fail", not "success".
TEST(DriverSessionUiLink, AProgramThatNeverLinksUpMakesUibeginFail) {
  EntryProcess process(true, true);
  process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(process.Root() + "/var/zunar/simduplex1/driver/const.ini", "[dsIdentity]\nForceGuiSockets=1\n");
  const std::string strProgram = process.Lib() + "/scanpanel";
  testsupport::WriteFile(strProgram, "#!/bin/sh\nexit 0\n");
  chmod(strProgram.c_str(), 0755);
  process.SetEnv("QVM_FORCESCANPANEL", strProgram.c_str());
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Task(3, "<uibegin><uimode>scan</uimode></uibegin>"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
  EXPECT_NE(process.FilesText().find("the started program ended before it connected"), std::string::npos);
}

// A getoutput repeated past "noimageready" (the device thread fills the
// image queue meanwhile).
std::string Output(int a_iId) { return "UNTILNOT:noimageready|" + Task(a_iId, "<getoutput></getoutput>"); }

// The command of each task the program sent, in order.
std::vector<std::string> Commands(const std::vector<std::string>& a_vstrOut) {
  std::vector<std::string> vstr;
  for (const std::string& str : a_vstrOut) {
    const size_t pos = str.find('<', str.find('>') + 1);
    vstr.push_back(pos == std::string::npos ? "" : str.substr(pos + 1, str.find_first_of(">/ \n", pos) - pos - 1));
  }
  return vstr;
}

// ForceGuiSockets values that select the shared-memory link: each makes the
// driver's two channels one-way rings (it writes DRV2GUI, reads GUI2DRV).
class DriverSessionUiLinkShm : public ::testing::TestWithParam<const char*> {};

// A whole UI session over the rings, driven through DriverEntry: uibegin
// starts scanpanel with the ring names; the operator asks for values, starts
// a scan (it reaches the scanner; the scanning dialog is left alone) whose
// images the front end takes with getoutput, presses OK (the front end sees
// the UI button); uiend and sessionend end the program, which the driver
// reaps.
TEST_P(DriverSessionUiLinkShm, AWholeSessionOverTheRings) {
  EntryProcess process(true, true);
  process.Scenario("online\nsheets 1\n");
  const std::string strProgram = process.Lib() + "/scanpanel";
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerScanpanel(), strProgram, ec)) << ec.message();
  chmod(strProgram.c_str(), 0755);
  // The driver's keys of the installed model (its const.ini).
  process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(process.Root() + "/var/zunar/simduplex1/driver/const.ini",
                         std::string("[dsIdentity]\nForceGuiSockets=") + GetParam() + "\n");
  const std::string strTrace = process.Root() + "/../scanpanel.trace";
  const std::string strScript = process.Root() + "/../scanpanel.script";
  testsupport::WriteFile(strScript, "answer scanning none\nstart getvalues id=brightness\non reply:getvalues requestscan\n");
  process.SetEnv("QVM_SCANPANEL_TRACE", strTrace.c_str());
  process.SetEnv("QVM_SCANPANEL_SCRIPT", strScript.c_str());
  process.SetEnv("QVM_FORCESCANPANEL", strProgram.c_str());
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Task(3, "<uibegin><uimode>scan</uimode></uibegin>"),
       "UNTIL:" + strTrace + "=requestscan success", "UNTIL:" + process.ScannerTracePath() + "=<scanbegin>",
       Output(20), "IMAGEEND:5", Output(21), "IMAGEEND:7",
       "UNTIL:endofoutput|" + Task(22, "<getoutput></getoutput>"), "WRITE:" + strScript + "=start requestok\n",
       "UNTIL:uibutton|" + Get(7, "eventlist"), Task(8, "<uiend></uiend>"), kEndStep,
       "UNTIL:" + strTrace + "=exit uiexit", "CHILDREN", kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(replies[3], "found");
  EXPECT_EQ(replies[4], "found") << "the operator's scan reached the scanner";
  // The operator's scan belongs to the front end: the sheet's two sides come
  // out of getoutput (the session follows the scan out of the UI state, even
  // when the program's scan came while uibegin waited for the program), then
  // the end of the output past the end of the sheet.
  for (size_t i : {5u, 7u}) {
    EXPECT_EQ(Status(replies[i]), "success") << replies[i];
    EXPECT_EQ(Element(replies[i], "cameratype"), i == 5 ? "front" : "rear") << replies[i];
    EXPECT_EQ(Status(replies[i + 1]), "success") << replies[i + 1];
  }
  EXPECT_EQ(Status(replies[9]), "endofoutput") << replies[9];
  EXPECT_NE(replies[11].find("uibutton"), std::string::npos) << replies[11];
  EXPECT_EQ(Status(replies[12]), "success") << replies[12];
  EXPECT_EQ(Status(replies[13]), "success") << replies[13];
  EXPECT_EQ(replies[14], "found");
  // Reaped: no child of the driver's process is left, not even a zombie.
  EXPECT_EQ(replies[15], "none");

  // The program got the rings' names: the driver writes the "w" ring and
  // reads the "r" ring, each one file in its log folder's "socket" folder.
  std::string strSockets;
  for (const std::string& str : Records(strTrace, "env"))
    if (str.rfind("QVM_UISOCKETS=", 0) == 0) strSockets = str.substr(14);
  struct Link {
    const char* szElement;
    const char* szName;
    char chLetter;
  } alink[] = {{"drv2gui", "DRV2GUI", 'w'}, {"gui2drv", "GUI2DRV", 'r'}};
  for (const Link& link : alink) {
    const std::string strLink =
        Between(strSockets, std::string("<") + link.szElement + ">", std::string("</") + link.szElement + ">");
    EXPECT_EQ(Between(strLink, "<address><![CDATA[", "]]>"), "@SHAREDMEMORY") << strSockets;
    const std::string strPort = Between(strLink, "<port><![CDATA[", "]]>");
    ASSERT_GT(strPort.size(), 8u) << strSockets;
    const std::string strFile = strPort.substr(strPort.rfind('/') + 1);
    EXPECT_EQ(strPort.find(';'), std::string::npos) << strPort;
    EXPECT_EQ(strFile[0], link.chLetter) << strPort;
    EXPECT_NE(strFile.find(link.szName), std::string::npos) << strPort;
    EXPECT_EQ(strPort.substr(strPort.size() - 7), ".socket") << strPort;
    EXPECT_NE(strPort.find("/socket/" + strFile), std::string::npos) << strPort;
  }
  // The conversation: what the operator sent, each answered "success"; the
  // program shows its window once uibegin asked for it (whenever that came
  // among the operator's commands).
  std::vector<std::string> vstrOut = Commands(Records(strTrace, "out"));
  EXPECT_EQ(std::count(vstrOut.begin(), vstrOut.end(), "uivisible"), 1);
  vstrOut.erase(std::remove(vstrOut.begin(), vstrOut.end(), "uivisible"), vstrOut.end());
  EXPECT_EQ(vstrOut, (std::vector<std::string>{"uiready", "getvalues", "requestscan", "requestok"}));
  const std::vector<std::string> vstrNotes = Records(strTrace, "note");
  for (const char* sz : {"getvalues success", "requestscan success", "requestok success", "exit uiexit"})
    EXPECT_TRUE(std::any_of(vstrNotes.begin(), vstrNotes.end(),
                            [sz](const std::string& a_str) { return a_str.find(sz) != std::string::npos; }))
        << sz << "\n" << testing::PrintToString(vstrNotes);
  // The reply to getvalues came back whole, with its reportvalues.
  bool blValues = false;
  for (const std::string& str : Records(strTrace, "in"))
    blValues = blValues || (Attr(str, "reply") == "00000000000000000002" && str.find("<reportvalues>") != std::string::npos);
  EXPECT_TRUE(blValues) << testing::PrintToString(Records(strTrace, "in"));
}

INSTANTIATE_TEST_SUITE_P(ForceGuiSockets, DriverSessionUiLinkShm, ::testing::Values("3", "4", "5", "0x5"));

// The first file whose final name begins with a_strPrefix below a_strTop
// (a sync block's temporary name, gone a moment later, is passed over),
// waited for up to a minute; "" when none came.
std::string AwaitFileNamed(const std::string& a_strTop, const std::string& a_strPrefix) {
  std::string strFound;
  testsupport::PollUntil([&] {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(a_strTop, ec);
         !ec && strFound.empty() && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->path().filename().string().rfind(a_strPrefix, 0) == 0 &&
          testsupport::IsFinalBlockName(it->path().filename().string()))
        strFound = it->path().string();
    return !strFound.empty();
  }, 60000);
  return strFound;
}

// A process that takes the lock of the shared-memory link's sync block and
// keeps it while uibegin waits for the UI program: uibegin fails after the
// block lock's time-out (logged), not after the program's whole minute nor
// never, and the session goes on; once the holder has gone, the next
// session's program links up. (Another user cannot open the block at all:
// the link's blocks are owner-only.)
TEST(DriverSessionUiLinkShmHolder, AHolderOfTheLinksBlockLockDelaysUibeginByTheTimeOutOnly) {
  EntryProcess process(true, true);
  process.Scenario("online\n");
  // The program waits for the holder before it starts, so the link's accept
  // is what the holder delays.
  const std::string strGo = process.Root() + "/../holder.go";
  const std::string strReal = process.Lib() + "/scanpanel.real";
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerScanpanel(), strReal, ec)) << ec.message();
  chmod(strReal.c_str(), 0755);
  const std::string strProgram = process.Lib() + "/scanpanel";
  testsupport::WriteFile(strProgram, "#!/bin/sh\nwhile [ ! -e '" + strGo + "' ]; do sleep 0.05; done\nexec '" +
                                         strReal + "' \"$@\"\n");
  chmod(strProgram.c_str(), 0755);
  process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(process.Root() + "/var/zunar/simduplex1/driver/const.ini",
                         "[dsIdentity]\nForceGuiSockets=3\n");
  const std::string strTrace = process.Root() + "/../scanpanel.trace";
  process.SetEnv("QVM_SCANPANEL_TRACE", strTrace.c_str());
  process.SetEnv("QVM_FORCESCANPANEL", strProgram.c_str());
  const std::string strReleased = process.Root() + "/../holder.release", strGone = process.Root() + "/../holder.gone";
  std::string strBlock, strLocked;
  mode_t modeBlock = 0;
  std::thread holder([&] {
    strBlock = AwaitFileNamed(process.Root(), "group_");
    struct stat st;
    if (strBlock.empty() || stat(strBlock.c_str(), &st) != 0) return;
    modeBlock = st.st_mode & 07777;
    OsChild child({std::string(testsupport::TestBinDir()) + "/os_costhread_helper", "sync-lockblock", strBlock});
    strLocked = child.ReadLine(60000);
    testsupport::WriteFile(strGo, "go");
    testsupport::PollUntil([&] { return testsupport::ReadFile(strReleased) == "yes"; }, 120000);
    child.Kill();
    child.Wait();
    testsupport::WriteFile(strGone, "yes");
  });
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Task(3, "<uibegin><uimode>scan</uimode></uibegin>"),
                   "WRITE:" + strReleased + "=yes", "UNTIL:" + strGone + "=yes", kEndStep, kCloseStep});
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  holder.join();
  ASSERT_NE(strBlock, "") << "the link's sync block";
  EXPECT_EQ(strLocked, "locked 0");
  EXPECT_EQ(modeBlock, 0600u) << "one user's processes share it";
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
  EXPECT_NE(process.FilesText().find("sync>>> block lock held too long, giving up...<" + strBlock + "> 5000 ms"),
            std::string::npos);
  EXPECT_EQ(replies[4], "found");
  EXPECT_EQ(Status(replies[5]), "success") << "the session goes on: " << replies[5];
  EXPECT_EQ(Status(replies[6]), "success") << replies[6];
  EXPECT_LT(ms.count(), 50000) << "one time-out of the lock, not the program's minute";
  // The next session's program links up.
  const std::vector<std::string> again = process.Run({kOpenStep, kBeginStep,
                                                      Task(3, "<uibegin><uimode>scan</uimode></uibegin>"),
                                                      Task(4, "<uiend></uiend>"), kEndStep, kCloseStep});
  EXPECT_EQ(Status(again[2]), "success") << again[2];
  EXPECT_EQ(Status(again[3]), "success") << again[3];
}

// The processes running a_strProgram (by their executable).
std::vector<pid_t> Running(const std::string& a_strProgram) {
  std::vector<pid_t> vpid;
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::canonical(a_strProgram, ec);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string strName = entry.path().filename().string();
    if (strName.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ecLink;
    if (std::filesystem::read_symlink(entry.path() / "exe", ecLink) == program) vpid.push_back(std::stoi(strName));
  }
  return vpid;
}

// The driver's process dies while the program waits on the rings: the
// program notices its peer is gone and leaves on its own.
TEST(DriverSessionUiLinkShmPeer, TheProgramLeavesWhenTheDriverDies) {
  EntryProcess process(true, true);
  const std::string strProgram = process.Lib() + "/scanpanel";
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerScanpanel(), strProgram, ec)) << ec.message();
  chmod(strProgram.c_str(), 0755);
  process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(process.Root() + "/var/zunar/simduplex1/driver/const.ini", "[dsIdentity]\nForceGuiSockets=5\n");
  const std::string strTrace = process.Root() + "/../scanpanel.trace";
  process.SetEnv("QVM_SCANPANEL_TRACE", strTrace.c_str());
  process.SetEnv("QVM_FORCESCANPANEL", strProgram.c_str());
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Task(3, "<uibegin><uimode>scan</uimode></uibegin>"), "UNTIL:" + strTrace + "=<uiready>",
       "EXIT"});
  ASSERT_EQ(replies[3], "found");
  const bool blLeft = testsupport::PollUntil([&] { return Running(strProgram).empty(); }, 30000);
  for (pid_t pid : Running(strProgram)) kill(pid, SIGKILL);
  EXPECT_TRUE(blLeft) << "the program still runs without its driver";
  bool blNoted = false;
  for (const std::string& str : Records(strTrace, "note")) blNoted = blNoted || str.rfind("exit link closed", 0) == 0;
  EXPECT_TRUE(blNoted) << testing::PrintToString(Records(strTrace, "note"));
}

}  // namespace

#endif
