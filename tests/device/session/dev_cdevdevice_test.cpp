// dev_cdevdevice_test.cpp: the device library front against the scripted
// device library: loading, the exchange with its ids and traces, the status
// mapping, the task texts, sessions, connection reports, resources and the
// scan commands.
#include <cstring>
#include <functional>
#include <vector>

#include "db_cdbenum.h"
#include "db_def.h"
#include "db_devicesimulation.h"
#include "dev_cdev.h"
#include "dev_cdevdevice.h"
#include "dev_devicelog.h"
#include "dev_testdevice.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"
#include "testpaths.h"

namespace {

// The text of a task after its head line.
std::string Body(const std::string& a_strTask) {
  // The head line holds the byte count and the id, which differ from task to task. Cutting it off
  // lets tests compare the rest exactly. A text without a newline gives an empty string.
  size_t sizet = a_strTask.find('\n');
  return sizet == std::string::npos ? "" : a_strTask.substr(sizet + 1);
}

// The search moves on by one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa".
int CountOf(const std::string& a_strText, const std::string& a_strWhat) {
  int i = 0;
  for (size_t sizet = a_strText.find(a_strWhat); sizet != std::string::npos;
       sizet = a_strText.find(a_strWhat, sizet + 1))
    i++;
  return i;
}

// Tests drive m_device directly, and m_dev serves as the facade that its constructor wants and as
// the place where driver events and the meter flag are read. The scripted library behind Scanner()
// records each task it receives and answers success unless a test scripts another word.
class DevDeviceTest : public ::testing::Test {
 protected:
  explicit DevDeviceTest(int a_iFlatbed = 0) : m_install(a_iFlatbed) {}
  void SetUp() override { ASSERT_TRUE(m_install.Ok()); }
  // Runs while m_dev and the installation still exist, so the closing tasks that Unload sends have
  // somewhere to go. It is also called when a test loaded nothing or has unloaded already.
  void TearDown() override { m_device.Unload(DB_ID_FIRMWARE_ENUM_BOTH, nullptr); }
  // A fatal assertion inside a helper leaves the helper alone. The test that called it goes on to
  // its next line.
  void Load() { ASSERT_EQ(DEV_STS_SUCCESS, m_device.Load(DB_ID_FIRMWARE_ENUM_ADF, false)); }
  TestDeviceLib& Scanner() { return m_install.Scanner(); }
  std::string Log() { return m_install.Log().Text(); }

  DevTestInstall m_install;
  CDev m_dev{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
  // Declared last because it takes the database of m_install and the address of m_dev. It is
  // therefore destroyed first, before either of them.
  CDevDevice m_device{m_install.Db(), &m_dev};
};

// The argument 1 installs a flatbed whose library the test itself holds open. That is how
// Flatbed() can script it and read its tasks.
class DevDeviceFlatbedTest : public DevDeviceTest {
 protected:
  DevDeviceFlatbedTest() : DevDeviceTest(1) {}
  void LoadBoth() {
    Load();
    // The false matters here: the test's handle has this library mapped already, and with true the
    // same load answers 3 and binds nothing.
    ASSERT_EQ(DEV_STS_SUCCESS, m_device.Load(DB_ID_FIRMWARE_ENUM_FLATBED, false));
    ASSERT_EQ(DB_ID_FIRMWARE_ENUM_BOTH, m_device.GetFirmware());
  }
  TestDeviceLib& Flatbed() { return m_install.Flatbed(); }
};

// ---- The exchange -------------------------------------------------------------------------

TEST_F(DevDeviceFlatbedTest, IdsStartAtOneAndGrowAcrossBothLibraries) {
  // One counter numbers the tasks of both libraries. The scanner's interfaceopen takes 1, the nine
  // setup begins take 2 to 10, and the flatbed's first task takes 11.
  LoadBoth();
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF));
  std::string strFirst = Scanner().Task(0);
  // The fixed head is 13 characters of "<task bytes='" and 20 digits, 33 in all. A shorter text
  // would make the substr calls below throw or read nothing useful.
  ASSERT_GT(strFirst.size(), 33u);
  EXPECT_EQ("<task bytes='", strFirst.substr(0, 13));
  // The byte count must be digits throughout, padded with zeros to 20 places. Only then does stoul
  // in the next check read the whole field.
  EXPECT_EQ(std::string::npos, strFirst.substr(13, 20).find_first_not_of("0123456789"));
  EXPECT_EQ(strFirst.size(), std::stoul(strFirst.substr(13, 20))) << "bytes is the length of the whole text";
  // The 75 characters run from the quote that closes the byte count to the newline after the
  // interfaceopen tag. They pin the id, the zero reply number and the first command together.
  EXPECT_EQ("' id='00000000000000000001' reply='00000000000000000000'>\n\t<interfaceopen>\n", strFirst.substr(33, 75));
  for (int i = 0; i < 9; i++) m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, true);
  EXPECT_NE(std::string::npos, Scanner().Last().find(" id='00000000000000000010' "));
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.InterfaceOpen(DB_ID_FIRMWARE_ENUM_FLATBED));
  EXPECT_NE(std::string::npos, Flatbed().Task(0).find(" id='00000000000000000011' reply='00000000000000000000'>"));
  // One interfaceopen and nine setup begins make 10, so the flatbed's open did not reach the
  // scanner's library as well.
  EXPECT_EQ(10, Scanner().Count());
}

TEST_F(DevDeviceFlatbedTest, EveryTaskAndReplyIsTracedAtLevel128WithItsLibrarysTags) {
  LoadBoth();
  // One task to each library gives four trace entries, a request and a reply for each, and each of
  // the four has a tag of its own.
  m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, false);
  m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_FLATBED, false);
  std::string strLog = Log();
  // Level 128 lines carry the level letter P.
  EXPECT_TRUE(HasTrace(strLog, "DRV2DEV", "setupbegin"));
  EXPECT_TRUE(HasTrace(strLog, "DEV2DRV", "reportstatus"));
  EXPECT_TRUE(HasTrace(strLog, "DRV2DEVFLATBED", "setupbegin"));
  EXPECT_TRUE(HasTrace(strLog, "DEVFLATBED2DRV", "reportstatus"));
  // The pattern stops at DRV2DEV, so it matches the closing tags of both DRV2DEV and
  // DRV2DEVFLATBED. The log shows a newline as a backslash and an n, hence the doubled backslash.
  EXPECT_EQ(2, CountOf(strLog, "</task>\\n</DRV2DEV")) << "each request closed by its own tag";
}

TEST_F(DevDeviceFlatbedTest, ScannerThatServesItsFlatbedTakesTheFlatbedsTasks) {
  LoadBoth();
  // Set after both libraries are loaded, so the choice of library has to be made when a task is
  // sent and not when the libraries are bound.
  m_install.Db()->ConfigSetString("inquiryflatbed", "1", DB_CONFIGTARGET_COMMON);
  m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_FLATBED, false);
  EXPECT_EQ(1, Scanner().Count());
  EXPECT_EQ(0, Flatbed().Count());
  // The rerouted task is also traced under the scanner's tag. The log follows the library that got
  // the task, not the firmware that the caller named.
  EXPECT_TRUE(m_install.Log().Has("<DRV2DEV><task"));
  EXPECT_FALSE(m_install.Log().Has("<DRV2DEVFLATBED>"));
}

TEST_F(DevDeviceTest, TasksForNoLibraryReachNothingAndUseNoId) {
  Load();
  // ScannerEntry takes a finished task, so the test builds one by hand: the command is closed
  // first and then the task around it.
  COsXmlTask task(nullptr, DEV_TASKSIZE);
  task.StartTask(0, 0, nullptr);
  task.StartCommand("setupbegin", 1);
  task.FinalizeCommand("setupbegin");
  task.FinalizeTask(false);
  // NONE and BOTH do not name a single library to send to, and no flatbed is loaded in this
  // fixture. All three answer with a null reply.
  EXPECT_EQ(nullptr, m_device.ScannerEntry(DB_ID_FIRMWARE_ENUM_NONE, &task));
  EXPECT_EQ(nullptr, m_device.ScannerEntry(DB_ID_FIRMWARE_ENUM_BOTH, &task));
  EXPECT_EQ(nullptr, m_device.ScannerEntry(DB_ID_FIRMWARE_ENUM_FLATBED, &task));
  EXPECT_EQ(DEV_STS_FAIL, m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_BOTH, true));
  // A null reply counts as a failure, which is how a command that reached no library ends.
  EXPECT_EQ(DEV_STS_FAIL, m_device.Dispatch(nullptr, m_install.Db(), false, DB_ID_FIRMWARE_ENUM_ADF));
  EXPECT_EQ(0, Scanner().Count());
  m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, true);
  // The first task that goes out still has id 1. The refused calls above must not use up numbers,
  // or the ids would show gaps.
  EXPECT_NE(std::string::npos, Scanner().Task(0).find(" id='00000000000000000001' "));
}

