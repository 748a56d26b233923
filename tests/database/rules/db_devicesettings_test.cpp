// The settings about the device and the operator on the printing model
// SIMPRINT1: the device selector with the calibration kinds, the
// keep-image switch and the diagnostics it re-gates, the meters and the
// cartridge, the indicators, the language, the log kind and the power-off
// time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "db_cdbenum.h"
#include "db_rules_cfgkeys.h"
#include "db_printmodel.h"
#include "db_rulesmodel.h"
#include "db_rulesmodel_image.h"
#include "os_coslocale.h"

namespace {

// Short names for the expected access lists. An access of 0, for a setting the model does not have
// at all, is written as a plain number and is not the same as HID.
constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;
constexpr int HID = DB_ACCESS_HIDDEN;
constexpr int RWDIS = DB_ACCESS_READWRITEDISABLED;

// Access and Value use the slot at once, so they suit only settings that have one in the machine
// bin.
int Access(int a_iId) { return (int)CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetAccess(); }
int Value(int a_iId) { return CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetCurrentLongNoCallback(); }
// Keeps the order of the ids given, so an expected list can be read against them position by
// position.
std::vector<int> Accesses(const std::vector<int>& a_vec) {
  std::vector<int> vec;
  for (int i : a_vec) vec.push_back(Access(i));
  return vec;
}

// A flatbed beside the scanner, with lists of its own.
void WithFlatbed(CDatabase& a_db) {
  a_db.ConfigAdd("inquiryflatbed", DB_CONFIGTARGET_COMMON);
  // These entries go to the flatbed's target and leave the feeder's lists as the model has them.
  // Which set applies depends on the device selected in DB_ID_FIRMWARE, so a test can see the
  // lists change.
  a_db.ConfigAdd("calibrationtypeenabled", DB_CONFIGTARGET_FLATBED);
  a_db.ConfigEnumAdd("calibrationtype", "mechanical", DB_CONFIGTARGET_FLATBED);
  a_db.ConfigEnumAdd("calibrationtype", "udds", DB_CONFIGTARGET_FLATBED);
  a_db.ConfigEnumAdd("diagnostictype", "diagflatbed", DB_CONFIGTARGET_FLATBED);
  a_db.ConfigAdd("metertypeenabled", DB_CONFIGTARGET_FLATBED);
  a_db.ConfigEnumAdd("metertype", "meterlampfront", DB_CONFIGTARGET_FLATBED);
}

// The expected access lists go by position here: index 1 is the front lamp, index 3 the page count
// and index 7 the tray. A meter added or moved shifts the meaning of each of those lists.
const std::vector<int> kMeters = {DB_ID_METERFIRSTSCAN, DB_ID_METERLAMPFRONT, DB_ID_METERLAMPREAR,
                                  DB_ID_METERPAGECOUNT, DB_ID_METERPOWER,     DB_ID_METERREAREXIT,
                                  DB_ID_METERTRANSPORT, DB_ID_METERTRAY};

}  // namespace

// The selector lists the flatbed as soon as the configuration shows one, through the inquiry key
// or through a model directory. With the feeder alone there is nothing to choose, so the selector
// is shown disabled.
TEST(DeviceSettings, TheDeviceSelectorFollowsTheModelsFlatbed) {
  const struct {
    std::function<void(CDatabase&)> pfnEdit;
    std::vector<int> vecItems;
    int iDefault, iAccess;
  } acase[] = {
      {nullptr, {DB_ID_FIRMWARE_ENUM_ADF}, DB_ID_FIRMWARE_ENUM_ADF, RWDIS},
      {WithFlatbed, {DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FIRMWARE_ENUM_FLATBED}, DB_ID_FIRMWARE_ENUM_ADF, RW},
      {[](CDatabase& a_db) { a_db.ConfigSetString("modeldirectoryflatbed", "simflatbed", DB_CONFIGTARGET_COMMON); },
       {DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FIRMWARE_ENUM_FLATBED}, DB_ID_FIRMWARE_ENUM_FLATBED, RW},
      {[](CDatabase& a_db) {
         a_db.ConfigSetString("modeldirectoryflatbed", "simflatbed", DB_CONFIGTARGET_COMMON);
         // This key is the sole difference from the case before it. With the model directory alone
         // the default is the flatbed; an integrated flatbed moves the default back to the feeder.
         a_db.ConfigSetString("devicetypeflatbed", "flatbedintegrated", DB_CONFIGTARGET_COMMON);
       },
       {DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FIRMWARE_ENUM_FLATBED}, DB_ID_FIRMWARE_ENUM_ADF, RW},
  };
  int iCase = 0;
  for (const auto& c : acase) {
    SCOPED_TRACE(iCase++);
    // The edit is handed to the constructor because lists, defaults and access are worked out
    // while the model is built; blOk must be checked before any setting is read.
    PrintModel m(c.pfnEdit);
    ASSERT_TRUE(m.blOk);
    EXPECT_EQ(rulesmodel::Items(DB_ID_FIRMWARE), c.vecItems);
    EXPECT_EQ(CDbDatum::Slot(0, DB_ID_FIRMWARE, DB_BIN_MACHINE)->GetDefaultLong(), c.iDefault);
    EXPECT_EQ(Access(DB_ID_FIRMWARE), c.iAccess);
  }
}

