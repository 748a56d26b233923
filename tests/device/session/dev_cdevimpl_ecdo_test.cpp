// dev_cdevimpl_ecdo_test.cpp: the colour-dropout lists: parsing a getecdo
// reply (groups, limits, refused replies), the database's two lists as a
// session begin fills them from the simulated scanner or the image-
// processing stand-in, the flatbed's filter, and the brackets of a custom
// learning scan.
#include <cstring>
#include <string>
#include <vector>

#include "db_cdbdatum.h"
#include "db_def.h"
#include "db_deviceheaders.h"
#include "dev_cdev.h"
#include "dev_cdevimpl.h"
#include "dev_ecdo.h"
#include "dev_simsetup.h"

namespace {

// Builds a whole reply around one status word. The body goes in beside the status block, so a
// caller can pass several groups, a wrong element or nothing that the parser knows.
std::string Reply(const std::string& a_strStatus, const std::string& a_strBody) {
  return "<task bytes='00000000000000000000' id='00000000000000000001' reply='00000000000000000001'>\n"
         "\t<reportstatus>\n\t\t<status>" +
         a_strStatus + "</status>\n\t</reportstatus>\n" + a_strBody + "</task>\n";
}

// One list entry as the reply carries it. A null algorithm leaves the element out altogether,
// which is how the tests reach the parser's default. The text is the name plus five characters, so
// a 200-character name gives a text of 205.
std::string Group(const std::string& a_strName, const char* a_szAlgorithm) {
  std::string str = "<ecdo>" + a_strName + "</ecdo><text>" + a_strName + " text</text>";
  if (a_szAlgorithm) str += std::string("<algorithm>") + a_szAlgorithm + "</algorithm>";
  return str;
}

// Runs the parser alone, without a device or a session. The two arrays stay with the fixture
// between calls, so a test that parses twice also shows that entries of the first reply do not
// survive into the second.
class EcdoParseTest : public ::testing::Test {
 protected:
  // Returns the parser's own result: 0 for a reply it took, 1 for one it refused.
  int Parse(const std::string& a_strReply) { return CDevImpl::ParseEcdo(a_strReply.c_str(), m_aList, m_aCustom); }
  int Count(const DevEcdoEntry* a_p, int a_iEntries) {
    // The first empty name ends a list. The bound is tested first, so a list without an empty
    // entry is not read past its end.
    int i = 0;
    while (i < a_iEntries && a_p[i].szName[0]) i++;
    return i;
  }
  DbTestServices m_services{0x80};
  DevEcdoEntry m_aList[DEV_ECDO_PARSEENTRIES];
  DevEcdoEntry m_aCustom[DEV_ECDOCUSTOM_PARSEENTRIES];
};

TEST_F(EcdoParseTest, GroupsGoToTheirListsAndAMissingAlgorithmIsNormal) {
  // Six groups: "learned" carries "discovery" and goes to the custom list, the other five stay in
  // reply order. "green" and "last" have no algorithm and come out as "normal"; "last" also shows
  // that the parse goes on after a custom entry.
  ASSERT_EQ(0, Parse(Reply("success", "<reportecdo>" + Group("red", "normal") + Group("green", nullptr) +
                                          Group("learned", "discovery") + Group("blue", "zmcdo") +
                                          Group("form", "normalformdata") + Group("last", nullptr) + "</reportecdo>")));
  const char* const aszStandard[][2] = {
      {"red", "normal"}, {"green", "normal"}, {"blue", "zmcdo"}, {"form", "normalformdata"}, {"last", "normal"}};
  ASSERT_EQ(5, Count(m_aList, DEV_ECDO_PARSEENTRIES));
  for (int i = 0; i < 5; i++) {
    EXPECT_STREQ(aszStandard[i][0], m_aList[i].szName);
    // The second name starts out as a copy of the first.
    EXPECT_STREQ(aszStandard[i][0], m_aList[i].szName2);
    EXPECT_EQ(std::string(aszStandard[i][0]) + " text", m_aList[i].szText);
    EXPECT_STREQ(aszStandard[i][1], m_aList[i].szAlgorithm);
  }
  ASSERT_EQ(1, Count(m_aCustom, DEV_ECDOCUSTOM_PARSEENTRIES));
  EXPECT_STREQ("learned", m_aCustom[0].szName);
  EXPECT_STREQ("discovery", m_aCustom[0].szAlgorithm);
}

TEST_F(EcdoParseTest, AFullListEndsTheParse) {
  std::string strStandard, strCustom;
  // 70 groups, s0 to s69, are more than the list takes. The reply still counts as a success: 62
  // entries are kept, so the last one is s61 at index 61 and the rest are dropped.
  for (int i = 0; i < 70; i++) strStandard += Group("s" + std::to_string(i), "normal");
  ASSERT_EQ(0, Parse(Reply("success", "<reportecdo>" + strStandard + "</reportecdo>")));
  EXPECT_EQ(DEV_ECDO_PARSEMAX, Count(m_aList, DEV_ECDO_PARSEENTRIES)) << "the 63rd is not stored";
  EXPECT_STREQ("s61", m_aList[61].szName);
  for (int i = 0; i < 10; i++) strCustom += Group("c" + std::to_string(i), "discovery");
  // "first" is stored, then the ten custom groups fill the custom list before "after" is reached.
  // The standard list therefore holds one entry, and the 62 of the parse before are gone.
  ASSERT_EQ(0, Parse(Reply("success", "<reportecdo>" + Group("first", "normal") + strCustom + Group("after", "normal") +
                                          "</reportecdo>")));
  EXPECT_EQ(DEV_ECDOCUSTOM_PARSEMAX, Count(m_aCustom, DEV_ECDOCUSTOM_PARSEENTRIES));
  EXPECT_EQ(1, Count(m_aList, DEV_ECDO_PARSEENTRIES)) << "the parse stops at the full custom list";
}

TEST_F(EcdoParseTest, RefusedRepliesLeaveBothListsEmpty) {
  struct Case {
    std::string strReply;
    int iResult;
    const char* szLog;
  };
  // As many characters as the field has bytes, so with the terminating zero the string is one too
  // long. This is the shortest name that must be refused; the text below works the same way.
  const std::string strLong(DEV_ECDO_NAMESIZE, 'n');
  const std::string strLongText(DEV_ECDO_TEXTSIZE, 't');
  // In the second case "red" is good and comes before the name that does not fit, yet no entry may
  // remain: a refusal drops what was already parsed. The last case is no refusal: a success status
  // without a reportecdo gives 0 and two empty lists, and its null log text skips the log check.
  const Case acase[] = {
      {Reply("fail", "<reportecdo>" + Group("red", "normal") + "</reportecdo>"), 1,
       "<reportstatus> from <getecdo> failed...<fail>"},
      {Reply("success", "<reportecdo>" + Group("red", "normal") + Group(strLong, "normal") + "</reportecdo>"), 1,
       "ParseEcdo: <ecdo> does not fit"},
      {Reply("success", "<reportecdo><ecdo>red</ecdo><text>" + strLongText + "</text></reportecdo>"), 1,
       "ParseEcdo: <text> does not fit"},
      {"<task><reportstatus><status>success</status></reportstatus><reportecdo>", 1, "Fail to DocumentLoad..."},
      {Reply("success", "<reportother><ecdo>red</ecdo></reportother>"), 0, nullptr},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.strReply.substr(0, 200));
    EXPECT_EQ(c.iResult, Parse(c.strReply));
    EXPECT_EQ(0, Count(m_aList, DEV_ECDO_PARSEENTRIES));
    EXPECT_EQ(0, Count(m_aCustom, DEV_ECDOCUSTOM_PARSEENTRIES));
    if (c.szLog) {
      EXPECT_TRUE(m_services.Log().Has(c.szLog));
    }
  }
  // A null reply is refused with the same result as a bad one.
  EXPECT_EQ(1, CDevImpl::ParseEcdo(nullptr, m_aList, m_aCustom));
}

