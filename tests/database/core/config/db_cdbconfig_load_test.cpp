// Tests of the model configuration loading: the shipped DBCONFIG entry of
// driver.so, canned report inquiries (tests/database/data/inquiry/), the
// derived items, prefixed inquiries and the language choice.
#include <gtest/gtest.h>

#include <string>

#include "db_cdbconfig.h"
#include "db_testdb.h"
#include "testpaths.h"

namespace {

// The name is joined to the inquiry folder under the source directory, so a test passes only the
// bare file name.
std::string Fixture(const char* a_szName) {
  return testsupport::ReadFile(std::string(testsupport::SourceDir()) + "/tests/database/data/inquiry/" + a_szName);
}

const EDBCONFIGTARGET COMMON = DB_CONFIGTARGET_COMMON;
const EDBCONFIGTARGET ADF = DB_CONFIGTARGET_ADF;
const EDBCONFIGTARGET FLATBED = DB_CONFIGTARGET_FLATBED;

// GoogleTest builds a new fixture object for each test, so each starts with its own store and
// empty inquiry slots. The work takes two steps: a load call only keeps the text in a slot, and
// ConfigProcessReportInquiry then applies the model's block and the kept texts. Nothing from an
// inquiry can be looked up between the two.
class DbConfigLoadTest : public ::testing::Test {
 protected:
  DbTestDatabase m_db{1};

  const OsLogCapture& Log() { return m_db.Services().Log(); }
  // Keeps a device inquiry (firmware 1 adf, 2 flatbed).
  bool LoadDevice(const std::string& a_str, int a_iFirmware = 1) {
    // The length 0 stands for the whole text; TheWrapperStopsAtTheGivenLength passes a real one.
    return m_db->ConfigLoadReportInquiry(a_str.c_str(), 0, false, false, a_iFirmware);
  }
  // Interface-open texts have slots apart from the device ones, and a_blImage picks between two of
  // them for each firmware.
  bool LoadInterfaceOpen(const std::string& a_str, int a_iFirmware, bool a_blImage = false) {
    return m_db->ConfigLoadReportInquiry(a_str.c_str(), 0, true, a_blImage, a_iFirmware);
  }
  // The shipped model with one extra adf device inquiry body.
  bool ProcessWith(const std::string& a_strBody) {
    // Processing runs only once the text was taken, so a false result can come from either step.
    return LoadDevice("<reportinquiry>" + a_strBody + "</reportinquiry>") &&
           m_db->ConfigProcessReportInquiry("SIMDUPLEX1", nullptr);
  }
};

}  // namespace

TEST_F(DbConfigLoadTest, TheCommonBlockIsAppliedWhenTheStoreIsMade) {
  // No inquiry was loaded and no model was named, so these values can only come from the shipped
  // entry.
  EXPECT_STREQ(m_db->ConfigGetString("rodadrivername", COMMON), "zunarroda.so");
  EXPECT_TRUE(m_db->ConfigEnumExists("componenttab", "level2.5", COMMON));
  EXPECT_TRUE(m_db->ConfigEnumExists("eolmode", "eolmode1", COMMON));
  EXPECT_EQ(m_db->ConfigRangeGetMax("zoomtofitwidth", COMMON), 17700u);
  EXPECT_TRUE(m_db->ConfigExists("documentmediatypeperside", COMMON));
  EXPECT_TRUE(m_db->ConfigExists("imagetest", COMMON));
  // The model blocks wait for the model.
  EXPECT_FALSE(m_db->ConfigExists("modelnamedialog", COMMON));
  // The override text belongs to a model block, so there is none before a model has been
  // processed.
  EXPECT_EQ(m_db->GetDbConfig()->GetModelDb(), nullptr);
}

