// The writer's health checks over a real database, with the test as the UI
// program: the device's on-line state, and while scanning the scan source
// and the images transferred; they take their ids from the writer's one
// counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_def.h"
#include "db_testdb.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guilink_seam.h"
#include "drv_guiui.h"
#include "os_coslocale.h"

namespace {

struct HealthCase {
  // An enum value of DB_ID_DEVICEONLINE, stored in the database before the bridge starts.
  int iOnline;
  bool blScanning;
  // Every fragment must occur in the first health check; the newlines and tabs inside a fragment
  // are part of the match, so a change in the writer's indentation fails the test.
  std::vector<const char*> vszExpected;
};

}  // namespace

// Each case gets a fresh database, UI and bridge, so the ids start again at 1 and both cases can
// expect the same two numbers.
TEST(DrvGuiHealth, TheHealthCheckTellsTheDeviceStateAndTheScanProgress) {
  const HealthCase ahealthcase[] = {
      {DB_ID_DEVICEONLINE_ENUM_FALSE, false, {"<id>deviceonline</id>\n\t\t<value>false</value>"}},
      {DB_ID_DEVICEONLINE_ENUM_TRUE,
       true,
       {"<id>deviceonline</id>\n\t\t<value>true</value>", "<id>scansource</id>",
        "<id>imagestransferred</id>\n\t\t<value>0</value>\n\t\t<text>0</text>",
        "<id>cancel_scanning</id>\n\t\t<value>cancel_scanning</value>"}},
  };
  // Set before any bridge starts, so that two health checks arrive soon after each connect.
  DrvGuiSetHealthCheckPeriodsForTest(20, 20);
  for (const HealthCase& healthcase : ahealthcase) {
    DbTestDatabase database(0, true);
    database->SetModelName(1, "SIMDUPLEX1");
    database->SetCurrentLongFromId(DB_ID_DEVICEONLINE, healthcase.iOnline, true);
    DrvGuiTestUi ui;
    CDrvGuiImpl bridge(&database.Db(), nullptr, nullptr, ui.Program().c_str());
    // Set before START, so that the very first health check already reports the scan.
    bridge.SetScanning(healthcase.blScanning);
    ASSERT_EQ(bridge.Action(DRV_GUIACTION_START, nullptr), 0);
    ASSERT_TRUE(ui.Connect());
    // The two reads take successive tasks from the link: the first must carry id 1 and the second
    // id 2, so any other numbered task sent ahead of them would break the expectations below.
    std::string strFirst = ui.ReadUntil("<notifydevicestatus>");
    std::string strSecond = ui.ReadUntil("<notifydevicestatus>");
    for (const char* sz : healthcase.vszExpected) EXPECT_NE(strFirst.find(sz), std::string::npos) << strFirst;
    EXPECT_NE(strFirst.find("id='00000000000000000001'"), std::string::npos) << strFirst;
    EXPECT_NE(strSecond.find("id='00000000000000000002'"), std::string::npos) << strSecond;
    ui.Leave();
  }
  // The periods belong to no single bridge and outlast the loop, so both are set to 0 for the
  // tests that follow in this process.
  DrvGuiSetHealthCheckPeriodsForTest(0, 0);
}

// While scanning, the scan source and the cancel line carry the label
// table's texts in the current language.
TEST(DrvGuiHealth, TheScanningHealthCheckCarriesTheLabelTexts) {
  const struct {
    const char* szLanguage;
    // Any one of the three is accepted, since the test does not fix which source the bridge
    // reports.
    std::vector<std::string> vstrSource;  // "scanningfromadf", "scanningfromflatbed", "detectingscansource"
    const char* szCancel;                 // "cancel_scanning"
  } acase[] = {
      {"en_usa", {"Scanning from the feeder", "Scanning from the flatbed", "Detecting the scan source"}, "Cancel scanning"},
      {"de_deu", {"Scannen aus dem Einzug", "Scannen vom Flachbett", "Scanquelle wird erkannt"}, "Scannen abbrechen"},
  };
  DrvGuiSetHealthCheckPeriodsForTest(20, 20);
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szLanguage);
    DbTestDatabase database(0, true);
    // The language has to be current before UpdateLabels, which fills the database's labels from
    // it; the bridge starts only afterwards.
    ASSERT_EQ(g_poslocale->SetLanguage(c.szLanguage), OS_STS_SUCCESS);
    ASSERT_EQ(database->UpdateLabels(), OS_STS_SUCCESS);
    database->SetModelName(1, "SIMDUPLEX1");
    database->SetCurrentLongFromId(DB_ID_DEVICEONLINE, DB_ID_DEVICEONLINE_ENUM_TRUE, true);
    DrvGuiTestUi ui;
    CDrvGuiImpl bridge(&database.Db(), nullptr, nullptr, ui.Program().c_str());
    bridge.SetScanning(true);
    ASSERT_EQ(bridge.Action(DRV_GUIACTION_START, nullptr), 0);
    ASSERT_TRUE(ui.Connect());
    const std::string str = ui.ReadUntil("<notifydevicestatus>");
    const size_t atSource = str.find("<id>scansource</id>");
    ASSERT_NE(atSource, std::string::npos) << str;
    // Searching from the scansource id skips the texts of earlier entries, and 6 is the length of
    // "<text>", so the cut starts at the label's first character.
    const size_t atText = str.find("<text>", atSource) + 6;
    const std::string strSource = str.substr(atText, str.find("</text>", atText) - atText);
    bool blKnown = false;
    // rfind with position 0 matches only at the start, so "Scanning from the feeder" followed by
    // more text still counts, while the label further inside does not.
    for (const std::string& strLabel : c.vstrSource) blKnown = blKnown || strSource.rfind(strLabel, 0) == 0;
    EXPECT_TRUE(blKnown) << strSource;
    // Unlike the source, the cancel text must be the whole element, because the closing tag is
    // part of the match.
    EXPECT_NE(str.find(std::string("<value>cancel_scanning</value>\n\t\t<text>") + c.szCancel + "</text>"),
              std::string::npos)
        << str;
    ui.Leave();
  }
  DrvGuiSetHealthCheckPeriodsForTest(0, 0);
}
