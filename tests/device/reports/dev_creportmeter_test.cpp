// Tests of the meter, counter and state reports: meters as device values,
// scan counts, cartridge positions, lamp and button numbers, the message and
// setup texts, calibration results, and the reports that change nothing.
#include <gtest/gtest.h>

#include <string>

#include "dev_reportsfixture.h"

namespace {

// Each fixture test makes the settings it needs with MakeSetting, passes one device reply to Reply
// and then reads the store back. Reply returns 0 for a reply that is taken and 1 for one that
// stops. This success status opens the replies built here, with the reports under test appended to
// it, so one reply can carry several reports.
const std::string kSuccess = "<reportstatus><status>success</status></reportstatus>";

}  // namespace

using DevReportMeter = ReportsFixture;

TEST_F(DevReportMeter, MetersAreForcedDeviceValues) {
  const struct {
    const char* szChild;
    int iId;
  } acase[] = {
      {"meterlampfront", DB_ID_METERLAMPFRONT}, {"meterlamprear", DB_ID_METERLAMPREAR},
      {"meterpagecount", DB_ID_METERPAGECOUNT}, {"meterpower", DB_ID_METERPOWER},
      {"meterrearexit", DB_ID_METERREAREXIT},   {"metertransport", DB_ID_METERTRANSPORT},
      {"metertray", DB_ID_METERTRAY},
  };
  std::string strMeters;
  // Consecutive values give each meter its own number, 100 for meterlampfront up to 106 for
  // metertray, so a value stored under the wrong meter shows.
  int iValue = 100;
  for (const auto& c : acase) {
    // The setting has to exist before the reply arrives, since the report only fills in its value.
    ASSERT_TRUE(MakeSetting(c.iId)) << c.szChild;
    strMeters += std::string("<") + c.szChild + ">" + std::to_string(iValue++) + "</" + c.szChild + ">";
  }
  ASSERT_TRUE(MakeSetting(DB_ID_METERFIRSTSCAN));
  EXPECT_EQ(Reply(kSuccess + "<reportmeter>" + strMeters +
                  "<meterfirstscan>2026-12-13 03:04:05.678</meterfirstscan></reportmeter>"),
            0);
  // The count restarts so that the second pass over the same table expects the numbers the first
  // one wrote.
  iValue = 100;
  for (const auto& c : acase) EXPECT_EQ(Current(c.iId), iValue++) << c.szChild;
  EXPECT_EQ(Text(DB_ID_METERFIRSTSCAN), "2026-12-13 03:04:05.678");
  // The device state must not stay set once the reply is done.
  EXPECT_FALSE(Db()->TestDbState(DB_STATE_DEVICE));
  // A malformed stamp is logged and dropped without failing the reply, so the earlier stamp has to
  // survive.
  EXPECT_EQ(Reply(kSuccess + "<reportmeter><meterfirstscan>short</meterfirstscan></reportmeter>"), 0);
  EXPECT_TRUE(Log().Has("Invalid meterfirstscan detected...<short> (discarding it and continuing)", "dp_creportmeter"));
  EXPECT_EQ(Text(DB_ID_METERFIRSTSCAN), "2026-12-13 03:04:05.678");
}

TEST_F(DevReportMeter, ScanCountsAndStampCount) {
  // No stamp count setting has been made yet, so this reply shows the other three counts arriving
  // while the fourth is passed over.
  EXPECT_EQ(Reply(kSuccess + "<reportscanend><multifeedcount>3</multifeedcount><patchcountfront>4</patchcountfront>"
                             "<patchcountrear>5</patchcountrear><stampcount>6</stampcount></reportscanend>"),
            0);
  EXPECT_EQ(Db()->ConfigGetNumber("multifeedcount", DB_CONFIGTARGET_COMMON), 3u);
  EXPECT_EQ(Db()->ConfigGetNumber("patchcountfront", DB_CONFIGTARGET_COMMON), 4u);
  EXPECT_EQ(Db()->ConfigGetNumber("patchcountrear", DB_CONFIGTARGET_COMMON), 5u);
  // Without stamps the count changes nothing and logs nothing.
  EXPECT_FALSE(Log().Has("Bad a_hdbdatum"));
  // The same count now takes effect, because both the setting and its configuration entry exist
  // before the second reply.
  ASSERT_TRUE(MakeSetting(DB_ID_STAMPCOUNT));
  Db()->ConfigAdd("stampcount", DB_CONFIGTARGET_COMMON);  // a model with a stamp counter
  EXPECT_EQ(Reply(kSuccess + "<reportscanend><stampcount>6</stampcount></reportscanend>"), 0);
  EXPECT_EQ(Current(DB_ID_STAMPCOUNT), 6);
}

