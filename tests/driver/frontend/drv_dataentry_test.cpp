// DataEntry end to end through driver.so in a child process whose folders
// all lie below a temporary root: the open reply, one command per task, the
// accumulators file and the scan history commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"

using drventrytest::EntryProcess;
using drventrytest::kClose;

namespace {

std::string Step(char a_cEntry, const std::string& a_strTask) { return std::string(1, a_cEntry) + ":" + a_strTask; }

bool Holds(const std::string& a_str, const std::string& a_strPart) { return a_str.find(a_strPart) != std::string::npos; }

// The data folder of the installed model's scanner a_strSerial.
std::string DataFolder(const EntryProcess& a_process) {
  const std::string strFiles = a_process.Root();
  return strFiles;
}

std::string FindFile(const std::string& a_strTop, const std::string& a_strName) {
  static std::string* s_pstrFound;
  static const std::string* s_pstrName;
  std::string strFound;
  s_pstrFound = &strFound;
  s_pstrName = &a_strName;
  nftw(a_strTop.c_str(),
       [](const char* a_szPath, const struct stat*, int a_iType, struct FTW* a_pftw) {
         if (a_iType == FTW_F && *s_pstrName == a_szPath + a_pftw->base) *s_pstrFound = a_szPath;
         return 0;
       },
       16, FTW_PHYS);
  return strFound;
}

}  // namespace

// The open answers success with the reply id, the simple version and what
// DataEntry supports.
TEST(DataEntry, OpenReportsVersionAndSupport) {
  EntryProcess process(false, true);
  const std::vector<std::string> replies =
      process.Run({Step('A', "<task id='7'><interfaceopen></interfaceopen></task>"), Step('A', kClose)});
  const std::string& str = replies[0];
  EXPECT_TRUE(Holds(str, "<status>success</status>")) << str;
  EXPECT_TRUE(Holds(str, "reply='00000000000000000007'")) << str;
  EXPECT_TRUE(Holds(str, "<versiondriversimple>15.11</versiondriversimple>")) << str;
  for (const char* sz : {"dzlogprogress", "dzloguseszip", "devicebusy"})
    EXPECT_TRUE(Holds(str, std::string("<id>") + sz + "</id>")) << str;
}

// A text that is not XML is answered fail and still counted; a second
// command in a task does not run.
TEST(DataEntry, NotXmlAndSecondCommand) {
  EntryProcess process(false, true);
  const std::string strClear =
      "<manageclear><id>historyforserialnumber</id><serialnumber>S1</serialnumber></manageclear>";
  const std::vector<std::string> replies = process.Run(
      {Step('A', "<task><interfaceopen></interfaceopen></task>"), Step('A', "not xml at all"),
       Step('A', "<task><manageget><id>historyforserialnumber</id><serialnumber>S1</serialnumber><filename>" +
                     process.Root() + "/h.xml</filename></manageget>" + strClear + "</task>"),
       Step('A', kClose)});
  EXPECT_TRUE(Holds(replies[1], "<status>fail</status>")) << replies[1];
  EXPECT_TRUE(Holds(replies[1], "id='00000000000000000002'")) << "the task counter counts a text that is not XML";
  EXPECT_TRUE(Holds(replies[2], "<status>nodata</status>")) << replies[2];
  EXPECT_TRUE(Holds(process.FilesText(), "Detected attempt to run multiple commands in the same task..."));
  EXPECT_EQ(testsupport::ReadFile(process.Root() + "/h.xml"), "<history>\n</history>");
}

// setaccumulators writes the given counts and 0 for the others; a serial
// number that is no plain name is refused with a status.
TEST(DataEntry, SetAccumulatorsWritesTheFileExactly) {
  EntryProcess process(false, true);
  const std::vector<std::string> replies = process.Run(
      {Step('A', "<task><interfaceopen></interfaceopen></task>"),
       Step('A', "<task><setaccumulators><serialnumber>S1</serialnumber><accumulators><paperjamcount>9</paperjamcount>"
                 "</accumulators></setaccumulators></task>"),
       Step('A', "<task><setaccumulators><serialnumber>S1</serialnumber><accumulators><multifeedcount>5"
                 "</multifeedcount></accumulators></setaccumulators></task>"),
       Step('A', "<task><setaccumulators><serialnumber>../x</serialnumber><accumulators><multifeedcount>5"
                 "</multifeedcount></accumulators></setaccumulators></task>"),
       Step('A', kClose)});
  EXPECT_TRUE(Holds(replies[1], "<status>success</status>")) << replies[1];
  EXPECT_TRUE(Holds(replies[2], "<status>success</status>")) << replies[2];
  EXPECT_TRUE(Holds(replies[3], "<status>fail</status>")) << "a failure answers with a status: " << replies[3];
  const std::string strPath = FindFile(process.Root(), "accumulators.xml");
  ASSERT_FALSE(strPath.empty());
  EXPECT_NE(strPath.find("/data/S1/accumulators.xml"), std::string::npos) << strPath;
  EXPECT_EQ(testsupport::ReadFile(strPath),
            "<accumulators>\n\t<multifeedcount>5</multifeedcount>\n\t<paperjamcount>0</paperjamcount>\n"
            "\t<othererrorcount>0</othererrorcount>\n</accumulators>");
  EXPECT_TRUE(FindFile(process.Root(), "x").empty());
  (void)DataFolder;
}

// manageget of an unknown serial number answers nodata with an empty
// history; a timedate of a wrong form and a serial number "*" answer fail
// and delete nothing.
TEST(DataEntry, ManageEdgeCases) {
  EntryProcess process(false, true);
  const std::string strOut = process.Root() + "/out.xml";
  auto get = [&](const std::string& a_strSerial, const std::string& a_strTime) {
    return Step('A', "<task><manageget><id>historyforserialnumber</id><serialnumber>" + a_strSerial +
                         "</serialnumber>" + (a_strTime.empty() ? "" : "<timedate>" + a_strTime + "</timedate>") +
                         "<filename>" + strOut + "</filename></manageget></task>");
  };
  const std::vector<std::string> replies =
      process.Run({Step('A', "<task><interfaceopen></interfaceopen></task>"), get("NOSUCH", ""),
                   get("NOSUCH", "2024/1/02 10:00:00"),
                   Step('A', "<task><manageclear><id>historyforserialnumber</id><serialnumber>*</serialnumber>"
                             "</manageclear></task>"),
                   Step('A', "<task><manageclear><id>historyforserialnumber</id><serialnumber>NOSUCH</serialnumber>"
                             "</manageclear></task>"),
                   Step('A', "<task><manageget><id>other</id></manageget></task>"), Step('A', kClose)});
  EXPECT_TRUE(Holds(replies[1], "<status>nodata</status>")) << replies[1];
  EXPECT_EQ(testsupport::ReadFile(strOut), "<history>\n</history>");
  EXPECT_TRUE(Holds(replies[2], "<status>fail</status>")) << replies[2];
  EXPECT_TRUE(Holds(replies[3], "<status>fail</status>")) << replies[3];
  EXPECT_TRUE(Holds(replies[4], "<status>success</status>")) << replies[4];
  EXPECT_TRUE(Holds(replies[5], "<status>fail</status>")) << replies[5];
}
