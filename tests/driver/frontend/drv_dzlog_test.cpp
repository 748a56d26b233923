// The diagnostic-log package through driver.so in a child process whose
// folders all lie below a temporary root, with the simulated scanner
// installed: the DataEntry exports (the progress actions, a refused model
// folder, a package collected without creation, the profile list both ways)
// and the DriverEntry export ids of an open session.
#include <gtest/gtest.h>
#include <ftw.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

using drventrytest::EntryProcess;
using drventrytest::kClose;
using drvsessionsteps::Element;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

namespace {

std::string Step(const std::string& a_strTask) { return "A:" + a_strTask; }

std::string Export(const std::string& a_strBody) { return Step("<task><export>" + a_strBody + "</export></task>"); }

// Every file below the top named a_strName.
std::vector<std::string> FindAll(const std::string& a_strTop, const std::string& a_strName) {
  static std::vector<std::string>* s_pvec;
  static const std::string* s_pstrName;
  std::vector<std::string> vec;
  s_pvec = &vec;
  s_pstrName = &a_strName;
  nftw(a_strTop.c_str(),
       [](const char* a_szPath, const struct stat*, int, struct FTW* a_pftw) {
         if (*s_pstrName == a_szPath + a_pftw->base) s_pvec->push_back(a_szPath);
         return 0;
       },
       16, FTW_PHYS);
  return vec;
}

}  // namespace

TEST(DataEntryDzlog, ProgressActionsRefusedModelFolderAndACollectionWithoutPackage) {
  EntryProcess process(false, true);
  const std::string strProfiles = process.Root() + "/profiles.package";
  const std::vector<std::string> replies = process.Run(
      {Step("<task><interfaceopen></interfaceopen></task>"),
       Export("<id>dzlogprogress</id><action>status</action>"),
       Export("<id>dzlogprogress</id><action>Begin</action>"),
       Export("<id>dzlog</id><modeldir>x;touch y</modeldir><skipcreation>true</skipcreation>"),
       Export("<id>dzlog</id><text>hello</text><skipcreation>true</skipcreation>"),
       Export("<id>profilelist</id><filename>" + strProfiles + "</filename>"),
       Step("<task><import><id>profilelist</id><filename>" + strProfiles + "</filename></import></task>"),
       Export("<id>unknown</id>"), Step(kClose)});
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Element(replies[1], "proressstatus"), "success") << replies[1];
  EXPECT_EQ(Element(replies[1], "proressstep"), "undefined") << replies[1];
  EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
  EXPECT_EQ(Status(replies[3]), "fail") << replies[3];
  EXPECT_TRUE(FindAll(process.Root(), "y").empty());
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
  EXPECT_NE(Element(replies[4], "filename").find("/tmp/exp"), std::string::npos) << replies[4];
  const std::vector<std::string> vecText = FindAll(process.Root(), "text.log");
  ASSERT_EQ(vecText.size(), 1u);
  EXPECT_NE(vecText[0].find("/dzlog_data/text.log"), std::string::npos) << vecText[0];
  EXPECT_EQ(testsupport::ReadFile(vecText[0]), "hello");
  const std::string strWork = vecText[0].substr(0, vecText[0].rfind('/'));
  for (const char* sz : {"file.txt", "user.txt", "env.txt", "process.txt", "pc.txt", "tarfiles.txt"})
    EXPECT_FALSE(FindAll(strWork, sz).empty()) << sz;
  EXPECT_TRUE(FindAll(strWork, "env.txt.sh").empty());
  EXPECT_EQ(Status(replies[5]), "success") << replies[5];
  EXPECT_EQ(Status(replies[6]), "success") << replies[6];
  EXPECT_EQ(Status(replies[7]), "fail") << replies[7];
}

// In a begun DriverEntry session the export ids reach the device layer: status
// before any begin, an action missing or misspelled, a dzlog while a build
// runs (one that collects only: the whole package is built in
// dev_cdevdzlog_test), and its end.
TEST(DriverEntryDzlog, ProgressStatusBeforeBeginAndBadActions) {
  EntryProcess process(true, true);
  const std::string strPackage = process.Root() + "/diag.zip";
  const std::vector<std::string> replies =
      process.Run({drvsessionsteps::kOpenStep, drvsessionsteps::kBeginStep,
                   Task(3, "<export><id>dzlogprogress</id><action>status</action></export>"),
                   Task(4, "<export><id>dzlogprogress</id></export>"),
                   Task(5, "<export><id>dzlogprogress</id><action>Begin</action></export>"),
                   Task(6, "<export><id>dzlogprogress</id><action>cancel</action></export>"),
                   Task(7, "<export><id>dzlogprogress</id><action>begin</action><filename>" + strPackage +
                               "</filename><text>hello</text><skipcreation>true</skipcreation></export>"),
                   Task(8, "<export><id>dzlog</id><filename>" + strPackage + "</filename></export>"),
                   "UNTILNOT:<proressstatus>notcomplete|" +
                       Task(9, "<export><id>dzlogprogress</id><action>status</action></export>"),
                   drvsessionsteps::kEndStep, drvsessionsteps::kCloseStep});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Element(replies[2], "proressstatus"), "success") << replies[2];
  EXPECT_EQ(Element(replies[2], "proressstep"), "undefined") << replies[2];
  EXPECT_EQ(Element(replies[2], "progressitemcounttotal"), "0") << replies[2];
  EXPECT_EQ(Status(replies[3]), "fail") << replies[3];
  EXPECT_EQ(Status(replies[4]), "fail") << replies[4];
  EXPECT_EQ(Status(replies[5]), "success") << replies[5];
  EXPECT_NE(process.FilesText().find("Unsupported action for export Begin..."), std::string::npos);
  EXPECT_EQ(Status(replies[6]), "success") << replies[6];
  EXPECT_EQ(Status(replies[7]), "busy") << replies[7];
  EXPECT_EQ(Element(replies[8], "proressstatus"), "success") << replies[8];
  // The session's collection, and no package.
  const std::vector<std::string> vecText = FindAll(process.Root(), "text.log");
  ASSERT_EQ(vecText.size(), 1u);
  EXPECT_NE(vecText[0].find("/dzlog_data/text.log"), std::string::npos) << vecText[0];
  EXPECT_EQ(testsupport::ReadFile(vecText[0]), "hello");
  EXPECT_NE(access(strPackage.c_str(), F_OK), 0);
}

