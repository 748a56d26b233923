// The UI program through the exported DriverEntry: scanpanel (the UI
// stand-in, installed beside driver.so) is forced, the simulated model asks
// for the new layout; uibegin starts it by its absolute path with its variables, the
// link carries the driver's first task with id 1, and sessionend sends
// uiexit, after which the program leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../frontend/drv_entryfixture.h"
#include "../frontend/drv_sessionsteps.h"

#if defined(QVM_PEER_SIMSCANNER) && defined(QVM_PEER_SCANPANEL)
#include "scanpanel_tracefile.h"

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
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

TEST(DriverSessionUiLink, UibeginStartsTheProgramAndSessionendEndsIt) {
  EntryProcess process(true, true);
  const std::string strProgram = process.Lib() + "/scanpanel";
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::copy_file(QVM_PEER_SCANPANEL, strProgram, ec)) << ec.message();
  chmod(strProgram.c_str(), 0755);
  const std::string strTrace = process.Root() + "/../scanpanel.trace";
  process.SetEnv("QVM_SCANPANEL_TRACE", strTrace.c_str());
  process.SetEnv("QVM_FORCESCANPANEL", strProgram.c_str());
  const std::vector<std::string> replies =
      process.Run({kOpenStep, kBeginStep, Task(3, "<uibegin><uimode>scan</uimode></uibegin>"),
                   "UNTIL:" + strTrace + "=<uiready>", kEndStep, "UNTIL:" + strTrace + "=<uiexit>", kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];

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
}

}  // namespace

#endif
