// DataEntry end to end through driver.so in a child process whose folders
// all lie below a temporary root: the open reply, one command per task, the
// accumulators file and the scan history commands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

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

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drvsessionsteps::Status;
using drvsessionsteps::Task;

// The first file below the top whose name ends in a_strSuffix.
std::string FindSuffix(const std::string& a_strTop, const std::string& a_strSuffix) {
  static std::string* s_pstrFound;
  static const std::string* s_pstrSuffix;
  std::string strFound;
  s_pstrFound = &strFound;
  s_pstrSuffix = &a_strSuffix;
  nftw(a_strTop.c_str(),
       [](const char* a_szPath, const struct stat*, int a_iType, struct FTW*) {
         const std::string str = a_szPath;
         if (a_iType == FTW_F && s_pstrFound->empty() && str.size() >= s_pstrSuffix->size() &&
             str.compare(str.size() - s_pstrSuffix->size(), s_pstrSuffix->size(), *s_pstrSuffix) == 0)
           *s_pstrFound = str;
         return 0;
       },
       16, FTW_PHYS);
  return strFound;
}

uint32_t U32At(const std::string& a_str, size_t a_i) {
  uint32_t u = 0;
  for (size_t k = 0; k < 4; k++) u |= (uint32_t)(unsigned char)a_str[a_i + k] << (8 * k);
  return u;
}

// One scan of one duplex sheet, read out to the end.
std::vector<std::string> OneScan(int a_iId) {
  return {Task(a_iId, "<scanbegin></scanbegin>"),
          "UNTILNOT:noimageready|" + Task(a_iId + 1, "<getoutput></getoutput>"),
          "UNTILNOT:noimageready|" + Task(a_iId + 2, "<getoutput></getoutput>"),
          "UNTILNOT:noimageready|" + Task(a_iId + 3, "<getoutput></getoutput>"), Task(a_iId + 4, "<scanend></scanend>")};
}

}  // namespace