TEST_F(DbConfigLoadTest, AModelBlockAndTheAdfInquiryConfigureTheModelOnce) {
  ASSERT_TRUE(LoadDevice(Fixture("adf_device.xml")));
  ASSERT_TRUE(m_db->ConfigProcessReportInquiry("SIMDUPLEX1", nullptr));
  // The device's 36000 comes after the model block's 40800.
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", ADF), 36000u);
  // The common sheet size is derived from the targets' own. With no flatbed loaded, the adf's
  // 36000 is the only candidate.
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", COMMON), 36000u);
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetwidth", COMMON), 14400u);
  EXPECT_TRUE(m_db->ConfigEnumExists("indexingformat", "none", COMMON));
  EXPECT_TRUE(m_db->ConfigEnumExists("indexingformat", "imageaddress", COMMON));
  EXPECT_FALSE(m_db->ConfigExists("ia", COMMON));
  EXPECT_STREQ(m_db->ConfigGetString("modelnamedialog", COMMON), "Simulated Duplex Scanner 1");
  EXPECT_TRUE(m_db->ConfigEnumExists("illumination", "normal", ADF));
  EXPECT_TRUE(m_db->ConfigExists("metertypeenabled", ADF));
  EXPECT_TRUE(m_db->ConfigExists("duplex", COMMON));
  EXPECT_TRUE(m_db->ConfigExists("processreportinquirydone", COMMON));
  // A missing item reads as ~0ull, not 0, so these checks also prove that each counter was really
  // added.
  for (const char* sz : {"multifeedcount", "patchcountfront", "patchcountrear", "lampwarmuptime", "diagruntimeout",
                         "diagendtime"})
    EXPECT_EQ(m_db->ConfigGetNumber(sz, COMMON), 0u) << sz;
  EXPECT_TRUE(Log().Has("cfg>>> process report inquiry done"));

  // The successful run gave up the kept text, so a second run has nothing to work on and is
  // refused.
  EXPECT_FALSE(m_db->ConfigProcessReportInquiry("SIMDUPLEX1", nullptr));
  EXPECT_TRUE(Log().Has("cfg>>> ppod->m_posxmlReportinquiry is NULL ..."));
}

TEST_F(DbConfigLoadTest, TheModelNameComesFromTheStoreWhenNotGiven) {
  ASSERT_TRUE(LoadDevice(Fixture("adf_device.xml")));
  // No name is passed and no "model" item exists yet. The refusal must leave the kept text in its
  // slot, because the call at the end of this test still needs it.
  EXPECT_FALSE(m_db->ConfigProcessReportInquiry(nullptr, nullptr));
  EXPECT_TRUE(Log().Has("cfg>>> must specify a model name..."));
  // The name is stored under the adf target, and that is where the retry below finds it.
  m_db->ConfigSetString("model", "SIMDUPLEX1", ADF);
  EXPECT_TRUE(m_db->ConfigProcessReportInquiry(nullptr, nullptr));
}

TEST_F(DbConfigLoadTest, AModelWithoutABlockAppliesNothing) {
  ASSERT_TRUE(LoadDevice(Fixture("adf_device.xml")));
  EXPECT_FALSE(m_db->ConfigProcessReportInquiry("NO SUCH/1", nullptr));
  // The name is turned into a tag name before the lookup: the blank and the slash of "NO SUCH/1"
  // both become underscores, giving NO_SUCH_1.
  EXPECT_TRUE(Log().Has("cfg>>> Model is not supported...<NO_SUCH_1> <<dbconfig>"));
  EXPECT_TRUE(Log().Has("cfg>>> DispatchDbConfig failed..."));
  // The model is looked up before the device inquiry is applied, so a wrong name leaves neither
  // kind of item behind. RangeGetMax gives 0 for a range that is not there.
  EXPECT_FALSE(m_db->ConfigEnumExists("indexingformat", "none", COMMON));
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", ADF), 0u);
  // Nothing was released: the right model still works.
  EXPECT_TRUE(m_db->ConfigProcessReportInquiry("SIMDUPLEX1", nullptr));
}

TEST_F(DbConfigLoadTest, AModelNameLongerThanATagIsRefused) {
  ASSERT_TRUE(LoadDevice(Fixture("adf_device.xml")));
  // The name has 10 + 80 = 90 characters and begins with a real model's name, so a lookup that
  // matched only the beginning would wrongly succeed.
  const std::string strLong = "SIMDUPLEX1" + std::string(80, 'X');
  EXPECT_FALSE(m_db->ConfigProcessReportInquiry(strLong.c_str(), nullptr));
  EXPECT_TRUE(Log().Has("cfg>>> DispatchDbConfig failed..."));
}