// A whole package built in a DriverEntry session on the package's own
// thread: the scanner-log step asks for each log of the model's list from
// whoever keeps it (the scanner's through the device library, the driver's
// own written into its log folder, which reach the package) while the
// request thread polls the progress; the package holds the RODA driver's folders of the model (its settings,
// its presets, not another model's) and the copy of the RODA front end's
// debug file among the collected files.
TEST(DriverEntryDzlog, AWholePackageHoldsTheScannerLogsAndTheRodaFiles) {
  EntryProcess process(true, true);
  const std::string strPackage = process.Root() + "/diag.zip";
  // The RODA folders below the shared program data, and the front end's
  // setscan.ini (under the user's APPDATA) naming its debug file.
  const std::string strProgramData = process.Root() + "/programdata";
  process.MakeFolders("programdata/RODA Drivers/zunarroda");
  process.MakeFolders("programdata/RODA Drivers/Presets/zunarroda");
  process.MakeFolders("programdata/RODA Drivers/other");
  testsupport::WriteFile(strProgramData + "/RODA Drivers/zunarroda/roda.ini", "[roda]\n");
  testsupport::WriteFile(strProgramData + "/RODA Drivers/Presets/zunarroda/letter.preset", "letter");
  testsupport::WriteFile(strProgramData + "/RODA Drivers/other/other.ini", "not this model's");
  process.MakeFolders("appdata/RODA Drivers");
  process.MakeFolders("rodalogs");
  testsupport::WriteFile(process.Root() + "/rodalogs/dbg.log", "roda debug lines");
  testsupport::WriteFile(process.Root() + "/appdata/RODA Drivers/setscan.ini",
                         "[Scanner]\nSDKDebug=-1\nSDKDebugFile=" + process.Root() + "/rodalogs/dbg.log\n");
  process.SetEnv("PROGRAMDATA", strProgramData.c_str());
  process.SetEnv("APPDATA", (process.Root() + "/appdata").c_str());
  const std::vector<std::string> replies = process.Run(
      {drvsessionsteps::kOpenStep, drvsessionsteps::kBeginStep,
       Task(3, "<export><id>dzlogprogress</id><action>begin</action><filename>" + strPackage +
                   "</filename><text>hello</text></export>"),
       "UNTILNOT:<proressstatus>notcomplete|" + Task(4, "<export><id>dzlogprogress</id><action>status</action></export>"),
       drvsessionsteps::kEndStep, drvsessionsteps::kCloseStep});
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  ASSERT_EQ(Element(replies[3], "proressstatus"), "success") << replies[3];
  // One getlog task per log the step fetched.
  const std::string strTrace = process.ScannerTraceText();
  size_t sizetGetlogs = 0;
  for (size_t at = strTrace.find("\n\t<getlog>"); at != std::string::npos; at = strTrace.find("\n\t<getlog>", at + 1))
    sizetGetlogs++;
  EXPECT_GE(sizetGetlogs, 2u) << strTrace.substr(0, 3000);
  std::string strOut;
  ASSERT_EQ(testsupport::RunArgv({"python3", "-c",
                                  "import io, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                  "print(z.testzip())\nfor n in z.namelist():\n  print(n)\n"
                                  "  if n.endswith('.zip'):\n"
                                  "    for m in zipfile.ZipFile(io.BytesIO(z.read(n))).namelist(): print(n + ':' + m)",
                                  strPackage},
                                 &strOut),
            0)
      << strOut;
  EXPECT_EQ(strOut.rfind("None\n", 0), 0u) << strOut;
  // The driver's own logs of the list, written into its log folder by the step.
  EXPECT_NE(strOut.find("/info.log\n"), std::string::npos) << strOut;
  EXPECT_NE(strOut.find("/general_xml.log\n"), std::string::npos) << strOut;
  EXPECT_NE(strOut.find("diag.zip/RODA Drivers/zunarroda/roda.ini\n"), std::string::npos) << strOut;
  EXPECT_NE(strOut.find("diag.zip/RODA Drivers/Presets/zunarroda/letter.preset\n"), std::string::npos) << strOut;
  EXPECT_EQ(strOut.find("other.ini"), std::string::npos) << strOut;
  EXPECT_NE(strOut.find(":dzlog_data/roda_dbg_copy.log\n"), std::string::npos) << strOut;
}

#endif