// Two scans leave a history of two records (the second stores the
// settings again: the imprinter counter moved); metrics.txt holds the last
// scan's counts; DataEntry reads the history back as XML that xmllint
// accepts, and manageclear deletes it.
TEST(DataEntry, ScansLeaveAHistoryThatManagegetReads) {
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  std::vector<std::string> steps = {drvsessionsteps::kOpenStep, drvsessionsteps::kBeginStep};
  for (int i : {10, 20}) {
    const std::vector<std::string> scan = OneScan(i);
    steps.insert(steps.end(), scan.begin(), scan.end());
  }
  steps.insert(steps.end(), {drvsessionsteps::kEndStep, drvsessionsteps::kCloseStep});
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  ASSERT_EQ(Status(replies[6]), "success") << replies[6];

  const std::string strHst = FindSuffix(process.Root(), ".hst");
  ASSERT_FALSE(strHst.empty()) << "a history file";
  const std::string strBytes = testsupport::ReadFile(strHst);
  ASSERT_GT(strBytes.size(), 290u);
  EXPECT_EQ(strBytes[0], '0');
  EXPECT_EQ(strBytes[273], 'a');
  EXPECT_EQ(strBytes[274], 1);
  EXPECT_EQ(strBytes[276], 'b');
  EXPECT_EQ(U32At(strBytes, 277), 15110000u);
  // The location entry points at the first record's settings block.
  const uint32_t u32Offset = U32At(strBytes, 67);
  const uint32_t u32Length = U32At(strBytes, 71);
  ASSERT_GT(u32Length, 0u);
  ASSERT_LE((size_t)u32Offset + u32Length, strBytes.size());
  if (u32Length < 256)
    EXPECT_EQ((unsigned char)strBytes[u32Offset - 1], u32Length) << "the 'X' length byte before the block";
  else
    EXPECT_EQ(strBytes.substr(u32Offset - 3, 3), std::string("Y") + (char)(u32Length & 0xFF) + (char)(u32Length >> 8))
        << "the 'Y' tag and length before the block";

  const std::string strMetrics = FindSuffix(process.Root(), "/metrics.txt");
  ASSERT_FALSE(strMetrics.empty());
  EXPECT_TRUE(Holds(testsupport::ReadFile(strMetrics), "<imagecount>2</imagecount></metrics>"))
      << testsupport::ReadFile(strMetrics);

  // The history lies in the user's own folder inside the folder named
  // after the serial number.
  const std::string strOwn = strHst.substr(0, strHst.rfind('/'));
  EXPECT_EQ(strOwn.substr(strOwn.rfind('/') + 1), ".user." + std::to_string(geteuid()));
  const std::string strFolder = strOwn.substr(0, strOwn.rfind('/'));
  const std::string strSerial = strFolder.substr(strFolder.rfind('/') + 1);
  const std::string strOut = process.Root() + "/history.xml";
  const std::string strRelative = "hx_relative_" + std::to_string(getpid());
  const std::string strManage = "<id>historyforserialnumber</id><serialnumber>" + strSerial + "</serialnumber>";
  const std::vector<std::string> data = process.Run(
      {Step('A', "<task><interfaceopen></interfaceopen></task>"),
       Step('A', "<task><manageget>" + strManage + "<filename>" + strOut + "</filename></manageget></task>"),
       Step('A', "<task><manageget>" + strManage + "<timedate>2999/01/01 00:00:00</timedate><filename>" + strOut +
                     ".late</filename></manageget></task>"),
       Step('A', "<task><export><id>historytoxml</id><source>" + strFolder + "</source><destination>" + process.Root() +
                     "/hx</destination></export></task>"),
       Step('A', "<task><export><id>historytoxml</id><source>" + strFolder + "</source><destination>" + process.Root() +
                     "/hx</destination></export></task>"),
       Step('A', "<task><manageclear>" + strManage + "</manageclear></task>"),
       Step('A', "<task><export><id>historytoxml</id><source>" + strFolder + "</source><destination>" + strRelative +
                     "</destination></export></task>"),
       Step('A', kClose)});
  EXPECT_TRUE(Holds(data[1], "<status>success</status>")) << data[1];
  const std::string strXml = testsupport::ReadFile(strOut);
  std::string strLint;
  EXPECT_EQ(testsupport::RunArgv({"xmllint", "--noout", strOut}, &strLint), 0) << strLint << strXml;
  size_t sizetScans = 0;
  for (size_t at = strXml.find("\t<scan>\n"); at != std::string::npos; at = strXml.find("\t<scan>\n", at + 1)) sizetScans++;
  EXPECT_EQ(sizetScans, 2u) << strXml;
  EXPECT_TRUE(Holds(strXml, "\t\t<totalimagecount>2</totalimagecount>\n")) << strXml;
  EXPECT_TRUE(Holds(strXml, "\t\t<status>success</status>\n")) << "an ended job reads success: " << strXml;
  EXPECT_TRUE(Holds(strXml, "<serialnumber>" + strSerial + "</serialnumber>")) << strXml;
  // The header carries the driver's lexicon, so settings and values are named
  // by it; each record carries the sorter configuration.
  EXPECT_EQ(strBytes[281], 'c');
  EXPECT_FALSE(Holds(strXml, "<edbid")) << strXml;
  EXPECT_FALSE(Holds(strXml, ">ENUM_")) << strXml;
  EXPECT_TRUE(Holds(strXml, "\t\t<imageformat.fc00>rgb_24</imageformat.fc00>\n")) << strXml;
  EXPECT_TRUE(Holds(strXml, "\t\t<imageresolutionx.fb00>")) << strXml;
  size_t sizetSorters = 0;
  for (size_t at = strXml.find("<sortmgr>"); at != std::string::npos; at = strXml.find("<sortmgr>", at + 1)) sizetSorters++;
  EXPECT_EQ(sizetSorters, 2u) << strXml;
  EXPECT_TRUE(Holds(data[2], "<status>nodata</status>")) << "no record after the timedate: " << data[2];
  EXPECT_EQ(testsupport::ReadFile(strOut + ".late"), "<history>\n</history>");
  // historytoxml writes each history to the first free numbered name.
  EXPECT_TRUE(Holds(data[3], "<status>success</status>")) << data[3];
  EXPECT_TRUE(Holds(data[4], "<status>success</status>")) << data[4];
  const std::string strName = strHst.substr(strHst.rfind('/') + 1, strHst.size() - strHst.rfind('/') - 5);
  EXPECT_EQ(testsupport::ReadFile(process.Root() + "/hx/" + strName + ".000000.xml"), strXml.substr(0, 0) +
            testsupport::ReadFile(process.Root() + "/hx/" + strName + ".000001.xml"));
  EXPECT_TRUE(Holds(testsupport::ReadFile(process.Root() + "/hx/" + strName + ".000000.xml"), "\t<scan>\n"));
  EXPECT_TRUE(Holds(data[5], "<status>success</status>")) << data[5];
  EXPECT_TRUE(FindSuffix(process.Root(), ".hst").empty()) << "manageclear deleted the history";
  // A relative destination is refused, and nothing is made where the process runs.
  EXPECT_TRUE(Holds(data[6], "<status>fail</status>")) << data[6];
  EXPECT_FALSE(std::filesystem::exists(strRelative));
  EXPECT_NE(process.FilesText().find("historytoxml: relative destination refused"), std::string::npos);
}


