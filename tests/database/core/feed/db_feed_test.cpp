// Tests of the feed and scan-source decisions: flatbed or not, feeder-only
// sources, the device side and its type text, the feeder-loaded cache and
// the folded sleeve.
#include <gtest/gtest.h>

#include "db_cdbenum.h"
#include "db_feed_seam.h"
#include "db_testdb.h"

namespace {

// Checks the database's choice between feeder and flatbed and what hangs on it: the device type
// text, the feeder-loaded reading and the folded sleeve. The tests build just the settings they
// need as window-0 enumerations in a fresh test database, then overwrite their current values
// directly and ask the database for its decision. Settings, states and configuration keys last
// until a test changes them, so the order of steps within a test matters.
CDbEnum* MakeEnum(int a_iId, int a_iBin, std::initializer_list<int> a_list, int a_iCurrent) {
  CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, a_iBin));
  p->InitEnumLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iCurrent);
  for (int i : a_list) {
    p->AddDefaultItem(i);
    p->AddCurrentItem(i);
  }
  return p;
}

// Stores past the object's list: the tests put paper source 14 into a list of 1 to 3 and firmware
// 7 into a list of 1 and 2.
void Set(int a_iId, int a_iValue) { CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->SetCurrentLongSimple(a_iValue); }

// Only the feeder-loaded test registers the callback that counts here, so it can expect exact
// totals.
int s_iFeederCalls = 0;
// Reports success without touching the value, so a fresh read yields whatever Set stored last.
EOSSTS CountFeederRead(void*) {
  s_iFeederCalls++;
  return OS_STS_SUCCESS;
}

}  // namespace

