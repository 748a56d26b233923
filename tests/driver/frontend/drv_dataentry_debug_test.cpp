// DataEntry's debug settings of the sibling components end to end, in a
// child process whose folders all lie below a temporary root: debugset and
// debugget over the components' const.ini files, the inquiry, forceset and
// the texts they refuse.
#include <ftw.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"

using drventrytest::EntryProcess;
using drventrytest::kClose;
using drvsessionsteps::Element;
using drvsessionsteps::Elements;
using drvsessionsteps::Status;

namespace {

std::string Step(const std::string& a_strTask) { return "A:" + a_strTask; }
const std::string kOpen = Step("<task><interfaceopen></interfaceopen></task>");

bool Holds(const std::string& a_str, const std::string& a_strPart) { return a_str.find(a_strPart) != std::string::npos; }

// Every const.ini below the root by the component folders above it
// ("zpscannerservice" twice when its two roots differ).
std::map<std::string, std::string> ConstInis(const std::string& a_strRoot) {
  static std::map<std::string, std::string>* s_pmap;
  std::map<std::string, std::string> map;
  s_pmap = &map;
  nftw(a_strRoot.c_str(),
       [](const char* a_szPath, const struct stat*, int a_iType, struct FTW* a_pftw) {
         if (a_iType != FTW_F || std::string(a_szPath + a_pftw->base) != "const.ini") return 0;
         std::string strFolder(a_szPath, (size_t)a_pftw->base - 1);
         std::string strName = strFolder.substr(strFolder.rfind('/') + 1);
         if (s_pmap->count(strName)) strName += "#2";
         (*s_pmap)[strName] = a_szPath;
         return 0;
       },
       32, FTW_PHYS);
  return map;
}

std::string DebugSet(const std::string& a_strTypes, int a_iLevel, bool a_blToApp) {
  std::string str = "<task><debugset><debugtypes>";
  size_t at = 0;
  while (at < a_strTypes.size()) {
    size_t end = a_strTypes.find(' ', at);
    if (end == std::string::npos) end = a_strTypes.size();
    str += "<value>" + a_strTypes.substr(at, end - at) + "</value>";
    at = end + 1;
  }
  return Step(str + "</debugtypes><logginglevel>" + std::to_string(a_iLevel) + "</logginglevel>" +
              "<imagestoapp>" + (a_blToApp ? "true" : "false") + "</imagestoapp></debugset></task>");
}

const std::string kDebugGet = Step("<task><debugget></debugget></task>");

}  // namespace

// debugset of twain and driver at level 3 with images to the application:
// their files (deviceevent's too) get the level and the switches, the
// others 0 and "false"; DebugFilter and wia's DebugConnection go; debugget
// reads it back without a mismatch. A driver at another level than twain
// leaves the driver out with a mismatch.
TEST(DataEntryDebug, SetThenGetAgreesAndADifferentLevelMismatches) {
  EntryProcess process(false, true);
  std::vector<std::string> replies = process.Run({kOpen, DebugSet("twain driver", 3, true), Step(kClose)});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  std::map<std::string, std::string> inis = ConstInis(process.Root());
  for (const char* sz : {"twain", "wia", "roda", "driver", "deviceevent", "zpscannerservice"})
    ASSERT_TRUE(inis.count(sz)) << sz << " " << process.FilesText();
  // Left-overs the next set must clear.
  testsupport::WriteFile(inis["twain"], testsupport::ReadFile(inis["twain"]) + "[dsidentity]\nDebugFilter=7\n");
  testsupport::WriteFile(inis["wia"], "[dsidentity]\nDebugConnection=1\n");
  replies = process.Run({kOpen, DebugSet("twain driver", 3, true), kDebugGet, Step(kClose)});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  for (const auto& [strName, strPath] : inis) {
    const std::string strIni = testsupport::ReadFile(strPath);
    const bool blOn = strName == "twain" || strName == "driver" || strName == "deviceevent";
    EXPECT_TRUE(Holds(strIni, blOn ? "Debug=3\n" : "Debug=0\n")) << strName << "\n" << strIni;
    EXPECT_TRUE(Holds(strIni, "devsave=false\n")) << strName << "\n" << strIni;
    EXPECT_TRUE(Holds(strIni, blOn ? "appsave=true\n" : "appsave=false\n")) << strName << "\n" << strIni;
    EXPECT_FALSE(Holds(strIni, "DebugFilter")) << strName;
    EXPECT_FALSE(Holds(strIni, "DebugConnection")) << strName;
  }
  ASSERT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Elements(replies[2], "value"), (std::vector<std::string>{"twain", "driver"})) << replies[2];
  EXPECT_EQ(Element(replies[2], "logginglevel"), "3");
  EXPECT_EQ(Element(replies[2], "imagestoapp"), "true");
  EXPECT_EQ(Element(replies[2], "imagesfromscanner"), "false");
  EXPECT_EQ(Element(replies[2], "mismatch"), "false");

  std::string strDriver = testsupport::ReadFile(inis["driver"]);
  strDriver.replace(strDriver.find("Debug=3"), 7, "Debug=2");
  testsupport::WriteFile(inis["driver"], strDriver);
  replies = process.Run({kOpen, kDebugGet, Step(kClose)});
  EXPECT_EQ(Elements(replies[1], "value"), (std::vector<std::string>{"twain"})) << replies[1];
  EXPECT_EQ(Element(replies[1], "mismatch"), "true") << replies[1];
}