// The device list: without scanners an empty list in a new "exp" file of the
// log folder's tmp folder; a scanner whose online file a session holds is
// on line, and off line once that process ended; an unknown id fails.
TEST(DataEntry, DeviceListShowsWhoHoldsAScanner) {
  EntryProcess process(true, true);
  const std::string strList = Step('A', "<task><export><id>devicelist</id></export></task>");
  const std::string strOpenA = Step('A', "<task><interfaceopen></interfaceopen></task>");
  // A process that opens DataEntry first keeps DriverEntry closed: two runs.
  std::vector<std::string> replies = process.Run({strOpenA, strList, Step('A', kClose)});
  const std::vector<std::string> session = process.Run(
      {Task(1, "<interfaceopen><callername>wia</callername></interfaceopen>"), drvsessionsteps::kBeginStep, strOpenA,
       Step('A', "<task><export><id>devicelist</id><filename>" + process.Root() + "/list.xml</filename></export></task>"),
       Step('A', kClose), drvsessionsteps::kEndStep, drvsessionsteps::kCloseStep});
  replies.insert(replies.end(), session.begin(), session.end());
  // The services start once per process: the list after the session is a run of its own.
  const std::vector<std::string> after = process.Run(
      {strOpenA,
       Step('A', "<task><export><id>devicelist</id><filename>" + process.Root() + "/list2.xml</filename></export></task>"),
       Step('A', "<task><export><id>unknown</id></export></task>"), Step('A', kClose)});
  replies.insert(replies.end(), after.begin(), after.end());
  EXPECT_TRUE(Holds(replies[1], "<status>success</status>")) << replies[1];
  EXPECT_TRUE(Holds(replies[1], "<size>26</size>")) << replies[1];
  const std::string strFile = drvsessionsteps::Element(replies[1], "filename");
  EXPECT_NE(strFile.find("/tmp/exp"), std::string::npos) << strFile;
  EXPECT_EQ(testsupport::ReadFile(strFile), "<devicelist>\n</devicelist>");
  ASSERT_EQ(Status(replies[4]), "success") << replies[4];
  EXPECT_TRUE(Holds(replies[6], "<status>success</status>")) << replies[6];
  const std::string strOnline = testsupport::ReadFile(process.Root() + "/list.xml");
  EXPECT_TRUE(Holds(strOnline, "<deviceonline>true</deviceonline>")) << strOnline;
  std::string strLint;
  EXPECT_EQ(testsupport::RunArgv({"xmllint", "--noout", process.Root() + "/list.xml"}, &strLint), 0) << strLint;
  const std::string strOffline = testsupport::ReadFile(process.Root() + "/list2.xml");
  EXPECT_TRUE(Holds(strOffline, "<deviceonline>false</deviceonline>")) << strOffline;
  EXPECT_FALSE(Holds(strOffline, "<deviceonline>true</deviceonline>")) << strOffline;
  EXPECT_TRUE(Holds(replies[11], "<status>success</status>")) << replies[11];
  EXPECT_TRUE(Holds(replies[12], "<status>fail</status>")) << replies[12];
}

#endif

#ifdef QVM_HAVE_PEER_SIMSCANNER

// A history damaged in its global block is set aside under its name and a
// 17-digit time, no record is written into it, and the next scan starts a
// new history.
TEST(DataEntry, ADamagedHistoryIsSetAside) {
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  const std::string strHst = process.Root() + "/var/zunar/simduplex1/data/SIM1-000042/.user." + std::to_string(geteuid()) +
                             "/SIMDUPLEX1_SIM1-000042.hst";
  std::vector<std::string> steps = {drvsessionsteps::kOpenStep, drvsessionsteps::kBeginStep};
  for (int i : {10, 20, 30}) {
    const std::vector<std::string> scan = OneScan(i);
    steps.insert(steps.end(), scan.begin(), scan.end());
    if (i == 10) steps.push_back("WRITE:" + strHst + "=0short");
  }
  steps.insert(steps.end(), {drvsessionsteps::kEndStep, drvsessionsteps::kCloseStep});
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  std::string strAsideName;
  {
    // The set-aside file: the history's name, '.', 17 digits.
    static std::string* s_pstr;
    s_pstr = &strAsideName;
    nftw((process.Root() + "/var/zunar/simduplex1/data/SIM1-000042/.user." + std::to_string(geteuid())).c_str(),
         [](const char* a_szPath, const struct stat*, int a_iType, struct FTW* a_pftw) {
           const std::string strName = a_szPath + a_pftw->base;
           if (a_iType == FTW_F && strName.rfind("SIMDUPLEX1_SIM1-000042.hst.", 0) == 0) *s_pstr = a_szPath;
           return 0;
         },
         16, FTW_PHYS);
  }
  ASSERT_FALSE(strAsideName.empty()) << "the damaged history was set aside";
  const std::string strSuffix = strAsideName.substr(strAsideName.rfind('.') + 1);
  EXPECT_EQ(strSuffix.size(), 17u) << strAsideName;
  EXPECT_EQ(strSuffix.find_first_not_of("0123456789"), std::string::npos) << strAsideName;
  EXPECT_EQ(testsupport::ReadFile(strAsideName), "0short") << "nothing was written into it";
  const std::string strNew = testsupport::ReadFile(strHst);
  ASSERT_GT(strNew.size(), 273u) << "the third scan started a new history";
  EXPECT_EQ(strNew[0], '0');
  EXPECT_EQ(strNew[273], 'a');
}