TEST_F(EcdoParseTest, NamesAreFoundExactly) {
  ASSERT_EQ(
      0, Parse(Reply("success", "<reportecdo>" + Group("red", "normal") + Group("green", "normal") + "</reportecdo>")));
  // "gree" guards against a match on the beginning of a name, and the empty string against a match
  // on the empty entry that ends the list. "green" is a standard entry, so the custom list must
  // not report it.
  EXPECT_TRUE(CDevImpl::ItemExistsInEcdoList("green", m_aList));
  EXPECT_FALSE(CDevImpl::ItemExistsInEcdoList("gree", m_aList));
  EXPECT_FALSE(CDevImpl::ItemExistsInEcdoList("", m_aList));
  EXPECT_FALSE(CDevImpl::ItemExistsInEcdoCustomList("green", m_aCustom));
}

// The names of a database list with their algorithms, "name/algorithm".
std::vector<std::string> DbList(CDatabase* a_pdatabase, bool a_blCustom) {
  // The flag picks the header here and the loop bound below; the two must agree, as each list has
  // its own size.
  const DbEcdoHeader* p =
      (const DbEcdoHeader*)(a_blCustom ? a_pdatabase->DeviceGetEcdoCustomHeader() : a_pdatabase->DeviceGetEcdoHeader());
  std::vector<std::string> vec;
  for (int i = 0; i < (a_blCustom ? DB_ECDOCUSTOM_HEADERS : DB_ECDO_HEADERS) && p[i].szEcdo[0]; i++)
    vec.push_back(std::string(p[i].szEcdo) + "/" + p[i].szAlgorithm);
  return vec;
}