// One store on the selector has to rebuild three groups of settings. Each is checked before and
// after, so a group left on the feeder's lists shows up.
TEST(DeviceSettings, SwitchingToTheFlatbedRebuildsCalibrationsDiagnosticsAndMeters) {
  PrintModel m(WithFlatbed);
  ASSERT_TRUE(m.blOk);
  // The scanner's lists, in the model's order.
  EXPECT_EQ(rulesmodel::Items(DB_ID_CALIBRATIONTYPE),
            (std::vector<int>{DB_ID_CALIBRATIONTYPE_ENUM_GETRAWIMAGE, DB_ID_CALIBRATIONTYPE_ENUM_IMAGE,
                              DB_ID_CALIBRATIONTYPE_ENUM_UDDS}));
  EXPECT_EQ(Accesses({DB_ID_DIAGFRONTLAMPS, DB_ID_DIAGTRANSPORTMOTOR, DB_ID_DIAGFLATBED}),
            (std::vector<int>{RW, RW, HID}));
  // For the feeder the page count (index 3) and the tray (index 7) are read-write. The other
  // meters are hidden rather than absent, so that a switch of device can show them.
  EXPECT_EQ(Accesses(kMeters), (std::vector<int>{HID, HID, HID, RW, HID, HID, HID, RW}));
  ASSERT_EQ(m.Store(DB_ID_FIRMWARE, DB_ID_FIRMWARE_ENUM_FLATBED), DB_STS_SUCCESS);
  // The two kinds WithFlatbed added replace the feeder's three; they are not merged with them,
  // although udds is in both lists.
  EXPECT_EQ(rulesmodel::Items(DB_ID_CALIBRATIONTYPE),
            (std::vector<int>{DB_ID_CALIBRATIONTYPE_ENUM_MECHANICAL, DB_ID_CALIBRATIONTYPE_ENUM_UDDS}));
  EXPECT_EQ(Accesses({DB_ID_DIAGFRONTLAMPS, DB_ID_DIAGTRANSPORTMOTOR, DB_ID_DIAGFLATBED}),
            (std::vector<int>{HID, HID, RW}));
  // The flatbed's list names the front lamp meter alone, so index 1 is shown and the page count
  // and tray of the feeder are hidden.
  EXPECT_EQ(Accesses(kMeters), (std::vector<int>{HID, RW, HID, HID, HID, HID, HID, HID}));
}

TEST(DeviceSettings, WithoutMeterListsTheFlatbedHidesTheFeedersMeters) {
  PrintModel m([](CDatabase& a_db) {
    WithFlatbed(a_db);
    // WithFlatbed adds the flatbed's enabling key, so the keys are deleted after it has run.
    // Without them neither device has a meter list of its own that counts.
    a_db.ConfigDelete("metertypeenabled", DB_CONFIGTARGET_ADF);
    a_db.ConfigDelete("metertypeenabled", DB_CONFIGTARGET_FLATBED);
  });
  ASSERT_TRUE(m.blOk);
  EXPECT_EQ(Accesses(kMeters), std::vector<int>(kMeters.size(), RW));
  ASSERT_EQ(m.Store(DB_ID_FIRMWARE, DB_ID_FIRMWARE_ENUM_FLATBED), DB_STS_SUCCESS);
  // Of the eight meters the first scan, the front lamp and the page count stay. The page count is
  // shown although the flatbed's metertype entry names only the front lamp: without the enabling
  // key that entry does not limit the list.
  EXPECT_EQ(Accesses(kMeters), (std::vector<int>{RW, RW, HID, RW, HID, HID, HID, HID}));
}