#endif

// DataEntry's exports to a file or folder the caller names, run as root
// where another user (uid 65534) has had his way around the name: "shared"
// is a sticky folder every user makes names in (his folder "his" is made
// there), "private" root's own. Nothing goes into his folder or through his
// link to a folder (the export fails); a link of his at the file's own name
// is replaced by the new file, never followed.
TEST(DataEntry, ExportsGoNowhereAnotherUserChose) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  const struct {
    const char* szName;
    const char* szPlant;  // his step (sh; $1 the test folder)
    const char* szExport; // the export's elements, "@" standing for the test folder
    const char* szStatus;
  } cases[] = {
      {"device list: his link at the name", "ln -s \"$1/private/secret\" \"$1/shared/list.xml\"",
       "<id>devicelist</id><filename>@/shared/list.xml</filename>", "success"},
      {"device list: into his folder", "mkdir \"$1/shared/his\"",
       "<id>devicelist</id><filename>@/shared/his/list.xml</filename>", "fail"},
      {"device list: his link at a folder's name", "ln -s \"$1/private\" \"$1/shared/dir\"",
       "<id>devicelist</id><filename>@/shared/dir/list.xml</filename>", "fail"},
      {"histories: into his folder", "mkdir \"$1/shared/his\"",
       "<id>historytoxml</id><source>@/private</source><destination>@/shared/his</destination>", "fail"},
      {"histories: his link at the folder's name", "ln -s \"$1/private\" \"$1/shared/dir\"",
       "<id>historytoxml</id><source>@/private</source><destination>@/shared/dir</destination>", "fail"},
  };
  EntryProcess process(true, true);
  for (const auto& c : cases) {
    testsupport::TempDir tmp;
    ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
    ASSERT_EQ(0, mkdir((tmp / "shared").c_str(), 0700));
    ASSERT_EQ(0, chmod((tmp / "shared").c_str(), 01777));
    ASSERT_EQ(0, mkdir((tmp / "private").c_str(), 0700));
    testsupport::WriteFile(tmp / "private/secret", "root only");
    ASSERT_EQ(0, testsupport::RunArgv({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                       "/bin/sh", "-c", c.szPlant, "sh", tmp.path()}))
        << c.szName;
    std::string strExport = c.szExport;
    for (size_t i = strExport.find('@'); i != std::string::npos; i = strExport.find('@'))
      strExport.replace(i, 1, tmp.path());
    const std::vector<std::string> replies =
        process.Run({Step('A', "<task><interfaceopen></interfaceopen></task>"),
                     Step('A', "<task><export>" + strExport + "</export></task>"), Step('A', kClose)});
    ASSERT_EQ(3u, replies.size()) << c.szName;
    EXPECT_EQ(c.szStatus, drvsessionsteps::Status(replies[1])) << c.szName << ": " << replies[1];
    EXPECT_EQ("root only", testsupport::ReadFile(tmp / "private/secret")) << c.szName;
    std::string strPrivate, strHis;
    testsupport::RunArgv({"ls", "-A", tmp / "private"}, &strPrivate);
    EXPECT_EQ("secret\n", strPrivate) << c.szName;
    struct stat st;
    if (lstat((tmp / "shared/his").c_str(), &st) == 0) {
      testsupport::RunArgv({"ls", "-A", tmp / "shared/his"}, &strHis);
      EXPECT_EQ("", strHis) << c.szName;
    }
    if (!strcmp(c.szStatus, "success")) {
      ASSERT_EQ(0, lstat((tmp / "shared/list.xml").c_str(), &st)) << c.szName;
      EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0) << c.szName;
      EXPECT_EQ("<devicelist>\n</devicelist>", testsupport::ReadFile(tmp / "shared/list.xml")) << c.szName;
    }
  }
}
