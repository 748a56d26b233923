// Tests of the configuration report: each way of storing a child, the words
// each child accepts, the serial number and first-scan meter rules, and the
// side the model and wire belong to, against the shipped settings database.
#include <gtest/gtest.h>

#include <string>

#include "dev_creportconfig_children.h"
#include "dev_reportsfixture.h"

namespace {

std::string ConfigReport(const std::string& a_strChildren) {
  return "<reportstatus><status>success</status></reportstatus><reportconfig>" + a_strChildren + "</reportconfig>";
}
std::string Child(const char* a_szName, const std::string& a_strContent) {
  return std::string("<") + a_szName + ">" + a_strContent + "</" + a_szName + ">";
}

// Records whether database state 1 was set when a setting was stored.
struct StoreProbe {
  int iCalls = 0;
  bool blDeviceState = false;
};
EOSSTS ProbeStore(void* a_pv) {
  DbCallbackInfo* p = static_cast<DbCallbackInfo*>(a_pv);
  StoreProbe* pprobe = static_cast<StoreProbe*>(p->pvContext);
  pprobe->iCalls++;
  pprobe->blDeviceState = p->pdatabase->TestDbState(DB_STATE_DEVICE);
  return OS_STS_SUCCESS;
}

}  // namespace

using DevReportConfig = ReportsFixture;

// Every one of the 72 children is bound and none stops the reply, whatever
// it holds.
TEST_F(DevReportConfig, EveryChildIsAcceptedAndNoneStopsTheReply) {
  std::string strChildren;
#define DEV_TEST_CHILD(Suffix, Element, ...) strChildren += Child(Element, "?");
  DEV_REPORTCONFIG_CHILDREN(DEV_TEST_CHILD)
#undef DEV_TEST_CHILD
  EXPECT_EQ(Reply(ConfigReport(strChildren)), 0);
  EXPECT_EQ(Reply(ConfigReport(strChildren + strChildren)), 0);
}

// Enumerated children store only the words of their own list, exactly.
TEST_F(DevReportConfig, EnumChildrenTakeOnlyTheirWords) {
  const struct {
    const char* szChild;
    int iId;
    const char* szWord;
    int iExpected;  // -1: unchanged
  } acase[] = {
      {"adfautostart", DB_ID_TRANSPORTAUTOSTART, "true", 2},
      {"adfautostart", DB_ID_TRANSPORTAUTOSTART, "True", -1},
      {"adfautostart", DB_ID_TRANSPORTAUTOSTART, "yes", -1},
      {"adfhandling", DB_ID_FEEDERMODE, "special", 2},
      {"adfhandling", DB_ID_FEEDERMODE, "fragile", -1},  // FEEDERMODE knows it, the report does not
      {"papersource", DB_ID_PAPERSOURCE, "flatbed", 3},
      {"papersource", DB_ID_PAPERSOURCE, "adfflatbed", -1},
      {"patchtogglemode", DB_ID_TOGGLEPATCH, "detectonly", 5},
      {"patchtogglemode", DB_ID_TOGGLEPATCH, "frontside", -1},
      {"printerfont", DB_ID_PRINTERFONT, "smallcine", 6},
      {"printerfont", DB_ID_PRINTERFONT, "largecomic180", -1},
      {"printer", DB_ID_PRINTERENABLED, "true", 2},
      {"printerenabled", DB_ID_PRINTERENABLED, "false", -1},  // ignored: <printer> sets it
      {"printer", DB_ID_PRINTERENABLED, "false", 1},
      {"multifeedresponse", DB_ID_MULTIFEEDRESPONSE, "interactiveholdpaperatexit", 9},
      {"intelligentdocumentprotection", DB_ID_INTELLIGENTDOCUMENTPROTECTION, "maximum", 4},
      {"printertimeformat", DB_ID_PRINTERTIMEFORMAT, "hhmmssxxtt", 9},
      {"patchtype13", DB_ID_PATCHTYPE13, "endjob", 4},
      {"multifeeduddssensitivity", DB_ID_ULTRASONICSENSITIVITY, "medium", 3},
  };
  // The imprinter's fields are checked against printing, which the model offers.
  Db()->ConfigAdd("printer", DB_CONFIGTARGET_COMMON);
  ASSERT_TRUE(MakeSetting(DB_ID_PRINTERDATEDELIMITER));
  for (const auto& c : acase) {
    ASSERT_TRUE(MakeSetting(c.iId)) << c.szChild;
    const int iBefore = Current(c.iId);
    EXPECT_EQ(Reply(ConfigReport(Child(c.szChild, c.szWord))), 0) << c.szChild;
    EXPECT_EQ(Current(c.iId), c.iExpected < 0 ? iBefore : c.iExpected) << c.szChild << " " << c.szWord;
    // The report's value of a word is the one the LOOKUP resource gives it.
    if (c.iExpected >= 0) {
      EXPECT_EQ(WordValue(c.iId, c.szWord), c.iExpected) << c.szWord;
    }
  }
}

