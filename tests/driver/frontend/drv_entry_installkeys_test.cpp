// The installation's driver keys (the model's const.ini) stay in force for a
// running DriverEntry session while DataEntry or DeviceEvent opens and
// closes beside it: through the exported entry points of the built driver.so
// with the simulated scanner below a temporary root, one child process per
// case. Checked on the TWAIN Direct reply form and encryption profile, and
// on the switch that keeps scans from writing a history.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "testpaths.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

// The other entry point opened and closed beside the session.
struct Other {
  const char* szName;
  char cEntry;
};
const Other kOthers[] = {{"DataEntry", 'A'}, {"DeviceEvent", 'V'}};
void PrintTo(const Other& a_other, std::ostream* a_pos) { *a_pos << a_other.szName; }

std::string OtherOpen(const Other& a_other) { return std::string(1, a_other.cEntry) + ":" + drventrytest::kOpen; }
std::string OtherClose(const Other& a_other) { return std::string(1, a_other.cEntry) + ":" + drventrytest::kClose; }

// The driver's keys of the installed model (its const.ini).
void DriverKeys(EntryProcess& a_process, const std::string& a_strLines) {
  a_process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(a_process.Root() + "/var/zunar/simduplex1/driver/const.ini", a_strLines);
}

std::string WithoutBlanks(const std::string& a_str) {
  std::string str;
  for (char c : a_str)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\0') str += c;
  return str;
}

class InstallationKeys : public ::testing::TestWithParam<Other> {};

// The stored profile is chosen before, while and after the other entry
// point is open, each time in the pretty form: the same reply each time.
TEST_P(InstallationKeys, TheTwainDirectFormAndEncryptionProfileHold) {
  const Other& other = GetParam();
  EntryProcess process(true, true);
  ASSERT_TRUE(DrvInstallPdfras(process.Lib(), testsupport::PeerPdfrasWriter(), testsupport::PeerPdfrasReader()));
  DriverKeys(process,
             "[dsIdentity]\nForcePdfRasterSupported=1\nForceTwainDirectPackJson=0\n"
             "[EncryptionProfiles]\nEncryptionProfile00=<name>Example</name><profile>td</profile><type>password</type>"
             "<passwordUser>UserPw9</passwordUser><passwordOwner>OwnerPw8</passwordOwner>\n");
  auto choose = [](int a_iId) {
    return Task(a_iId, R"(<twaindirect><task><![CDATA[{"actions":[{"action":"encryptionProfiles",)"
                       R"("encryptionProfiles":[{"name":"example"}]}]}]]></task></twaindirect>)");
  };
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, choose(3), OtherOpen(other), choose(4), OtherClose(other), choose(5), kEndStep});
  ASSERT_EQ(replies.size(), 8u);
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(Status(replies[5]), "success") << replies[5];
  const std::string strSize = Element(replies[2], "datasize");
  ASSERT_FALSE(strSize.empty()) << replies[2];
  for (int i : {2, 4, 6}) {
    EXPECT_EQ(Status(replies[i]), "success") << replies[i];
    EXPECT_EQ(Element(replies[i], "datasize"), strSize) << replies[i];
  }
  const std::string strText = testsupport::ReadFile(Element(replies[6], "filename"));
  EXPECT_EQ(strText.substr(0, 3), "{\n\t") << "pretty: " << strText;
  EXPECT_NE(WithoutBlanks(strText).find(R"("success":true)"), std::string::npos) << strText;
}

// No scan writes a history, neither while the other entry point is open
// nor after it has closed.
TEST_P(InstallationKeys, TheHistorySwitchHolds) {
  const Other& other = GetParam();
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  DriverKeys(process, "[dsIdentity]\nForceHistoryOff=1\n");
  std::vector<std::string> steps = {kOpenStep, kBeginStep, OtherOpen(other)};
  for (int iId : {10, 20}) {
    steps.push_back(Task(iId, "<scanbegin></scanbegin>"));
    for (int i = 1; i <= 3; i++)
      steps.push_back("UNTILNOT:noimageready|" + Task(iId + i, "<getoutput></getoutput>"));
    steps.push_back(Task(iId + 4, "<scanend></scanend>"));
    if (iId == 10) steps.push_back(OtherClose(other));
  }
  steps.insert(steps.end(), {kEndStep, kCloseStep});
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(replies.size(), steps.size());
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  for (size_t i : {3u, 7u, 9u, 13u}) EXPECT_EQ(Status(replies[i]), "success") << replies[i];
  EXPECT_EQ(Status(replies[6]), "endofoutput") << replies[6];
  EXPECT_EQ(Status(replies[12]), "endofoutput") << replies[12];
  for (const auto& entry : std::filesystem::recursive_directory_iterator(process.Root()))
    EXPECT_NE(entry.path().extension(), ".hst") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Others, InstallationKeys, ::testing::ValuesIn(kOthers),
                         [](const ::testing::TestParamInfo<Other>& a_info) { return a_info.param.szName; });

}  // namespace

#endif
