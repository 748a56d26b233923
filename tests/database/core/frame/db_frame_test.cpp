// Tests of the frame geometry: the size table and presets, rotated frames on
// the page, custom sizes from the configuration, limits from the physical
// height, counted crop boxes, cropping modes and image counts.
#include <gtest/gtest.h>

#include <string>

#include "db_cdbenum.h"
#include "db_cdbframe.h"
#include "db_cdbrange.h"
#include "db_testdb.h"
#include "os_coscfg_keys.h"

namespace {

CDbEnum* MakeEnum(int a_iId, int a_iBin, std::initializer_list<int> a_list, int a_iCurrent) {
  CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, a_iBin));
  p->InitEnumLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent,
                  a_iCurrent);
  for (int i : a_list) {
    p->AddDefaultItem(i);
    p->AddCurrentItem(i);
  }
  return p;
}

CDbRange* MakeRange(int a_iId, int a_iBin, int a_iCurrent, int a_iMin, int a_iMax, int a_iStep) {
  CDbRange* p = static_cast<CDbRange*>(CDbDatum::Slot(0, a_iId, a_iBin));
  p->InitRangeLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iMin,
                   a_iMax, a_iStep, a_iCurrent, a_iMin, a_iMax, a_iStep);
  return p;
}

// Width and height of a preset as the table holds them.
int Width(CDbFrame& a_frame, int a_iSize) { return a_frame.Cvt1200FromSupportedSizes(a_iSize, false, 0, 0, 112); }
int Height(CDbFrame& a_frame, int a_iSize) { return a_frame.Cvt1200FromSupportedSizes(a_iSize, false, 0, 0, 111); }

// Sets the custom-size keys N00, N01, ... (null ends the list) and loads them.
void LoadCustom(std::initializer_list<const char*> a_list) {
  unsigned u = OS_CFGTAG_N0;
  for (const char* sz : a_list) g_poscfg->Set(OS_CFGSECTION_SUPPORTEDSIZES, u++, sz);
  for (; u <= OS_CFGTAG_N50; u++) g_poscfg->Set(OS_CFGSECTION_SUPPORTEDSIZES, u, nullptr);
  CDbFrame().LoadCustomSupportedSizes();
}

}  // namespace

