// The profile list with every slot filled, through the exported DriverEntry
// with the simulated scanner installed below a temporary root: "get
// profilelist" answers every profile (a reply far larger than the reply
// builder's own buffer), and a create answers "notavailable", writing
// nothing.
#include <gtest/gtest.h>

#include <cstdio>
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
using drvsessionsteps::Elements;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

// The list's slots: the built-in Default and this many more.
constexpr int kSlots = 2048;

std::string ProfileFile(const std::string& a_strName, const std::string& a_strId) {
  return "<profile>\n\t<header>\n\t\t<id><![CDATA[" + a_strName +
         "]]></id>\n\t\t<driverversion>01000000</driverversion>\n\t\t<group>profilenormalsave</group>\n"
         "\t\t<profileid>" +
         a_strId + "</profileid>\n\t</header>\n\t<database>\n\t</database>\n</profile>\n";
}

size_t ProfileFiles(const std::string& a_strFolder) {
  size_t sizet = 0;
  for (const auto& e : fs::directory_iterator(a_strFolder)) sizet += e.path().extension() == ".profile";
  return sizet;
}

TEST(SessionProfileListFull, EveryProfileIsListedAndOneMoreIsNotAvailable) {
  EntryProcess process{true, true};
  // The user's profile folder: the open's caller folder lies in it.
  const std::vector<std::string> open = process.Run({kOpenStep, kCloseStep});
  const std::string strUser = fs::path(Element(open[0], "profiledirectory")).parent_path().string();
  ASSERT_FALSE(strUser.empty()) << open[0];
  fs::create_directories(strUser);
  std::vector<std::string> vstrExpected{"Default"};
  for (int i = 1; i < kSlots; i++) {
    char szId[32];
    snprintf(szId, sizeof(szId), "2025010100%07d", i);
    vstrExpected.push_back("Profile " + std::to_string(i) + " of the full list");
    testsupport::WriteFile(strUser + "/" + szId + ".profile", ProfileFile(vstrExpected.back(), szId));
  }
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep, Get(3, "profilelist"),
       Task(4, "<create><id>profile</id><profileitem><text>One more</text></profileitem></create>"),
       Get(5, "profilelist"), kEndStep, kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2].substr(0, 400);
  EXPECT_GT(replies[2].size(), 0x60000u);
  EXPECT_EQ(Elements(replies[2], "value"), vstrExpected);
  EXPECT_EQ(Status(replies[3]), "notavailable") << replies[3];
  EXPECT_EQ(replies[4].substr(replies[4].find("<reportprofilelist>")),
            replies[2].substr(replies[2].find("<reportprofilelist>")));
  EXPECT_EQ(ProfileFiles(strUser), (size_t)kSlots - 1);
  EXPECT_NE(process.FilesText().find("Can't create profile, the list is full..."), std::string::npos);
}

}  // namespace

#endif