// ---- Status words ------------------------------------------------------------------------------

TEST_F(DevDeviceTest, StatusWordsBecomeDeviceStatuses) {
  Load();
  // The match is exact: a capital letter, a trailing blank or an empty word gives DEV_STS_FAIL.
  // The words endofinput and invalidstate come out as a plain failure too.
  const struct {
    const char* szWord;
    EDEVSTS edevsts;
  } acase[] = {
      {"success", DEV_STS_SUCCESS},     {"fail", DEV_STS_FAIL},
      {"busy", DEV_STS_BUSY},           {"paperjam", DEV_STS_PAPERJAM},
      {"endofoutput", DEV_STS_ENDOFJOB}, {"multifeed", DEV_STS_DOUBLEDOCUMENT},
      {"endofinput", DEV_STS_FAIL},     {"invalidstate", DEV_STS_FAIL},
      {"lampswarming", DEV_STS_LAMPSWARMINGUP}, {"endofmessages", DEV_STS_ENDOFMESSAGES},
      {"endofsheet", DEV_STS_ENDOFSHEET}, {"useraction", DEV_STS_USERACTION},
      {"notowner", DEV_STS_NOTOWNER},   {"notcomplete", DEV_STS_NOTCOMPLETE},
      {"Success", DEV_STS_FAIL},        {"success ", DEV_STS_FAIL},
      {"", DEV_STS_FAIL},
  };
  for (const auto& c : acase) {
    // A success first, so that a failure cannot be an earlier reply's status.
    Scanner().Script("setupbegin", "success");
    ASSERT_EQ(DEV_STS_SUCCESS, m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, true));
    Scanner().Script("setupbegin", c.szWord);
    EXPECT_EQ(c.edevsts, m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, true)) << "'" << c.szWord << "'";
  }
  EXPECT_TRUE(m_install.Log().Has("Unrecognized status Success"));
}

// A reply must be a complete task element with a status inside it. Anything less is answered with
// DEV_STS_FAIL.
TEST_F(DevDeviceTest, RepliesWithoutAStatusFail) {
  Load();
  // Leaves a successful exchange behind, so a status kept from it would show up below as a
  // success.
  m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, true);
  // In order: a proper task with no status, a good status under the wrong root element, a good
  // status in a task that is not closed, and text without any markup.
  const char* aszReply[] = {
      "<task bytes='00000000000000000000' id='00000000000000000001' reply='00000000000000000001'>\n</task>\n",
      "<other><reportstatus><status>success</status></reportstatus></other>",
      "<task><reportstatus><status>success</status></reportstatus>",  // no end
      "not xml at all",
  };
  for (const char* szReply : aszReply)
    EXPECT_EQ(DEV_STS_FAIL, m_device.Dispatch(szReply, m_install.Db(), false, DB_ID_FIRMWARE_ENUM_ADF)) << szReply;
  // A dash as the scripted word makes the library return no reply, which is a different case from
  // a reply with an empty status.
  Scanner().Script("setupend", "-");  // no reply at all
  EXPECT_EQ(DEV_STS_FAIL, m_device.SetupEnd(DB_ID_FIRMWARE_ENUM_ADF, false));
  EXPECT_TRUE(m_install.Log().Has("Xml task is empty"));
}

// ---- Task texts ----------------------------------------------------------------------------------

TEST_F(DevDeviceTest, CommandsSendTheirExactTasks) {
  // Each row is compared from the first tab to the last newline, because indentation is part of
  // the text sent. Some rows pin a translation: the feeder setting is asked for as paperdetected,
  // getmeter and appinput travel inside passthroughdevicemanager, and a notification-only scan
  // asks for 1 buffer although 8 was passed.
  Load();
  CDatabase* pdatabase = m_install.Db();
  // File names go into CDATA sections. The name "a]]>b.tif" holds the sequence that ends such a
  // section, so it is split over two: the first holds "a]]" and the second ">b.tif". Together they
  // read as the original name.
  const struct {
    // Wraps the call so that rows with different argument lists fit one table. The call runs in
    // the loop below, after Load has bound the library.
    std::function<EDEVSTS()> fn;
    const char* szBody;
  } acase[] = {
      {[&] { return m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, true); },
       "\t<setupbegin>\n\t\t<setupscan>true</setupscan>\n\t</setupbegin>\n</task>\n"},
      {[&] { return m_device.SetupEnd(DB_ID_FIRMWARE_ENUM_ADF, false); },
       "\t<setupend>\n\t\t<cancel>false</cancel>\n\t</setupend>\n</task>\n"},
      {[&] { return m_device.GetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FEEDERLOADED); },
       "\t<getconfig>\n\t\t<id>paperdetected</id>\n\t</getconfig>\n</task>\n"},
      {[&] { return m_device.GetMeter(DB_ID_FIRMWARE_ENUM_ADF, "adf"); },
       "\t<passthroughdevicemanager>\n\t\t<getmeter>\n\t\t\t<devicetype>adf</devicetype>\n\t\t</getmeter>\n"
       "\t</passthroughdevicemanager>\n</task>\n"},
      {[&] { return m_device.DownloadBegin(DB_ID_FIRMWARE_ENUM_ADF, "fw.bin", 4096u); },
       "\t<downloadbegin>\n\t\t<datafile>\n\t\t\t<filename><![CDATA[fw.bin]]></filename>\n"
       "\t\t\t<datasize>4096</datasize>\n\t\t\t<dataoffset>0</dataoffset>\n\t\t</datafile>\n\t</downloadbegin>\n"
       "</task>\n"},
      {[&] { return m_device.ImageEnd(DB_ID_FIRMWARE_ENUM_ADF, "a]]>b.tif"); },
       "\t<imageend>\n\t\t<imagefilename><![CDATA[a]]]]><![CDATA[>b.tif]]></imagefilename>\n\t</imageend>\n</task>\n"},
      {[&] { return m_device.ResourceBegin(true); },
       "\t<resourcebegin>\n\t\t<disconnectwontunlock>true</disconnectwontunlock>\n\t</resourcebegin>\n</task>\n"},
      {[&] { return m_device.NotifyDeviceStatusDeviceOnline(DB_ID_FIRMWARE_ENUM_ADF, false); },
       "\t<notifydevicestatus>\n\t\t<deviceonline>false</deviceonline>\n\t</notifydevicestatus>\n</task>\n"},
      {[&] { return m_device.ScanBegin(DB_ID_FIRMWARE_ENUM_ADF, 8, true); },
       "\t<scanbegin>\n\t\t<imagebuffercount>1</imagebuffercount>\n\t\t<notificationonly>true</notificationonly>\n"
       "\t</scanbegin>\n</task>\n"},
      {[&] { return m_device.ScanBegin(DB_ID_FIRMWARE_ENUM_ADF, 8, false); },
       "\t<scanbegin>\n\t\t<imagebuffercount>8</imagebuffercount>\n\t</scanbegin>\n</task>\n"},
      {[&] { return m_device.ClearLog("errorlog"); },
       "\t<clearlog>\n\t\t<logtype>errorlog</logtype>\n\t</clearlog>\n</task>\n"},
      {[&] { return m_device.EolReset(DB_ID_FIRMWARE_ENUM_ADF); }, "\t<eolreset>\n\t</eolreset>\n</task>\n"},
      {[&] { return m_device.Appinput("<key>1</key>\n"); },
       "\t<passthroughdevicemanager>\n\t\t<appinput>\n\t\t\t<key>1</key>\n\t\t</appinput>\n"
       "\t</passthroughdevicemanager>\n</task>\n"},
  };
  for (const auto& c : acase) {
    int iBefore = Scanner().Count();
    EXPECT_EQ(DEV_STS_SUCCESS, c.fn());
    // A call must send exactly one task. Checking this before Last() is read also keeps an earlier
    // row's task from being compared by mistake.
    ASSERT_EQ(iBefore + 1, Scanner().Count());
    EXPECT_EQ(c.szBody, Body(Scanner().Last()));
  }
  (void)pdatabase;
  // Every task is well-formed XML, as an outside parser reads it.
  std::string strAll = "<all>";
  // An XML document has one root element, so the tasks are joined under a common one and checked
  // in a single run.
  for (int i = 0; i < Scanner().Count(); i++) strAll += Scanner().Task(i);
  strAll += "</all>";
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "tasks.xml", strAll);
  std::string strOut;
  // xmllint exits with 0 when the file is well-formed, and --noout keeps it from printing the
  // document back. Its messages land in strOut for the failure text.
  EXPECT_EQ(0, testsupport::RunArgv({"xmllint", "--noout", tmp / "tasks.xml"}, &strOut)) << strOut;
}