TEST(DbFrame, PresetsAndFramesConvertBothWays) {
  DbTestDatabase db(1);
  EXPECT_EQ(db->Convert1200FromSupportedSizes(2, true, 14400, 0, DB_ID_FRAMEXOFFSET), 2100);
  EXPECT_EQ(db->Convert1200FromSupportedSizes(2, false, 14400, 0, DB_ID_FRAMEXOFFSET), 0);
  EXPECT_EQ(db->ConvertWindowSizeFromFrame(0, 0, 16668, 23616), 8);  // B3, never ISOB3 (26)
  EXPECT_EQ(db->ConvertWindowSizeFromFrame(600, 0, 16668, 23616), 8);
  EXPECT_EQ(db->ConvertWindowSizeFromFrame(0, 12, 16668, 23616), 1);
  EXPECT_EQ(db->ConvertWindowSizeFromFrame(0, 0, 16668, 23604), 1);

  struct Case {
    int iSize;
    bool blCentre;
    int iWidth, iHeight, iId, iExpected;
  } acase[] = {
      {1, true, 5000, 7000, DB_ID_FRAMEWIDTH, 5000},     // NONE takes the caller's size
      {1, true, 5000, 7000, DB_ID_FRAMEHEIGHT, 7000},
      {1, true, 14400, 7000, DB_ID_FRAMEXOFFSET, 0},
      {66, false, 0, 0, DB_ID_FRAMEWIDTH, 5748},         // 57X88 is the table's own size
      {66, false, 0, 0, DB_ID_FRAMEHEIGHT, 8004},
      {13, true, 14400, 0, DB_ID_FRAMEXOFFSET, -32532},  // wider than the page: truncated toward zero
      {18, true, 10000, 0, DB_ID_FRAMEXOFFSET, 36},      // (10000 - 9912) / 24 = 3.67 -> 3 * 12
      {7, true, 14400, 0, DB_ID_FRAMEYOFFSET, 0},
      {0, true, 14400, 0, DB_ID_FRAMEWIDTH, 0},          // outside 1-84
      {85, true, 14400, 0, DB_ID_FRAMEWIDTH, 0},
      {-3, true, 14400, 0, DB_ID_FRAMEHEIGHT, 0},
      {2, true, 14400, 0, DB_ID_IMAGESKEWANGLE, 0},      // not a frame side
  };
  for (const Case& c : acase)
    EXPECT_EQ(db->Convert1200FromSupportedSizes(c.iSize, c.blCentre, c.iWidth, c.iHeight, c.iId), c.iExpected)
        << c.iSize << " " << c.iId;
  EXPECT_TRUE(db.Services().Log().Has("bad a_edbidsupportedsizes...85"));
  EXPECT_TRUE(db.Services().Log().Has("bad a_edbidsupportedsizes...-3"));
  EXPECT_TRUE(db.Services().Log().Has("Unrecognized frame side...142"));

  // Every defined preset finds itself again, except ISOB3, which is B3's size.
  CDbFrame frame;
  for (int i = 2; i < DB_SUPPORTEDSIZES_USER0; i++)
    EXPECT_EQ(frame.SupportedSizesFromCurrentFrame(0, 0, Width(frame, i), Height(frame, i)), i == 26 ? 8 : i) << i;

  EXPECT_EQ(frame.CvtLongFromEdbidXnativeResolution(1), 200);
  EXPECT_EQ(frame.CvtLongFromEdbidXnativeResolution(2), 300);
  EXPECT_EQ(frame.CvtLongFromEdbidXnativeResolution(3), 600);
  EXPECT_EQ(frame.CvtLongFromEdbidXnativeResolution(4), 1);
  EXPECT_TRUE(db.Services().Log().Has("Unrecognized xnativeresolution...4"));
}

TEST(DbFrame, RotatedFramesStayOnThePage) {
  DbTestServices services(1);
  CDbFrame frame;
  // Corners exactly on the page edge count as on it; one unit beyond does not.
  EXPECT_EQ(frame.IsValidFrame(400, 600, 10000, 13200, 0, 100, 100, 10400, 13800), 1);
  EXPECT_EQ(frame.IsValidFrame(401, 600, 10000, 13200, 0, 100, 100, 10400, 13800), 0);
  EXPECT_TRUE(services.Log().Has("(X1 < 0) || (X1 > a_lPhysicalWidth)"));
  EXPECT_EQ(frame.IsValidFrame(400, 601, 10000, 13200, 0, 100, 100, 10400, 13800), 0);
  EXPECT_TRUE(services.Log().Has("(Y2 < 0) || (Y2 > a_lPhysicalHeight)"));
  // A quarter turn at x = 0: corner 1 lies on the page, corner 2 left of it.
  EXPECT_EQ(frame.IsValidFrame(0, 0, 1000, 2000, 900000, 1, 1, 14400, 14400), 0);
  EXPECT_TRUE(services.Log().Has("(X2 < 0) || (X2 > a_lPhysicalWidth)"));
  EXPECT_EQ(frame.IsValidFrame(2000, 0, 1000, 2000, 900000, 1, 1, 14400, 14400), 1);

  struct Case {
    int aiArg[9];
    const char* szMessage;
  } acase[] = {
      {{-1, 0, 10, 10, 0, 1, 1, 100, 100}, "a_lFrameXoffset < 0"},
      {{0, -1, 10, 10, 0, 1, 1, 100, 100}, "a_lFrameYoffset < 0"},
      {{0, 0, 0, 10, 0, 1, 1, 100, 100}, "a_lFrameWidth <= 0"},
      {{0, 0, 10, 0, 0, 1, 1, 100, 100}, "a_lFrameHeight <= 0"},
      {{0, 0, 10, 10, 3600001, 1, 1, 100, 100}, "a_lFrameAngle out of range"},
      {{0, 0, 10, 10, 0, 11, 1, 100, 100}, "a_lFrameWidth < a_lMinWidth"},
      {{0, 0, 10, 10, 0, 1, 11, 100, 100}, "a_lFrameHeight < a_lMinHeight"},
  };
  for (const Case& c : acase) {
    const int* a = c.aiArg;
    EXPECT_EQ(frame.IsValidFrame(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), 0) << c.szMessage;
    EXPECT_TRUE(services.Log().Has(c.szMessage)) << c.szMessage;
  }
  // Huge frames are judged, not overflowed.
  EXPECT_EQ(frame.IsValidFrame(0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff, 1, 1, 1, 0x7fffffff, 0x7fffffff), 0);

  // Height below the y offset: the height itself at angle 0, unchecked.
  EXPECT_EQ(frame.GetMaxHeight(-5, -5, -5, 700, 0), 700);
  EXPECT_EQ(frame.GetMaxHeight(0, 100, 1000, 2000, 900000), 1000);
  EXPECT_EQ(frame.GetMaxHeight(0, 100, 1000, 2000, -900000), 0);
  EXPECT_EQ(frame.GetMaxHeight(0, 0, 1000, 1000, 450000), 1414);
  EXPECT_EQ(frame.GetMaxHeight(-1, 0, 1000, 1000, 450000), 0);
  EXPECT_EQ(frame.GetMaxHeight(0, 0, 1000, 1000, -3600001), 0);
  EXPECT_EQ(frame.GetMaxHeight(0, 0x7fffffff, 0x7fffffff, 0x7fffffff, 450000), 0x7fffffff);
}

