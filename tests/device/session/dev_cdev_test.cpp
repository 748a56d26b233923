// dev_cdev_test.cpp: the device facade: opening and closing the interface to
// the device libraries (a flatbed that fails is dropped, a scanner that fails
// fails the open) and the state it keeps.
#include <string>

#include "db_def.h"
#include "dev_cdev.h"
#include "db_cdatabase.h"
#include "db_testsettings.h"
#include "dev_testdevice.h"

namespace {

class DevFacadeTest : public ::testing::Test {
 protected:
  explicit DevFacadeTest(int a_iFlatbed = 0) : m_install(a_iFlatbed) {}
  void SetUp() override { ASSERT_TRUE(m_install.Ok()); }
  bool HasFlatbedEntry() { return m_install.Db()->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON); }

  DevTestInstall m_install;
  CDev m_dev{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
};

class DevFacadeFlatbedTest : public DevFacadeTest {
 protected:
  DevFacadeFlatbedTest() : DevFacadeTest(1) {}
};

// A flatbed whose library the test does not hold, so the driver loads it new.
class DevFacadeOwnFlatbedTest : public DevFacadeTest {
 protected:
  DevFacadeOwnFlatbedTest() : DevFacadeTest(2) {}
};

TEST_F(DevFacadeTest, OpenSendsInterfaceOpenFirstAndCloseEndsIt) {
  ASSERT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  TestDeviceLib& scanner = m_install.Scanner();
  ASSERT_EQ(1, scanner.Count());
  EXPECT_NE(std::string::npos,
            scanner.Task(0).find(" id='00000000000000000001' reply='00000000000000000000'>\n\t<interfaceopen>\n"));
  EXPECT_EQ(2, m_dev.GetDeviceStatus());
  m_dev.InterfaceClose();
  EXPECT_NE(std::string::npos, scanner.Last().find("\t<interfaceclose>\n"));
  EXPECT_EQ(DEV_STS_FAIL, m_dev.GetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FEEDERLOADED)) << "nothing is bound any more";
}