// The library gets the function and its argument as text and hands the argument back in each
// report as userargumentptr. Sixteen digits hold a full 64-bit pointer, so the front can find the
// object again.
TEST_F(DevDeviceTest, RegisterCallbackCarriesItsPointersAsSixteenLowerCaseHexDigits) {
  Load();
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.RegisterCallback(DB_ID_FIRMWARE_ENUM_ADF, "connectionchange",
                                                       CDevDevice::CallBackSetDeviceStatusAdf, &m_device));
  // The expected text is built with HexPtr because the addresses change from run to run.
  EXPECT_EQ("\t<registercallback>\n\t\t<callbackname>connectionchange</callbackname>\n\t\t<functionptr>" +
                HexPtr((const void*)&CDevDevice::CallBackSetDeviceStatusAdf) +
                "</functionptr>\n\t\t<userargumentptr>" + HexPtr(&m_device) +
                "</userargumentptr>\n\t</registercallback>\n</task>\n",
            Body(Scanner().Last()));
}

// ---- Loading ----------------------------------------------------------------------------------------

TEST_F(DevDeviceTest, TheDeviceLibraryNameCannotNameAPath) {
  // Climbing out of the folder, an absolute path, a subfolder, the two dot names and a backslash
  // are all refused. The backslash is refused even where it is not a path separator.
  const char* aszName[] = {"../simflatbed1/lib/device", "/tmp/device", "lib/device", "..", ".", "a\\device"};
  for (const char* szName : aszName) {
    ASSERT_EQ(OS_STS_SUCCESS, m_install.Db()->ForceCurrentStringFromId(DB_ID_DEVICEDLL, szName)) << szName;
    EXPECT_EQ(DEV_STS_FAIL, m_device.Load(DB_ID_FIRMWARE_ENUM_ADF, false)) << szName;
    // A refused name must leave the slot empty, not just return a failure.
    EXPECT_EQ(DB_ID_FIRMWARE_ENUM_NONE, m_device.GetFirmware()) << szName;
  }
  EXPECT_TRUE(m_install.Log().Has("not a bare name"));
  ASSERT_EQ(OS_STS_SUCCESS, m_install.Db()->ForceCurrentStringFromId(DB_ID_DEVICEDLL, "device"));
  // The same object loads once the name is a bare one, so the refusals above left nothing behind
  // that blocks it.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.Load(DB_ID_FIRMWARE_ENUM_ADF, false));
}

// The two folders come from different places: the scanner's from the driver's configuration object
// and the flatbed's from the model configuration in the database. Both have to be a plain folder
// name.
TEST_F(DevDeviceTest, AModelFolderThatIsAPathIsRefused) {
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "../simduplex1");
  EXPECT_EQ(DEV_STS_FAIL, m_device.Load(DB_ID_FIRMWARE_ENUM_ADF, false));
  // This path leads back to the folder it starts from, and it is still refused. The text of the
  // name decides, not where the path ends up.
  m_install.Db()->ConfigSetString("modeldirectoryflatbed", "simduplex1/../simduplex1", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(DEV_STS_FAIL, m_device.Load(DB_ID_FIRMWARE_ENUM_FLATBED, false));
  EXPECT_EQ(DB_ID_FIRMWARE_ENUM_NONE, m_device.GetFirmware());
}

TEST_F(DevDeviceTest, DriverInTheModelsLibFolderLoadsFromThatModel) {
  // driver.so in <model>/lib names its folder "lib": the model is the folder above.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "lib");
  // The home directory now points at the lib folder itself, which matches the folder name "lib"
  // set above.
  m_install.SetKey(OS_CFGTAG_HOMEDIRECTORY, m_install.LibFolder(DevTestInstall::kModel));
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.Load(DB_ID_FIRMWARE_ENUM_ADF, false));
  // A successful load alone does not show which library was found. A task that arrives at
  // Scanner() proves that it was this model's.
  m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, true);
  EXPECT_EQ(1, Scanner().Count());
}

// The load tries the configured name first and then the same name with "wia" added. Here "other"
// is absent throughout, so the second load can succeed only through "otherwia".
TEST_F(DevDeviceTest, AMissingLibraryFallsBackToItsWiaName) {
  ASSERT_EQ(OS_STS_SUCCESS, m_install.Db()->ForceCurrentStringFromId(DB_ID_DEVICEDLL, "other"));
  EXPECT_EQ(DEV_STS_FAIL, m_device.Load(DB_ID_FIRMWARE_ENUM_ADF, false));
  EXPECT_TRUE(m_install.Log().Has("WIA LoadLibrary <" + m_install.LibFolder(DevTestInstall::kModel) + "/otherwia>"));
  // The copy is made after the first attempt has failed, so the same object has to look on the
  // disk again.
  ASSERT_TRUE(m_install.CopyLibrary(DevTestInstall::kModel, "otherwia.so"));
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.Load(DB_ID_FIRMWARE_ENUM_ADF, false)) << m_install.Log().Text();
  EXPECT_EQ(DB_ID_FIRMWARE_ENUM_ADF, m_device.GetFirmware());
}

// The file is a real library that can be opened, so the load gets as far as looking up the entry
// function. The failure then has to give the library up again.
TEST_F(DevDeviceTest, ALibraryWithoutScannerEntryIsNotKept) {
  std::error_code ec;
  std::filesystem::copy_file(std::string(testsupport::TestBinDir()) + "/qvmtestlib.so",
                             m_install.LibFolder(DevTestInstall::kModel) + "/plain.so", ec);
  ASSERT_FALSE(ec);
  ASSERT_EQ(OS_STS_SUCCESS, m_install.Db()->ForceCurrentStringFromId(DB_ID_DEVICEDLL, "plain"));
  EXPECT_EQ(DEV_STS_FAIL, m_device.Load(DB_ID_FIRMWARE_ENUM_ADF, false));
  // The text is matched as the driver writes it, spelling included. Change both together.
  EXPECT_TRUE(m_install.Log().Has("Unabled to load the scannerentry for the <"));
  EXPECT_EQ(DB_ID_FIRMWARE_ENUM_NONE, m_device.GetFirmware());
}

// The second argument asks for the check that the library is not yet in the process. The answer 3
// is a number cast to the status type, and the facade prints it when it drops the flatbed, so the
// value matters and not just the failure.
TEST_F(DevDeviceFlatbedTest, AFlatbedLibraryAlreadyInTheProcessGivesThree) {
  // The test's own handle keeps the flatbed's library mapped.
  EXPECT_EQ((EDEVSTS)3, m_device.Load(DB_ID_FIRMWARE_ENUM_FLATBED, true));
  EXPECT_EQ(DB_ID_FIRMWARE_ENUM_NONE, m_device.GetFirmware());
  EXPECT_TRUE(m_install.Log().Has("Flatbed library has already been loaded into this process...<"));
}

// Unload has to end what is still held before it frees a slot: first the session, if one was
// begun, and then the interface. Here InterfaceOpen was not called, and interfaceclose is sent all
// the same.
TEST_F(DevDeviceFlatbedTest, UnloadEndsSessionsAndInterfacesThenFreesTheSlots) {
  LoadBoth();
  // With notcomplete the session begin stops after its first task but still counts as begun. So
  // the scanner's tasks are sessionbegin as 0, sessionend as 1 and interfaceclose as 2.
  Scanner().Script("sessionbegin", "notcomplete");
  EXPECT_EQ(DEV_STS_NOTCOMPLETE, m_device.SessionBegin(nullptr, DB_ID_FIRMWARE_ENUM_ADF, nullptr, nullptr));
  m_device.Unload(DB_ID_FIRMWARE_ENUM_BOTH, nullptr);
  EXPECT_EQ(DB_ID_FIRMWARE_ENUM_NONE, m_device.GetFirmware());
  EXPECT_NE(std::string::npos, Scanner().Task(1).find("\t<sessionend>\n"));
  EXPECT_NE(std::string::npos, Scanner().Task(2).find("\t<interfaceclose>\n"));
  ASSERT_EQ(1, Flatbed().Count()) << "no session was begun there";
  EXPECT_NE(std::string::npos, Flatbed().Task(0).find("\t<interfaceclose>\n"));
}

// ---- Sessions -----------------------------------------------------------------------------------------