TEST(DbFrame, CustomSizesAreClearedBeforeTheyAreLoadedAgain) {
  DbTestServices services;
  CDbFrame frame;
  LoadCustom({"USER0 inches 8 50 11 0", "A4USER1\tcm\t21\t0\t29\t70", "USER2 cm 1 2 3", "LaterUSER0 INCHES 1 0 2 0"});
  // The last value naming USER0 wins; USER2 has too few tokens.
  EXPECT_EQ(Width(frame, 75), 1200);
  EXPECT_EQ(Height(frame, 75), 2400);
  EXPECT_EQ(Width(frame, 76), 21 * 120000 / 254);
  EXPECT_EQ(Height(frame, 76), (29 * 120000 + 70 * 1200) / 254);
  EXPECT_EQ(Width(frame, 77), 0);
  LoadCustom({"USER0 inches 8 50 11 0"});
  EXPECT_EQ(Width(frame, 75), 10200);
  EXPECT_EQ(Height(frame, 75), 13200);
  EXPECT_EQ(frame.SupportedSizesFromCurrentFrame(0, 0, 10200, 13200), 2);  // US letter comes first

  // A size no longer configured is gone after the next load.
  LoadCustom({"USER3 inches 2 0 3 0"});
  EXPECT_EQ(Width(frame, 75), 0);
  EXPECT_EQ(Height(frame, 76), 0);
  EXPECT_EQ(Width(frame, 78), 2400);
  EXPECT_EQ(frame.SupportedSizesFromCurrentFrame(0, 0, 2400, 3600), 78);

  // The keys end at the first empty one; an overlong value or one beyond int is refused.
  std::string strLong = "USER4 inches 1 0 1 0 " + std::string(300, 'x');
  LoadCustom({"", "USER5 inches 1 0 1 0"});
  EXPECT_EQ(Width(frame, 80), 0);
  LoadCustom({strLong.c_str(), "USER6 inches 9999999 0 1 0", "USER7 cm ten 0 1 0"});
  EXPECT_EQ(Width(frame, 79), 0);
  EXPECT_EQ(Width(frame, 81), 0);
  EXPECT_TRUE(services.Log().Has("custom size is too long..."));
  EXPECT_TRUE(services.Log().Has("custom size is too large..."));
  EXPECT_EQ(Width(frame, 82), 0);  // "ten" reads as 0
  EXPECT_EQ(Height(frame, 82), 120000 / 254);
  LoadCustom({});
}

