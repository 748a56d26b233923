// Profiles in a whole session through the exported DriverEntry, with the
// simulated scanner installed below a temporary root (one child process per
// run): the profiles supplied with the model are found in its lib/profiles
// folder and the one the session asks for is applied; a user's copy of the
// Default profile is applied at the open; a damaged user profile is kept
// aside; the profile gets reach the profile list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

namespace fs = std::filesystem;
using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Get;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

std::string ProfileText(const std::string& a_strName, const std::string& a_strId, const std::string& a_strContrast,
                        const std::string& a_strResolution) {
  std::string str = "<profile>\n\t<header>\n\t\t<id><![CDATA[" + a_strName +
                    "]]></id>\n\t\t<driverversion>01000000</driverversion>\n\t\t<group>profilenormalsave</group>\n"
                    "\t\t<profileid>" +
                    a_strId + "</profileid>\n\t</header>\n\t<database>\n";
  for (const char* szSetting : {"contrast", "imageresolutionx"}) {
    const std::string& strValue = std::string(szSetting) == "contrast" ? a_strContrast : a_strResolution;
    str += std::string("\t\t<d i='") + szSetting + "'>\n";
    for (const char* szBin : {"fb00", "rb00", "fc00", "rc00"})
      str += std::string("\t\t\t<") + szBin + ">" + strValue + "</" + szBin + ">\n";
    str += "\t\t</d>\n";
  }
  return str + "\t</database>\n</profile>\n";
}

std::string Begin(const std::string& a_strProfile) {
  return Task(2, "<sessionbegin>" +
                     (a_strProfile.empty() ? std::string()
                                           : "<profileitem><value>" + a_strProfile + "</value></profileitem>") +
                     "</sessionbegin>");
}

// The current value of a setting's report (its first valuecurrent).
std::string Current(const std::string& a_strReply) { return Element(a_strReply, "valuecurrent"); }

class SessionProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_process.Lib() + "/profiles");
    testsupport::WriteFile(m_process.Lib() + "/profiles/20240301090000000.profile",
                           ProfileText("Colour 200", "20240301090000000", "10", "200_dpi"));
    testsupport::WriteFile(m_process.Lib() + "/profiles/20240301090000001.profile",
                           ProfileText("Gray 300", "20240301090000001", "-20", "300_dpi"));
  }
  // The user's profile folder: the open's caller folder lies in it.
  std::string UserFolder() {
    const std::vector<std::string> replies = m_process.Run({kOpenStep, kCloseStep});
    const std::string strCaller = Element(replies[0], "profiledirectory");
    EXPECT_FALSE(strCaller.empty()) << replies[0];
    return fs::path(strCaller).parent_path().string();
  }

  EntryProcess m_process{true, true};
};

}  // namespace

TEST_F(SessionProfiles, TheProfileTheSessionAsksForIsApplied) {
  struct Case {
    const char* szProfile;
    const char* szContrast;
    const char* szResolution;
  } const acase[] = {{"Gray 300", "-20", "300_dpi"}, {"Colour 200", "10", "200_dpi"}, {"", "0", nullptr}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szProfile);
    const std::vector<std::string> replies =
        m_process.Run({kOpenStep, Begin(c.szProfile), Get(3, "contrast"), Get(4, "imageresolutionx"), kEndStep, kCloseStep});
    ASSERT_EQ(Status(replies[1]), "success") << replies[1];
    EXPECT_EQ(Current(replies[2]), c.szContrast) << replies[2];
    if (c.szResolution) {
      EXPECT_EQ(Current(replies[3]), c.szResolution) << replies[3];
    }
  }
}