// Numbers are read as atoi reads them and validated by the setting; texts
// go to text settings; a repeated child is stored each time, the last wins.
TEST_F(DevReportConfig, NumbersAndTexts) {
  ASSERT_TRUE(MakeSetting(DB_ID_TRANSPORTTIMEOUT, 0, 300));
  ASSERT_TRUE(MakeSetting(DB_ID_PRINTERINDEX));
  ASSERT_TRUE(MakeSetting(DB_ID_MULTIFEEDSOUND));
  EXPECT_EQ(Reply(ConfigReport(Child("adftimeout", " 42xyz") + Child("printerindex", "-7") + Child("printerindex", "123"))),
            0);
  EXPECT_EQ(Current(DB_ID_TRANSPORTTIMEOUT), 42);
  EXPECT_EQ(Current(DB_ID_PRINTERINDEX), 123);
  EXPECT_EQ(Reply(ConfigReport(Child("adftimeout", "abc"))), 0);
  EXPECT_EQ(Current(DB_ID_TRANSPORTTIMEOUT), 0);
  EXPECT_EQ(Reply(ConfigReport(Child("adftimeout", "301"))), 0);  // outside the range: refused by the setting
  EXPECT_EQ(Current(DB_ID_TRANSPORTTIMEOUT), 0);
  EXPECT_EQ(Reply(ConfigReport(Child("adftimeout", "99999999999999999999"))), 0);  // held to int, then refused
  EXPECT_EQ(Current(DB_ID_TRANSPORTTIMEOUT), 0);
  // The sound setting takes only a file it finds: this model's user has none.
  EXPECT_EQ(Reply(ConfigReport(Child("multifeedsound", "ding.wav"))), 0);
  EXPECT_EQ(Text(DB_ID_MULTIFEEDSOUND), "");
}

// Forced children store only when the model has the setting, with database state 1 held during the store; the state is
// left as the caller had it.
TEST_F(DevReportConfig, ForcedValuesAreDeviceStores) {
  ASSERT_TRUE(MakeSetting(DB_ID_METERTRANSPORT));
  StoreProbe probe;
  ASSERT_EQ(Db()->RegisterCallback(DB_CALLBACK_SETLONG, DB_ID_METERTRANSPORT, DB_BIN_MACHINE, ProbeStore, &probe),
            OS_STS_SUCCESS);
  EXPECT_EQ(Reply(ConfigReport(Child("metertransport", "1234"))), 0);
  EXPECT_EQ(Current(DB_ID_METERTRANSPORT), 1234);
  EXPECT_EQ(probe.iCalls, 1);
  EXPECT_TRUE(probe.blDeviceState);
  EXPECT_FALSE(Db()->TestDbState(DB_STATE_DEVICE));
  // A caller that holds state 1 around its exchange keeps it.
  Db()->SetDbState(DB_STATE_DEVICE);
  EXPECT_EQ(Reply(ConfigReport(Child("metertransport", "77") + Child("timedate", "2026-12-13T03:00:00"))), 0);
  EXPECT_EQ(Current(DB_ID_METERTRANSPORT), 77);
  EXPECT_TRUE(Db()->TestDbState(DB_STATE_DEVICE));
  Db()->ClearDbState(DB_STATE_DEVICE);
  // A model without the setting: nothing, and no store is attempted.
  EXPECT_EQ(Reply(ConfigReport(Child("metertray", "5"))), 0);
  EXPECT_FALSE(Log().Has("Invalid HDBDATUM"));
}

// The first-scan meter is taken only at exactly 23 characters.
TEST_F(DevReportConfig, FirstScanMeterOfTwentyThreeCharactersOnly) {
  ASSERT_TRUE(MakeSetting(DB_ID_METERFIRSTSCAN));
  const std::string str23 = "2026-12-13 03:04:05.678";
  ASSERT_EQ(str23.size(), 23u);
  EXPECT_EQ(Reply(ConfigReport(Child("meterfirstscan", str23.substr(0, 22)))), 0);
  EXPECT_EQ(Reply(ConfigReport(Child("meterfirstscan", str23 + "9"))), 0);
  EXPECT_EQ(Text(DB_ID_METERFIRSTSCAN), "");
  EXPECT_TRUE(Log().Has("Invalid meterfirstscan detected...<" + str23.substr(0, 22) +
                            "> (discarding it and continuing)",
                        "dp_creportconfig"));
  EXPECT_EQ(Reply(ConfigReport(Child("meterfirstscan", str23))), 0);
  EXPECT_EQ(Text(DB_ID_METERFIRSTSCAN), str23);
}