TEST(DbFrame, TheDatabaseReloadsCustomSizes) {
  DbTestDatabase db;
  g_poscfg->Set(OS_CFGSECTION_SUPPORTEDSIZES, OS_CFGTAG_N0, "USER9 inches 4 0 6 0");
  db->ConvertLoadCustomSupportedSizes();
  EXPECT_EQ(db->Convert1200FromSupportedSizes(84, false, 0, 0, DB_ID_FRAMEHEIGHT), 7200);
  LoadCustom({});
  EXPECT_EQ(db->Convert1200FromSupportedSizes(84, false, 0, 0, DB_ID_FRAMEHEIGHT), 0);
}

TEST(DbFrame, FramesOfAllWindowsShareOnePreset) {
  DbTestDatabase db;
  EXPECT_EQ(db->SetFrameAngle(0, 2, 0, 0, 10200, 13200, 0), OS_STS_SUCCESS);
  EXPECT_EQ(db->SetFrameAngle(4, 5, 0, 0, 10200, 13200, 0), OS_STS_SUCCESS);
  EXPECT_EQ(CDbDatum::Slot(4, DB_ID_FRAMEWIDTH, 5)->GetCurrentLongNoCallback(), 10200);
  EXPECT_EQ(db->ConvertSupportedSizesFromCurrentFrame(), 2);
  EXPECT_EQ(db->SetFrameAngle(7, 3, 0, 0, 10200, 14028, 0), OS_STS_SUCCESS);
  EXPECT_EQ(db->ConvertSupportedSizesFromCurrentFrame(), 1);
  EXPECT_EQ(db->SetFrameAngle(7, 3, 0, 0, 10200, 13200, 10), OS_STS_SUCCESS);
  EXPECT_EQ(db->ConvertSupportedSizesFromCurrentFrame(), 1);  // skewed
  EXPECT_EQ(db->SetFrameAngle(7, 3, 0, 0, 10200, 13200, 0), OS_STS_SUCCESS);
  EXPECT_EQ(db->ConvertSupportedSizesFromCurrentFrame(), 2);

  // Windows and bins from outside are checked before anything is stored.
  const int aiBad[][2] = {{11, 2}, {-1, 2}, {0, 1}, {0, 6}, {0x7fffffff, 3}};
  for (const auto& a : aiBad) {
    EXPECT_EQ(db->SetFrameAngle(a[0], a[1], 0, 0, 1, 1, 0), DB_STS_BADARG);
    EXPECT_EQ(db->SetBarcodeSearchRegion(a[0], a[1], 0, 0, 1, 1), DB_STS_BADARG);
  }
  EXPECT_TRUE(db.Services().Log().Has("Bad a_edbidwindow...11 2"));
  EXPECT_EQ(db->ConvertSupportedSizesFromCurrentFrame(), 2);

  // The barcode search region lives in window 0 only.
  EXPECT_EQ(db->SetBarcodeSearchRegion(0, 4, 12, 24, 1200, 2400), OS_STS_SUCCESS);
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_BARCODESEARCHREGIONHEIGHT, 4)->GetCurrentLongNoCallback(), 2400);
  EXPECT_EQ(db->SetBarcodeSearchRegion(3, 4, 12, 24, 1200, 2400), OS_STS_SUCCESS);
}