TEST(DeviceSettings, SimplexAndCartridgeGates) {
  const struct {
    bool blDuplex, blCartridge;
  } acase[] = {{true, true}, {false, false}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.blDuplex);
    PrintModel m([&](CDatabase& a_db) {
      if (!c.blDuplex) a_db.ConfigDelete("duplex", DB_CONFIGTARGET_COMMON);
      if (c.blCartridge) a_db.ConfigAdd("cartridgedetect", DB_CONFIGTARGET_COMMON);
      // The model's own list leaves the rear lamp meter hidden, so it is added here for both
      // cases. The access then depends on duplex alone: read-write with it, and 0 without it.
      a_db.ConfigEnumAdd("metertype", "meterlamprear", DB_CONFIGTARGET_ADF);
    });
    ASSERT_TRUE(m.blOk);
    EXPECT_EQ(Access(DB_ID_METERLAMPREAR), c.blDuplex ? RW : 0);
    // The test asks only whether the setting exists, not which access it has.
    EXPECT_EQ(Access(DB_ID_CARTRIDGEDETECTED) != 0, c.blCartridge);
  }
}

TEST(DeviceSettings, TheCalibrationKindDecidesWhetherItsDataIsKept) {
  const struct {
    int iKind, iKeep, iAccess;
  } acase[] = {{DB_ID_CALIBRATIONTYPE_ENUM_GETRAWIMAGE, DB_ID_CALIBRATEKEEPIMAGE_ENUM_TRUE, DIS},
               {DB_ID_CALIBRATIONTYPE_ENUM_UDDS, DB_ID_CALIBRATEKEEPIMAGE_ENUM_FALSE, DIS},
               {DB_ID_CALIBRATIONTYPE_ENUM_IMAGE, DB_ID_CALIBRATEKEEPIMAGE_ENUM_FALSE, RW}};
  // The cases share one model, so each starts from the value the one before left: udds has to take
  // TRUE back to FALSE, and image then starts from that FALSE with the setting open to the
  // operator.
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  for (const auto& c : acase) {
    SCOPED_TRACE(c.iKind);
    ASSERT_EQ(m.Store(DB_ID_CALIBRATIONTYPE, c.iKind), DB_STS_SUCCESS);
    // Raw images force the switch to TRUE and udds forces it to FALSE. Both disable it, so the
    // value cannot be changed while the kind demands it.
    EXPECT_EQ(Value(DB_ID_CALIBRATEKEEPIMAGE), c.iKeep);
    EXPECT_EQ(Access(DB_ID_CALIBRATEKEEPIMAGE), c.iAccess);
  }
}

TEST(DeviceSettings, CalibrationListsWithoutTheModelsOwnList) {
  const struct {
    std::function<void(CDatabase&)> pfnEdit;
    bool blImageOnly;  // no usable kind: "image" alone, hidden
  } acase[] = {
      {[](CDatabase& a_db) { a_db.ConfigDelete("calibrationtypeenabled", DB_CONFIGTARGET_ADF); }, false},
      {[](CDatabase& a_db) {
         // Removes the first entry until none is left; the enabling key stays, so the model has a
         // list of its own that is empty.
         while (const char* sz = a_db.ConfigEnumGetFirst("calibrationtype", DB_CONFIGTARGET_ADF)) {
           // The name is copied before the delete, as the pointer may lead into the very entry
           // that is being removed.
           const std::string str = sz;
           a_db.ConfigEnumDelete("calibrationtype", str.c_str(), DB_CONFIGTARGET_ADF);
         }
       },
       true},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.blImageOnly);
    PrintModel m(c.pfnEdit);
    ASSERT_TRUE(m.blOk);
    const std::vector<int> vec = rulesmodel::Items(DB_ID_CALIBRATIONTYPE);
    // "image" and "imagenotarget" together leave "image" alone.
    EXPECT_EQ(std::count(vec.begin(), vec.end(), (int)DB_ID_CALIBRATIONTYPE_ENUM_IMAGENOTARGET), 0);
    EXPECT_EQ(std::count(vec.begin(), vec.end(), (int)DB_ID_CALIBRATIONTYPE_ENUM_IMAGE), 1);
    // Checks both ways: the emptied list must leave exactly one kind, and the deleted enabling key
    // must leave more than one, as "image" is known to be in the list.
    EXPECT_EQ(vec.size() == 1, c.blImageOnly);
    EXPECT_EQ(Access(DB_ID_CALIBRATIONTYPE), c.blImageOnly ? HID : RW);
  }
}