// The database keeps every field of an entry whole: a long name, its
// flatbed copy and the display text; entry 0 is "(none)" with its label
// (as far as the labels are loaded yet).
TEST(EcdoFields, TheDatabaseKeepsNameFlatbedNameAndTextWhole) {
  DevTestInstall install;
  ASSERT_TRUE(install.Ok());
  // Both replies are scripted before the session begins, because the lists are filled during it.
  // This one names ecdo as supported, which puts "ecdo" into the scanner's configuration, checked
  // below.
  install.Scanner().Script("querysupport", "success",
                           "\t<reportinquiry>\n\t\t<supported><id>ecdo</id></supported>\n"
                           "\t\t<enum><id>papersource</id><value>adf</value></enum>\n\t</reportinquiry>\n");
  install.Db()->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
  // Long enough to show a cut in any of the three fields; "blue" after it shows that the next
  // entry is not disturbed.
  const std::string strLong(200, 'x');
  install.Scanner().Script("getecdo", "success",
                           ("\t<reportecdo>" + Group("red", "normal") + Group(strLong, "normal") +
                            Group("blue", "normal") + "</reportecdo>\n")
                               .c_str());
  CDev dev(install.Db(), nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(DEV_STS_SUCCESS, dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  ASSERT_EQ(DEV_STS_SUCCESS, dev.SessionBegin(nullptr));
  ASSERT_TRUE(install.Db()->ConfigExists("ecdo", DB_CONFIGTARGET_ADF));
  // All groups have the same algorithm, so they keep the reply's order behind "(none)".
  EXPECT_EQ((std::vector<std::string>{"(none)/normal", "red/normal", strLong + "/normal", "blue/normal"}),
            DbList(install.Db(), false));
  const DbEcdoHeader* p = (const DbEcdoHeader*)install.Db()->DeviceGetEcdoHeader();
  EXPECT_STREQ("(none)", p[0].szFlatbed);
  // The expected text comes from the database's own label lookup, not from a fixed string, so the
  // check does not depend on the wording.
  EXPECT_STREQ(install.Db()->LabelGet("enum_ecdo_(none)", "???", -1), p[0].szText);
  EXPECT_STREQ("red", p[1].szFlatbed);
  EXPECT_STREQ("red text", p[1].szText);
  EXPECT_EQ(strLong, p[2].szFlatbed);
  EXPECT_EQ(strLong + " text", p[2].szText);
  dev.InterfaceClose();
}

#ifdef QVM_HAVE_SIMSETUP

// Each test starts with an open session whose begin has already filled the lists. A test then
// changes the configuration or the scenario and calls Reload to have them read again.
class EcdoSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_sim.Ok());
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE)) << m_sim.Log().Text();
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(nullptr));
  }
  void TearDown() override { m_dev.InterfaceClose(); }
  CDatabase* Db() { return m_sim.Db(); }
  // Reads the lists again, as the database's load of the ECDO setting does.
  void Reload() {
    // The bitonal front's ECDO setting stands for the load; loading it refreshes both lists.
    CDbDatum* pdbdatum = Db()->FindInBin(DB_BIN_BITONAL_FRONT, DB_ID_ECDO);
    ASSERT_NE(nullptr, pdbdatum);
    // Forgets the commands of the session begin, so that Commands() and Tasks() show only what
    // this load sends.
    m_sim.Clear();
    pdbdatum->Load();
  }

  // Must stay before m_dev, which takes its database from here: members are built in this order
  // and destroyed in reverse.
  DevSimSetup m_sim;
  CDev m_dev{m_sim.Db(), nullptr, nullptr, nullptr, nullptr};
};

