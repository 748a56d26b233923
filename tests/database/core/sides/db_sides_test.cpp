// Tests of the sides and image kinds: carrying a value to the partner in
// the other image kind or on the other side, copying a whole bin, keeping
// IMAGESDIFFERENT in step with the cameras, links, counts and comparisons.
#include <gtest/gtest.h>

#include "db_cdbnotify.h"
#include "db_deviceheaders.h"
#include "db_testdb.h"
#include "db_testsettings.h"

namespace {

constexpr int NONE = 1, PACKBITS = 2, GROUP4 = 6, JPEG = 7;

// Camera settings in the four bins: COMPRESSION with the lists of each
// image kind, BRIGHTNESS as a range, AUTOCOLORIGNOREBACKGROUND as a switch;
// the machine switches of sides and images, one-sided front input.
class Sides : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int b = 2; b <= 5; b++) {
      const bool blColour = b >= 4;
      m_apCompression[b] = DbTestEnum(DB_ID_COMPRESSION, b, {NONE, PACKBITS, blColour ? JPEG : GROUP4}, NONE);
      m_apBrightness[b] = DbTestRange(DB_ID_BRIGHTNESS, b, 100, 0, 200, 10);
      m_apBackground[b] = DbTestSwitch(DB_ID_AUTOCOLORIGNOREBACKGROUND, b, 1);
      m_apCamera[b] = DbTestSwitch(DB_ID_CAMERAENABLE, b, b == 2 ? 2 : 1);
    }
    m_pImages = DbTestSwitch(DB_ID_IMAGESDIFFERENT, DB_BIN_MACHINE, 1);
    m_pSides = DbTestSwitch(DB_ID_SIDESDIFFERENT, DB_BIN_MACHINE, 1);
    m_pInput = DbTestEnum(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE, {1, 2, 3}, 2);
  }
  bool Logged(const char* a_sz) { return m_db.Services().Log().Has(a_sz); }

  DbTestDatabase m_db{1};
  CDbEnum* m_apCompression[6] = {};
  CDbRange* m_apBrightness[6] = {};
  CDbEnum* m_apBackground[6] = {};
  CDbEnum* m_apCamera[6] = {};
  CDbEnum* m_pImages = nullptr;
  CDbEnum* m_pSides = nullptr;
  CDbEnum* m_pInput = nullptr;
};

}  // namespace

TEST_F(Sides, CompressionFollowsTheImageKind) {
  struct Case {
    int iSrc, iDst, iValue, iStored;
  } const acase[] = {{2, 4, GROUP4, JPEG}, {5, 3, JPEG, GROUP4}, {2, 4, PACKBITS, PACKBITS}, {4, 2, JPEG, GROUP4}};
  for (const Case& c : acase) {
    m_apCompression[c.iSrc]->SetCurrentLongSimple(c.iValue);
    m_apCompression[c.iDst]->SetCurrentLongSimple(NONE);
    EXPECT_EQ(m_db->CopyImageToImage(m_apCompression[c.iDst], m_apCompression[c.iSrc]), OS_STS_SUCCESS);
    EXPECT_EQ(m_apCompression[c.iDst]->GetCurrentLongNoCallback(), c.iStored) << c.iSrc << "->" << c.iDst;
  }
  // The whole-bin copy stores the same.
  m_apCompression[2]->SetCurrentLongSimple(GROUP4);
  m_apCompression[4]->SetCurrentLongSimple(NONE);
  m_db->CopyFromSrcBinToDstBin(2, 4);
  EXPECT_EQ(m_apCompression[4]->GetCurrentLongNoCallback(), JPEG);
}