namespace {

// The model with the driver's keys set before its default pass; the
// built-in indicator values made visible (true, and the warm-up message on).
struct IndicatorModel {
  // The members are built in the order they are declared, so the protocol variable is set before
  // the model reads its environment. The lambda runs inside PrintModel's constructor, which is the
  // moment when the store exists and the default pass has not yet run.
  IndicatorModel(const char* a_szIndicators, const char* a_szWarmup, const char* a_szProtocol,
                 const char* a_szBridge)
      : env("QVM_APPPROTOCOL", a_szProtocol) {
    pm.reset(new PrintModel([&](CDatabase&) {
      // The keys go into the store the model's services made.
      keys.reset(new DbDriverKeys);
      keys->Set(DB_RULECFG_FORCEINDICATORS, a_szIndicators);
      keys->Set(DB_RULECFG_FORCEINDICATORSWARMUP, a_szWarmup);
      g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SCANBRIDGEVERSION, a_szBridge ? a_szBridge : "");
      for (int iId : {DB_ID_INDICATORS, DB_ID_INDICATORSWARMUP}) {
        // Default and current value are set together. The cases marked as the built-in value get
        // their TRUE from here, so a rule that leaves the value alone can be told from one that
        // turns it off.
        CDbDatum::Slot(0, iId, DB_BIN_MACHINE)->SetDefaultLong(2);
        CDbDatum::Slot(0, iId, DB_BIN_MACHINE)->SetCurrentLongSimple(2);
      }
    }));
  }
  // Declared first and so destroyed last: the variable stays set until the keys and the model are
  // gone.
  testsupport::ScopedEnv env;
  std::unique_ptr<PrintModel> pm;
  std::unique_ptr<DbDriverKeys> keys;  // goes before the store
};

}  // namespace

TEST(DeviceSettings, TheIndicatorDefaultsFollowTheForceKeysAndTheCaller) {
  // "1" turns the indicators on and a missing key turns them off, whoever calls. With "2" the
  // caller matters: protocol 203 gives on, but the same protocol with bridge version "5" gives
  // off.
  const struct {
    const char* szIndicators;
    const char* szProtocol;
    const char* szBridge;
    int iIndicators;
  } acase[] = {
      {"1", "0", nullptr, DB_ID_INDICATORS_ENUM_TRUE},
      {"3", "0", nullptr, DB_ID_INDICATORS_ENUM_TRUE},  // the built-in value
      {nullptr, "0", nullptr, DB_ID_INDICATORS_ENUM_FALSE},
      {"2", "203", nullptr, DB_ID_INDICATORS_ENUM_TRUE},
      {"2", "202", nullptr, DB_ID_INDICATORS_ENUM_TRUE},  // the built-in value
      {"2", "203", "5", DB_ID_INDICATORS_ENUM_FALSE},     // a modern caller
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(testing::Message() << (c.szIndicators ? c.szIndicators : "-") << " " << c.szProtocol);
    // The warm-up key is the same in each case, so the result depends on the three values of the
    // table.
    IndicatorModel m(c.szIndicators, "3", c.szProtocol, c.szBridge);
    ASSERT_TRUE(m.pm->blOk);
    EXPECT_EQ(Value(DB_ID_INDICATORS), c.iIndicators);
  }
}