TEST_F(DevDeviceTest, SessionBeginCompletesTheOpenInOrder) {
  // After the sessionbegin reply the front completes the open: it asks for the version and the
  // support list, then registers one callback for connection changes and one for plug and play
  // changes.
  Load();
  EDEVSTS edevsts = m_device.SessionBegin(nullptr, DB_ID_FIRMWARE_ENUM_ADF, nullptr, nullptr);
  // The loop below looks for each name with a tab and an opening bracket but without the closing
  // one. A command element that goes on after its name would match too.
  const char* aszCommand[] = {"sessionbegin", "getversionuser", "querysupport", "registercallback",
                              "registercallback"};
  ASSERT_EQ(5, Scanner().Count());
  for (int i = 0; i < 5; i++) EXPECT_NE(std::string::npos, Scanner().Task(i).find(std::string("\t<") + aszCommand[i]));
  // The model configuration's first end-of-life mode and language choice.
  std::string strLanguage = m_install.Db()->ConfigUseLanguage(true, DB_ID_FIRMWARE_ENUM_ADF);
  const char* szEol = m_install.Db()->ConfigEnumGetFirst("eolmode", DB_CONFIGTARGET_COMMON);
  // A model configuration that lists no end-of-life mode is sent as "none", so the test builds the
  // same fallback.
  std::string strEol = szEol && szEol[0] ? szEol : "none";
  EXPECT_NE(std::string::npos, Scanner().Task(0).find("\t\t<monitorbuttonevents>false</monitorbuttonevents>\n"
                                                      "\t\t<eolmode>" + strEol +
                                                      "</eolmode>\n\t\t<language>" + strLanguage + "</language>\n"));
  EXPECT_NE(std::string::npos, Scanner().Task(3).find("<callbackname>connectionchange</callbackname>"));
  EXPECT_NE(std::string::npos, Scanner().Task(4).find("<callbackname>pnpchange</callbackname>"));
  EXPECT_EQ(2, m_device.GetDeviceStatus()) << "the first report of the completion marks the scanner on line";
  // The scripted library reports no inquiry: the model
  // configuration cannot be applied and the open is not reported complete.
  EXPECT_EQ(DEV_STS_FAIL, edevsts);
  EXPECT_TRUE(m_install.Log().Has("CompleteOpen: exiting, ConfigProcessReportInquiry failed..."));
}

// The interface open carries the debug and simulation records the caller's
// own open filled: defaults when they are empty, otherwise their texts, one
// simflag per flag up to the first without an id.
TEST_F(DevDeviceFlatbedTest, InterfaceOpenSendsTheCallersSimulationAndDebugRecords) {
  LoadBoth();
  // With both records empty the open still sends complete debug and simulate blocks, filled with
  // "off", "false" and empty model names.
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF));
  EXPECT_NE(std::string::npos,
            Scanner().Task(0).find("\t<debug>\n\t\t\t<imagesfromscanner>off</imagesfromscanner>\n\t\t</debug>\n"
                                   "\t\t<simulate>\n\t\t\t<simulation>false</simulation>\n\t\t\t<simmodel></simmodel>\n"
                                   "\t\t\t<simflatbed></simflatbed>\n\t\t</simulate>\n"))
      << Scanner().Task(0);
  // The pointer leads to the database's own record, so the texts written through it are what the
  // next InterfaceOpen sends.
  DbDeviceSimulation* p = m_install.Db()->GetDeviceSimulation(false);
  ASSERT_NE(nullptr, p);
  strcpy(m_install.Db()->GetDebug()->szImagesfromscanner, "on");
  strcpy(p->szSimulation, "true");
  strcpy(p->aszModel[0], "M0");
  strcpy(p->aszModel[1], "M1");
  // The selection mark decides, not the position: M1 is sent as simmodel although M0 comes first.
  p->auchModelSelected[1] = 1;
  strcpy(p->aszFlatbed[0], "F0");
  strcpy(p->adbsimulationflag[0].szId, "paper");
  // The ampersand puts the value into a CDATA section. The plain text "x" beside it goes out as it
  // is.
  strcpy(p->adbsimulationflag[0].szValue, "a&b");
  strcpy(p->adbsimulationflag[0].szText, "x");
  strcpy(p->adbsimulationflag[1].szId, "jam");
  // Record 2 is left without an id, and the list ends there. Record 3 must therefore not appear in
  // the expected text, which closes simulate right after "jam".
  strcpy(p->adbsimulationflag[3].szId, "after a gap");
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.InterfaceOpen(DB_ID_FIRMWARE_ENUM_ADF));
  EXPECT_NE(std::string::npos,
            Scanner().Last().find(
                "\t<debug>\n\t\t\t<imagesfromscanner>on</imagesfromscanner>\n\t\t</debug>\n"
                "\t\t<simulate>\n\t\t\t<simulation>true</simulation>\n\t\t\t<simmodel>M1</simmodel>\n"
                "\t\t\t<simflatbed>F0</simflatbed>\n"
                "\t\t\t<simflag>\n\t\t\t\t<id>paper</id>\n\t\t\t\t<value><![CDATA[a&b]]></value>\n"
                "\t\t\t\t<text>x</text>\n\t\t\t</simflag>\n"
                "\t\t\t<simflag>\n\t\t\t\t<id>jam</id>\n\t\t\t\t<value></value>\n\t\t\t\t<text></text>\n"
                "\t\t\t</simflag>\n\t\t</simulate>\n"))
      << Scanner().Last();
  // The flatbed's library is told the first flatbed as its model.
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.InterfaceOpen(DB_ID_FIRMWARE_ENUM_FLATBED));
  // Here simflag follows directly after simmodel. The flatbed's own name has moved into simmodel,
  // so no simflatbed element is sent to it.
  EXPECT_NE(std::string::npos, Flatbed().Last().find("<simmodel>F0</simmodel>\n\t\t\t<simflag>")) << Flatbed().Last();
  EXPECT_EQ(std::string::npos, Flatbed().Last().find("<simflatbed>"));
}

// Buttons are watched when the model has them, unless the scanner is simulated.
TEST_F(DevDeviceTest, SessionBeginWatchesButtonsOnlyOfARealScanner) {
  Load();
  m_install.Db()->ConfigSetString("monitorbuttonevents", "1", DB_CONFIGTARGET_COMMON);
  DbDeviceSimulation* p = m_install.Db()->GetDeviceSimulation(false);
  ASSERT_NE(nullptr, p);
  // An empty text and "false" both mean a real scanner. Only "true" switches the button events
  // off.
  for (const char* szSimulation : {"", "false", "true"}) {
    strcpy(p->szSimulation, szSimulation);
    // The status is not checked: the scripted library reports no inquiry, so the completion fails
    // after sessionbegin has gone out.
    m_device.SessionBegin(nullptr, DB_ID_FIRMWARE_ENUM_ADF, nullptr, nullptr);
    std::string strTask;
    // The tasks of all three rounds pile up in the library, so the loop runs to the end and keeps
    // the last sessionbegin, which is this round's.
    for (int i = 0; i < Scanner().Count(); i++)
      if (Scanner().Task(i).find("\t<sessionbegin>") != std::string::npos) strTask = Scanner().Task(i);
    const std::string strExpected = strcmp(szSimulation, "true") ? "true" : "false";
    EXPECT_NE(std::string::npos, strTask.find("<monitorbuttonevents>" + strExpected + "</monitorbuttonevents>"))
        << szSimulation << strTask;
    // Ends the round's session, so the next round begins a new one.
    m_device.SessionEnd(DB_ID_FIRMWARE_ENUM_ADF, nullptr);
  }
}

TEST_F(DevDeviceTest, SessionBeginAnswers) {
  Load();
  const struct {
    const char* szWord;
    EDEVSTS edevsts;
    // A session that answered notcomplete is held and has to be ended, which makes 2 tasks. After
    // busy or paperjam there is no session, so SessionEnd sends nothing and the count stays at 1.
    int iTasks;  // sent in all, sessionend included
  } acase[] = {{"notcomplete", DEV_STS_NOTCOMPLETE, 2}, {"busy", DEV_STS_BUSY, 1}, {"paperjam", DEV_STS_PAPERJAM, 1}};
  for (const auto& c : acase) {
    // Sets the task count back to zero, so iTasks holds for each row alone.
    Scanner().Reset();
    Scanner().Script("sessionbegin", c.szWord);
    EXPECT_EQ(c.edevsts, m_device.SessionBegin(nullptr, DB_ID_FIRMWARE_ENUM_ADF, nullptr, nullptr));
    m_device.SessionEnd(DB_ID_FIRMWARE_ENUM_ADF, nullptr);
    EXPECT_EQ(c.iTasks, Scanner().Count()) << c.szWord;
  }
  EXPECT_TRUE(m_install.Log().Has("Report status failed from <sessionbegin>...23"));
}

// ---- Resources -------------------------------------------------------------------------------------------

TEST_F(DevDeviceFlatbedTest, ResourceLockWaitsForPermission) {
  LoadBoth();
  // Without permission the lock reports success and sends nothing. A caller cannot tell from the
  // status whether a lock is really held.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.ResourceLock());
  m_device.ResourceUnlock();
  // The sum covers both libraries, and both calls, the lock and the unlock, must have stayed
  // silent.
  EXPECT_EQ(0, Scanner().Count() + Flatbed().Count());
  m_device.SetAllowResourceLock(true);
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.ResourceLock());
  m_device.ResourceUnlock();
  // Locked scanner first, unlocked flatbed first.
  EXPECT_NE(std::string::npos, Scanner().Task(0).find("<resourcelock>"));
  EXPECT_NE(std::string::npos, Flatbed().Task(0).find("<resourcelock>"));
  EXPECT_NE(std::string::npos, Scanner().Task(1).find("<resourceunlock>"));
  EXPECT_NE(std::string::npos, Flatbed().Task(1).find("<resourceunlock>"));
  // The ids prove the order across the two libraries: scanner lock 1, flatbed lock 2, flatbed
  // unlock 3, scanner unlock 4. The release runs in reverse.
  EXPECT_NE(std::string::npos, Flatbed().Task(1).find(" id='00000000000000000003' "));
}