TEST_F(DevFacadeTest, AFlatbedWithoutItsLibraryIsDropped) {
  m_install.Db()->ConfigSetString("modeldirectoryflatbed", "nosuchflatbed", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  EXPECT_FALSE(HasFlatbedEntry());
  EXPECT_TRUE(m_install.Log().Has("***Running without flatbed: failed to load library 1..."));
}

TEST_F(DevFacadeFlatbedTest, AFlatbedLibraryAlreadyInTheProcessIsDropped) {
  // The test's own handle has the flatbed's library mapped already.
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  EXPECT_FALSE(HasFlatbedEntry());
  EXPECT_TRUE(m_install.Log().Has("***Running without flatbed: failed to load library 3..."));
  EXPECT_EQ(0, m_install.Flatbed().Count());
}

TEST_F(DevFacadeOwnFlatbedTest, AFlatbedThatOpensIsKeptAndOneThatCannotIsDropped) {
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  EXPECT_TRUE(HasFlatbedEntry());
  m_dev.InterfaceClose();
  testsupport::ScopedEnv env("QVM_TESTDEVICE_FAIL", "simflatbed1:interfaceopen");
  CDev dev(m_install.Db(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(DEV_STS_SUCCESS, dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  EXPECT_FALSE(HasFlatbedEntry());
  EXPECT_TRUE(m_install.Log().Has("***Running without flatbed: failed to open interface 1..."));
  EXPECT_TRUE(HasTrace(m_install.Log().Text(), "DRV2DEVFLATBED", "interfaceclose"));
}

TEST_F(DevFacadeFlatbedTest, AScannerThatCannotOpenFailsTheOpen) {
  m_install.Scanner().Script("interfaceopen", "busy");
  EXPECT_EQ(DEV_STS_BUSY, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  EXPECT_TRUE(m_install.Log().Has("Failed to open interface 3..."));
  EXPECT_NE(std::string::npos, m_install.Scanner().Last().find("<interfaceclose>"));
  EXPECT_EQ(0, m_install.Flatbed().Count());
}

TEST_F(DevFacadeTest, AScannerSideImageComponentThatFailsFailsTheOpen) {
  // A component file that is no library and no host program beside it.
  testsupport::WriteFile(m_install.LibFolder(DevTestInstall::kModel) + "/tapir.so", "not a library");
  EXPECT_NE(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
  EXPECT_TRUE(m_install.Log().Has("Failed to load library "));
  // No device library stays loaded: it was sent interfaceclose and nothing reaches it.
  EXPECT_NE(std::string::npos, m_install.Scanner().Last().find("<interfaceclose>"));
  EXPECT_EQ(DEV_STS_FAIL, m_dev.GetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FEEDERLOADED));
}

TEST_F(DevFacadeTest, TheOutputImageCountFollowsPreviewTransferAndSheetCounts) {
  CDatabase* pdatabase = m_install.Db();
  struct Case {
    int iPreview, iAcquire, iInput, iImages, iSheets;
    EDBSTATE edbstate;  // 0: none
    int iExpected;
  } const acase[] = {
      {2, 1, 1, 0, 0, (EDBSTATE)0, 2},           // a preview without its image pair
      {2, 2, 1, 0, 0, (EDBSTATE)0, 4},           // a two-sided preview
      {2, 2, 2, 0, 0, (EDBSTATE)0, 2},           // a one-sided preview
      {1, 1, 1, 7, 3, (EDBSTATE)0, 7},           // the transfer count wins
      {1, 1, 1, 0, 0, (EDBSTATE)0, 0},           // nothing asked
      {1, 1, 1, -1, -1, (EDBSTATE)0, -1},        // unknown
      {1, 1, 1, 0, 5, DB_STATE_NOFLATBED, 0},    // a scan that never uses the flatbed
      {1, 1, 1, -1, 5, DB_STATE_FLATBEDSCAN, -1},  // the flatbed counts no sheets
  };
  for (const Case& c : acase) {
    DbTestEnum(DB_ID_PREVIEWMODE, DB_BIN_MACHINE, {1, 2}, c.iPreview);
    DbTestEnum(DB_ID_PREVIEWIMAGEACQUIRE, DB_BIN_MACHINE, {1, 2}, c.iAcquire);
    DbTestEnum(DB_ID_INPUTDOCUMENT, DB_BIN_MACHINE, {1, 2, 3}, c.iInput);
    DbTestRange(DB_ID_XFERCOUNT, DB_BIN_MACHINE, c.iImages, -1, 32767, 1);
    DbTestRange(DB_ID_PAGECOUNT, DB_BIN_MACHINE, c.iSheets, -1, 32767, 1);
    pdatabase->ClearDbState(DB_STATE_NOFLATBED);
    pdatabase->ClearDbState(DB_STATE_FLATBEDSCAN);
    if (c.edbstate) pdatabase->SetDbState(c.edbstate);
    EXPECT_EQ(c.iExpected, m_dev.GetOutputImageCount())
        << c.iPreview << " " << c.iAcquire << " " << c.iInput << " " << c.iImages << " " << c.iSheets;
  }
  pdatabase->ClearDbState(DB_STATE_NOFLATBED);
  pdatabase->ClearDbState(DB_STATE_FLATBEDSCAN);
  // A positive sheet count alone is turned into images by the database.
  DbTestRange(DB_ID_XFERCOUNT, DB_BIN_MACHINE, -1, -1, 32767, 1);
  DbTestRange(DB_ID_PAGECOUNT, DB_BIN_MACHINE, 3, -1, 32767, 1);
  EXPECT_EQ(pdatabase->GetOutputImageCountGivenPageCount(3), m_dev.GetOutputImageCount());
}

TEST_F(DevFacadeTest, LastErrorTextAndFlags) {
  m_dev.SetLastErrorText("first");
  m_dev.SetLastErrorText(std::string(512, 'x').c_str());
  EXPECT_STREQ("first", m_dev.GetLastErrorText()) << "a text that does not fit keeps the stored one";
  m_dev.SetLastErrorText(nullptr);
  EXPECT_STREQ("first", m_dev.GetLastErrorText());
  std::string str511(511, 'y');
  m_dev.SetLastErrorText(str511.c_str());
  EXPECT_EQ(str511, m_dev.GetLastErrorText());
  EXPECT_FALSE(m_dev.SetUpdateMeters(true));
  EXPECT_TRUE(m_dev.SetUpdateMeters(false));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.GetDeviceStatusCallback());
  m_dev.SetDeviceStatusCallback(DEV_STS_BUSY);
  EXPECT_EQ(DEV_STS_BUSY, m_dev.GetDeviceStatusCallback());
}

TEST_F(DevFacadeTest, OperationsOfLaterStepsAnswerALoggedFailure) {
  EXPECT_EQ(DEV_STS_CANCEL, m_dev.ScanRequestStop(DEV_STOPACTION_DISCONNECTED)) << "no scan runs";
  EXPECT_FALSE(m_dev.ScanIsScanning());
}

}  // namespace