TEST_F(EcdoSessionTest, ASessionBeginFillsTheListsFromTheScannerOrderedByAlgorithm) {
  // "(none)" stays first, then zmcdo entries come before normal ones; red and green share an
  // algorithm.
  EXPECT_EQ((std::vector<std::string>{"(none)/normal", "blue/zmcdo", "red/normal", "green/normal"}),
            DbList(Db(), false));
  EXPECT_EQ((std::vector<std::string>{"(none)/discovery", "custom1/discovery"}), DbList(Db(), true));
  const DbEcdoHeader* p = (const DbEcdoHeader*)Db()->DeviceGetEcdoHeader();
  EXPECT_EQ(2, p[0].i32Value);
  // Set to 1 once real entries were found; the tests below expect 0 when only "(none)" is left.
  EXPECT_EQ(1u, Db()->ConfigGetNumber("gotecdovalues", DB_CONFIGTARGET_COMMON));
  Db()->ConfigSetString("ecdocustom", "1", DB_CONFIGTARGET_COMMON);
  Reload();
  EXPECT_EQ((std::vector<std::string>{"resourcelock", "getecdo", "resourceunlock"}), m_sim.Commands())
      << "asked under the device lock";
  // Index 1 is the getecdo task, between the lock and the unlock.
  std::string strTask = m_sim.Tasks()[1];
  EXPECT_NE(std::string::npos, strTask.find("<ecdotype>all</ecdotype>")) << strTask;
  EXPECT_NE(std::string::npos, strTask.find("<language>")) << strTask;
}

TEST_F(EcdoSessionTest, WithoutTheScannersListsTheImageProcessingAnswers) {
  // Without "ecdo" in the scanner's configuration the load sends it no task at all, and the
  // entries come from the image processing, which has "predominant" where the scanner has "blue".
  // It offers no custom entry, so that list keeps only its "(none)".
  Db()->ConfigDelete("ecdo", DB_CONFIGTARGET_ADF);
  Reload();
  EXPECT_TRUE(m_sim.Tasks().empty());
  EXPECT_EQ((std::vector<std::string>{"(none)/normal", "predominant/zmcdo", "red/normal", "green/normal"}),
            DbList(Db(), false));
  EXPECT_EQ((std::vector<std::string>{"(none)/discovery"}), DbList(Db(), true));
}

TEST_F(EcdoSessionTest, AFailedReplyLeavesOnlyNone) {
  // The session begin had filled both lists, so this also shows that a failed reload removes the
  // older entries instead of keeping them.
  m_sim.Scenario("status getecdo fail\n");
  Reload();
  EXPECT_EQ((std::vector<std::string>{"(none)/normal"}), DbList(Db(), false));
  EXPECT_EQ((std::vector<std::string>{"(none)/discovery"}), DbList(Db(), true));
  EXPECT_EQ(0u, Db()->ConfigGetNumber("gotecdovalues", DB_CONFIGTARGET_COMMON));
  EXPECT_TRUE(m_sim.Log().Has("GetEcdo() - ADF does not support it"));
}