TEST_F(Sides, BadArgumentsAndMachineSettingsCopyNothing) {
  CDbDatum* p2 = m_apCompression[2];
  CDbDatum* p4 = m_apCompression[4];
  // A missing partner is never read from.
  EXPECT_EQ(m_db->CopyImageToImage(p4, nullptr), DB_STS_BADARG);
  EXPECT_TRUE(Logged("a_hdbdatumSrc is NULL..."));
  EXPECT_EQ(m_db->CopyImageToImage(nullptr, p2), OS_STS_SUCCESS);
  EXPECT_EQ(m_db->CopySideToSide(nullptr, p2), DB_STS_BADARG);
  EXPECT_TRUE(Logged("a_hdbdatumDst is NULL..."));
  EXPECT_EQ(m_db->CopySideToSide(p2, nullptr), DB_STS_BADARG);
  // Machine settings: as source of the image copy, as destination of either.
  EXPECT_EQ(m_db->CopyImageToImage(m_pSides, m_pSides), OS_STS_SUCCESS);
  EXPECT_EQ(m_db->CopySideToSide(m_pSides, m_pSides), OS_STS_SUCCESS);
  EXPECT_EQ(m_pSides->GetCurrentLongNoCallback(), 1);
  struct Case {
    CDbDatum* pDst;
    CDbDatum* pSrc;
    bool blSides;
    const char* szLog;
  } const acase[] = {
      {p4, m_apBrightness[2], false, "DB_ID's don't match...54 "},
      {p4, m_apCompression[3], false, "a_hdbdatumSrc isn't DB_BIN_BITONAL_FRONT..."},
      {m_apCompression[5], p4, false, "a_hdbdatumSrc isn't DB_BIN_BITONAL_REAR..."},
      {p4, p2, true, "a_hdbdatumSrc isn't DB_BIN_COLOR_REAR..."},
      {p2, p4, true, "a_hdbdatumSrc isn't DB_BIN_BITONAL_REAR..."},
  };
  for (const Case& c : acase) {
    const EOSSTS eossts = c.blSides ? m_db->CopySideToSide(c.pDst, c.pSrc) : m_db->CopyImageToImage(c.pDst, c.pSrc);
    EXPECT_EQ(eossts, DB_STS_BADARG) << c.szLog;
    EXPECT_TRUE(Logged(c.szLog)) << c.szLog;
  }
}

TEST_F(Sides, ValueCopiesRespectListsAccessAndLimits) {
  // A value the destination's list lacks is not carried to the other image kind.
  DbTestEnum(DB_ID_AUTOCOLORIGNOREBACKGROUND, 4, {1}, 1);
  m_apBackground[2]->SetCurrentLongSimple(2);
  EXPECT_EQ(m_db->CopyImageToImage(m_apBackground[4], m_apBackground[2]), OS_STS_SUCCESS);
  EXPECT_EQ(m_apBackground[4]->GetCurrentLongNoCallback(), 1);
  // A disabled source goes to the other side but not to the other image kind.
  m_apBrightness[2]->SetCurrentLongSimple(150);
  m_apBrightness[2]->SetAccess(DB_ACCESS_DISABLED);
  EXPECT_EQ(m_db->CopyImageToImage(m_apBrightness[4], m_apBrightness[2]), OS_STS_SUCCESS);
  EXPECT_EQ(m_apBrightness[4]->GetCurrentLongNoCallback(), 100);
  // The range's limits travel with its value.
  ASSERT_EQ(m_apBrightness[2]->SetCurrent(150, 50, 150, 50), OS_STS_SUCCESS);
  EXPECT_EQ(m_db->CopySideToSide(m_apBrightness[3], m_apBrightness[2]), OS_STS_SUCCESS);
  EXPECT_EQ(m_apBrightness[3]->GetCurrentLongNoCallback(), 150);
  EXPECT_EQ(m_apBrightness[3]->GetMin(), 50);
  EXPECT_EQ(m_apBrightness[3]->GetMax(), 150);
  EXPECT_EQ(m_apBrightness[3]->GetStep(), 50);
  // The side copy replaces the list even when the values are equal.
  DbTestEnum(DB_ID_COMPRESSION, 3, {NONE}, NONE);
  EXPECT_EQ(m_db->CopySideToSide(m_apCompression[3], m_apCompression[2]), OS_STS_SUCCESS);
  EXPECT_EQ(m_apCompression[3]->GetCurrentItemCount(), 3);
  EXPECT_EQ(m_apCompression[3]->HasCurrentItem(GROUP4), 1);
  // Nothing goes to a destination that is not in this database.
  m_apBrightness[5]->SetAccess(DB_ACCESS_UNDEFINED);
  m_apBrightness[4]->SetCurrentLongSimple(20);
  EXPECT_EQ(m_db->CopySideToSide(m_apBrightness[5], m_apBrightness[4]), OS_STS_SUCCESS);
  EXPECT_EQ(m_apBrightness[5]->GetCurrentLongNoCallback(), 100);
  // ECDO goes straight in, whatever the destination lists.
  CDbEnum* pEcdo2 = DbTestEnum(DB_ID_ECDO, 2, {2, 3}, 3);
  CDbEnum* pEcdo4 = DbTestEnum(DB_ID_ECDO, 4, {2}, 2);
  EXPECT_EQ(m_db->CopyImageToImage(pEcdo4, pEcdo2), OS_STS_SUCCESS);
  EXPECT_EQ(pEcdo4->GetCurrentLongNoCallback(), 3);
}