// The cartridge list holds the positions reported, each once, in report
// order, or "none" alone; an unknown word stops the reply.
TEST_F(DevReportMeter, CartridgePositions) {
  ASSERT_TRUE(MakeSetting(DB_ID_CARTRIDGEDETECTED));
  CDbDatum* p = Db()->Find(DB_ID_CARTRIDGEDETECTED);
  // Joins the item numbers in list order without a separator, which is readable only while each
  // number has one digit.
  auto list = [&] {
    std::string str;
    for (int i = 0; i < Db()->EnumGetCurrentItemCount(p); i++) str += std::to_string(Db()->EnumGetCurrentItem(p, i));
    return str;
  };
  // preimagefront is item 4 and postimagerear item 3. The repeated preimagefront adds nothing,
  // which leaves "43".
  EXPECT_EQ(Reply(kSuccess + "<reportcartridgedetected><printer><value>preimagefront</value></printer>"
                             "<printer><value>postimagerear</value></printer>"
                             "<printer><value>preimagefront</value></printer></reportcartridgedetected>"),
            0);
  EXPECT_EQ(list(), "43");
  // A report without printers replaces the earlier list with item 1, "none".
  EXPECT_EQ(Reply(kSuccess + "<reportcartridgedetected></reportcartridgedetected>"), 0);
  EXPECT_EQ(list(), "1");
  EXPECT_EQ(Reply(kSuccess + "<reportcartridgedetected><printer><value>postimagefront</value></printer>"
                             "<printer><value>sideways</value></printer></reportcartridgedetected>"),
            1);
  // postimagefront, item 2, was stored before "sideways" stopped the reply. The former "none" is
  // gone, so a failed reply leaves the list partly updated rather than restored.
  EXPECT_EQ(list(), "2");
  EXPECT_TRUE(Log().Has("pdblookupenum is NULL", "dp_creportcartridgedetected"));
}

// Uses a bare database and its own dispatcher, so the cartridge setting is never made. Even an
// empty report then fails, unlike a stamp count without its setting, which is passed over.
TEST(DevReportMeterNoSetting, CartridgeReportWithoutTheSettingFails) {
  DbTestDatabase db;
  CDispatch dispatch;
  // The dispatch template must be set up before Process is called.
  ASSERT_EQ(dispatch.SetupDispatchTemplate(), 0);
  EXPECT_EQ(dispatch.Process("<task><reportstatus><status>success</status></reportstatus>"
                             "<reportcartridgedetected></reportcartridgedetected></task>",
                             &db.Db(), false, DB_ID_FIRMWARE_ENUM_ADF),
            1);
  EXPECT_TRUE(db.Services().Log().Has("hdbdatum is NULL: DB_ID_CARTRIDGEDETECTED", "dp_creportcartridgedetected"));
}

TEST_F(DevReportMeter, StateNumbersAndTexts) {
  // Three reports in one reply each reach their own values. The calibration results are kept as
  // text, so "fail 3" keeps its space and number.
  EXPECT_EQ(Reply(kSuccess + "<reportlampstatus><lampwarmuptime>30</lampwarmuptime></reportlampstatus>"
                             "<reportocpbutton><ocpbutton>7</ocpbutton></reportocpbutton>"
                             "<reportcalibrateend><magnificationtestresultfront>pass</magnificationtestresultfront>"
                             "<magnificationtestresultrear>fail 3</magnificationtestresultrear></reportcalibrateend>"),
            0);
  EXPECT_EQ(Db()->ConfigGetNumber("lampwarmuptime", DB_CONFIGTARGET_COMMON), 30u);
  EXPECT_EQ(Db()->ConfigGetNumber("ocpbutton", DB_CONFIGTARGET_COMMON), 7u);
  EXPECT_EQ(Config("magnificationtestresultfront"), "pass");
  EXPECT_EQ(Config("magnificationtestresultrear"), "fail 3");
  // The message and setup texts share the first text buffer: the later wins.
  EXPECT_EQ(Reply(kSuccess + "<reportmessage><a>1</a></reportmessage>"), 0);
  // The buffer holds what stands inside the report element, inner tags included, without the
  // reportmessage wrapper.
  EXPECT_STREQ(Db()->GetData(false), "<a>1</a>");
  EXPECT_EQ(Reply(kSuccess + "<reportmessage>m</reportmessage><reportsetupend><setup>s</setup></reportsetupend>"), 0);
  EXPECT_STREQ(Db()->GetData(false), "<setup>s</setup>");
}

// Reports accepted without effect change no setting, list or range.
TEST_F(DevReportMeter, AcceptedReportsChangeNothing) {
  // Starts with the current value 0 and the range 0 to 300, all different from what the reports
  // below offer.
  CDbDatum* p = MakeSetting(DB_ID_TRANSPORTTIMEOUT, 0, 300);
  ASSERT_TRUE(p);
  // The value 5 and the range 10 to 20 would show up in the checks below if either report were
  // applied.
  EXPECT_EQ(Reply(kSuccess +
                  "<reportenum><id>transporttimeout</id><value>5</value></reportenum>"
                  "<reportrange><id>transporttimeout</id><rangemin>10</rangemin><rangemax>20</rangemax>"
                  "<rangestep>5</rangestep></reportrange>"
                  "<reportstring><id>transporttimeout</id><stringmaxlength>3</stringmaxlength></reportstring>"
                  "<reportcalibrate><calibrationtimeout>9</calibrationtimeout></reportcalibrate>"
                  "<reportcommands><command>scan</command></reportcommands>"
                  "<reportsimulationflatbed><id>x</id></reportsimulationflatbed>"
                  "<setcontext><context>front</context></setcontext>"),
            0);
  EXPECT_EQ(Current(DB_ID_TRANSPORTTIMEOUT), 0);
  EXPECT_EQ(Db()->RangeGetCurrentMin(p), 0);
  EXPECT_EQ(Db()->RangeGetCurrentMax(p), 300);
}