TEST(DbFeed, FlatbedOrFeeder) {
  DbTestDatabase db;
  MakeEnum(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, {1, 2, 3}, 2);
  MakeEnum(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE, {1, 2, 3}, 1);
  MakeEnum(DB_ID_PREVIEWMODE, DB_BIN_MACHINE, {1, 2}, 1);
  MakeEnum(DB_ID_PREVIEWIMAGEACQUIRE, DB_BIN_MACHINE, {1, 2}, 2);
  // Each row pits a stronger input against weaker ones. In the second, force 1 gives the feeder
  // although the paper source is 3 (platen) and the flatbed scan state is set.
  struct Case {
    const char* szWhat;
    int iForce, iPaperSource, iInput, iPreview, iAcquire;
    bool blScanSourceFlatbed, blState6, blState9, blHasFlatbed, blExpected;
  } acase[] = {
      {"forced flatbed beats ADF", 2, 2, 1, 1, 2, false, false, false, true, true},
      {"forced feeder beats PLATEN", 1, 3, 1, 1, 2, true, true, false, true, false},
      {"never the flatbed", 0, 3, 1, 1, 2, true, true, true, true, false},
      {"no flatbed on the model", 0, 3, 1, 1, 2, false, false, false, false, false},
      {"platen", 0, 3, 1, 1, 2, false, false, false, true, true},
      {"one-sided rear before platen", 0, 3, 3, 1, 2, false, false, false, true, false},
      {"the device layer decided", 0, 2, 1, 1, 2, false, true, false, true, true},
      {"preview without acquiring follows the source", 0, 2, 3, 2, 1, true, false, false, true, true},
      {"preview without acquiring, feeder source", 0, 3, 1, 2, 1, false, true, false, true, false},
  };
  for (const Case& c : acase) {
    db->SetEdbidFirmwareForceDownload(c.iForce);
    Set(DB_ID_PAPERSOURCE, c.iPaperSource);
    Set(DB_ID_INPUTDOCUMENT, c.iInput);
    Set(DB_ID_PREVIEWMODE, c.iPreview);
    Set(DB_ID_PREVIEWIMAGEACQUIRE, c.iAcquire);
    // With preview 2 and acquire 1 this decides instead of the paper source: flatbed wins over
    // paper source 2, and the default gives the feeder despite 3.
    db->SetScanSource(c.blScanSourceFlatbed ? DB_SCANSOURCE_FLATBED : DB_SCANSOURCE_DEFAULT);
    // One database serves all rows, so a state must be cleared as well as set, or it would leak
    // into the next row.
    c.blState6 ? db->SetDbState(DB_STATE_FLATBEDSCAN) : db->ClearDbState(DB_STATE_FLATBEDSCAN);
    c.blState9 ? db->SetDbState(DB_STATE_NOFLATBED) : db->ClearDbState(DB_STATE_NOFLATBED);
    EXPECT_EQ(db->NeedScanFromFlatbed(c.blHasFlatbed), c.blExpected) << c.szWhat;
  }
  // The configuration tells about the flatbed when the caller does not know.
  db->SetEdbidFirmwareForceDownload(0);
  db->ClearDbState(DB_STATE_NOFLATBED);
  Set(DB_ID_INPUTDOCUMENT, 1);
  Set(DB_ID_PREVIEWMODE, 1);
  Set(DB_ID_PAPERSOURCE, 3);
  EXPECT_FALSE(db->NeedScanFromFlatbed(false));
  // Added only after the table, because the key would turn the "no flatbed on the model" row true.
  db->ConfigAdd("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
  EXPECT_TRUE(db->NeedScanFromFlatbed(false));
}

TEST(DbFeed, FeederOnlySourcesAndTheDeviceSide) {
  DbTestDatabase db;
  MakeEnum(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, {1, 2, 3}, 2);
  // Indexed by paper source: 2, 4 to 7 and 12 are feeder-only. The ends, 0 and 14, are unknown
  // values, which give false and a log line.
  const bool ablExpected[] = {false, false, true, false, true, true, true, true, false, false, false, false, true, false, false};
  for (int i = 0; i <= 14; i++) {
    Set(DB_ID_PAPERSOURCE, i);
    EXPECT_EQ(db->IsPapersourceADFSpecific(), ablExpected[i]) << i;
  }
  EXPECT_TRUE(db.Services().Log().Has("Unknown papersource...0"));
  EXPECT_TRUE(db.Services().Log().Has("Unknown papersource...14"));

  MakeEnum(DB_ID_FIRMWARE, DB_BIN_MACHINE, {1, 2}, 1);
  EXPECT_STREQ(db->GetCurrentDeviceType(), "adf");
  Set(DB_ID_FIRMWARE, 2);
  EXPECT_STREQ(db->GetCurrentDeviceType(), "");
  db->ConfigSetString("devicetypeflatbed", "flatbedunit", DB_CONFIGTARGET_COMMON);
  EXPECT_STREQ(db->GetCurrentDeviceType(), "flatbedunit");
  // The device type text set above is still configured, so this shows that the inquiry key takes
  // precedence over it.
  db->ConfigAdd("inquiryflatbed", DB_CONFIGTARGET_COMMON);
  EXPECT_STREQ(db->GetCurrentDeviceType(), "flatbedviaadf");
  Set(DB_ID_FIRMWARE, 7);
  // An unrecognized value is logged but still returned unchanged.
  EXPECT_EQ(db->GetFirmware(), 7);
  EXPECT_TRUE(db.Services().Log().Has("Unrecognized firmware...7"));
}

TEST(DbFeed, FeederLoadedIsReadAtMostEveryTwoSeconds) {
  DbTestDatabase db;
  MakeEnum(DB_ID_FEEDERLOADED, DB_BIN_MACHINE, {1, 2}, 2);
  ASSERT_EQ(db->RegisterCallback(DB_CALLBACK_GETLONG, DB_ID_FEEDERLOADED, DB_BIN_MACHINE, CountFeederRead, nullptr),
            OS_STS_SUCCESS);
  EXPECT_EQ(db->GetFeederLoaded(), 2);
  // The stored value changes behind the cache, so the old 2 coming back proves that no new read
  // was made.
  Set(DB_ID_FEEDERLOADED, 1);
  EXPECT_EQ(db->GetFeederLoaded(), 2);
  EXPECT_EQ(s_iFeederCalls, 1);
  DbFeedMoveClock(1000);
  EXPECT_EQ(db->GetFeederLoaded(), 2) << "read again within the two seconds";
  EXPECT_EQ(s_iFeederCalls, 1);
  // Brings the moved time to 1000 + 1000 = 2000; at exactly two seconds the value is read again.
  DbFeedMoveClock(1000);
  EXPECT_EQ(db->GetFeederLoaded(), 1);
  EXPECT_EQ(s_iFeederCalls, 2);
}

TEST(DbFeed, AFoldedSleeveNeedsOneImagePerSide) {
  DbTestDatabase db;
  CDbEnum* pSleeve = MakeEnum(DB_ID_SLEEVEDOCUMENT, DB_BIN_MACHINE, {1, 2, 3}, 2);
  MakeEnum(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE, {1, 2, 3}, 2);
  // Indexed by bin number, so entries 0 and 1 stay null.
  CDbEnum* apCamera[6] = {};
  for (int b = DB_BIN_BITONAL_FRONT; b <= DB_BIN_COLOR_REAR; b++) apCamera[b] = MakeEnum(DB_ID_CAMERAENABLE, b, {1, 2}, 1);
  struct Case {
    int iInput;
    // 2 is on and 1 is off; bins 2 and 4 are the front cameras, 3 and 5 the rear.
    int aiEnabled[4];  // bins 2-5
    int iToggle, iAutoColor;
    int iExpected;
  } acase[] = {
      {2, {2, 1, 2, 1}, 0, 0, 1},  // one-sided, both front cameras: set back
      {2, {2, 2, 1, 2}, 0, 0, 2},  // one-sided, one front and both rear: stays
      {1, {2, 2, 1, 2}, 0, 0, 1},  // two-sided, both rear: set back
      {1, {2, 2, 1, 1}, 0, 0, 2},  // two-sided, one per side: stays
      {1, {2, 2, 1, 1}, 2, 0, 1},  // toggle patch on
      {1, {2, 2, 1, 1}, 0, 3, 1},  // automatic colour on
  };
  CDbEnum* pToggle = MakeEnum(DB_ID_TOGGLEPATCH, DB_BIN_MACHINE, {1, 2}, 1);
  // The automatic colour object is made only by the row that needs it and then stays, so that row
  // has to come last.
  for (const Case& c : acase) {
    // An earlier row may have set the sleeve back to 1.
    pSleeve->SetCurrentLongSimple(2);
    Set(DB_ID_INPUTDOCUMENT, c.iInput);
    for (int b = 0; b < 4; b++) apCamera[b + 2]->SetCurrentLongSimple(c.aiEnabled[b]);
    pToggle->SetCurrentLongSimple(c.iToggle ? c.iToggle : 1);
    // A camera setting: found in the bin of the current window bin.
    if (c.iAutoColor) MakeEnum(DB_ID_AUTOCOLORCONTENT, DB_BIN_BITONAL_FRONT, {1, 3}, c.iAutoColor);
    db->ValidateSleeveDocument();
    EXPECT_EQ(pSleeve->GetCurrentLongNoCallback(), c.iExpected) << c.iInput << c.iToggle << c.iAutoColor;
  }
}