TEST_F(SessionProfiles, AUserCopyOfTheDefaultIsAppliedAndADamagedProfileKeptAside) {
  const std::string strUser = UserFolder();
  testsupport::WriteFile(strUser + "/20060526175022900.profile",
                         ProfileText("Default", "20060526175022900", "-33", "200_dpi"));
  testsupport::WriteFile(strUser + "/broken.profile", "<profile><header>");
  const std::vector<std::string> replies =
      m_process.Run({kOpenStep, Begin(""), Get(3, "contrast"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Current(replies[2]), "-33") << replies[2];
  EXPECT_FALSE(fs::exists(strUser + "/broken.profile"));
  int iAside = 0;
  for (const auto& e : fs::directory_iterator(strUser))
    iAside += e.path().filename().string().rfind("broken.profile.", 0) == 0 && e.path().extension() == ".bad";
  EXPECT_EQ(iAside, 1);
}

TEST_F(SessionProfiles, TheProfileGetsReachTheProfileList) {
  std::vector<std::string> steps = {kOpenStep, Begin("")};
  const char* const aszId[] = {"profileall", "profileiaprinter", "profilenoiaprinter", "profileblob",
                               "profilesortbarcode", "profilelist", "profile"};
  int iTask = 3;
  for (const char* sz : aszId) steps.push_back(Get(iTask++, sz));
  steps.insert(steps.end(), {kEndStep, kCloseStep});
  const std::vector<std::string> replies = m_process.Run(steps);
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  const std::string strLog = m_process.FilesText();
  for (const char* sz : aszId) {
    SCOPED_TRACE(sz);
    EXPECT_EQ(strLog.find(std::string("get of <") + sz + "> is not available in this driver..."), std::string::npos);
  }
}

// The names the profile list gives, in order.
std::vector<std::string> ListedNames(const std::string& a_strReply) {
  return drvsessionsteps::Elements(a_strReply, "value");
}

TEST_F(SessionProfiles, ACreateWithANameTooLongCreatesNothingAndSaysSo) {
  const std::string strCreate =
      "<create><id>profile</id><profileitem><text>" + std::string(1100, 'n') + "</text></profileitem></create>";
  const std::vector<std::string> replies =
      m_process.Run({kOpenStep, Begin(""), Get(3, "profilelist"), Task(4, strCreate), Get(5, "profilelist"), kEndStep,
                     kCloseStep});
  EXPECT_EQ(Status(replies[3]), "badvalue") << replies[3];
  EXPECT_EQ(ListedNames(replies[4]), ListedNames(replies[2])) << replies[4];
}

// A profile that cannot be selected by its name is not listed: a file
// that is no profile, a second profile of a name, a user file naming itself
// as the built-in Default, a name too long to be kept.
TEST_F(SessionProfiles, OnlyProfilesSelectableByTheirNameAreListed) {
  const std::string strUser = UserFolder();
  std::string strRandom(1 << 20, '\0');
  unsigned u = 12345;
  for (char& c : strRandom) c = (char)((u = u * 1103515245 + 12345) >> 16);
  testsupport::WriteFile(strUser + "/j.profile", strRandom);
  testsupport::WriteFile(strUser + "/20250101000000001.profile", ProfileText("Same", "20250101000000001", "1", "200_dpi"));
  testsupport::WriteFile(strUser + "/20250101000000002.profile", ProfileText("Same", "20250101000000002", "2", "200_dpi"));
  testsupport::WriteFile(strUser + "/20250101000000003.profile",
                         ProfileText("Default", "20250101000000003", "3", "200_dpi"));
  testsupport::WriteFile(strUser + "/20250101000000004.profile",
                         ProfileText(std::string(5000, 'L'), "20250101000000004", "4", "200_dpi"));
  const std::vector<std::string> replies =
      m_process.Run({kOpenStep, Begin(""), Get(3, "profilelist"), Get(4, "contrast"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(ListedNames(replies[2]), (std::vector<std::string>{"Default", "Colour 200", "Gray 300", "Same"}))
      << replies[2];
  // The built-in Default is the current profile, not the user file of its name.
  EXPECT_EQ(Current(replies[3]), "0") << replies[3];
  const std::string strLog = m_process.FilesText();
  EXPECT_NE(strLog.find("profile of a name listed before is not listed...<Same> <20250101000000002>"), std::string::npos);
  EXPECT_NE(strLog.find("profile of a name listed before is not listed...<Default> <20250101000000003>"),
            std::string::npos);
}

// A profile whose name holds "]]>" is listed by that name by the next
// process too, and is selected by it.
TEST_F(SessionProfiles, ANameHoldingTheCdataEndComesBackWhole) {
  std::vector<std::string> replies = m_process.Run(
      {kOpenStep, Begin(""),
       Task(3, "<create><id>profile</id><profileitem><text><![CDATA[Q1]]]]><![CDATA[>Q2]]></text></profileitem></create>"),
       kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  replies = m_process.Run(
      {kOpenStep, Begin("<![CDATA[Q1]]]]><![CDATA[>Q2]]>"), Get(3, "profilelist"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  // The item of that name, as the list writes it, is the current one.
  const size_t at = replies[2].find("<value><![CDATA[Q1]]]]><![CDATA[>Q2]]></value>");
  ASSERT_NE(at, std::string::npos) << replies[2];
  EXPECT_EQ(Element(replies[2], "profilestate", at), "current") << replies[2];
}

#endif