// The scanner is asked first, so when the flatbed refuses, the front must undo the scanner's part.
// The caller gets the flatbed's status, not that of the undo.
TEST_F(DevDeviceFlatbedTest, AFlatbedThatRefusesLeavesTheScannerAsItWas) {
  LoadBoth();
  m_device.SetAllowResourceLock(true);
  Flatbed().Script("resourcelock", "busy");
  EXPECT_EQ(DEV_STS_BUSY, m_device.ResourceLock());
  // Two tasks: the lock as 0 and the unlock that takes it back as 1.
  ASSERT_EQ(2, Scanner().Count());
  EXPECT_NE(std::string::npos, Scanner().Task(1).find("<resourceunlock>"));
  Flatbed().Script("resourcebegin", "notowner");
  EXPECT_EQ(DEV_STS_NOTOWNER, m_device.ResourceBegin(false));
  // The refused begin adds two more, resourcebegin as 2 and resourceend as 3, which makes 4.
  ASSERT_EQ(4, Scanner().Count());
  EXPECT_NE(std::string::npos, Scanner().Task(3).find("<resourceend>"));
  // Not begun: ending sends nothing.
  m_device.ResourceEnd();
  EXPECT_EQ(4, Scanner().Count());
  Flatbed().Script("resourcebegin", "success");
  // After a refused begin a new one is allowed, and then the end reaches both libraries.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.ResourceBegin(false));
  m_device.ResourceEnd();
  EXPECT_NE(std::string::npos, Flatbed().Last().find("<resourceend>"));
  EXPECT_NE(std::string::npos, Scanner().Last().find("<resourceend>"));
}

// ---- Scan commands ----------------------------------------------------------------------------------------

TEST_F(DevDeviceTest, GetOutputFollowsItsTableAndTheFeeder) {
  // GetOutput has its own status table, and its answers also drive IsFeederLoaded. While a scan
  // runs the feeder counts as loaded, shown as 2, until endofoutput or a failure turns it to 1.
  Load();
  m_install.Db()->ConfigSetString("paperdetectable", "1", DB_CONFIGTARGET_COMMON);
  // The rows share one begun scan. Without a scan IsFeederLoaded would ask the library, as the end
  // of the test shows.
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.ScanBegin(DB_ID_FIRMWARE_ENUM_ADF, 4, false));
  char szOut[4096];
  const struct {
    const char* szWord;
    EDEVSTS edevsts;
    int iFeeder;
  } acase[] = {{"noimageready", DEV_STS_NOIMAGEAVAILABLE, 2},
               {"success", DEV_STS_SUCCESS, 2},
               {"endofsheet", DEV_STS_ENDOFSHEET, 2},
               {"endofoutput", DEV_STS_ENDOFJOB, 1},
               {"fail", DEV_STS_FAIL, 1}};
  for (const auto& c : acase) {
    // The third argument is what the scripted library adds to its reply after the status.
    Scanner().Script("getoutput", c.szWord, "\t<reportimage>\n\t</reportimage>\n");
    EXPECT_EQ(c.edevsts, m_device.GetOutput(DB_ID_FIRMWARE_ENUM_ADF, szOut, sizeof(szOut))) << c.szWord;
    int iTasks = Scanner().Count();
    EXPECT_EQ(c.iFeeder, m_device.IsFeederLoaded()) << c.szWord;
    EXPECT_EQ(iTasks, Scanner().Count()) << "no task while scanning";
  }
  // The buffer receives what stands between the task's opening and closing tags, including the
  // newline after the head line. This is the text of the last row.
  EXPECT_STREQ("\n\t<reportstatus>\n\t\t<status>fail</status>\n\t</reportstatus>\n\t<reportimage>\n\t</reportimage>\n",
               szOut);
  // In this table "fail" has no entry of its own, so it is logged as unrecognized and answered
  // with DEV_STS_FAIL.
  EXPECT_TRUE(m_install.Log().Has("unrecognized device status...<fail>"));
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.ScanEnd(DB_ID_FIRMWARE_ENUM_ADF, false));
  EXPECT_NE(std::string::npos, Scanner().Last().find("<scanend>"));
  // After the scan the scanner is asked.
  Scanner().Script("getconfig", "success");
  // Only the task matters here. The scripted reply carries no paper state to judge.
  m_device.IsFeederLoaded();
  EXPECT_NE(std::string::npos, Scanner().Last().find("<id>paperdetected</id>"));
}

TEST_F(DevDeviceTest, AGetOutputReplyLargerThanTheBufferIsRefused) {
  Load();
  // The added report is 229 characters: 14 for the tab and opening tag, 200 for the filling and 15
  // for the closing tag and newline. It cannot fit into 128 bytes.
  std::string strReport = "\t<reportimage>" + std::string(200, 'x') + "</reportimage>\n";
  Scanner().Script("getoutput", "success", strReport.c_str());
  char szSmall[128];
  // Filled with letters first, so the empty string found below must have been written by the call.
  memset(szSmall, 'z', sizeof(szSmall));
  EXPECT_EQ(DEV_STS_FAIL, m_device.GetOutput(DB_ID_FIRMWARE_ENUM_ADF, szSmall, sizeof(szSmall)));
  // A reply that is too long is not cut short. The caller gets an empty string, so it cannot take
  // half a report for a whole one.
  EXPECT_STREQ("", szSmall);
  EXPECT_TRUE(m_install.Log().Has("getoutput reply does not fit..."));
  char szLarge[1024];
  // The script still stands, so the same reply now fits into 1024 bytes and comes through whole.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.GetOutput(DB_ID_FIRMWARE_ENUM_ADF, szLarge, sizeof(szLarge)));
  EXPECT_NE(nullptr, strstr(szLarge, strReport.c_str()));
  Scanner().Script("getoutput", "-");
  EXPECT_EQ(DEV_STS_FAIL, m_device.GetOutput(DB_ID_FIRMWARE_ENUM_ADF, szLarge, sizeof(szLarge)));
}

TEST_F(DevDeviceTest, ScanBeginAndEnd) {
  // ScanEnd sends its task only after a begun scan or when forced. The counts follow that: 0 after
  // the plain end, 1 after the forced one, and 2 after the notification, whose plain end adds
  // nothing.
  Load();
  // Without a begun scan nothing is ended, unless forced.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.ScanEnd(DB_ID_FIRMWARE_ENUM_ADF, false));
  EXPECT_EQ(0, Scanner().Count());
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.ScanEnd(DB_ID_FIRMWARE_ENUM_ADF, true));
  EXPECT_EQ(1, Scanner().Count());
  // The notification-only form is not a begun scan.
  m_device.ScanBegin(DB_ID_FIRMWARE_ENUM_ADF, 4, true);
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.ScanEnd(DB_ID_FIRMWARE_ENUM_ADF, false));
  EXPECT_EQ(2, Scanner().Count());
  // Lamps warming up counts as begun.
  Scanner().Script("scanbegin", "lampswarming");
  // The caller is told that the lamps are warming up, yet the scan must be ended later like any
  // other, so the status may not be treated as a failed begin.
  EXPECT_EQ(DEV_STS_LAMPSWARMINGUP, m_device.ScanBegin(DB_ID_FIRMWARE_ENUM_ADF, 4, false));
  m_device.ScanEnd(DB_ID_FIRMWARE_ENUM_ADF, false);
  EXPECT_NE(std::string::npos, Scanner().Last().find("<scanend>"));
  // An empty image name sends nothing.
  int iTasks = Scanner().Count();
  // An empty name is answered with success, so callers need not test for it.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.ImageEnd(DB_ID_FIRMWARE_ENUM_ADF, ""));
  EXPECT_EQ(iTasks, Scanner().Count());
}

// ---- Connection reports -------------------------------------------------------------------------------

class DevConnectionTest : public DevDeviceTest {
 protected:
  // Takes the object as an argument because one test also registers a second front. The object's
  // address doubles as the user argument that comes back in each report.
  void Register(CDevDevice* a_pdevdevice) {
    ASSERT_EQ(DEV_STS_SUCCESS, a_pdevdevice->RegisterCallback(DB_ID_FIRMWARE_ENUM_ADF, "connectionchange",
                                                              CDevDevice::CallBackSetDeviceStatusAdf, a_pdevdevice));
  }
  int Online() { return m_install.Db()->GetCurrentLongNoCallback(m_install.Db()->Find(DB_ID_DEVICEONLINE)); }
  // Collects the pending driver events and counts the off-line and on-line ones.
  void CollectEvents() {
    COsXmlTask task(nullptr, DEV_TASKSIZE);
    // A successful call hands over the pending events and removes them, so the two members add up
    // totals over the whole test. Any other status adds nothing.
    if (m_dev.GetDriverEvent(&task) != DEV_STS_SUCCESS) return;
    std::string strList = task.GetTaskBuffer();
    m_iOffline += CountOf(strList, "<event>deviceoffline</event>");
    m_iOnline += CountOf(strList, "<event>deviceonline</event>");
  }
  int m_iOffline = 0;
  int m_iOnline = 0;
};

