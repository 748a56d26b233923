// dev_cdev_sorting_test.cpp: the sorting features of the simulated model
// through the device facade: the driver's inquiry report carries the
// scanner's sorting blocks as it sent them, and a scan set-up sends each
// feature's configuration, whole, as a task of its own after setconfig.
#include <algorithm>
#include <string>
#include <vector>

#include "db_cdbsorter.h"
#include "dev_cdev.h"
#include "dev_simsetup.h"

namespace {

#ifdef QVM_HAVE_SIMSETUP

// Each test starts with the interface open and a session begun. The tests read what the facade
// sends from the simulator's recorded tasks.
class DevSortingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_sim.Ok());
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(nullptr));
    // Drops the tasks that the open and the session begin recorded, so Tasks() holds just what the
    // test itself causes to be sent.
    m_sim.Clear();
  }
  void TearDown() override { m_dev.InterfaceClose(); }

  // Declared before m_dev, which is built from its database. Members are destroyed in reverse
  // order, so the database outlives the facade.
  DevSimSetup m_sim;
  CDev m_dev{m_sim.Db(), nullptr, nullptr, nullptr, nullptr};
};

TEST_F(DevSortingTest, TheInquiryReportCarriesTheSortingBlocksUnchanged) {
  const std::string strReport = m_dev.GetReportInquiry();
  // The fragments are matched as plain text, so element order and the lack of white space between
  // tags count too. The patch and size fragments stop after rangemax and leave the rest of their
  // blocks unchecked.
  for (const char* sz : {"<sortbarcode><range><id>sortbarcoderulegroupcount</id><rangemin>1</rangemin><rangemax>4"
                         "</rangemax></range>",
                         "<sortmultifeed><enum><id>sortmultifeedpaperdestination</id><value>uppertray</value>"
                         "<value>lowertray</value><value>rearexit</value></enum></sortmultifeed>",
                         "<sortpatch><range><id>sortpatchrulecount</id><rangemin>1</rangemin><rangemax>4</rangemax>",
                         "<sortsize><range><id>sortsizerulecount</id><rangemin>1</rangemin><rangemax>2</rangemax>"})
    EXPECT_NE(strReport.find(sz), std::string::npos) << sz << "\n" << strReport;
}

TEST_F(DevSortingTest, AScanSetUpSendsEachFeatureAfterSetconfig) {
  ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SetAttributes(false, false));
  // Each task by what it carries: its command, or the sorting element it passes through.
  std::vector<std::string> vecSent;
  for (const std::string& str : m_sim.Tasks()) {
    std::string strWhat = TaskCommand(str);
    // A sorting element found in the text replaces the command name. That tells the four sorting
    // tasks apart by what they carry.
    for (const char* sz : {"sortbarcodeconfig", "sortmultifeedconfig", "sortpatchconfig", "sortsizeconfig"})
      if (str.find(std::string("<") + sz + ">") != std::string::npos) strWhat = sz;
    if (strWhat != "getconfig") vecSent.push_back(strWhat);
  }
  const auto itSetconfig = std::find(vecSent.begin(), vecSent.end(), "setconfig");
  const auto itFirst = std::find(vecSent.begin(), vecSent.end(), "sortbarcodeconfig");
  ASSERT_NE(itFirst, vecSent.end()) << testing::PrintToString(vecSent);
  // If setconfig were missing, itSetconfig would be end(), which is not before itFirst, so this
  // also proves that it was sent.
  EXPECT_LT(itSetconfig, itFirst);
  ASSERT_LE(itFirst + 4, vecSent.end());
  // The four tasks must be neighbours in this order. Any other task between them, getconfig aside,
  // breaks the match.
  EXPECT_EQ((std::vector<std::string>(itFirst, itFirst + 4)),
            (std::vector<std::string>{"sortbarcodeconfig", "sortmultifeedconfig", "sortpatchconfig", "sortsizeconfig"}));
  for (const std::string& str : m_sim.Tasks()) {
    // The element is compared from its opening to its closing tag, so an extra, missing or
    // reordered value fails.
    if (str.find("<sortbarcodeconfig>") != std::string::npos) {
      EXPECT_NE(str.find("<sortbarcodeconfig>\n\t<sortbarcodeenable>false</sortbarcodeenable>\n"
                         "\t<sortbarcodeuserotatedimage>false</sortbarcodeuserotatedimage>\n</sortbarcodeconfig>\n"),
                std::string::npos)
          << str;
    }
    if (str.find("<sortmultifeedconfig>") == std::string::npos) continue;
    EXPECT_NE(str.find("<sortmultifeedconfig>\n\t<sortmultifeedenable>false</sortmultifeedenable>\n"
                       "\t<sortmultifeedpaperdestination>uppertray</sortmultifeedpaperdestination>\n"
                       "</sortmultifeedconfig>\n"),
              std::string::npos)
        << str;
  }
}

#endif

}  // namespace