// The image processing answers for the scanner, the scanner's library for the
// flatbed ("inquiryflatbed"): only entries both know are kept.
TEST_F(EcdoSessionTest, WithAFlatbedOnlyTheEntriesItKnowsAreKept) {
  Db()->ConfigDelete("ecdo", DB_CONFIGTARGET_ADF);
  Db()->ConfigSetString("ecdo", "1", DB_CONFIGTARGET_FLATBED);
  Db()->ConfigSetString("modeldirectoryflatbed", "simscanner1", DB_CONFIGTARGET_COMMON);
  Db()->ConfigSetString("inquiryflatbed", "1", DB_CONFIGTARGET_COMMON);
  Reload();
  // The image processing offers predominant, red and green, the scanner's library blue, red and
  // green. Only red and green are in both.
  EXPECT_EQ((std::vector<std::string>{"(none)/normal", "red/normal", "green/normal"}), DbList(Db(), false));
  // A flatbed that reports nothing leaves nothing.
  Db()->ConfigDelete("ecdo", DB_CONFIGTARGET_FLATBED);
  // Nothing can be in both lists now, so even the image processing's own entries go.
  Reload();
  EXPECT_EQ((std::vector<std::string>{"(none)/normal"}), DbList(Db(), false));
  EXPECT_EQ(0u, Db()->ConfigGetNumber("gotecdovalues", DB_CONFIGTARGET_COMMON));
}

TEST_F(EcdoSessionTest, LearningScansTheFrontInColourAndEndsWhereItBegan) {
  // The database state expected between EcdoCustomBegin and EcdoCustomEnd, and no longer after the
  // end.
  constexpr EDBSTATE kStateLearning = (EDBSTATE)12;
  // Only the colour rear camera: the document becomes one-sided rear (the
  // bitonal image moves to the rear), the colour rear goes on, then the
  // bitonal rear off (a store that leaves no camera is refused).
  ASSERT_EQ(OS_STS_SUCCESS,
            Db()->SetCurrentLongFromId(DB_ID_INPUTDOCUMENT, DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR, false));
  // Pairs of camera and value: 2 switches the camera on, 1 switches it off. The order of the pairs
  // matters.
  const int aiBinValue[][2] = {{DB_BIN_COLOR_REAR, 2}, {DB_BIN_BITONAL_REAR, 1}};
  for (const auto& ai : aiBinValue)
    ASSERT_EQ(OS_STS_SUCCESS, Db()->SetCurrentLongFromIdBin(DB_ID_CAMERAENABLE, ai[0], ai[1]));
  // Confirms the starting point: the colour rear is the only camera on. The colour front is off,
  // so finding it on later proves that the begin switched it. The loop relies on the four camera
  // numbers following one another.
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++)
    ASSERT_EQ(b == DB_BIN_COLOR_REAR, Db()->GetCameraEnable(b)) << b;
  Db()->SetCurrentWindowBin();
  // Read before the begin, to compare with the value that the begin saves.
  int iWindowBin = Db()->GetWindowBin();
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.EcdoCustomBegin());
  EXPECT_TRUE(Db()->TestDbState(kStateLearning));
  EXPECT_FALSE(Db()->GetCameraEnable(DB_BIN_BITONAL_FRONT));
  EXPECT_TRUE(Db()->GetCameraEnable(DB_BIN_COLOR_FRONT));
  EXPECT_EQ(DB_ID_PREVIEWMODE_ENUM_FALSE, Db()->GetCurrentLongFromId(DB_ID_PREVIEWMODE));
  // The saved settings are read as a row of 32-bit numbers: the firmware in slot 0 and the
  // window's camera in slot 6. A change to their layout must be followed here.
  const int32_t* pi32Saved = (const int32_t*)Db()->GetEcdoCustomSettings();
  EXPECT_EQ(DB_ID_FIRMWARE_ENUM_ADF, pi32Saved[0]);
  EXPECT_EQ(iWindowBin, pi32Saved[6]);
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.EcdoCustomEnd());
  EXPECT_FALSE(Db()->TestDbState(kStateLearning));
  EXPECT_EQ(DB_ID_FIRMWARE_ENUM_ADF, Db()->GetCurrentLongFromId(DB_ID_FIRMWARE));
}

#endif

}  // namespace