// The inquiry lists the five types; a debugtypes value naming no type
// answers fail and writes nothing; connection without wia writes wia's
// connection keys at the level.
TEST(DataEntryDebug, InquiryUnknownTypeAndConnection) {
  EntryProcess process(false, true);
  const std::vector<std::string> replies =
      process.Run({kOpen, Step("<task><debuginquiry></debuginquiry></task>"), DebugSet("twain scanner", 2, false),
                   Step(kClose)});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Elements(replies[1], "value"),
            (std::vector<std::string>{"twain", "wia", "roda", "driver", "connection", "true", "false", "true", "false"}));
  EXPECT_EQ(Element(replies[1], "rangemax"), "4294967295");
  EXPECT_EQ(Status(replies[2]), "fail") << "an unknown type answers with a status: " << replies[2];
  EXPECT_TRUE(ConstInis(process.Root()).empty()) << "nothing written";
  EXPECT_TRUE(Holds(process.FilesText(), "<debugtypes><value> is not supported <scanner>"));

  const std::vector<std::string> again = process.Run({kOpen, DebugSet("connection", 4, false), Step(kClose)});
  ASSERT_EQ(Status(again[1]), "success") << again[1];
  const std::string strWia = testsupport::ReadFile(ConstInis(process.Root())["wia"]);
  EXPECT_TRUE(Holds(strWia, "Debug=4\n") && Holds(strWia, "DebugWiaService=4\n") && Holds(strWia, "DebugConnection=1\n"))
      << strWia;
}

// A logging level past what a level holds answers badvalue and writes
// nothing (it was stored as another level); the highest level is kept as it
// is, and a level atoi reads of an ordinary text stays as it reads.
TEST(DataEntryDebug, ALevelPastItsRangeIsABadValue) {
  const struct {
    const char* szLevel;
    const char* szStatus;
    const char* szIni;  // the twain file's level, nullptr for no file
  } acase[] = {{"-1", "badvalue", nullptr},
               {"4294967296", "badvalue", nullptr},
               {"99999999999999999999999", "badvalue", nullptr},
               {"4294967295", "success", "Debug=4294967295\n"},
               {"7abc", "success", "Debug=7\n"}};
  for (const auto& c : acase) {
    EntryProcess process(false, true);
    const std::vector<std::string> replies = process.Run(
        {kOpen,
         Step(std::string("<task><debugset><debugtypes><value>twain</value></debugtypes><logginglevel>") + c.szLevel +
              "</logginglevel></debugset></task>"),
         Step(kClose)});
    EXPECT_EQ(Status(replies[1]), c.szStatus) << c.szLevel << ": " << replies[1];
    std::map<std::string, std::string> inis = ConstInis(process.Root());
    if (!c.szIni) {
      EXPECT_TRUE(inis.empty()) << c.szLevel << ": nothing written";
      continue;
    }
    ASSERT_TRUE(inis.count("twain")) << c.szLevel;
    EXPECT_TRUE(Holds(testsupport::ReadFile(inis["twain"]), c.szIni)) << c.szLevel;
  }
}

// forceset writes one key; an entry without a section is dropped (success,
// nothing written); a component that is no plain file name, or a value
// with a line end, answers fail and writes nothing.
TEST(DataEntryDebug, ForcesetWritesOnlyPlainEntries) {
  EntryProcess process(false, true);
  const std::vector<std::string> replies = process.Run(
      {kOpen, Step("<task><forceset><dll>twain</dll><tag>k</tag></forceset></task>"),
       Step("<task><forceset><dll>../twain</dll><section>s</section><tag>k</tag><text>v</text></forceset></task>"),
       Step("<task><forceset><dll>twain</dll><section>s</section><tag>k</tag><text>v\n[x]</text></forceset></task>"),
       Step("<task><forceset><dll>twain</dll><section>s</section><tag>k</tag><text>v</text></forceset></task>"),
       Step(kClose)});
  EXPECT_EQ(Status(replies[1]), "success") << replies[1];
  EXPECT_EQ(Status(replies[2]), "fail") << replies[2];
  EXPECT_EQ(Status(replies[3]), "fail") << replies[3];
  EXPECT_EQ(Status(replies[4]), "success") << replies[4];
  const std::map<std::string, std::string> inis = ConstInis(process.Root());
  ASSERT_EQ(inis.size(), 1u) << process.FilesText();
  EXPECT_EQ(testsupport::ReadFile(inis.at("twain")), "[s]\nk=v\n");
}

