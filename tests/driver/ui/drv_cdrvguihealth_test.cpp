// The writer's health checks over a real database, with the test as the UI
// program: the device's on-line state, and while scanning the scan source
// and the images transferred; they take their ids from the writer's one
// counter.
#include <gtest/gtest.h>

#include <string>

#include "db_def.h"
#include "db_testdb.h"
#include "drv_cdrvguiimpl.h"
#include "drv_guilink_seam.h"
#include "drv_guiui.h"

namespace {

struct HealthCase {
  int iOnline;
  bool blScanning;
  std::vector<const char*> vszExpected;
};

}  // namespace

TEST(DrvGuiHealth, TheHealthCheckTellsTheDeviceStateAndTheScanProgress) {
  const HealthCase ahealthcase[] = {
      {DB_ID_DEVICEONLINE_ENUM_FALSE, false, {"<id>deviceonline</id>\n\t\t<value>false</value>"}},
      {DB_ID_DEVICEONLINE_ENUM_TRUE,
       true,
       {"<id>deviceonline</id>\n\t\t<value>true</value>", "<id>scansource</id>",
        "<id>imagestransferred</id>\n\t\t<value>0</value>\n\t\t<text>0</text>",
        "<id>cancel_scanning</id>\n\t\t<value>cancel_scanning</value>"}},
  };
  DrvGuiSetHealthCheckPeriodsForTest(20, 20);
  for (const HealthCase& healthcase : ahealthcase) {
    DbTestDatabase database(0, true);
    database->SetModelName(1, "SIMDUPLEX1");
    database->SetCurrentLongFromId(DB_ID_DEVICEONLINE, healthcase.iOnline, true);
    DrvGuiTestUi ui;
    CDrvGuiImpl bridge(&database.Db(), nullptr, nullptr, ui.Program().c_str());
    bridge.SetScanning(healthcase.blScanning);
    ASSERT_EQ(bridge.Action(DRV_GUIACTION_START, nullptr), 0);
    ASSERT_TRUE(ui.Connect());
    std::string strFirst = ui.ReadUntil("<notifydevicestatus>");
    std::string strSecond = ui.ReadUntil("<notifydevicestatus>");
    for (const char* sz : healthcase.vszExpected) EXPECT_NE(strFirst.find(sz), std::string::npos) << strFirst;
    EXPECT_NE(strFirst.find("id='00000000000000000001'"), std::string::npos) << strFirst;
    EXPECT_NE(strSecond.find("id='00000000000000000002'"), std::string::npos) << strSecond;
    ui.Leave();
  }
  DrvGuiSetHealthCheckPeriodsForTest(0, 0);
}