TEST_F(DbConfigLoadTest, AModelBlockKeepsItsDatabaseOverrides) {
  // Processing needs a kept text even when it holds no items. With an empty one, the values
  // checked below must come from the model block.
  ASSERT_TRUE(LoadDevice("<reportinquiry></reportinquiry>"));
  ASSERT_TRUE(m_db->ConfigProcessReportInquiry("SIMOVERRIDE1", nullptr));
  const char* sz = m_db->GetDbConfig()->GetModelDb();
  // This must stop the test on null, since building a std::string from a null pointer is
  // undefined.
  ASSERT_NE(sz, nullptr);
  const std::string str = sz;
  // With a start position of 0, rfind can match only at the very beginning, so a result of 0 means
  // the text has this prefix.
  EXPECT_EQ(str.rfind("<db><enum id='DB_ID_ADFACTIVEFEED'>", 0), 0u) << str;
  // "</db>" is 5 characters long, so this compares the end of the text.
  EXPECT_EQ(str.substr(str.size() - 5), "</db>");
  EXPECT_STREQ(m_db->ConfigGetString("modelnamedialog", COMMON), "Simulated Override Scanner");
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", COMMON), 16800u);
  // Neither this model's block nor the empty inquiry names duplex, so the item must be absent.
  EXPECT_FALSE(m_db->ConfigExists("duplex", COMMON));
}

TEST_F(DbConfigLoadTest, SourcesApplyInTheirOrderAndTheLargerSheetWins) {
  // The flatbed texts are loaded first, and the adf device text before the adf interface-open one.
  // Processing follows a fixed order of slots and not the order of these calls.
  ASSERT_TRUE(LoadDevice(Fixture("flatbed_device.xml"), 2));
  ASSERT_TRUE(LoadInterfaceOpen(Fixture("flatbed_interfaceopen.xml"), 2));
  ASSERT_TRUE(LoadDevice(Fixture("adf_device.xml"), 1));
  ASSERT_TRUE(LoadInterfaceOpen(Fixture("adf_interfaceopen.xml"), 1));
  ASSERT_TRUE(m_db->ConfigProcessReportInquiry("SIMDUPLEX1", nullptr));
  // The adf device inquiry comes after the adf interface-open one.
  EXPECT_STREQ(m_db->ConfigGetString("modelnamedialog", COMMON), "Simulated Duplex Scanner 1");
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", FLATBED), 14000u);
  // The common maximum is the larger of the two devices' own: 36000 for the adf against 14000 for
  // the flatbed gives 36000.
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", COMMON), 36000u);
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetwidth", COMMON), 14400u);
  EXPECT_TRUE(m_db->ConfigEnumExists("serialnumber", "SIM0001", ADF));
  EXPECT_TRUE(m_db->ConfigEnumExists("serialnumber", "FB0001", FLATBED));
  EXPECT_TRUE(m_db->ConfigEnumExists("background", "white", FLATBED));
  EXPECT_TRUE(m_db->ConfigExists("calibrationtypeenabled", FLATBED));
  // Each device keeps its own serial number, and unlike the sheet size it is not carried over to
  // the common target.
  EXPECT_FALSE(m_db->ConfigExists("serialnumber", COMMON));
}

TEST_F(DbConfigLoadTest, OnlyAFlatbedSheetGivesTheFlatbedMaximum) {
  // Only a flatbed slot is filled here, and processing must still go through with the adf ones
  // empty.
  ASSERT_TRUE(LoadDevice(Fixture("flatbed_device.xml"), 2));
  ASSERT_TRUE(m_db->ConfigProcessReportInquiry("SIMOVERRIDE1", nullptr));
  // SIMOVERRIDE1's block names its sheet for the adf (16800): the larger wins.
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", COMMON), 16800u);
}

TEST_F(DbConfigLoadTest, AFlatbedThatWentAwayIsSkipped) {
  // The function is static and so shared by all stores, not just by this test's. It has to be
  // reset before the test ends.
  CDbConfig::SetDeviceStatusFunction([](CDev*) { return 3; });
  ASSERT_TRUE(LoadDevice(Fixture("adf_device.xml"), 1));
  ASSERT_TRUE(LoadDevice(Fixture("flatbed_device.xml"), 2));
  m_db->ConfigAdd("modeldirectoryflatbed", COMMON);
  // The result is kept and asserted only after the reset below. A failing ASSERT returns at once
  // and would leave the replaced function in place for later tests.
  const bool bl = m_db->ConfigProcessReportInquiry("SIMDUPLEX1", nullptr);
  CDbConfig::SetDeviceStatusFunction(nullptr);
  ASSERT_TRUE(bl);
  EXPECT_TRUE(Log().Has("cfg>>> flatbed was removed during initialization..."));
  // The flatbed text was loaded but not applied, so its 14000 is missing and the range reads as 0.
  // The run as a whole still succeeds.
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", FLATBED), 0u);
}

