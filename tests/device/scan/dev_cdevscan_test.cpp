// The scan object on the caller's side without a device: what getoutput
// hands out of the output queue (statuses skipped, reports unwrapped,
// reports too long for the caller, an end of sheet that the ended thread can
// no longer decide), the expected image ends, the file names of saved
// images, the blank-image test and the statistics.
#include <gtest/gtest.h>

#include <string>

#include "db_testdb.h"
#include "dev_cdevscan.h"
#include "dev_cdevscan_state.h"
#include "dev_cimgqueue.h"
#include "os_cosimage.h"
#include "os_costhread.h"

namespace {

class DevScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_TRUE(m_scan.IsValid());
  }
  CImgQueue* Output() { return m_scan.GetQueue(DEV_SCANQ_OUTPUT); }
  void PushImage(const std::string& a_strInner, const int* a_aiCounts = nullptr) {
    std::string str = "<reportimage>" + a_strInner + "</reportimage>";
    ASSERT_EQ(Output()->Push(DEV_STS_SUCCESS, str.c_str(), nullptr, a_aiCounts, false, false), DEV_STS_SUCCESS);
  }

  DbTestDatabase m_db;
  CDevScan m_scan{nullptr, &m_db.Db(), nullptr, nullptr};
};

TEST_F(DevScanTest, GetoutputSkipsStatusesTheCallerDoesNotNeedAndUnwrapsTheReport) {
  const int aiCounts[IMGQ_COUNTS] = {7, 3, 2, 5};
  Output()->Push(DEV_STS_ENDOFSHEET, nullptr, nullptr, nullptr, false, false);
  Output()->Push(DEV_STS_BLANKIMAGE, nullptr, nullptr, nullptr, false, false);
  PushImage("<imagesize>10</imagesize>", aiCounts);
  Output()->Push(DEV_STS_ENDOFJOB, nullptr, nullptr, nullptr, false, false);
  char sz[256];
  int iImage = 0, iPage = 0, iPageImage = 0;
  ASSERT_EQ(m_scan.GetOutput(sz, sizeof(sz), &iImage, &iPage, &iPageImage), DEV_STS_SUCCESS);
  EXPECT_STREQ(sz, "<imagesize>10</imagesize>");
  EXPECT_EQ(iImage, 7);
  EXPECT_EQ(iPage, 3);
  EXPECT_EQ(iPageImage, 2);
  EXPECT_EQ(m_scan.GetOutput(sz, sizeof(sz), nullptr, nullptr, nullptr), DEV_STS_ENDOFJOB);
  EXPECT_EQ(m_scan.GetOutput(sz, sizeof(sz), nullptr, nullptr, nullptr), DEV_STS_NOIMAGEAVAILABLE);
  EXPECT_EQ(m_scan.ScanStatisticsGetImageCountFromZero(), 1);
}

TEST_F(DevScanTest, AnEndOfSheetIsToldOnlyWhenTheCallerAskedForIt) {
  Output()->Push(DEV_STS_ENDOFSHEET, nullptr, nullptr, nullptr, false, false);
  char sz[64];
  EXPECT_EQ(m_scan.GetOutput(sz, sizeof(sz), nullptr, nullptr, nullptr), DEV_STS_NOIMAGEAVAILABLE);
  DevScanAccess::State(&m_scan)->iUseEndOfSheet = 1;
  Output()->Push(DEV_STS_ENDOFSHEET, nullptr, nullptr, nullptr, false, false);
  EXPECT_EQ(m_scan.GetOutput(sz, sizeof(sz), nullptr, nullptr, nullptr), DEV_STS_ENDOFSHEET);
}

// A report too long for the caller fails; the caller never gets the report
// before it again.
TEST_F(DevScanTest, AReportTooLongForTheCallerAnswersFailNotThePreviousReport) {
  PushImage("<imageid>1</imageid>");
  PushImage("<imageid>2</imageid><pad>" + std::string(200, 'x') + "</pad>");
  char sz[64];
  ASSERT_EQ(m_scan.GetOutput(sz, sizeof(sz), nullptr, nullptr, nullptr), DEV_STS_SUCCESS);
  EXPECT_STREQ(sz, "<imageid>1</imageid>");
  EXPECT_EQ(m_scan.GetOutput(sz, sizeof(sz), nullptr, nullptr, nullptr), DEV_STS_FAIL);
  EXPECT_STREQ(sz, "");
}

// When only the flatbed marks its sheets' last images, the feeder's are
// marked here. An image alone in the queue is undecided while the thread may
// still push; without a thread it is handed out as it is.
TEST_F(DevScanTest, AnUndecidedEndOfSheetDoesNotWaitForAThreadThatIsNotThere) {
  m_db->ConfigAdd("endofsheetreportimage", DB_CONFIGTARGET_FLATBED);
  PushImage("<cameratype>front</cameratype><endofsheet>false</endofsheet>");
  char sz[256];
  EXPECT_EQ(m_scan.GetOutput(sz, sizeof(sz), nullptr, nullptr, nullptr), DEV_STS_SUCCESS);
  PushImage("<cameratype>front</cameratype><endofsheet>false</endofsheet>");
  Output()->Push(DEV_STS_ENDOFSHEET, nullptr, nullptr, nullptr, false, false);
  EXPECT_EQ(m_scan.GetOutput(sz, sizeof(sz), nullptr, nullptr, nullptr), DEV_STS_SUCCESS);
  EXPECT_STREQ(sz, "<cameratype>front</cameratype><endofsheet>true</endofsheet>") << "the sheet's last image";
}