TEST(DeviceSettings, TheWarmUpMessageAndTheIndicatorModes) {
  {
    // An old caller asking for the warm-up message.
    IndicatorModel m("1", "2", "202", nullptr);
    // This model sits in a block of its own, so that its environment, keys and store are gone
    // before the second model sets up others.
    ASSERT_TRUE(m.pm->blOk);
    EXPECT_EQ(rulesmodel::Items(DB_ID_INDICATORSMODE),
              (std::vector<int>{DB_ID_INDICATORSMODE_ENUM_NONE, DB_ID_INDICATORSMODE_ENUM_WARNING,
                                DB_ID_INDICATORSMODE_ENUM_WARMUP}));
    EXPECT_EQ(Value(DB_ID_INDICATORSWARMUP), DB_ID_INDICATORSWARMUP_ENUM_TRUE);
  }
  IndicatorModel m("1", nullptr, "0", nullptr);
  ASSERT_TRUE(m.pm->blOk);
  EXPECT_EQ(Value(DB_ID_INDICATORSWARMUP), DB_ID_INDICATORSWARMUP_ENUM_FALSE);
  // The steps from here on build on each other, each Pass starting from the lists the one before
  // left. With the indicators on and no warm-up message all five modes are offered.
  m.pm->Pass(DB_ID_INDICATORS, DB_ID_INDICATORS_ENUM_TRUE);
  EXPECT_EQ(rulesmodel::Items(DB_ID_INDICATORSMODE).size(), 5u);
  // The message narrows the modes to none, warning and warm-up; turning it off leaves none and
  // info, not the five modes from before.
  m.pm->Pass(DB_ID_INDICATORSWARMUP, DB_ID_INDICATORSWARMUP_ENUM_TRUE);
  EXPECT_EQ(rulesmodel::Items(DB_ID_INDICATORSMODE),
            (std::vector<int>{DB_ID_INDICATORSMODE_ENUM_NONE, DB_ID_INDICATORSMODE_ENUM_WARNING,
                              DB_ID_INDICATORSMODE_ENUM_WARMUP}));
  m.pm->Pass(DB_ID_INDICATORSWARMUP, DB_ID_INDICATORSWARMUP_ENUM_FALSE);
  EXPECT_EQ(rulesmodel::Items(DB_ID_INDICATORSMODE),
            (std::vector<int>{DB_ID_INDICATORSMODE_ENUM_NONE, DB_ID_INDICATORSMODE_ENUM_INFO}));
  // A mode list of warning and warm-up alone turns the message on.
  CDbEnum* pMode = rulesmodel::Enum(DB_ID_INDICATORSMODE);
  // Turns {NONE, INFO} into {NONE, WARNING, WARMUP} without running a rule. The Pass on the mode
  // then tests the opposite direction, from the mode list to the message.
  pMode->DeleteCurrentItem(DB_ID_INDICATORSMODE_ENUM_INFO);
  pMode->AddCurrentItem(DB_ID_INDICATORSMODE_ENUM_WARNING);
  pMode->AddCurrentItem(DB_ID_INDICATORSMODE_ENUM_WARMUP);
  m.pm->Pass(DB_ID_INDICATORSMODE, DB_ID_INDICATORSMODE_ENUM_NONE);
  EXPECT_EQ(Value(DB_ID_INDICATORSWARMUP), DB_ID_INDICATORSWARMUP_ENUM_TRUE);
  // Indicators off: the message off again (no tap-start application).
  m.pm->Pass(DB_ID_INDICATORS, DB_ID_INDICATORS_ENUM_FALSE);
  // Turning the indicators off must win over the mode list, which had just turned the message on.
  EXPECT_EQ(Value(DB_ID_INDICATORSWARMUP), DB_ID_INDICATORSWARMUP_ENUM_FALSE);
}

TEST(DeviceSettings, TheLogKindAndThePowerOffTimeOut) {
  PrintModel m([](CDatabase& a_db) { a_db.ConfigAdd("powerofftimeoutenabled", DB_CONFIGTARGET_COMMON); });
  ASSERT_TRUE(m.blOk);
  // Item 1 is deleted until one item remains. The items behind it move up, so item 0 is the one
  // that stays.
  CDbEnum* pLog = rulesmodel::Enum(DB_ID_LOG);
  while (pLog->GetCurrentItemCount() > 1) pLog->DeleteCurrentItem(pLog->GetCurrentItem(1));
  // The items were removed directly, which decides no access; this call does it. With one kind
  // left there is nothing to choose and the setting becomes read-only.
  m.db->FixAccessAll();
  EXPECT_EQ(Access(DB_ID_LOG), DB_ACCESS_READONLY);
  // The time-out stays disabled until its switch is on; the store below is enough to open it, with
  // no further call.
  EXPECT_EQ(Accesses({DB_ID_POWEROFFTIMEOUTENABLED, DB_ID_POWEROFFTIMEOUT}), (std::vector<int>{RW, DIS}));
  ASSERT_EQ(m.Store(DB_ID_POWEROFFTIMEOUTENABLED, DB_ID_POWEROFFTIMEOUTENABLED_ENUM_TRUE), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_POWEROFFTIMEOUT), RW);
}