// Serial numbers: letters, digits, "-" and "_" stand; an odd character cuts
// the number there; an odd first character, an empty number give
// "00000000"; a number longer than 127 characters is cut at 127.
TEST_F(DevReportConfig, SerialNumbersAreCleaned) {
  const std::string strLong(200, 'S');
  const struct {
    std::string strContent;
    std::string strStored;
    const char* szLogged;
  } acase[] = {
      {"AB-12_cd", "AB-12_cd", nullptr},
      {"ABCD EFG", "ABCD", "We had to truncate the serial number...<ABCD EFG>"},
      {"ABC<x/>", "ABC", nullptr},  // an element inside: the content stands as the reply gives it
      {" ABC", "00000000", "We got a weird serial number from the scanner, so we're setting it to '00000000'...< ABC>"},
      {"", "00000000", "so we're setting it to '00000000'...<>"},
      {strLong, strLong.substr(0, 127), "We had to truncate the serial number...<SSSS"},
  };
  for (const auto& c : acase) {
    EXPECT_EQ(Reply(ConfigReport(Child("serialnumber", c.strContent))), 0) << c.strContent;
    EXPECT_EQ(Config("serialnumber"), c.strStored) << c.strContent;
    if (c.szLogged) {
      EXPECT_TRUE(Log().Has(c.szLogged, "dp_creportconfig")) << c.szLogged;
    }
  }
  // The serial-number report stores the same way, logging under its own name.
  EXPECT_EQ(Reply("<reportserialnumber><serialnumber>X9 Y</serialnumber></reportserialnumber>"), 1);
  EXPECT_EQ(Config("serialnumber"), "X9");
  EXPECT_TRUE(Log().Has("We had to truncate the serial number...<X9 Y>", "dp_creportserialnumber"));
}

// Model and wire belong to the side the FIRMWARE setting names.
TEST_F(DevReportConfig, ModelAndWireGoToTheAnsweringSide) {
  ASSERT_TRUE(MakeSetting(DB_ID_FIRMWARE));
  ASSERT_EQ(Db()->SetCurrentLongFromId(DB_ID_FIRMWARE, DB_ID_FIRMWARE_ENUM_ADF, false), OS_STS_SUCCESS);
  EXPECT_EQ(Reply(ConfigReport(Child("model", "SIMDUPLEX1") + Child("wire", "usb3"))), 0);
  EXPECT_EQ(Config("model", DB_CONFIGTARGET_ADF), "SIMDUPLEX1");
  EXPECT_EQ(Config("wire", DB_CONFIGTARGET_ADF), "usb3");
  EXPECT_STREQ(Db()->GetModelName(DB_ID_FIRMWARE_ENUM_ADF), "SIMDUPLEX1");
  EXPECT_STREQ(Db()->GetWire(DB_ID_FIRMWARE_ENUM_ADF), "usb3");
  ASSERT_EQ(Db()->SetCurrentLongFromId(DB_ID_FIRMWARE, DB_ID_FIRMWARE_ENUM_FLATBED, false), OS_STS_SUCCESS);
  EXPECT_EQ(Reply(ConfigReport(Child("model", "SIMFLATBED") + Child("wire", "internal"))), 0);
  EXPECT_EQ(Config("model", DB_CONFIGTARGET_FLATBED), "SIMFLATBED");
  EXPECT_EQ(Config("model", DB_CONFIGTARGET_ADF), "SIMDUPLEX1");
  EXPECT_STREQ(Db()->GetModelName(DB_ID_FIRMWARE_ENUM_FLATBED), "SIMFLATBED");
  EXPECT_STREQ(Db()->GetWire(DB_ID_FIRMWARE_ENUM_FLATBED), "internal");
}

// "If present" children leave a model without the setting alone, without
// the database's complaint about a missing setting.
TEST_F(DevReportConfig, GuardedChildrenSkipAMissingSetting) {
  EXPECT_EQ(Reply(ConfigReport(Child("indexingdocument", "12") + Child("indexingprintonpatch", "true") +
                         Child("paperdetected", "true"))),
            0);
  EXPECT_FALSE(Log().Has("Bad a_hdbdatum"));
  ASSERT_TRUE(MakeSetting(DB_ID_INDEXINGDOCUMENT));
  ASSERT_TRUE(MakeSetting(DB_ID_FEEDERLOADED));
  EXPECT_EQ(Reply(ConfigReport(Child("indexingdocument", "12") + Child("paperdetected", "true"))), 0);
  EXPECT_EQ(Current(DB_ID_INDEXINGDOCUMENT), 12);
  EXPECT_EQ(Current(DB_ID_FEEDERLOADED), 2);
}