TEST_F(Sides, AMultipleColourDropoutBecomesNoneWhereItIsNotListed) {
  DbEcdoHeader* pdbecdoheader = (DbEcdoHeader*)m_db->DeviceGetEcdoHeader();
  ASSERT_NE(pdbecdoheader, nullptr);
  pdbecdoheader[0] = DbEcdoHeader{3, "file01", "file01", "File 1", "single"};
  pdbecdoheader[1] = DbEcdoHeader{4, "file02", "file02", "File 2", "zmcdo"};
  const int MULTI = 4;
  CDbEnum* apEcdo[6] = {};
  for (int b = 2; b <= 5; b++) apEcdo[b] = DbTestEnum(DB_ID_ECDO, b, {2, 3}, 2);
  DbTestEnum(DB_ID_ECDO, 2, {2, 3, MULTI}, MULTI);
  EXPECT_EQ(m_db->CopyImageToImage(apEcdo[4], apEcdo[2]), OS_STS_SUCCESS);
  EXPECT_EQ(apEcdo[4]->GetCurrentLongNoCallback(), 2);
  EXPECT_EQ(m_db->CopySideToSide(apEcdo[3], apEcdo[2]), OS_STS_SUCCESS);
  EXPECT_EQ(apEcdo[3]->GetCurrentLongNoCallback(), 2);
  // Where it is listed, or for a single-colour dropout, the value itself goes.
  apEcdo[3]->AddCurrentItem(MULTI);
  EXPECT_EQ(m_db->CopySideToSide(apEcdo[3], apEcdo[2]), OS_STS_SUCCESS);
  EXPECT_EQ(apEcdo[3]->GetCurrentLongNoCallback(), MULTI);
  apEcdo[2]->SetCurrentLongSimple(3);
  EXPECT_EQ(m_db->CopyImageToImage(apEcdo[4], apEcdo[2]), OS_STS_SUCCESS);
  EXPECT_EQ(apEcdo[4]->GetCurrentLongNoCallback(), 3);
  // The bin copy gives a colour bin none for it.
  apEcdo[2]->SetCurrentLongSimple(MULTI);
  m_db->CopyFromSrcBinToDstBin(2, 4);
  EXPECT_EQ(apEcdo[4]->GetCurrentLongNoCallback(), 2);
}

TEST_F(Sides, BinCopyTakesWhatTheDestinationAccepts) {
  m_apCompression[2]->SetCurrentLongSimple(PACKBITS);
  m_apBrightness[2]->SetCurrentLongSimple(180);
  m_apBrightness[2]->SetAccess(DB_ACCESS_READWRITEDISABLED);
  // A pair of sides needs a duplex model.
  m_db->CopyFromSrcBinToDstBin(2, 3);
  EXPECT_EQ(m_apBrightness[3]->GetCurrentLongNoCallback(), 100);
  m_db->ConfigAdd("duplex", DB_CONFIGTARGET_COMMON);
  m_db->CopyFromSrcBinToDstBin(2, 3);
  EXPECT_EQ(m_apBrightness[3]->GetCurrentLongNoCallback(), 180);
  EXPECT_EQ(m_apBrightness[3]->GetAccess(), DB_ACCESS_READWRITEDISABLED);
  EXPECT_EQ(m_apCamera[3]->GetCurrentLongNoCallback(), 2);  // cameras go to the other side

  // To the other image kind: no camera switch, no pixel flavor, nothing the
  // destination refuses; a selection list is reported and left as it was.
  DbTestSwitch(DB_ID_PIXELFLAVOR, 2, 2);
  CDbEnum* pFlavor4 = DbTestSwitch(DB_ID_PIXELFLAVOR, 4, 1);
  m_apBackground[2]->SetCurrentLongSimple(2);
  m_apBackground[2]->SetSelectionList(true);
  m_apBrightness[4]->SetCurrent(100, 0, 150, 10);
  m_db->CopyFromSrcBinToDstBin(2, 4);
  EXPECT_EQ(m_apCompression[4]->GetCurrentLongNoCallback(), PACKBITS);
  EXPECT_EQ(m_apBrightness[4]->GetCurrentLongNoCallback(), 100);
  EXPECT_EQ(m_apCamera[4]->GetCurrentLongNoCallback(), 1);
  EXPECT_EQ(pFlavor4->GetCurrentLongNoCallback(), 1);
  EXPECT_EQ(m_apBackground[4]->GetCurrentLongNoCallback(), 1);
  EXPECT_TRUE(Logged("Selection list AUTOCOLORIGNOREBACKGROUND not copied from bin 2 to bin 4..."));
  // A setting missing from a bin is skipped, never read or written.
  CDbDatum* pKept = CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 5);
  CDbDatum::SetSlot(0, DB_ID_BRIGHTNESS, 5, nullptr);
  m_apBrightness[3]->SetAccess(DB_ACCESS_UNDEFINED);
  m_db->CopyFromSrcBinToDstBin(4, 5);
  m_db->CopyFromSrcBinToDstBin(3, 2);
  CDbDatum::SetSlot(0, DB_ID_BRIGHTNESS, 5, pKept);
  EXPECT_EQ(m_apBrightness[2]->GetCurrentLongNoCallback(), 180);
  // Bins outside the cameras and equal bins copy nothing.
  m_db->CopyFromSrcBinToDstBin(1, 4);
  m_db->CopyFromSrcBinToDstBin(4, 4);
  m_db->CopyFromSrcBinToDstBin(2, 6);
}