TEST(DbFrame, PhysicalHeightLimitsRangesAndPresets) {
  DbTestDatabase db;
  MakeRange(DB_ID_PHYSICALHEIGHTADJUST, 1, 14004, 1200, 40800, 12);
  CDbRange* pHeight = MakeRange(DB_ID_FRAMEHEIGHT, 2, 20004, 1200, 40800, 12);
  CDbRange* pY = MakeRange(DB_ID_FRAMEYOFFSET, 2, 1200, 0, 39600, 12);
  MakeRange(DB_ID_FRAMEWIDTH, 2, 10200, 1200, 14400, 12);

  // The height loses what reaches below the page; the maximum becomes the page.
  db->FixRangeFromPhysicalHeightAdjust(pHeight, false);
  EXPECT_EQ(pHeight->GetCurrentLongNoCallback(), 20004 - (20004 - 14004));
  EXPECT_EQ(pHeight->GetMax(), 14004);
  // The y offset moves up so that the frame ends on the page.
  db->FixRangeFromPhysicalHeightAdjust(pY, false);
  EXPECT_EQ(pY->GetCurrentLongNoCallback(), 0);
  EXPECT_EQ(pY->GetMax(), 14004);
  // Only lowering: a maximum already below the page stays.
  CDbRange* pLimit = MakeRange(DB_ID_PAGESIZELIMIT, 1, 9000, 0, 12000, 12);
  db->FixRangeFromPhysicalHeightAdjust(pLimit, true);
  EXPECT_EQ(pLimit->GetMax(), 12000);
  MakeRange(DB_ID_PAGESIZELIMIT, 1, 30000, 0, 40800, 12);
  db->FixRangeFromPhysicalHeightAdjust(pLimit, true);
  EXPECT_EQ(pLimit->GetCurrentLongNoCallback(), 14004);
  EXPECT_EQ(pLimit->GetMax(), 14004);
  // While the built-in database is applied the configured sheet height counts.
  db->ConfigRangeSetMax("sheetheight", 24000, DB_CONFIGTARGET_COMMON);
  MakeRange(DB_ID_PAGESIZELIMIT, 1, 30000, 0, 40800, 12);
  db->SetDbState(DB_STATE_LOADING);
  db->FixRangeFromPhysicalHeightAdjust(pLimit, false);
  db->ClearDbState(DB_STATE_LOADING);
  EXPECT_EQ(pLimit->GetMax(), 24000);
  db->FixRangeFromPhysicalHeightAdjust(nullptr, false);
  EXPECT_TRUE(db.Services().Log().Has("a_hdbdatum is NULL"));

  // Presets taller than the page leave the list; NONE and undefined custom sizes stay.
  CDbEnum* pSizes = MakeEnum(DB_ID_SUPPORTEDSIZES, 1, {1, 3, 2, 7, 84}, 3);
  db->FixImagePresetFromPhysicalHeightAdjust(pSizes);
  ASSERT_EQ(pSizes->GetCurrentItemCount(), 3);
  EXPECT_EQ(pSizes->GetCurrentItem(0), 1);
  EXPECT_EQ(pSizes->GetCurrentItem(1), 2);
  EXPECT_EQ(pSizes->GetCurrentItem(2), 84);
  EXPECT_EQ(pSizes->GetCurrentLongNoCallback(), 1);
  EXPECT_EQ(pSizes->GetDefaultItemCount(), 5);
}