// A report is handled in two steps. The callback notes the state, which GetDeviceStatus shows at
// once as 2 for on line or 3 for off line. ApplyDeviceStatus later copies it to the setting, where
// 2 is on line and 1 is off line.
TEST_F(DevConnectionTest, ReportsFollowTheDeviceAndRepeatsChangeNothing) {
  Load();
  Register(&m_device);
  // Starts from a known on-line value, so the first "false" row is a real change.
  m_install.Db()->ForceCurrentLongFromId(DB_ID_DEVICEONLINE, 2);
  // Before any report there is nothing to store.
  m_device.ApplyDeviceStatus();
  EXPECT_EQ(2, Online());
  // The counts are totals. The first "false" posts one off-line event, and its repeat, "TRUE" and
  // "1" add none because the state stays off line. The first "true" posts the one on-line event,
  // and the empty text at the end posts the second off-line event.
  const struct {
    const char* szOnline;
    int iStatus;   // GetDeviceStatus
    int iSetting;  // DEVICEONLINE
    int iOffline;  // DEVICEOFFLINE events posted so far
    int iOnline;   // DEVICEONLINE events posted so far
  } acase[] = {
      {"false", 3, 1, 1, 0}, {"false", 3, 1, 1, 0},  // a second identical report posts nothing
      {"TRUE", 3, 1, 1, 0},  {"1", 3, 1, 1, 0},      // only "true" is on line
      {"true", 2, 2, 1, 1},  {"true", 2, 2, 1, 1},  {"", 3, 1, 2, 1},
  };
  for (const auto& c : acase) {
    std::string strBody = std::string("<deviceonline>") + c.szOnline + "</deviceonline>";
    const int iSettingBefore = Online();
    // A zero from Raise means that the callback itself reported success, also for a repeated
    // report.
    EXPECT_EQ(0, Scanner().Raise("connectionchange", strBody.c_str()));
    EXPECT_EQ(c.iStatus, m_device.GetDeviceStatus()) << c.szOnline;
    // The report's thread leaves the settings alone; the thread of the tasks
    // stores the state.
    EXPECT_EQ(iSettingBefore, Online()) << c.szOnline;
    m_device.ApplyDeviceStatus();
    EXPECT_EQ(c.iSetting, Online()) << c.szOnline;
    CollectEvents();
    EXPECT_EQ(c.iOffline, m_iOffline) << c.szOnline;
    EXPECT_EQ(c.iOnline, m_iOnline) << c.szOnline;
  }
  // The same report may name the connection in a wire element, which is stored for the library
  // whose callback was called.
  Scanner().Raise("connectionchange", "<deviceonline>true</deviceonline><wire>usb3</wire>");
  EXPECT_STREQ("usb3", m_install.Db()->GetWire(DB_ID_FIRMWARE_ENUM_ADF));
}

TEST_F(DevConnectionTest, CallbacksReachOnlyLiveOpenObjects) {
  Load();
  Register(&m_device);
  char szForged[32];
  // The address of a real object that is not a CDevDevice. A test for null would let it through,
  // so the front must look the number up among its open objects.
  snprintf(szForged, sizeof(szForged), "%016llx", (unsigned long long)(uintptr_t)&m_install);
  // After the forged address come a null pointer, a text that is not a number and one with a 0x
  // prefix. Each report says off line, so obeying one would turn the status to 3.
  const char* aszUser[] = {szForged, "0000000000000000", "zz", "0x1234"};
  for (const char* szUser : aszUser) {
    // The third argument replaces the user argument that was given at registration.
    Scanner().Raise("connectionchange", "<deviceonline>false</deviceonline>", szUser);
    EXPECT_EQ(2, m_device.GetDeviceStatus()) << szUser;
  }
  EXPECT_TRUE(m_install.Log().Has("userargumentptr names no open device...<" + std::string(szForged) + ">"));
  EXPECT_TRUE(m_install.Log().Has("userargumentptr is null..."));
  // A known object under another callback name is not obeyed either.
  char szOwn[32];
  // This time the pointer is the right one, and only the callback name is wrong.
  snprintf(szOwn, sizeof(szOwn), "%016llx", (unsigned long long)(uintptr_t)&m_device);
  std::string strText = std::string("<callbackname>pnpchange</callbackname><userargumentptr>") + szOwn +
                        "</userargumentptr><deviceonline>false</deviceonline>";
  // Called directly, because the name in the text has to differ from the one registered.
  CDevDevice::CallBackSetDeviceStatusAdf(&strText[0]);
  EXPECT_EQ(2, m_device.GetDeviceStatus());
  EXPECT_TRUE(m_install.Log().Has("Unknown callbackname <pnpchange>..."));
  // After the library is unloaded the same, once valid, number reaches nothing.
  m_device.Unload(DB_ID_FIRMWARE_ENUM_ADF, nullptr);
  // The scripted library still holds the registration and calls with the old number. The object
  // itself is alive here, but Unload has taken it off the list.
  Scanner().Raise("connectionchange", "<deviceonline>false</deviceonline>");
  EXPECT_EQ(2, m_device.GetDeviceStatus());
  EXPECT_TRUE(m_install.Log().Has("userargumentptr names no open device...<" + std::string(szOwn) + ">"));
  // Nor after the object is gone.
  CDevDevice* pdevdevice = new CDevDevice(m_install.Db(), &m_dev);
  ASSERT_EQ(DEV_STS_SUCCESS, pdevdevice->Load(DB_ID_FIRMWARE_ENUM_ADF, false));
  Register(pdevdevice);
  delete pdevdevice;
  // The user argument now points to freed memory, so it must be looked up without being read. The
  // callback still returns 0.
  EXPECT_EQ(0, Scanner().Raise("connectionchange", "<deviceonline>false</deviceonline>"));
  CollectEvents();
  // Covers the whole test: none of the refused reports posted an off-line event.
  EXPECT_EQ(0, m_iOffline);
}

// Once the library has reported its scanner off line, a task for it is
// answered "disconnected" at once, unsent, but for the ends of what the
// library holds (the scan stop among them) and the caller's news of the
// device; the report of its return (or a completed open) lets every task
// through again.
TEST_F(DevConnectionTest, ALibraryThatReportedItsScannerGoneHearsOnlyTheEndsAndTheCallersNews) {
  // The table runs twice on the same object, first after "false" and then after "true". The second
  // round shows that the report of the return lifts the block for the same commands.
  Load();
  Register(&m_device);
  const struct {
    // The element looked for in the task and named in the log line. For GetMeter that is the
    // wrapper, passthroughdevicemanager, not getmeter.
    const char* szCommand;
    std::function<EDEVSTS()> fn;
    bool blSent;  // reaches the library while it says the scanner is gone
  } acase[] = {
      {"getconfig", [&] { return m_device.GetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FEEDERLOADED); }, false},
      {"setupbegin", [&] { return m_device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, true); }, false},
      {"passthroughdevicemanager", [&] { return m_device.GetMeter(DB_ID_FIRMWARE_ENUM_ADF, "adf"); }, false},
      {"resourcebegin", [&] { return m_device.ResourceBegin(false); }, false},
      {"scanend", [&] { return m_device.ScanEnd(DB_ID_FIRMWARE_ENUM_ADF, true); }, false},
      {"scanrequeststop", [&] { return m_device.ScanRequestStop(DB_ID_FIRMWARE_ENUM_ADF); }, true},
      {"notifydevicestatus",
       [&] { return m_device.NotifyDeviceStatusDeviceOnline(DB_ID_FIRMWARE_ENUM_ADF, true); }, true},
      {"interfaceclose",
       [&] {
         // InterfaceClose gives no status to pass on, so the lambda supplies one to fit the table.
         m_device.InterfaceClose(DB_ID_FIRMWARE_ENUM_ADF);
         return DEV_STS_SUCCESS;
       },
       true},
  };
  for (const char* szOnline : {"false", "true"}) {
    Scanner().Raise("connectionchange", (std::string("<deviceonline>") + szOnline + "</deviceonline>").c_str());
    const bool blGone = strcmp(szOnline, "false") == 0;
    for (const auto& c : acase) {
      const int iBefore = Scanner().Count();
      const EDEVSTS edevsts = c.fn();
      // While the scanner is gone the row's own flag decides, and otherwise each command goes out.
      // For getconfig that gives unsent in the first round and sent in the second.
      const bool blSent = !blGone || c.blSent;
      // Fatal, because Last() below would otherwise show the task of an earlier row.
      ASSERT_EQ(iBefore + (blSent ? 1 : 0), Scanner().Count()) << szOnline << " " << c.szCommand;
      if (blSent) {
        EXPECT_NE(Scanner().Last().find(std::string("<") + c.szCommand + ">"), std::string::npos) << c.szCommand;
      } else {
        EXPECT_EQ(DEV_STS_DISCONNECTED, edevsts) << c.szCommand;
        EXPECT_TRUE(m_install.Log().Has(std::string("Device offline: ") + c.szCommand + " not sent..."));
      }
    }
  }
  // A completed open brings the library back too.
  Scanner().Raise("connectionchange", "<deviceonline>false</deviceonline>");
  // The completion's own status is not checked. What counts is that the task after it goes through
  // although no on-line report has come.
  m_device.CompleteOpen(false, DB_ID_FIRMWARE_ENUM_ADF);
  // Taken after the completion, which sends tasks of its own.
  const int iBefore = Scanner().Count();
  m_device.GetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FEEDERLOADED);
  EXPECT_EQ(iBefore + 1, Scanner().Count());
}