TEST_F(Sides, ImagesDifferentFollowsTheCamerasAndCopiesOnce) {
  // Only bitonal front enabled: images alike. Falling from true to false
  // arms one copy of the enabled kind to the other.
  m_pImages->SetCurrentLongSimple(2);
  EXPECT_EQ(m_db->FixImagesDifferent(false), OS_STS_SUCCESS);
  EXPECT_EQ(m_pImages->GetCurrentLongNoCallback(), 1);
  EXPECT_EQ(m_db->GetCopyImages(), 1);
  m_apBrightness[2]->SetCurrentLongSimple(30);
  m_db->CopyImagesDifferent(false);
  EXPECT_EQ(m_apBrightness[4]->GetCurrentLongNoCallback(), 30);
  EXPECT_EQ(m_db->GetCopyImages(), 0);
  EXPECT_EQ(m_db->NotifyGetImagesCount(), 0);
  m_apBrightness[2]->SetCurrentLongSimple(40);
  m_db->CopyImagesDifferent(false);
  EXPECT_EQ(m_apBrightness[4]->GetCurrentLongNoCallback(), 30);
  m_db->CopyImagesDifferent(true);
  EXPECT_EQ(m_apBrightness[4]->GetCurrentLongNoCallback(), 40);
  // No-copy callers do not arm it.
  m_pImages->SetCurrentLongSimple(2);
  m_db->FixImagesDifferent(true);
  EXPECT_EQ(m_db->GetCopyImages(), 0);

  // Both cameras of a side, colour detection or a toggle patch make them differ.
  m_apCamera[4]->SetCurrentLongSimple(2);
  m_apCamera[3]->SetCurrentLongSimple(1);
  m_db->FixImagesDifferent(false);
  EXPECT_EQ(m_pImages->GetCurrentLongNoCallback(), 2);
  m_apCamera[4]->SetCurrentLongSimple(1);
  for (int b = 2; b <= 5; b++) DbTestEnum(DB_ID_AUTOCOLORCONTENT, b, {1, 2}, b == 5 ? 2 : 1);
  m_db->FixImagesDifferent(false);
  EXPECT_EQ(m_pImages->GetCurrentLongNoCallback(), 2);
  for (int b = 2; b <= 5; b++) DbTestEnum(DB_ID_AUTOCOLORCONTENT, b, {1, 2}, 1);
  CDbEnum* pToggle = DbTestEnum(DB_ID_TOGGLEPATCH, DB_BIN_MACHINE, {1, 2}, 2);
  m_db->FixImagesDifferent(true);
  EXPECT_EQ(m_pImages->GetCurrentLongNoCallback(), 2);
  pToggle->SetCurrentLongSimple(1);
  m_db->FixImagesDifferent(true);
  EXPECT_EQ(m_pImages->GetCurrentLongNoCallback(), 1);
  // Without the setting there is nothing to fix.
  m_pImages->SetAccess(DB_ACCESS_UNDEFINED);
  EXPECT_EQ(m_db->FixImagesDifferent(false), OS_STS_SUCCESS);
}