TEST_F(DbConfigLoadTest, TextsAreKeptOncePerSlotAndWrappedWhenBare) {
  // The rows depend on their order. The first fills the adf slot, so the second, which also lands
  // there with firmware 0, finds it taken. The other five each reach a slot of their own, which
  // makes six slots in all.
  struct Case {
    bool blInterfaceOpen, blImage;
    int iFirmware;
    bool blFree;  // the slot is still empty
    const char* szRefused;
  } acase[] = {
      {false, false, 1, true, "cfg>>> adf has already been loaded..."},
      // Without interfaceopen the image-component flag does not matter.
      {false, true, 0, false, "cfg>>> adf has already been loaded..."},
      {false, false, 2, true, "cfg>>> flatbed has already been loaded..."},
      {true, false, 1, true, "cfg>>> adfinterfaceopen has already been loaded...1 0"},
      {true, true, 1, true, "cfg>>> adfinterfaceopen has already been loaded...1 1"},
      {true, false, 2, true, "cfg>>> flatbedinterfaceopen has already been loaded...1 0"},
      {true, true, 2, true, "cfg>>> flatbedinterfaceopen has already been loaded...1 1"},
  };
  // One store serves all rows, because the slots must stay filled from row to row.
  CDbConfig dbconfig(nullptr);
  for (const Case& c : acase) {
    EXPECT_EQ(dbconfig.LoadReportInquiry("<supported><id>x</id></supported>", 0, c.blInterfaceOpen, c.blImage,
                                         c.iFirmware),
              c.blFree)
        << c.szRefused;
    // Whatever the first load did, the slot is taken by now, so a second text must be refused and
    // the message must name that slot.
    EXPECT_FALSE(dbconfig.LoadReportInquiry("<reportinquiry></reportinquiry>", 0, c.blInterfaceOpen, c.blImage,
                                            c.iFirmware));
    EXPECT_TRUE(Log().Has(c.szRefused)) << c.szRefused;
  }
  // A bare text was wrapped, so it dispatches; the first text stayed.
  EXPECT_TRUE(dbconfig.ProcessReportInquiry("SIMDUPLEX1", nullptr));
  EXPECT_TRUE(dbconfig.Exists("x", COMMON));
}

TEST_F(DbConfigLoadTest, TheWrapperStopsAtTheGivenLength) {
  // A length shorter than the text: the rest is not the caller's to give
  // (with a field width it was all written, past the copy's end).
  const std::string strKept = "<supported><id>kept</id></supported>";
  // The length passed is that of strKept, 36 characters, so the cut falls exactly between the two
  // elements and the kept part is still well formed. The 4096 blanks make the rest far longer than
  // the copy.
  const std::string strText = strKept + "<supported><id>dropped</id></supported>" + std::string(4096, ' ');
  ASSERT_TRUE(m_db->ConfigLoadReportInquiry(strText.c_str(), (uint32_t)strKept.size(), false, false, 1));
  ASSERT_TRUE(m_db->ConfigProcessReportInquiry("SIMDUPLEX1", nullptr));
  EXPECT_TRUE(m_db->ConfigExists("kept", COMMON));
  EXPECT_FALSE(m_db->ConfigExists("dropped", COMMON));
}

TEST_F(DbConfigLoadTest, HandlersFollowTheirElements) {
  // One adf text carries all the cases, so they also show that an element's handling ends with it:
  // items inside inquiryflatbed go to the flatbed, and those after it to the common target again.
  ASSERT_TRUE(ProcessWith(
      "<enum><id>printer</id><value>none</value><value>rear</value></enum>"
      "<inquiryflatbed><string><id>serialnumber</id><value>A1</value></string>"
      "<range><id>sheetheight</id><rangemax>14000</rangemax></range>"
      "<supported><id>paperdetectable</id></supported></inquiryflatbed>"
      "<stamp><range><id>stampcount</id><rangemax>2</rangemax></range></stamp>"
      "<sortbarcode><sortbarcodeid>1</sortbarcodeid></sortbarcode>"
      "<devdevicelist><flatbedviaadf><device><devicefriendlyname>Flat One</devicefriendlyname></device>"
      "</flatbedviaadf></devdevicelist>"
      "<comment>no handler</comment>"));
  // The value "none" is not taken as a printer, so "rear" is the one found although it comes
  // second.
  EXPECT_STREQ(m_db->ConfigGetString("printer", COMMON), "rear");
  // The serial number arrives as a string element but is kept as a value of an enumeration, so it
  // is looked up with EnumExists.
  EXPECT_TRUE(m_db->ConfigEnumExists("serialnumber", "A1", FLATBED));
  EXPECT_FALSE(m_db->ConfigExists("serialnumber", COMMON));
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", FLATBED), 14000u);
  EXPECT_TRUE(m_db->ConfigExists("inquiryflatbed", COMMON));
  EXPECT_TRUE(m_db->ConfigExists("metertypeenabled", FLATBED));
  EXPECT_TRUE(m_db->ConfigExists("paperdetectable", FLATBED));
  EXPECT_TRUE(m_db->ConfigExists("stamp", COMMON));
  EXPECT_EQ(m_db->ConfigRangeGetMax("stampcount", COMMON), 2u);
  // This element is kept as text, tags included, with two tabs put before it and a line end after
  // it.
  EXPECT_STREQ(m_db->ConfigGetString("sortbarcode", COMMON), "\t\t<sortbarcode><sortbarcodeid>1</sortbarcodeid></sortbarcode>\n");
  // The name is filed under the flatbed because its device stands inside flatbedviaadf.
  EXPECT_STREQ(m_db->ConfigGetString("devicefriendlyname", FLATBED), "Flat One");
  EXPECT_NE(m_db->ConfigGetString("devdevicelist", COMMON), nullptr);
  // An element without a handler is passed over. It does not stop the document, or ProcessWith
  // would have failed above.
  EXPECT_FALSE(m_db->ConfigExists("comment", COMMON));
}