// The RODA front end's files, where their folders exist: setscan.ini and
// the driver's block of configsettings.xml follow debugset, and debugget
// reads them back in agreement.
TEST(DataEntryDebug, RodaFilesFollowTheSwitches) {
  EntryProcess process(false, true);
  const std::string strAppData = process.Root() + "/appdata";
  const std::string strProgramData = process.Root() + "/programdata";
  std::filesystem::create_directories(strAppData + "/RODA Drivers");
  std::filesystem::create_directories(strProgramData + "/RODA Drivers/zunarroda");
  testsupport::ScopedEnv envAppData("APPDATA", strAppData.c_str());
  testsupport::ScopedEnv envProgramData("PROGRAMDATA", strProgramData.c_str());
  const std::vector<std::string> replies = process.Run(
      {kOpen,
       Step("<task><debugset><debugtypes><value>roda</value></debugtypes><logginglevel>2</logginglevel>"
            "<imagesfromscanner>on</imagesfromscanner></debugset></task>"),
       kDebugGet, Step(kClose)});
  ASSERT_EQ(Status(replies[1]), "success") << replies[1];
  const std::string strIni = testsupport::ReadFile(strAppData + "/RODA Drivers/setscan.ini");
  for (const char* sz : {"[Scanner]\n", "SDKDebug=-1\n", "/roda/dbg.log\n", "SDKDebugAppend=1\n", "QVMDebug=4\n"})
    EXPECT_TRUE(Holds(strIni, sz)) << sz << "\n" << strIni;
  const std::string strXml = testsupport::ReadFile(strProgramData + "/RODA Drivers/zunarroda/configsettings.xml");
  EXPECT_TRUE(Holds(strXml, "<config>\n\t<settings driver=\"zunarroda\">\n\t\t<logging>true</logging>")) << strXml;
  EXPECT_TRUE(Holds(strXml, "<logimagefromscanner>true</logimagefromscanner>")) << strXml;
  EXPECT_TRUE(Holds(strXml, "<logmagetoapp>false</logmagetoapp>")) << strXml;
  EXPECT_EQ(Elements(replies[2], "value"), (std::vector<std::string>{"roda"})) << replies[2];
  EXPECT_EQ(Element(replies[2], "mismatch"), "false") << replies[2];
}

// The open's debug block switches twain, wia, roda and driver (not
// deviceevent) at its level and writes its forced keys (into the
// component's const.ini that is not model-specific); with logging off the
// level goes to 0.
TEST(DataEntryDebug, OpenDebugBlockAppliesLevelAndForces) {
  EntryProcess process(false, true);
  const std::string strForce = "<force><dll>twain</dll><section>s</section><tag>k</tag><text>v</text></force>";
  std::vector<std::string> replies = process.Run(
      {Step("<task><interfaceopen><debug><logging>on</logging><logginglevel>5</logginglevel>" + strForce +
            "</debug></interfaceopen></task>"),
       Step(kClose)});
  ASSERT_EQ(Status(replies[0]), "success") << replies[0];
  std::map<std::string, std::string> inis = ConstInis(process.Root());
  for (const char* sz : {"twain", "wia", "roda", "driver"})
    EXPECT_TRUE(Holds(testsupport::ReadFile(inis[sz]), "Debug=5\n")) << sz;
  EXPECT_TRUE(Holds(testsupport::ReadFile(inis["deviceevent"]), "Debug=0\n"));
  // Forced keys of the open are not model-specific: twain's other const.ini.
  ASSERT_TRUE(inis.count("twain#2")) << process.FilesText();
  EXPECT_EQ(testsupport::ReadFile(inis["twain#2"]), "[s]\nk=v\n");
  replies = process.Run({Step("<task><interfaceopen><debug><logging>off</logging><logginglevel>5</logginglevel>"
                              "</debug></interfaceopen></task>"),
                         Step(kClose)});
  ASSERT_EQ(Status(replies[0]), "success") << replies[0];
  EXPECT_TRUE(Holds(testsupport::ReadFile(inis["twain"]), "Debug=0\n"));
}