TEST(DbFrame, CountedCropBoxesAndTheTallestFrame) {
  DbTestDatabase db;
  MakeEnum(DB_ID_WINDOW, 1, {0}, 0);
  MakeRange(DB_ID_PHYSICALWIDTH, 1, 14400, 14400, 14400, 0);
  MakeRange(DB_ID_PHYSICALHEIGHTADJUST, 1, 40800, 1200, 40800, 12);
  MakeEnum(DB_ID_CAMERAENABLE, 2, {1, 2}, 2);
  MakeEnum(DB_ID_CAMERAENABLE, 3, {1, 2}, 1);
  CDbEnum* pCrop2 = MakeEnum(DB_ID_CROPPINGMODE, 2, {1, 2, 3}, 2);
  MakeEnum(DB_ID_CROPPINGMODE, 3, {1, 2, 3}, 2);
  CDbRange* pHeight = MakeRange(DB_ID_FRAMEHEIGHT, 2, 13200, 1200, 40800, 12);
  MakeRange(DB_ID_FRAMEYOFFSET, 2, 600, 0, 39600, 12);
  MakeRange(DB_ID_FRAMEHEIGHT, 3, 20000, 1200, 40800, 12);
  CDbRange* pY3 = MakeRange(DB_ID_FRAMEYOFFSET, 3, 0, 0, 39600, 12);

  EXPECT_EQ(db->IsDefinedCropbox(2), 1);
  EXPECT_EQ(db->IsDefinedCropbox(3), 0);  // camera off, no patch toggle, no automatic colour
  EXPECT_EQ(db->IsDefinedCropbox(7), 0);
  EXPECT_EQ(db->GetHeightMax(pHeight), 13800);
  CDbEnum* pSizes = MakeEnum(DB_ID_SUPPORTEDSIZES, 1, {1, 3}, 3);
  EXPECT_EQ(db->GetHeightMax(pSizes), 16800);
  MakeEnum(DB_ID_TOGGLEPATCH, 1, {1, 2}, 2);
  EXPECT_EQ(db->IsDefinedCropbox(3), 1);
  EXPECT_EQ(db->GetHeightMax(pHeight), 20000);
  pY3->SetAccessQuiet(DB_ACCESS_UNDEFINED);  // a frame without access does not count
  EXPECT_EQ(db->GetHeightMax(pHeight), 13800);
  pCrop2->SetCurrentLongSimple(DB_ID_CROPPINGMODE_ENUM_AUTOMATIC);
  EXPECT_EQ(db->IsDefinedCropbox(2), 0);
  EXPECT_EQ(db->GetHeightMax(CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 2)), 0);

  // Cropping modes.
  const int aiAllow[10] = {0, 0, 1, 1, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 10; i++) EXPECT_EQ(CDatabase::IsCroppingBoxAllow(i), aiAllow[i]) << i;
  EXPECT_TRUE(db.Services().Log().Has("Unrecognized cropping mode...7"));
  MakeEnum(DB_ID_PAPERSOURCE, 1, {2, 3}, 3);
  EXPECT_EQ(db->IsCroppingBoxAlignmentCenter(2), 0);
  EXPECT_EQ(db->IsCroppingBoxAlignmentCenter(5), 1);
  MakeEnum(DB_ID_PAPERSOURCE, 1, {2, 3}, 2);
  EXPECT_EQ(db->IsCroppingBoxAlignmentCenter(2), 1);
  EXPECT_EQ(db->IsCroppingBoxAlignmentCenter(3), 0);

  MakeEnum(DB_ID_PREVIEWMODE, 1, {1, 2}, 1);
  EXPECT_EQ(db->GetCroppingForPreview(3), 0);
  EXPECT_TRUE(db.Services().Log().Has("GetCroppingForPreview must only be called in preview state"));
  MakeEnum(DB_ID_PREVIEWMODE, 1, {1, 2}, 2);
  const int aiPreview[11] = {0, 1, 2, 1, 4, 2, 6, 2, 8, 1, 10};
  for (int i = 0; i <= 10; i++) EXPECT_EQ(db->GetCroppingForPreview(i), aiPreview[i]) << i;
  EXPECT_TRUE(db.Services().Log().Has("Unexpected DB_ID_CROPPINGMODE...6"));
}