TEST_F(DbConfigLoadTest, APrinterListOfNoneGivesNoPrinter) {
  ASSERT_TRUE(ProcessWith("<enum><id>printer</id><value>none</value></enum>"));
  EXPECT_EQ(m_db->ConfigGetString("printer", COMMON), nullptr);
}

TEST_F(DbConfigLoadTest, MalformedItemsStopTheDocument) {
  // The wording depends on the element: a maximum or an enumeration value logs "id not specified",
  // a minimum or a string value "id had not been specified". The value in angle brackets is the
  // one that had no id.
  struct Case {
    std::string strBody;
    const char* szLog;
  } acase[] = {
      {"<enum><id>a</id><id>b</id><value>v</value></enum>", "cfg>>> we already have an id...<a> vs <b>"},
      {"<range><rangemax>5</rangemax></range>", "cfg>>> id not specified...<5>"},
      {"<range><rangemin>5</rangemin></range>", "cfg>>> id had not been specified...<5>"},
      {"<enum><value>v</value></enum>", "cfg>>> id not specified...<v>"},
      {"<string><value>v</value></string>", "cfg>>> id had not been specified...<v>"},
      // An id the store could never name is refused, not cut.
      {"<enum><id>" + std::string(64, 'i') + "</id><value>v</value></enum>", "cfg>>> id too long...<iiii"},
  };
  for (const Case& c : acase) {
    // Each row gets a store of its own, since an adf slot that still holds a text refuses the next
    // one.
    CDbConfig dbconfig(nullptr);
    ASSERT_TRUE(dbconfig.LoadReportInquiry(("<reportinquiry>" + c.strBody + "</reportinquiry>").c_str(), 0, false,
                                           false, 1));
    EXPECT_FALSE(dbconfig.ProcessReportInquiry("SIMDUPLEX1", nullptr)) << c.strBody;
    // For the overlong id only its beginning is compared. It has 64 characters, one more than a
    // stored name may have.
    EXPECT_TRUE(Log().Has(c.szLog)) << c.szLog;
  }
  EXPECT_TRUE(Log().Has("cfg>>> DispatchLoadAndDispatch failed..."));
}

TEST_F(DbConfigLoadTest, APrefixedInquiryNamesItsItemsWithThePrefix) {
  const std::string str = Fixture("tapir_querysupport.xml");
  // This call takes the text directly, so no slot is filled beforehand and no model name is
  // needed. Firmware 2 files the ranges and enumerations under the flatbed.
  ASSERT_TRUE(m_db->ConfigProcessReportInquiryXml("tapir", str.c_str(), 2));
  EXPECT_EQ(m_db->ConfigRangeGetMax("tapir_sheetheight", FLATBED), 14000u);
  EXPECT_EQ(m_db->ConfigRangeGetMin("tapir_sheetheight", FLATBED), 1200u);
  // No prefix stays set: the plain name does not see it.
  EXPECT_EQ(m_db->ConfigRangeGetMax("sheetheight", FLATBED), 0u);
  EXPECT_TRUE(m_db->ConfigEnumExists("tapir_language", "de_deu", FLATBED));
  // The version goes to the common target although the inquiry is the flatbed's, but it still
  // carries the prefix.
  EXPECT_STREQ(m_db->ConfigGetString("tapir_version", COMMON), "1.0");
  EXPECT_TRUE(m_db->ConfigExists("autocolorignorebackground", COMMON));
  EXPECT_TRUE(m_db->ConfigExists("processreportinquirydone", COMMON));
  // The parser is made again for the next one.
  EXPECT_TRUE(m_db->ConfigProcessReportInquiryXml("", "<reportinquiry><supported><id>two</id></supported></reportinquiry>", 1));
  // The earlier prefix is not carried over: the item is found as plain "two".
  EXPECT_TRUE(m_db->ConfigExists("two", COMMON));
}