// Adds nothing of its own. It gives the connection tests with two libraries a name and keeps
// LoadBoth.
class DevConnectionFlatbedTest : public DevDeviceFlatbedTest {};

// The flatbed's report stops only the flatbed's tasks: the scanner's
// library still hears everything.
TEST_F(DevConnectionFlatbedTest, AFlatbedGoneStopsOnlyTheFlatbedsTasks) {
  LoadBoth();
  // Each library has its own callback function. Both can carry the same object as user argument,
  // so the function is what tells whose report it is.
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.RegisterCallback(DB_ID_FIRMWARE_ENUM_FLATBED, "connectionchange",
                                                       CDevDevice::CallBackSetDeviceStatusFlatbed, &m_device));
  Flatbed().Raise("connectionchange", "<deviceonline>false</deviceonline>");
  // Counted after the report, so that just the two GetConfig calls below can change the numbers.
  const int iScanner = Scanner().Count(), iFlatbed = Flatbed().Count();
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.GetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_FEEDERLOADED));
  EXPECT_EQ(DEV_STS_DISCONNECTED, m_device.GetConfig(DB_ID_FIRMWARE_ENUM_FLATBED, DB_ID_FEEDERLOADED));
  EXPECT_EQ(iScanner + 1, Scanner().Count());
  EXPECT_EQ(iFlatbed, Flatbed().Count());
}

TEST_F(DevConnectionFlatbedTest, WithBothLibrariesBothMustBeOnLine) {
  // The status is 2 only when both libraries have reported on line. The steps give 3 with the
  // scanner alone, 2 with both, 3 once the flatbed leaves, and still 3 when the scanner repeats
  // its report.
  LoadBoth();
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.RegisterCallback(DB_ID_FIRMWARE_ENUM_ADF, "connectionchange",
                                                       CDevDevice::CallBackSetDeviceStatusAdf, &m_device));
  ASSERT_EQ(DEV_STS_SUCCESS, m_device.RegisterCallback(DB_ID_FIRMWARE_ENUM_FLATBED, "connectionchange",
                                                       CDevDevice::CallBackSetDeviceStatusFlatbed, &m_device));
  Scanner().Raise("connectionchange", "<deviceonline>true</deviceonline>");
  EXPECT_EQ(3, m_device.GetDeviceStatus()) << "the flatbed has not reported yet";
  Flatbed().Raise("connectionchange", "<deviceonline>true</deviceonline>");
  EXPECT_EQ(2, m_device.GetDeviceStatus());
  Flatbed().Raise("connectionchange", "<deviceonline>false</deviceonline>");
  EXPECT_EQ(3, m_device.GetDeviceStatus());
  Scanner().Raise("connectionchange", "<deviceonline>true</deviceonline>");
  EXPECT_EQ(3, m_device.GetDeviceStatus()) << "the flatbed is still off line";
}

TEST_F(DevDeviceTest, SettingsWriteTheirOwnElementOrNothingIsSent) {
  Load();
  CDatabase* pdatabase = m_install.Db();
  // A setting of both libraries' configuration, as the model's defaults leave it.
  CDbEnum* pdbenum = static_cast<CDbEnum*>(pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_ADFSEPARATION));
  // The setting is built anew here with the values 1 and 2, so the word that is sent does not
  // depend on what the installation holds.
  pdbenum->InitEnumLong(DB_ID_ADFSEPARATION, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 2, 1);
  pdbenum->AddCurrentItem(1);
  pdbenum->AddCurrentItem(2);
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.SetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_ADFSEPARATION));
  // The database holds a number, and the task carries the word for it, here "on", inside the
  // setting's own element.
  EXPECT_EQ("\t<setconfig>\n\t\t<adfseparation>on</adfseparation>\n\t</setconfig>\n</task>\n", Body(Scanner().Last()));
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.SendMeterCommand(DB_ID_FIRMWARE_ENUM_ADF, DEV_CMDTYPE_SET,
                                                       DB_ID_ADFSEPARATION, nullptr));
  // SetUpdateMeters returns the previous value while it stores the new one, so this call reads the
  // mark and clears it.
  EXPECT_TRUE(m_dev.SetUpdateMeters(false)) << "a set marks the meters for update";
  // The device-online state is no device data: nothing is sent.
  int iTasks = Scanner().Count();
  // The element cannot be built, so the task is given up before it is sent and the caller gets a
  // failure.
  EXPECT_EQ(DEV_STS_FAIL, m_device.SetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_DEVICEONLINE));
  EXPECT_EQ(iTasks, Scanner().Count());
  EXPECT_TRUE(m_install.Log().Has("Failed to add lexicon id and value to XML task"));
  // With the device-type command set the meters go through the device manager.
  pdatabase->ConfigSetString("usedevicetypecommandset", "1", DB_CONFIGTARGET_COMMON);
  // An empty device type is filled in from the firmware, which gives "adf". Further down, a named
  // type such as "flatbedviaadf" is sent as it stands.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.SendMeterCommand(DB_ID_FIRMWARE_ENUM_ADF, DEV_CMDTYPE_SET,
                                                       DB_ID_ADFSEPARATION, ""));
  EXPECT_EQ("\t<passthroughdevicemanager>\n\t\t<setmeter>\n\t\t\t<devicetype>adf</devicetype>\n"
            "\t\t\t<adfseparation>on</adfseparation>\n\t\t</setmeter>\n\t</passthroughdevicemanager>\n</task>\n",
            Body(Scanner().Last()));
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.SendMeterCommand(DB_ID_FIRMWARE_ENUM_ADF, DEV_CMDTYPE_GET, 0, "flatbedviaadf"));
  EXPECT_NE(std::string::npos, Scanner().Last().find("<getmeter>\n\t\t\t<devicetype>flatbedviaadf</devicetype>"));
}

TEST_F(DevDeviceTest, DiagnosticEndShowsItsDialogOnlyForLongRuns) {
  Load();
  // The message callback is a plain function pointer, so the lambda cannot capture anything and
  // writes to a static instead. It is cleared first because a static keeps its contents when the
  // test is repeated in one process.
  static std::vector<std::pair<int, int>> s_vecMessage;
  s_vecMessage.clear();
  PFNDEVMESSAGEPROC pfn = [](EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char*, int a_iValue, EDEVBUTTONS) {
    // Packs dialog and message into one number: 216 is dialog 2 with message 16, and 203 is dialog
    // 2 with message 3.
    s_vecMessage.push_back({(int)a_edevdlg * 100 + (int)a_edevmsg, a_iValue});
  };
  Scanner().Script("sessionbegin", "notcomplete");
  // The session begin is what hands the message callback to the front. The scripted notcomplete
  // ends it early, and the callback stays in place for DiagnosticEnd.
  m_device.SessionBegin(pfn, DB_ID_FIRMWARE_ENUM_ADF, nullptr, nullptr);
  m_install.Db()->ConfigSetNumber("diagendtime", 2000, DB_CONFIGTARGET_COMMON);
  // The limit is strict: at 2000 no dialog appears, and at 2001 it does, with the configured time
  // passed along as its value.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.DiagnosticEnd(DB_ID_FIRMWARE_ENUM_ADF));
  EXPECT_TRUE(s_vecMessage.empty());
  m_install.Db()->ConfigSetNumber("diagendtime", 2001, DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.DiagnosticEnd(DB_ID_FIRMWARE_ENUM_ADF));
  ASSERT_EQ(2u, s_vecMessage.size());
  EXPECT_EQ(std::make_pair(216, 2001), s_vecMessage[0]);  // diagnostic dialog, open
  EXPECT_EQ(std::make_pair(203, 0), s_vecMessage[1]);     // closed after the reply
}