TEST(DbFrame, ImagesPerPageCount) {
  DbTestDatabase db;
  MakeEnum(DB_ID_WINDOW, 1, {0}, 0);
  MakeEnum(DB_ID_CAMERAENABLE, 2, {1, 2}, 2);
  MakeEnum(DB_ID_CAMERAENABLE, 3, {1, 2}, 2);
  EXPECT_EQ(db->GetOutputImageCountGivenPageCount(3), 6);
  EXPECT_EQ(db->GetOutputImageCountGivenPageCount(0), 0);
  EXPECT_EQ(db->GetOutputImageCountGivenPageCount(-2), 0);
  // A non-dropped copy counts unless it is hidden.
  CDbEnum* pNonDropped = MakeEnum(DB_ID_ECDOINCLUDENONDROPPED, 2, {1, 2}, 2);
  EXPECT_EQ(db->GetOutputImageCountGivenPageCount(3), 9);
  pNonDropped->SetAccessQuiet(DB_ACCESS_READWRITEHIDDEN);
  EXPECT_EQ(db->GetOutputImageCountGivenPageCount(3), 6);
  EXPECT_EQ(db->GetOutputImageCountGivenPageCount(0x7fffffff), 0x7fffffff);
  // One merged page is one image.
  MakeEnum(DB_ID_IMAGEMERGE, 1, {1, 2}, 2);
  db->ConfigEnumAdd("imagemerge", "frontontop", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(db->GetOutputImageCountGivenPageCount(1), 1);
  EXPECT_EQ(db->GetOutputImageCountGivenPageCount(2), 4);
  db->ConfigAdd("sheetcount", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(db->GetOutputImageCountGivenPageCount(3), 0);
}

TEST(DbFrame, FramesAreClippedToTheSheetOfTheSource) {
  DbTestDatabase db;
  MakeEnum(DB_ID_WINDOW, 1, {0}, 0);
  db->ConfigRangeSetMax("sheetwidth", 10200, DB_CONFIGTARGET_ADF);
  db->ConfigRangeSetMax("sheetheight", 16800, DB_CONFIGTARGET_ADF);
  db->ConfigRangeSetMax("sheetwidth", 8400, DB_CONFIGTARGET_FLATBED);
  db->ConfigRangeSetMax("sheetheight", 12000, DB_CONFIGTARGET_FLATBED);
  CDbRange* pWidth = MakeRange(DB_ID_FRAMEWIDTH, 2, 9600, 1200, 14400, 12);
  CDbRange* pHeight = MakeRange(DB_ID_FRAMEHEIGHT, 2, 14000, 1200, 40800, 12);
  CDbRange* pX = MakeRange(DB_ID_FRAMEXOFFSET, 2, 1200, 0, 14400, 12);
  CDbRange* pY = MakeRange(DB_ID_FRAMEYOFFSET, 2, 16000, 0, 40800, 12);

  // Feeder: the width ends on the sheet; the y offset is held on the sheet
  // and the height left there is raised to its minimum.
  db->SetEdbidFirmwareForceDownload(DB_ID_FIRMWARE_ENUM_ADF);
  EXPECT_EQ(db->GetAdjustedFrame(pX), 1200);
  EXPECT_EQ(db->GetAdjustedFrame(pWidth), 10200 - 1200);
  EXPECT_EQ(db->GetAdjustedFrame(pY), 16000);
  EXPECT_EQ(db->GetAdjustedFrame(pHeight), 1200);
  // Flatbed: its own sheet; an extent cut at the sheet edge is not raised.
  db->SetEdbidFirmwareForceDownload(DB_ID_FIRMWARE_ENUM_FLATBED);
  EXPECT_EQ(db->GetAdjustedFrame(pWidth), 8400 - 1200);
  EXPECT_EQ(db->GetAdjustedFrame(pY), 12000);
  EXPECT_EQ(db->GetAdjustedFrame(pHeight), 0);
  pY->SetCurrentLongSimple(0);
  pHeight->SetCurrentLongSimple(600);  // below its minimum, not cut: raised
  EXPECT_EQ(db->GetAdjustedFrame(pHeight), 1200);
  db->SetEdbidFirmwareForceDownload(0);

  // Another setting, or a bin without its frame: the current value.
  CDbRange* pOther = MakeRange(DB_ID_PAGESIZELIMIT, 1, 3000, 0, 40800, 12);
  EXPECT_EQ(db->GetAdjustedFrame(pOther), 3000);
  EXPECT_TRUE(db.Services().Log().Has("Couldn't find all the frame in bin 1"));
  CDbRange* pLone = MakeRange(DB_ID_FRAMEWIDTH, 4, 20000, 1200, 40800, 12);
  EXPECT_EQ(db->GetAdjustedFrame(pLone), 20000);
  EXPECT_TRUE(db.Services().Log().Has("Couldn't find all the frame in bin 4"));
  EXPECT_EQ(db->GetAdjustedFrame(nullptr), 0);
}