TEST_F(DbConfigLoadTest, APrefixedInquiryNeedsItsTagsInOrder) {
  // The rows go one step further each time: no text, no start tag, no end tag, both tags in the
  // wrong order, and finally good tags around a malformed item, which fails only in the parser.
  struct Case {
    const char* szText;
    const char* szLog;
  } acase[] = {
      {nullptr, "cfg>>> process report inquiry Xml - no XML string provided..."},
      {"<reply></reply>", "cfg>>> No <reportinquiry> sub-string found..."},
      {"<reportinquiry><supported><id>x</id></supported>", "cfg>>> No </reportinquiry> sub-string found..."},
      // The end tag first would give a negative length.
      {"</reportinquiry><reply>...</reply><reportinquiry><supported><id>x</id></supported>",
       "cfg>>> </reportinquiry> comes before <reportinquiry>..."},
      {"<reportinquiry><enum><id>a</id><id>b</id></enum></reportinquiry>", "process report inquiry Xml failed..."},
  };
  for (const Case& c : acase) {
    EXPECT_FALSE(m_db->ConfigProcessReportInquiryXml("tapir", c.szText, 1)) << c.szLog;
    EXPECT_TRUE(Log().Has(c.szLog)) << c.szLog;
  }
  // Two of the refused texts hold an item "x", and neither may leave it behind.
  EXPECT_FALSE(m_db->ConfigExists("x", COMMON));
}

TEST_F(DbConfigLoadTest, TheLanguageFallsBackToEnUsa) {
  // The locale must know de_deu. Without it the en_usa answers below would prove nothing about the
  // fallback.
  ASSERT_STREQ(g_poslocale->GetLanguageLexicon((EOSLANGUAGE)DB_ID_LANGUAGE_ENUM_DE_DEU), "de_deu");
  CDbDatum* pdbdatum = CDbDatum::Slot(0, DB_ID_LANGUAGE, DB_BIN_MACHINE);
  ASSERT_NE(pdbdatum, nullptr);
  // The datum is made writable before its value is set, and the assertion below confirms that the
  // new language took hold.
  pdbdatum->SetAccess(DB_ACCESS_READWRITE);
  pdbdatum->SetCurrentLong(DB_ID_LANGUAGE_ENUM_DE_DEU);
  ASSERT_EQ(m_db->GetCurrentLongFromId(DB_ID_LANGUAGE), (int)DB_ID_LANGUAGE_ENUM_DE_DEU);
  // No language list and no interface-open inquiry: the built-in list has it.
  EXPECT_STREQ(m_db->ConfigUseLanguage(true, 1), "de_deu");
  // An interface-open inquiry without it.
  ASSERT_TRUE(LoadInterfaceOpen(Fixture("flatbed_interfaceopen.xml"), 2));
  // The inquiry was loaded for firmware 2 and not processed first, so its kept text is enough to
  // rule out de_deu.
  EXPECT_STREQ(m_db->ConfigUseLanguage(true, 2), "en_usa");
  // The device's list: without the current language, and with it.
  m_db->ConfigEnumAdd("language", "en_usa", ADF);
  m_db->ConfigEnumAdd("language", "fr_fra", ADF);
  // The list holds two languages but not the current one, so the answer is en_usa.
  EXPECT_STREQ(m_db->ConfigUseLanguage(true, 1), "en_usa");
  m_db->ConfigEnumAdd("language", "de_deu", ADF);
  EXPECT_STREQ(m_db->ConfigUseLanguage(true, 1), "de_deu");
  // The image-processing component has a list of its own.
  m_db->ConfigEnumAdd("tapirlanguage", "en_usa", ADF);
  // The "language" list now has de_deu, so en_usa can only result from looking at "tapirlanguage"
  // instead.
  EXPECT_STREQ(m_db->ConfigUseLanguage(false, 1), "en_usa");
}