TEST_F(DevDeviceTest, NamedDiagnosticsSendTheirValueUnlessTheTypeIsExactlyOneWithout) {
  Load();
  CDatabase* pdatabase = m_install.Db();
  // Both types must be listed in the configuration, because an unlisted one is answered by the
  // front and does not reach the library.
  for (const char* sz : {"diagimagetest", "diagimagetests"})
    pdatabase->ConfigEnumAdd("diagnostictype", sz, DB_CONFIGTARGET_ADF);
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.DiagnosticRun("diagimagetest", "on", nullptr));
  EXPECT_EQ("\t<diagnosticrun>\n\t\t<diagnostictype>diagimagetest</diagnostictype>\n\t</diagnosticrun>\n</task>\n",
            Body(Scanner().Last()));
  // This name begins with the whole of the other one. Its value is still sent, so the types are
  // compared in full and not by their beginning.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.DiagnosticRun("diagimagetests", "on", nullptr));
  EXPECT_EQ(
      "\t<diagnosticrun>\n\t\t<diagnostictype>diagimagetests</diagnostictype>\n"
      "\t\t<diagnosticvalue>on</diagnosticvalue>\n\t</diagnosticrun>\n</task>\n",
      Body(Scanner().Last()));
}

TEST_F(DevDeviceTest, AnUnsupportedDiagnosticIsAnsweredHereWithAnEmptyResultFile) {
  Load();
  testsupport::TempDir tmp;
  DeviceLog devicelog{};
  snprintf(devicelog.szFilePath, sizeof(devicelog.szFilePath), "%s", (tmp / "result.bin").c_str());
  // The file and the record start with old contents, ten characters and a size of 10. An empty
  // file and a size of 0 afterwards show that both were reset.
  testsupport::WriteFile(devicelog.szFilePath, "old result");
  devicelog.i32DataSize = 10;
  const int iBefore = Scanner().Count();
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.DiagnosticRun("diagnotlisted", "x", &devicelog));
  EXPECT_EQ(iBefore, Scanner().Count()) << "nothing goes to the library";
  EXPECT_EQ("", testsupport::ReadFile(devicelog.szFilePath));
  EXPECT_EQ(0, devicelog.i32DataSize);
  // Without a record there is no file to empty, and the answer is still a success.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.DiagnosticRun("diagnotlisted", "x", nullptr));
  // A result file that cannot be written is a failure.
  snprintf(devicelog.szFilePath, sizeof(devicelog.szFilePath), "%s", (tmp / "no/such/folder/result.bin").c_str());
  EXPECT_EQ(DEV_STS_FAIL, m_device.DiagnosticRun("diagnotlisted", "x", &devicelog));
  EXPECT_NE(std::string::npos, Log().find("Return task is NULL for 'unsupported' diagnostic...diagnotlisted"));
}

TEST_F(DevDeviceTest, LogRequestsCarryTheRecordsTypeAndFlags) {
  Load();
  // Starts from an empty record. Only the fields set below differ from it, which is why firstlog
  // goes out as 0.
  DeviceLog devicelog{};
  devicelog.edbidfirmware = DB_ID_FIRMWARE_ENUM_ADF;
  devicelog.iLogType = 4;  // trace
  devicelog.blLastLog = true;
  devicelog.blPfScannerLogs = true;
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.GetLog(&devicelog));
  const std::string strBody = Body(Scanner().Last());
  EXPECT_NE(std::string::npos,
            strBody.find("\t\t<logtype>trace</logtype>\n\t\t<firstlog>0</firstlog>\n\t\t<lastlog>1</lastlog>\n"
                         "\t\t<keeplog>1</keeplog>\n\t\t<pfscannerlogs>1</pfscannerlogs>\n\t\t<mode>getlog</mode>\n"))
      << strBody;
  // Position 0 means that the language comes first in the command, ahead of the fields checked
  // above.
  EXPECT_EQ(0u, strBody.find("\t<getlog>\n\t\t<language>")) << strBody;
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.GetDebugLog(&devicelog));
  // The debug log request takes the same record but puts none of it into its text.
  EXPECT_EQ("\t<getdebuglog>\n\t</getdebuglog>\n</task>\n", Body(Scanner().Last()));
  // A log type without a word is refused before anything is sent.
  const int iBefore = Scanner().Count();
  // A number that has no word in the lookup table, unlike 4, which becomes "trace".
  devicelog.iLogType = 99;
  EXPECT_EQ(DEV_STS_FAIL, m_device.GetLog(&devicelog));
  EXPECT_EQ(iBefore, Scanner().Count());
  EXPECT_NE(std::string::npos, Log().find("Unable to find the lookup for logtype..."));
}

TEST_F(DevDeviceTest, ATraceArchiveThatCannotBeExtractedStaysForTheNextScanEnd) {
  Load();
  // The archive lies in a devicemanager folder next to the driver's own log folder, and ScanEnd
  // finds it there from the log directory key set below.
  std::string strFolder = m_install.Root() + "/logs/devicemanager";
  std::filesystem::create_directories(strFolder);
  m_install.SetKey(OS_CFGTAG_LOGDIRECTORY, m_install.Root() + "/logs/driver");
  std::filesystem::create_directories(m_install.Root() + "/logs/driver");
  testsupport::WriteFile(strFolder + "/scannertrace.dzlog.zip", "not an archive");
  // Forced, since no scan was begun. The archive's failure does not change the status of the scan
  // end.
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.ScanEnd(DB_ID_FIRMWARE_ENUM_ADF, true));
  EXPECT_NE(std::string::npos, Scanner().Last().find("<scanend>"));
  // Deleting an archive that could not be unpacked would lose the trace, so it has to be there
  // still.
  EXPECT_TRUE(std::filesystem::exists(strFolder + "/scannertrace.dzlog.zip"));
  EXPECT_TRUE(m_install.Log().Has("scanner trace not extracted, kept for the next scan end...<" + strFolder));
}

TEST_F(DevDeviceFlatbedTest, PaperSourceGoesToTheLibraryOfTheNextScan) {
  LoadBoth();
  CDbEnum* pdbenum = static_cast<CDbEnum*>(m_install.Db()->FindDirect(DB_BIN_MACHINE, DB_ID_PAPERSOURCE));
  // The setting is rebuilt with both sources, so that the value can be switched from feeder to
  // flatbed below.
  pdbenum->InitEnumLong(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 2, 2);
  pdbenum->AddCurrentItem(DB_ID_PAPERSOURCE_ENUM_ADF);
  pdbenum->AddCurrentItem(DB_ID_PAPERSOURCE_ENUM_FLATBED);
  // Whatever firmware is given: the feeder's scan goes to the scanner...
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.SetConfig(DB_ID_FIRMWARE_ENUM_FLATBED, DB_ID_PAPERSOURCE));
  EXPECT_EQ(1, Scanner().Count());
  EXPECT_NE(std::string::npos, Scanner().Last().find("<papersource>adf</papersource>"));
  // ... and the flatbed's to the flatbed.
  m_install.Db()->ForceCurrentLongFromId(DB_ID_PAPERSOURCE, DB_ID_PAPERSOURCE_ENUM_FLATBED);
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.SetConfig(DB_ID_FIRMWARE_ENUM_ADF, DB_ID_PAPERSOURCE));
  // The firmware passed in is the wrong one in both calls. The counts of 1 for each library show
  // that the paper source alone chose the receiver.
  EXPECT_EQ(1, Flatbed().Count());
  EXPECT_NE(std::string::npos, Flatbed().Last().find("<papersource>flatbed</papersource>"));
}

// ---- Other commands -------------------------------------------------------------------------------------

TEST_F(DevDeviceTest, ConsumableMetersAreCopiedWhole) {
  Load();
  Scanner().Script("getconsumablemeters", "success",
                   "\t<reportconsumablemeters><meter>7</meter></reportconsumablemeters>\n");
  // Starts as null, so the pointer checked below must have been set by the call.
  char* szMeters = nullptr;
  EXPECT_EQ(DEV_STS_SUCCESS, m_device.GetConsumableMeters(&szMeters));
  ASSERT_NE(nullptr, szMeters);
  // The caller gets what is inside reportconsumablemeters, without that element itself, as a copy
  // of its own that it must free with OSMEMFREE.
  EXPECT_STREQ("<meter>7</meter>", szMeters);
  OSMEMFREE(szMeters);
  // A null text is refused and logged.
  EXPECT_EQ(DEV_STS_FAIL, m_device.SetConsumableMeter(nullptr));
  EXPECT_TRUE(m_install.Log().Has("a_pszSetconsumablemeter is null..."));
}

TEST_F(DevDeviceTest, ANullArgumentFrontRefusesEverything) {
  // The constructor cannot return a status, so it logs the missing database. The calls after it
  // must then fail without using it.
  CDevDevice device(nullptr, &m_dev);
  EXPECT_TRUE(m_install.Log().Has("null argument..."));
  EXPECT_EQ(DEV_STS_FAIL, device.Load(DB_ID_FIRMWARE_ENUM_ADF, false));
  EXPECT_EQ(DEV_STS_FAIL, device.SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, false));
  EXPECT_EQ(DB_ID_FIRMWARE_ENUM_NONE, device.GetFirmware());
}

}  // namespace