TEST_F(DevScanTest, AWrongImageEndIsLoggedAndEndsTheExpectedImage) {
  const char* szReport = "<reportimage><imagefilename>blockA</imagefilename></reportimage>";
  m_scan.GetQueue(DEV_SCANQ_EXPECTED)->Push(DEV_STS_ENDOFOUTPUT, szReport, szReport, nullptr, false, false);
  EXPECT_EQ(m_scan.ImageEnd("<imagefilename><![CDATA[blockB]]></imagefilename>", false, false), DEV_STS_SUCCESS);
  EXPECT_TRUE(m_db.Services().Log().Has("imgqueue: User called imageend for the wrong image..."));
  EXPECT_TRUE(m_db.Services().Log().Has("imgqueue: Got: blockB"));
  EXPECT_TRUE(m_db.Services().Log().Has("imgqueue: Expected: blockA"));
  EXPECT_EQ(m_scan.GetQueue(DEV_SCANQ_EXPECTED)->Count(), 0);
  EXPECT_EQ(m_scan.GetQueue(DEV_SCANQ_IMAGEENDTOSEND)->Count(), 0) << "without a thread it is sent at once";
  EXPECT_EQ(m_scan.ImageEnd("blockC", false, false), DEV_STS_SUCCESS) << "none expected: nothing happens";
}

// The saved file is named by the image id reduced to one name in the
// images folder, whatever the id holds.
TEST_F(DevScanTest, ASavedImageIsNamedByItsIdReducedToOneFileName) {
  DevScanState* p = DevScanAccess::State(&m_scan);
  p->blSaveImages = true;
  snprintf(p->szImagesFolder, sizeof(p->szImagesFolder), "%s/images/app", m_db.Services().LogFolder().c_str());
  p->posimage = new COsImage();
  m_scan.SaveImage("<imageid>../../x/y</imageid><imagefilename>/nonexistent</imagefilename>");
  const std::string strExpected = p->szImagesFolder + std::string("_._.._x_y");
  EXPECT_TRUE(m_db.Services().Log().Has("SaveImage: <" + strExpected + "> not written..."));
}

// The scanner's image-available wake that comes before the thread waits
// (or before it exists) is kept: the thread's next wait returns at once.
TEST_F(DevScanTest, AWakeBeforeTheThreadWaitsIsNotLost) {
  COsThread thread;
  m_scan.ScanThreadSetEvent();
  EXPECT_TRUE(DevScanAccess::Wait(DevScanAccess::State(&m_scan), &thread, 10000));
  EXPECT_FALSE(DevScanAccess::State(&m_scan)->blWakePending.load()) << "taken once";
}

TEST_F(DevScanTest, BlankImagesFollowTheModeOfTheirCameraBin) {
  DevScanState* p = DevScanAccess::State(&m_scan);
  // Bin 2 bitonal front by size, bin 5 colour rear by content, bin 4 none.
  p->ablank[0] = DevScanBlank{1000, 0, 1};
  p->ablank[3] = DevScanBlank{0, 5, 3};
  p->ablank[2] = DevScanBlank{1000, 5, 2};
  struct Case {
    const char* szReport;
    bool blBlank;
  };
  const Case acase[] = {
      {"<cameratype>front</cameratype><imageformat>bw</imageformat><imagesize>1000</imagesize>", true},
      {"<cameratype>front</cameratype><imageformat>bw</imageformat><imagesize>1001</imagesize>", false},
      {"<cameratype>rear</cameratype><imageformat>rgb_24</imageformat><blankimagecontent>5</blankimagecontent>", true},
      {"<cameratype>rear</cameratype><imageformat>rgb_24</imageformat><blankimagecontent>6</blankimagecontent>", false},
      {"<cameratype>front</cameratype><imageformat>rgb_24</imageformat><imagesize>1</imagesize>", false},
  };
  for (const Case& c : acase) EXPECT_EQ(m_scan.DiscardBlankImage(c.szReport), c.blBlank) << c.szReport;
  p->blPreview = true;
  EXPECT_FALSE(m_scan.DiscardBlankImage(acase[0].szReport)) << "never in preview";
}

TEST_F(DevScanTest, StatisticsFollowTheDeliveredImages) {
  DevScanState* p = DevScanAccess::State(&m_scan);
  snprintf(p->aszLabel[DEV_LABEL_SHEET], DEV_SCAN_LABELSIZE, "Sheet");
  snprintf(p->aszLabel[DEV_LABEL_PAGE], DEV_SCAN_LABELSIZE, "Page");
  snprintf(p->aszLabel[DEV_LABEL_FRONT], DEV_SCAN_LABELSIZE, "Front");
  snprintf(p->aszLabel[DEV_LABEL_BACK], DEV_SCAN_LABELSIZE, "Back");
  m_scan.StatisticsStart();
  m_scan.StatisticsUpdate("<imagesize>1000</imagesize>", 1, 1, 1);
  m_scan.StatisticsUpdate("<cameratype>rear</cameratype><imagesize>3000</imagesize>", 2, 2, 1);
  EXPECT_EQ(p->statistics.i64Smallest, 1000);
  EXPECT_EQ(p->statistics.i64Largest, 3000);
  EXPECT_EQ(p->statistics.i64Average, 2000);
  EXPECT_STREQ(m_scan.ScanStatisticsGetPageCount(), "Page 2");
  EXPECT_STREQ(m_scan.ScanStatisticsGetSheetCount(), "Sheet 1 : Back");
  m_scan.ScanStatisticsReset();
  EXPECT_STREQ(m_scan.ScanStatisticsGetSheetCount(), "");
  m_scan.StatisticsUpdate("", 3, 1, 1);
  EXPECT_EQ(m_scan.ScanStatisticsGetImageCountFromZero(), 0) << "an empty report changes nothing";
}

}  // namespace