TEST_F(Sides, SidesAlikeCarryTheActiveSideOver) {
  m_db->ConfigAdd("duplex", DB_CONFIGTARGET_COMMON);
  m_pInput->SetCurrentLongSimple(3);
  m_apBrightness[3]->SetCurrentLongSimple(70);
  m_apBrightness[5]->SetCurrentLongSimple(80);
  m_db->CopySidesDifferent();
  EXPECT_EQ(m_apBrightness[2]->GetCurrentLongNoCallback(), 70);
  EXPECT_EQ(m_apBrightness[4]->GetCurrentLongNoCallback(), 80);
  EXPECT_EQ(m_db->NotifyGetSidesCount(), 0);
  // Sides that differ are left alone.
  m_pSides->SetCurrentLongSimple(2);
  m_apBrightness[3]->SetCurrentLongSimple(90);
  m_db->CopySidesDifferent();
  EXPECT_EQ(m_apBrightness[2]->GetCurrentLongNoCallback(), 70);
}

TEST_F(Sides, LinksFollowTheDifferentSwitches) {
  CDbDatum* pCamera2 = m_apCamera[2];
  EXPECT_EQ(m_db->GetLinkedSide(pCamera2), m_apCamera[3]);
  EXPECT_EQ(m_db->GetLinkedImage(pCamera2), m_apCamera[4]);
  // The UI program links the camera switch only for two-sided input.
  m_db->SetDbState(DB_STATE_FORCEUI);
  EXPECT_EQ(m_db->GetLinkedSide(pCamera2), nullptr);
  EXPECT_EQ(m_db->GetLinkedSide(m_apBrightness[2]), m_apBrightness[3]);
  m_pInput->SetCurrentLongSimple(1);
  EXPECT_EQ(m_db->GetLinkedSide(pCamera2), m_apCamera[3]);
  m_db->ClearDbState(DB_STATE_FORCEUI);
  m_pSides->SetCurrentLongSimple(2);
  m_pImages->SetCurrentLongSimple(2);
  EXPECT_EQ(m_db->GetLinkedSide(pCamera2), nullptr);
  EXPECT_EQ(m_db->GetLinkedImage(pCamera2), nullptr);
  m_pImages->SetCurrentLongSimple(1);
  // A missing partner, a machine setting and no setting at all give null.
  m_apBrightness[4]->SetAccess(DB_ACCESS_UNDEFINED);
  EXPECT_EQ(m_db->GetLinkedImage(m_apBrightness[2]), nullptr);
  EXPECT_EQ(m_db->CopyImageToImage(m_apBrightness[4], m_db->GetLinkedImage(m_apBrightness[2])), DB_STS_BADARG);
  EXPECT_EQ(m_db->GetLinkedImage(m_pInput), nullptr);
  EXPECT_EQ(m_db->GetLinkedSide(nullptr), nullptr);
  EXPECT_TRUE(Logged("Bad a_hdbdatum..."));
}

TEST_F(Sides, CamerasAreCountedAndCompared) {
  for (int b = 2; b <= 5; b++) m_apCamera[b]->SetCurrentLongSimple(2);
  EXPECT_EQ(m_db->GetNumCameraEnable(), 2);
  m_pInput->SetCurrentLongSimple(1);
  EXPECT_EQ(m_db->GetNumCameraEnable(), 4);
  m_apCamera[5]->SetCurrentLongSimple(1);
  EXPECT_EQ(m_db->GetNumCameraEnable(), 3);

  EXPECT_TRUE(m_db->IsFrontAndRearIdentical(3));
  m_apBrightness[5]->SetCurrentLongSimple(120);
  EXPECT_TRUE(m_db->IsFrontAndRearIdentical(2));
  EXPECT_FALSE(m_db->IsFrontAndRearIdentical(4));
  EXPECT_TRUE(Logged("BRIGHTNESS doesn't match: F=100 R=120"));
  EXPECT_FALSE(m_db->IsFrontAndRearIdentical(6));
  EXPECT_TRUE(Logged("Unrecognized edbbin...6"));

  CDbEnum* pWindowBin = DbTestEnum(DB_ID_WINDOWBIN, DB_BIN_MACHINE, {0, 1, 2, 3}, 0);
  const int aiIndex[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; i++) {
    pWindowBin->SetCurrentLongSimple(i);
    EXPECT_EQ(m_db->GetCameraIndex(), aiIndex[i]);
  }
}