namespace {

std::vector<int> RegisteredLanguages() {
  std::vector<int> vec;
  // OS_LANGUAGE_UNDEFINED serves as start and end: passed in, it asks for the first language, and
  // returned, it says there are no more.
  for (EOSLANGUAGE e = g_poslocale->GetRegisteredLanguage(OS_LANGUAGE_UNDEFINED); e != OS_LANGUAGE_UNDEFINED;
       e = g_poslocale->GetRegisteredLanguage(e))
    vec.push_back((int)e);
  return vec;
}
// Reads the default items, not the current ones, as the list built from the locale is the default
// list.
std::vector<int> DefaultLanguages() {
  std::vector<int> vec;
  CDbEnum* p = rulesmodel::Enum(DB_ID_LANGUAGE);
  for (int i = 0; i < p->GetDefaultItemCount(); i++) vec.push_back(p->GetDefaultItem(i));
  return vec;
}

}  // namespace

// In a process of its own (the list is built once per process): 0 when
// the first database's list is the locale's and a second database keeps its
// built-in list, else the number of the check that failed.
static int LanguageListsOfTwoDatabases() {
  // The order counts, as the vectors are compared whole. The list has 20 entries, which is why
  // check 3 wants more than 20 from the first database.
  const std::vector<int> vecBuiltIn = {1, 39, 4, 26, 30, 35, 65, 70, 102, 59, 73, 76, 78, 79, 37, 87, 88, 90, 91, 126};
  {
    // The block ends the first database before the second is made, so the second starts anew in
    // the same process.
    PrintModel m;
    if (!m.blOk) return 1;
    const std::vector<int> vec = DefaultLanguages();
    if (vec != RegisteredLanguages()) return 2;
    // The built-in languages with their sub-languages (English's among them).
    if (vec.size() <= 20u || std::find(vec.begin(), vec.end(), (int)DB_ID_LANGUAGE_ENUM_EN_GBR) == vec.end()) return 3;
    // A language outside the list must be refused; a store that succeeds here is the failure.
    if (m.Store(DB_ID_LANGUAGE, DB_ID_LANGUAGE_ENUM_AF_ZAF) == DB_STS_SUCCESS) return 4;
  }
  PrintModel m;
  if (!m.blOk) return 5;
  // The second database does not get the locale's list again, since that work is done once per
  // process. A change to this would show up as exit code 6.
  if (DefaultLanguages() != vecBuiltIn) return 6;
  return 0;
}

TEST(DeviceSettings, TheLanguageListIsBuiltOncePerProcess) {
  // The threadsafe style starts the test program again for the child. A plain fork would inherit a
  // language list that an earlier test had already built, and the first database would no longer
  // be the first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The number of the failed check becomes the exit code, so the failure message tells which one
  // it was. _exit ends the child at once, without running static destructors.
  EXPECT_EXIT(_exit(LanguageListsOfTwoDatabases()), ::testing::ExitedWithCode(0), "");
}

TEST(DeviceSettings, TheLanguageGoesToTheLocaleAndTheDeviceGetsTheLocales) {
  PrintModel m;
  ASSERT_TRUE(m.blOk);
  ASSERT_EQ(m.Store(DB_ID_LANGUAGE, DB_ID_LANGUAGE_ENUM_DE_DEU), DB_STS_SUCCESS);
  // A store on the setting reaches the process-wide locale, so its name is the proof and not the
  // setting's own value.
  EXPECT_STREQ(g_poslocale->GetLanguageName(), "de_deu");
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_LANGUAGE, DB_BIN_MACHINE);
  // The locale's language, whatever value is written (on a model that sends
  // the setting).
  p->SetDeviceData((EDBDEVICEDATA)4);
  // English is passed as the value to write, yet "de_deu" is expected, the language the locale
  // took from the store above.
  EXPECT_EQ(imagemodel::Sent(p, DB_ID_LANGUAGE_ENUM_EN_USA, "language"), "de_deu");
  // "auto": the value becomes the language the locale chose.
  ASSERT_EQ(m.Store(DB_ID_LANGUAGE, DB_ID_LANGUAGE_ENUM_AUTO), DB_STS_SUCCESS);
  EXPECT_NE(Value(DB_ID_LANGUAGE), (int)DB_ID_LANGUAGE_ENUM_AUTO);
  // "auto" is a request and not a lasting value: after the store the setting holds the id of the
  // language the locale settled on. The test compares with the locale because the result depends
  // on the machine it runs on.
  EXPECT_EQ(Value(DB_ID_LANGUAGE), (int)g_poslocale->GetLanguageId(nullptr));
}
