// The interface and session commands driven through the dispatcher and the
// state machine, over a database and a device facade in process, with the
// simulated scanner installed into a temporary root: the open and its reply,
// the arguments it keeps, the static-address probe as the scanner receives
// it, session begin, end and bounce, the close, and the refusals and
// failures that must leave the session as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db_devicesimulation.h"
#include "dev_cdev.h"
#include "dev_simsetup.h"
#include "dev_testdevice.h"
#include "drv_cdrvcommandfsm.h"
#include "drv_cdrvdispatch.h"
#include "drv_cdrvgui.h"
#include "drv_cdrvprocesscommands.h"
#include "os_coscfg_seam.h"
#include "os_cosxmltask.h"
#include "testpaths.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

// Sends interface and session tasks through the dispatcher and checks what each leaves behind: the
// reply, the machine's state, the configuration and the tasks that reached the scanner library.
// Run numbers each task and moves the state machine by the result, normally from closed to opened
// by an open and to initialized by a session begin. Most tests use a scanner whose answers are
// scripted by task name; the probe tests use a simulated one that traces what it receives.
// Configuration, log level and the host flag are process-wide, so what a test changes there can
// reach later tests unless it is put back.
constexpr const char* kSimModel = "simscanner1";

// True when xmllint reads the text as one well-formed document.
bool WellFormed(const std::string& a_str) {
  testsupport::TempDir tmp;
  std::string strPath = tmp / "doc.xml";
  testsupport::WriteFile(strPath, a_str);
  // Only the exit status counts, so the result is also false when xmllint cannot be run.
  return system(("xmllint --noout " + strPath + " 2>/dev/null").c_str()) == 0;
}

// The string value of an XPath expression over the text, as xmllint reads it.
std::string XPath(const std::string& a_str, const std::string& a_strExpression) {
  testsupport::TempDir tmp;
  std::string strPath = tmp / "doc.xml";
  testsupport::WriteFile(strPath, a_str);
  std::string strOut;
  // The expression is one element of an argument list, so its slashes, brackets and quotes need no
  // escaping.
  testsupport::RunArgv({"xmllint", "--xpath", a_strExpression, strPath}, &strOut);
  // xmllint ends its output with a newline. Just one is removed, so a newline that belongs to the
  // value stays.
  if (!strOut.empty() && strOut.back() == '\n') strOut.pop_back();
  return strOut;
}

// The text of the first <a_strName> element ("" when missing).
std::string Element(const std::string& a_str, const std::string& a_strName) {
  size_t at = a_str.find("<" + a_strName + ">");
  if (at == std::string::npos) return "";
  // The 2 stands for the angle brackets: "<status>" is 6 + 2 = 8 characters long. Only a start tag
  // without attributes is found, and the content comes back raw, with CDATA marks and inner
  // elements, which lets calls be nested.
  at += a_strName.size() + 2;
  size_t end = a_str.find("</" + a_strName + ">", at);
  return end == std::string::npos ? "" : a_str.substr(at, end - at);
}

// The id is padded to 20 digits, so the first task of a test is 00000000000000000001, and the byte
// counts checked below do not depend on its value.
std::string Task(int a_iId, const std::string& a_strBody) {
  char szId[21];
  snprintf(szId, sizeof(szId), "%020d", a_iId);
  return std::string("<task id='") + szId + "' reply='00000000000000000000'>" + a_strBody + "</task>";
}

// The driver's own key table, as services start installs it: sections 1001
// to 1003 with tags 1001 to 1045, so single keys can be set by number.
class DriverKeys {
 public:
  DriverKeys() {
    // Numbers follow the index: section 1 is "Images" with 1002, and tag 37 is 1038. The entries
    // with a null name and number 1000 end the two tables.
    for (int i = 0; i < 3; i++) m_asection[i] = {m_aszSection[i], (unsigned)(1001 + i)};
    m_asection[3] = {nullptr, 1000};
    for (int i = 0; i < 45; i++) {
      snprintf(m_aszTagName[i], sizeof(m_aszTagName[i]), "key%d", 1001 + i);
      m_atag[i] = {m_aszTagName[i], (unsigned)(1001 + i)};
    }
    m_atag[45] = {nullptr, 1000};
    OsCfgTestSetLocalTable(g_poscfg, m_asection, m_atag, m_apszData);
  }
  // The tables are taken out of the global configuration before the arrays they were built from
  // are destroyed with this object.
  ~DriverKeys() { OsCfgTestSetLocalTable(g_poscfg, nullptr, nullptr, nullptr); }
  // The lookup entries point at the names inside this same object, so a copy would hold pointers
  // into the original.
  DriverKeys(const DriverKeys&) = delete;
  DriverKeys& operator=(const DriverKeys&) = delete;
  void Set(unsigned a_uSection, unsigned a_uTag, const char* a_szValue) {
    g_poscfg->Set(a_uSection, a_uTag, a_szValue);
  }

 private:
  const char* m_aszSection[3] = {"dsIdentity", "Images", "EncryptionProfiles"};
  OsCfgLookup m_asection[4];
  char m_aszTagName[45][16];
  OsCfgLookup m_atag[46];
  // One slot for each pair of a section entry and a tag entry, end entries included: 4 * 46 = 184,
  // all null at the start.
  const char* m_apszData[4 * 46] = {};
};

// What the scripted scanner says when asked what it supports.
const char s_szQuerySupport[] =
    "\t<reportinquiry>\n"
    "\t\t<range><id>sheetwidth</id><rangemin>1200</rangemin><rangemax>14400</rangemax></range>\n"
    "\t\t<enum><id>papersource</id><value>adf</value></enum>\n"
    "\t</reportinquiry>\n";

// The handler object and its collaborators over an install tree. The
// session commands run against the scripted scanner library, whose every
// answer a test can choose; the probe (ProbeCommands) against the simulated
// scanner, which traces what it receives.
class SessionCommands : public ::testing::Test {
 protected:
  SessionCommands() : m_install(0, 0x80), m_profilesdir("QVM_PROFILESDIR", nullptr) {}
  // Asked from SetUp and not from the constructor, where a call would not yet reach the override
  // in ProbeCommands.
  virtual bool UseSimScanner() const { return false; }
  void SetUp() override {
    ASSERT_TRUE(m_install.Ok());
    if (UseSimScanner()) {
      std::error_code ec;
      std::filesystem::create_directories(m_install.LibFolder(kSimModel), ec);
      // An error from creating the folder is not checked on its own: the copy into that folder
      // would then fail as well and overwrite the error code with its own.
      ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerSimscanner(), m_install.LibFolder(kSimModel) + "/device.so", ec))
          << ec.message();
      g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, kSimModel);
    }
    // This text is what a session begin later hands back to the caller as the inquiry report.
    m_install.Scanner().Script("querysupport", "success", s_szQuerySupport);
    Db()->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
    m_strModelRoot = m_install.Root() + "/user";
    // Profile folders are made below this root. It lies inside the install tree and is used for
    // nothing else here, so a test can list it and expect only the caller's folder.
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORY, m_strModelRoot.c_str());
    // The order follows the pointers: the interface object needs the device, and the state machine
    // needs the interface object. TearDown deletes them the other way round.
    m_pdev = new CDev(Db(), nullptr, nullptr, nullptr, nullptr);
    m_pdrvgui = new CDrvGui(Db(), m_pdev, nullptr);
    m_pfsm = new CDrvCommandFsm(m_pdrvgui);
    ASSERT_EQ(OS_STS_SUCCESS, m_dispatch.Init(m_pfsm, Db(), m_pdev, m_pdrvgui, nullptr));
  }
  // Runs even when an assertion stopped SetUp early. The members start as null, and deleting a
  // null pointer does nothing.
  void TearDown() override {
    delete m_pfsm;
    delete m_pdrvgui;
    delete m_pdev;
  }

  // Dispatches one task as the session does and moves the state machine.
  EOSSTS Run(const std::string& a_strBody) {
    // The number grows before it is used, so the first task has id 1. The state machine is told of
    // failures too, since it decides from the result whether the state changes.
    EOSSTS eossts = m_dispatch.Process(Task(++m_iTask, a_strBody).c_str());
    m_pfsm->ChangeState(eossts);
    return eossts;
  }
  std::string Reply() { return Db()->GetXmlTask()->GetTaskBuffer(); }
  CDatabase* Db() { return m_install.Db(); }
  TestDeviceLib& Scanner() { return m_install.Scanner(); }
  const char* Config(const char* a_szName) { return Db()->ConfigGetString(a_szName, DB_CONFIGTARGET_COMMON); }
  std::string Profiles() const { return m_strModelRoot + "/profiles"; }
  std::vector<SimTraced> Trace() { return ReadSimTrace(m_tmp / "trace.txt"); }

  // A successful open with the given arguments.
  void Open(const std::string& a_strArguments = "<callername>scanapp</callername>") {
    // A fatal assertion in this helper ends the helper and not the test that called it. The reply
    // and the log are printed so that the cause can still be seen.
    ASSERT_EQ(OS_STS_SUCCESS, Run("<interfaceopen>" + a_strArguments + "</interfaceopen>")) << Reply() << m_install.Log().Text();
    ASSERT_EQ(DRV_STATE_OPENED, m_pfsm->GetCurrentState());
  }
  void Begin() {
    ASSERT_EQ(OS_STS_SUCCESS, Run("<sessionbegin></sessionbegin>")) << Reply();
    ASSERT_EQ(DRV_STATE_INITIALIZED, m_pfsm->GetCurrentState());
  }

  // Declared before m_trace, which builds its path from it; members are initialised in the order
  // of their declaration.
  testsupport::TempDir m_tmp;
  DevTestInstall m_install;
  testsupport::ScopedEnv m_profilesdir;
  testsupport::ScopedEnv m_trace{"QVM_SIMSCANNER_TRACE", (m_tmp / "trace.txt").c_str()};
  std::string m_strModelRoot;
  CDev* m_pdev = nullptr;
  CDrvGui* m_pdrvgui = nullptr;
  CDrvCommandFsm* m_pfsm = nullptr;
  CDrvDispatch m_dispatch;
  int m_iTask = 0;
};

// Runs the same fixture against the simulated scanner, because these tests compare the exact text
// that arrives at the library.
class ProbeCommands : public SessionCommands {
 protected:
  bool UseSimScanner() const override { return true; }
};

}  // namespace

TEST_F(SessionCommands, OpenAnswersTheEventNameAndTheCallersProfileFolder) {
  Open("<callername>scanapp</callername><versioncallername>7.1</versioncallername>");
  std::string str = Reply();
  EXPECT_TRUE(WellFormed(str)) << str;
  EXPECT_EQ("success", Element(str, "status"));
  std::string strEvent = Element(Element(str, "reporteventname"), "eventname");
  EXPECT_EQ(0u, strEvent.find("DriverEvent_")) << str;
  EXPECT_EQ(m_pdev->GetDriverEventName(), strEvent);
  std::string strFolder = Element(Element(str, "reportinterface"), "profiledirectory");
  EXPECT_EQ("<![CDATA[" + Profiles() + "/scanapp]]>", strFolder);
  EXPECT_TRUE(std::filesystem::is_directory(Profiles() + "/scanapp"));
  EXPECT_NE(std::string::npos, str.find("reply='00000000000000000001'")) << str;
  // The device library was told who calls.
  ASSERT_GT(Scanner().Count(), 0);
  // Task 0 is the first task the library received, so the caller is named before anything else is
  // asked of it.
  std::string strOpen = Scanner().Task(0);
  EXPECT_NE(std::string::npos, strOpen.find("<callername>scanapp</callername>")) << strOpen;
  EXPECT_NE(std::string::npos, strOpen.find("<versioncallername>7.1</versioncallername>")) << strOpen;
}

TEST_F(SessionCommands, AHostsGlobalNamespaceNamesTheEventGlobal) {
  g_blIsRODA = true;
  Open();
  // Put back straight after the open, since the flag is global. This line is reached even if the
  // open fails, because the assertion leaves only the helper.
  g_blIsRODA = false;
  std::string strEvent = Element(Element(Reply(), "reporteventname"), "eventname");
  // The prefix is in the reply only; the device layer's own event name stays without it.
  EXPECT_EQ(std::string("Global\\") + m_pdev->GetDriverEventName(), strEvent);
}

TEST_F(SessionCommands, WithoutCallernameTheCallerIsRoda) {
  // Without the element, the default name is stored and also used for the profile folder.
  Open("");
  EXPECT_STREQ("roda", Config("callername"));
  EXPECT_NE(std::string::npos, Reply().find("<![CDATA[" + Profiles() + "/roda]]>")) << Reply();
  EXPECT_TRUE(std::filesystem::is_directory(Profiles() + "/roda"));
}

// A caller's name and the one folder it becomes.
struct CallerFolder {
  std::string strCaller;
  std::string strFolder;
};

class SessionCommandsCaller : public SessionCommands, public ::testing::WithParamInterface<CallerFolder> {};

TEST_P(SessionCommandsCaller, BecomesOneSafeFolderBelowTheProfiles) {
  Open("<callername>" + GetParam().strCaller + "</callername>");
  std::string strFolder = Profiles() + "/" + GetParam().strFolder;
  EXPECT_NE(std::string::npos, Reply().find("<![CDATA[" + strFolder + "]]>")) << Reply();
  EXPECT_TRUE(std::filesystem::is_directory(strFolder));
  // Nothing was made beside it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_strModelRoot)) {
    std::string str = entry.path().string();
    EXPECT_TRUE(str == Profiles() || str == strFolder) << str;
  }
}

// Each slash, a leading dot and the second of two dots become an underscore. In "../../escaped"
// the third dot follows a slash and stays, which gives "___.__escaped"; "cron.d" keeps its dot for
// the same reason. A name of 300 characters is not shortened but replaced by the default "roda".
INSTANTIATE_TEST_SUITE_P(Names, SessionCommandsCaller,
                         ::testing::Values(CallerFolder{"../../escaped", "___.__escaped"},
                                           CallerFolder{"/etc/cron.d", "_etc_cron.d"},
                                           CallerFolder{".hidden", "_hidden"}, CallerFolder{"wia", "wia"},
                                           CallerFolder{std::string(300, 'x'), "roda"}),
                         // Names from the case's place, never from the object's bytes (they hold addresses).
                         [](const ::testing::TestParamInfo<CallerFolder>& a_info) {
                           return "Case" + std::to_string(a_info.index);
                         });

TEST_F(SessionCommands, OpenKeepsTheDebugAndSimulationArguments) {
  DriverKeys keys;
  keys.Set(1002, 1038, "TRUE");  // devsave; appsave stays unset
  // One open with every kind of argument: single values, two flags in a list, and a device file
  // name given twice, once by itself and once inside the resource element. Both go to the same
  // configuration key.
  Open(
      "<callername>scanapp</callername>"
      "<debug><logginglevel>9</logginglevel><logging>custom</logging><imagesfromscanner>off</imagesfromscanner>"
      "<imagestoapp>off</imagestoapp></debug>"
      "<simulate><simulation>true</simulation><simmodel>SIMDUPLEX1</simmodel><simflatbed>FB1</simflatbed>"
      "<simflag><id>a</id><value>1</value><text>first</text></simflag>"
      "<simflag><id>b</id><value>2</value></simflag></simulate>"
      "<usenomedia>true</usenomedia><devicefilename>/dev/a</devicefilename>"
      "<resource><devicefilename>/dev/b</devicefilename><devicefriendlyname>front desk</devicefriendlyname>"
      "<serialnumber>SN1</serialnumber></resource>");
  DbDebug* pdbdebug = Db()->GetDebug();
  EXPECT_STREQ("custom", pdbdebug->szLogging);
  EXPECT_EQ(9, pdbdebug->lLogginglevel);
  EXPECT_STREQ("on", pdbdebug->szImagesfromscanner) << "devsave forces keeping the scanner's images";
  EXPECT_STREQ("off", pdbdebug->szImagestoapp);
  DbDeviceSimulation* psim = Db()->GetDeviceSimulation(false);
  EXPECT_STREQ("true", psim->szSimulation);
  EXPECT_STREQ("SIMDUPLEX1", psim->aszModel[0]);
  EXPECT_STREQ("FB1", psim->aszFlatbed[0]);
  EXPECT_STREQ("a", psim->adbsimulationflag[0].szId);
  EXPECT_STREQ("first", psim->adbsimulationflag[0].szText);
  EXPECT_STREQ("b", psim->adbsimulationflag[1].szId);
  EXPECT_STREQ("2", psim->adbsimulationflag[1].szValue);
  // The entry after the two flags is still empty, so each flag element took exactly one place.
  EXPECT_STREQ("", psim->adbsimulationflag[2].szId);
  EXPECT_EQ(1u, Db()->ConfigGetNumber("usenomedia", DB_CONFIGTARGET_COMMON));
  EXPECT_STREQ("/dev/b", Config("devicefilename")) << "the later element wins";
  EXPECT_STREQ("front desk", Config("devicefriendlyname"));
  EXPECT_STREQ("SN1", Config("serialnumber"));
  EXPECT_STREQ("scanapp", Config("callername"));
}

TEST_F(SessionCommands, LoggingWordsSetTheLogLevelInDocumentOrder) {
  g_poslog->SetDebugLevel(0x80);
  // Read back through the getter, because the third row expects the level to stay at what the
  // getter reports.
  const int iStart = g_poslog->GetDebugLevel();
  const struct {
    const char* szDebug;
    int iLevel;
  } s_acase[] = {
      {"<logging>on</logging>", 1},
      {"<logging>custom</logging><logginglevel>9</logginglevel>", 9},
      {"<logginglevel>9</logginglevel><logging>custom</logging>", iStart},  // no "custom" yet
  };
  for (const auto& c : s_acase) {
    SCOPED_TRACE(c.szDebug);
    // The word "custom" from the second row would otherwise still be in the record, and the third
    // row's level of 9 would then be taken.
    memset(Db()->GetDebug(), 0, sizeof(DbDebug));
    g_poslog->SetDebugLevel(0x80);
    m_pfsm->ResetCommandFsm(DRV_STATE_CLOSED);
    // The probe takes the arguments and opens nothing.
    Run(std::string("<interfaceopen><debug>") + c.szDebug +
        "</debug><staticip><ipdns>x</ipdns></staticip></interfaceopen>");
    EXPECT_EQ(c.iLevel, g_poslog->GetDebugLevel());
    // The address lives in the configuration and outlasts the task, so it is removed before the
    // next row opens again.
    Db()->ConfigDelete("ipdns", DB_CONFIGTARGET_COMMON);
  }
  // The log object is shared by the whole process, so the level goes back to the value used at the
  // start.
  g_poslog->SetDebugLevel(0x80);
}

TEST_F(SessionCommands, UsenomediaIsTrueOnlyForTheWordTrue) {
  // The two words that count as false come first, so the 1 expected for "true" cannot be left over
  // from an earlier round.
  for (const char* sz : {"TRUE", "1", "true"}) {
    m_pfsm->ResetCommandFsm(DRV_STATE_CLOSED);
    Run(std::string("<interfaceopen><usenomedia>") + sz +
        "</usenomedia><staticip><ipdns>x</ipdns></staticip></interfaceopen>");
    EXPECT_EQ(strcmp(sz, "true") == 0 ? 1u : 0u, Db()->ConfigGetNumber("usenomedia", DB_CONFIGTARGET_COMMON)) << sz;
    Db()->ConfigDelete("ipdns", DB_CONFIGTARGET_COMMON);
  }
}

TEST_F(SessionCommands, SimflagsBeyondTheTableAreNotWritten) {
  std::string str = "<interfaceopen><simulate>";
  // Three flags more than the table holds are sent. The last one kept is f31, so the table has 32
  // places, and f32 to f34 must not be written past its end.
  for (int i = 0; i < DB_SIMULATION_FLAGS + 3; i++) str += "<simflag><id>f" + std::to_string(i) + "</id></simflag>";
  str += "</simulate><staticip><ipdns>x</ipdns></staticip></interfaceopen>";
  Run(str);
  DbDeviceSimulation* psim = Db()->GetDeviceSimulation(false);
  EXPECT_STREQ("f0", psim->adbsimulationflag[0].szId);
  EXPECT_STREQ("f31", psim->adbsimulationflag[DB_SIMULATION_FLAGS - 1].szId);
  EXPECT_TRUE(m_install.Log().Has("no room for simflag 33, ignored..."));
}

TEST_F(ProbeCommands, TheStaticAddressProbeSendsItsTaskAndAnswersTheDeviceList) {
  // An open with a static address is a probe: the library is opened, asked and closed within this
  // one task, and the reply is a device list instead of an event name.
  EXPECT_EQ(OS_STS_SUCCESS, Run("<interfaceopen><callername>netapp</callername><staticip><ipdns>10.0.0.7</ipdns>"
                                "<lockportout>5000</lockportout></staticip></interfaceopen>"));
  std::string str = Reply();
  EXPECT_TRUE(WellFormed(str)) << str;
  EXPECT_EQ("success", Element(str, "status"));
  std::string strList = Element(str, "reportdevicelist");
  EXPECT_NE(std::string::npos, strList.find("<model>")) << str;
  EXPECT_NE(std::string::npos, strList.find("<ipdns><![CDATA[10.0.0.7]]></ipdns>")) << str;
  // The library saw one open and one close task, exactly so.
  std::vector<SimTraced> vec = Trace();
  ASSERT_EQ(2u, vec.size());
  // The body as it must arrive, tabs and newlines included. The address is wrapped in CDATA, and
  // lockportin, which the caller did not give, is sent as an empty element.
  std::string strBody =
      " id='00000000000000000001' "
      "reply='00000000000000000000'>\n\t<interfaceopen>\n\t\t<callername>netapp</callername>\n"
      "\t\t<staticip>\n\t\t\t<ipdns><![CDATA[10.0.0.7]]></ipdns>\n\t\t\t<lockportout>5000</lockportout>\n"
      "\t\t\t<lockportin></lockportin>\n\t\t</staticip>\n\t</interfaceopen>\n</task>";
  std::string strHead = "<task bytes='";
  char szBytes[21];
  // The count covers the whole task including its own digits: 21 is 20 digits and the closing
  // quote. The fixed width keeps the length independent of the number. For the close task below,
  // 13 + 21 + 101 gives 135.
  snprintf(szBytes, sizeof(szBytes), "%020zu", strHead.size() + 21 + strBody.size());
  EXPECT_EQ(strHead + szBytes + "'" + strBody, vec[0].strTask);
  std::string strClose =
      " id='00000000000000000001' reply='00000000000000000000'>\n\t<interfaceclose>\n\t</interfaceclose>\n</task>";
  snprintf(szBytes, sizeof(szBytes), "%020zu", strHead.size() + 21 + strClose.size());
  EXPECT_EQ(strHead + szBytes + "'" + strClose, vec[1].strTask);
  // Nothing of the device layer was opened.
  EXPECT_STREQ("", m_pdev->GetDriverEventName());
}

TEST_F(ProbeCommands, TheProbeKeepsEveryCallerTextOneValue) {
  // The values hold an end tag, an ampersand and the mark that ends a CDATA section. Copied
  // unchanged into the probe's task, they would close elements early or add new ones.
  Run("<interfaceopen><callername><![CDATA[a</callername><x>&]]></callername><staticip>"
      "<ipdns>1.2.3.4]]><evil/></ipdns><lockportin><![CDATA[<in>]]></lockportin>"
      "</staticip></interfaceopen>");
  std::vector<SimTraced> vec = Trace();
  ASSERT_EQ(2u, vec.size());
  const std::string& strTask = vec[0].strTask;
  EXPECT_TRUE(WellFormed(strTask)) << strTask;
  unsigned long ulBytes = 0;
  ASSERT_TRUE(COsXml::GetTaskPropertyBytes(strTask.c_str(), &ulBytes));
  // The byte count must match the text after quoting, which is longer than the values the caller
  // gave.
  EXPECT_EQ(strTask.size(), ulBytes);
  // Each value reads back as the caller gave it, in the one element.
  EXPECT_EQ("a</callername><x>&", XPath(strTask, "string(/task/interfaceopen/callername)"));
  EXPECT_STREQ("1.2.3.4]]><evil/>", Config("ipdns"));
  EXPECT_EQ(std::string(Config("ipdns")), XPath(strTask, "string(/task/interfaceopen/staticip/ipdns)"));
  EXPECT_EQ("<in>", XPath(strTask, "string(/task/interfaceopen/staticip/lockportin)"));
  // If the "]]>" in the address had ended its CDATA section, "<evil/>" would have become a real
  // element.
  EXPECT_EQ("0", XPath(strTask, "count(//evil)"));
  EXPECT_EQ("success", Element(Reply(), "status"));
}

TEST_F(ProbeCommands, AProbeWithoutItsLibraryOrEntryFailsAndOpensNothing) {
  // A model folder without the library, and one whose library has no ScannerEntry.
  std::error_code ec;
  std::filesystem::create_directories(m_install.LibFolder("noentry"), ec);
#ifdef QVM_HAVE_PEER_IMAGEPROC
  ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerImageproc(), m_install.LibFolder("noentry") + "/device.so", ec));
#endif
  const struct {
    const char* szModel;
    const char* szLog;
  } s_acase[] = {{"nosuchmodel", "SharedLibraryLoad failed..."}, {"noentry", "SharedLibraryGetProc failed..."}};
  for (const auto& c : s_acase) {
    SCOPED_TRACE(c.szModel);
    m_pfsm->ResetCommandFsm(DRV_STATE_CLOSED);
    g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, c.szModel);
    // A failed probe is told only in the reply; the dispatch itself succeeds. A failed normal
    // open, tested below, returns a failure from the dispatch.
    EXPECT_EQ(OS_STS_SUCCESS, Run("<interfaceopen><staticip><ipdns>10.0.0.7</ipdns></staticip></interfaceopen>"));
    EXPECT_EQ("fail", Element(Reply(), "status"));
    EXPECT_TRUE(m_install.Log().Has(c.szLog));
    EXPECT_STREQ("", m_pdev->GetDriverEventName());
  }
  // Neither row got as far as sending a task to a scanner.
  EXPECT_TRUE(Trace().empty());
}

TEST_F(SessionCommands, ARefusedSecondOpenLeavesTheRunningSessionAlone) {
  Open("<callername>first</callername>");
  std::string strEvent = m_pdev->GetDriverEventName();
  // The state machine refuses the open before its arguments are handled, which is why the first
  // caller's name and event are still there afterwards.
  EXPECT_EQ(OS_STS_FAIL, Run("<interfaceopen><callername>second</callername></interfaceopen>"));
  EXPECT_EQ("invalidstate", Element(Reply(), "status"));
  EXPECT_EQ(DRV_STATE_OPENED, m_pfsm->GetCurrentState());
  EXPECT_STREQ("first", Config("callername")) << "no argument of the refused open was taken";
  EXPECT_EQ(strEvent, m_pdev->GetDriverEventName());
  // A session begin still works, so the refused task has not disturbed the open device.
  Begin();
}

TEST_F(SessionCommands, AFailedOpenAnswersTheDeviceStatusInStateClosed) {
  // The configured model has no folder in the install tree, so the open fails while the library is
  // being looked for.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "nosuchmodel");
  EXPECT_EQ(OS_STS_FAIL, Run("<interfaceopen><callername>scanapp</callername></interfaceopen>"));
  std::string str = Reply();
  EXPECT_TRUE(WellFormed(str)) << str;
  EXPECT_EQ("fail", Element(str, "status"));
  EXPECT_EQ(std::string::npos, str.find("reporteventname"));
  EXPECT_EQ(DRV_STATE_CLOSED, m_pfsm->GetCurrentState());
}

TEST_F(SessionCommands, SessionBeginAnswersTheInquiryReport) {
  Open();
  // Repeated elements are collected, not overwritten: both compression words are kept. The values
  // of setsupport go under "app_" and the id, and its action under the same key with "_action"
  // added.
  ASSERT_EQ(OS_STS_SUCCESS,
            Run("<sessionbegin><monitorbuttonevents>TRUE</monitorbuttonevents><usesheetheight>true</usesheetheight>"
                "<ui>none</ui><profileitem><value>Mine</value></profileitem>"
                "<compressionallowed>jpeg</compressionallowed><compressionallowed>none</compressionallowed>"
                "<setsupport><enum><id>binarizationmode</id><action>remove</action><value>fixed</value>"
                "<value>adaptive</value></enum></setsupport></sessionbegin>"));
  std::string str = Reply();
  EXPECT_TRUE(WellFormed(str)) << str;
  EXPECT_EQ("success", Element(str, "status"));
  EXPECT_NE(std::string::npos, str.find("<reportinquiry>")) << str;
  // The device layer's report must be in the reply unchanged, from its first tab on.
  EXPECT_STREQ(m_pdev->GetReportInquiry() + strspn(m_pdev->GetReportInquiry(), "\n"),
               str.substr(str.find("\t<reportinquiry>"), strlen(m_pdev->GetReportInquiry())).c_str());
  EXPECT_EQ(DRV_STATE_INITIALIZED, m_pfsm->GetCurrentState());
  EXPECT_FALSE(Db()->ConfigExists("monitorbuttonevents", DB_CONFIGTARGET_COMMON)) << "only the word true";
  EXPECT_TRUE(Db()->ConfigExists("usesheetheight", DB_CONFIGTARGET_COMMON));
  EXPECT_STREQ("none", Config("ui"));
  EXPECT_STREQ("Mine", Config("profileitem"));
  for (const char* sz : {"jpeg", "none"})
    EXPECT_TRUE(Db()->ConfigEnumExists("compressionallowed", sz, DB_CONFIGTARGET_COMMON)) << sz;
  for (const char* sz : {"fixed", "adaptive"})
    EXPECT_TRUE(Db()->ConfigEnumExists("app_binarizationmode", sz, DB_CONFIGTARGET_COMMON)) << sz;
  EXPECT_TRUE(Db()->ConfigEnumExists("app_binarizationmode_action", "remove", DB_CONFIGTARGET_COMMON));
  EXPECT_FALSE(Db()->ConfigEnumExists("app_binarizationmode", "remove", DB_CONFIGTARGET_COMMON));
}

TEST_F(SessionCommands, AnUnknownLanguageIsLoggedOnce) {
  Open();
  ASSERT_EQ(OS_STS_SUCCESS,
            Run("<sessionbegin><language>klingon</language><language>EN_USA</language></sessionbegin>"));
  std::string strLog = m_install.Log().Text();
  size_t at = strLog.find("Unknown language <klingon>, using the default language");
  ASSERT_NE(std::string::npos, at);
  EXPECT_EQ(std::string::npos, strLog.find("Unknown language", at + 1)) << "a name in another case matches";
}

TEST_F(SessionCommands, AFailedSessionBeginAnswersItsFailureAndStaysOpened) {
  Open();
  // The scripted answer holds until the task is scripted again, so every begin up to the next
  // Script call would fail.
  Scanner().Script("sessionbegin", "fail");
  EXPECT_EQ(OS_STS_FAIL, Run("<sessionbegin></sessionbegin>"));
  std::string str = Reply();
  EXPECT_TRUE(WellFormed(str)) << str;
  EXPECT_EQ("fail", Element(str, "status"));
  EXPECT_EQ(std::string::npos, str.find("reportinquiry"));
  EXPECT_EQ(DRV_STATE_OPENED, m_pfsm->GetCurrentState());
  EXPECT_TRUE(m_install.Log().Has("Unable to open device..."));
  // The interface is still open: the next begin works.
  Scanner().Script("sessionbegin", "success");
  Begin();
  EXPECT_NE(std::string::npos, Reply().find("<reportinquiry>"));
}

TEST_F(SessionCommands, ABusyDeviceAnswersBusy) {
  Open();
  // The failure is set at the resource lock, not at the session begin task. Its busy result comes
  // through as the result of the dispatch and as the reply's status, and the state stays opened.
  Scanner().Script("resourcelock", "busy");
  EXPECT_EQ(DRV_STS_BUSY, Run("<sessionbegin></sessionbegin>"));
  EXPECT_EQ("busy", Element(Reply(), "status"));
  EXPECT_EQ(DRV_STATE_OPENED, m_pfsm->GetCurrentState());
}

TEST_F(SessionCommands, SessionEndBounceAndCloseAnswerSuccess) {
  Open();
  Begin();
  EXPECT_EQ(OS_STS_SUCCESS, Run("<sessionend/>"));
  std::string str = Reply();
  EXPECT_TRUE(WellFormed(str)) << str;
  EXPECT_EQ("success", Element(str, "status"));
  EXPECT_NE(std::string::npos, str.find("<reportsessionend>")) << str;
  EXPECT_EQ(DRV_STATE_OPENED, m_pfsm->GetCurrentState());
  // A bounce is allowed in the opened state and leaves it as it was. It does reach the library,
  // unlike the bounce without a device in the next test.
  EXPECT_EQ(OS_STS_SUCCESS, Run("<sessionbounce/>"));
  EXPECT_EQ("success", Element(Reply(), "status"));
  EXPECT_EQ(DRV_STATE_OPENED, m_pfsm->GetCurrentState());
  EXPECT_NE(std::string::npos, Scanner().Last().find("<sessionbounce>")) << "the library was asked to bounce";
  EXPECT_EQ(OS_STS_SUCCESS, Run("<interfaceclose/>"));
  str = Reply();
  EXPECT_TRUE(WellFormed(str)) << str;
  EXPECT_EQ("success", Element(str, "status"));
  EXPECT_EQ(DRV_STATE_CLOSED, m_pfsm->GetCurrentState());
  EXPECT_NE(std::string::npos, Scanner().Last().find("<interfaceclose>")) << "the library was closed last";
}

TEST_F(SessionCommands, CloseAndBounceWithoutADeviceStillAnswerSuccess) {
  // A close in the closed state is not refused, so a caller may close without knowing whether its
  // open succeeded.
  EXPECT_EQ(OS_STS_SUCCESS, Run("<interfaceclose/>"));
  EXPECT_EQ("success", Element(Reply(), "status"));
  // The state is set by hand, so the command is allowed although no device was opened.
  m_pfsm->ResetCommandFsm(DRV_STATE_INITIALIZED);
  EXPECT_EQ(OS_STS_SUCCESS, Run("<sessionbounce/>"));
  EXPECT_EQ("success", Element(Reply(), "status"));
  EXPECT_EQ(0, Scanner().Count()) << "nothing was sent";
}

TEST_F(SessionCommands, ForceGuiDelayDecidesTheUiStartAtSessionBegin) {
  DriverKeys keys;
  const struct {
    const char* szDelay;
    bool blStart;
  } s_acase[] = {{"0", false}, {"1", true}, {"2", COsCfg::InfoGetLong(OS_CFGINFO_CPU_TOTAL, 0, false) <= 1}};
  Open();
  for (const auto& c : s_acase) {
    SCOPED_TRACE(c.szDelay);
    keys.Set(1001, 1004, c.szDelay);
    // The log keeps growing over the rows, so only the text added after this position belongs to
    // the current one.
    size_t sizetBefore = m_install.Log().Text().size();
    // The UI start comes first: it does not depend on the device's answer.
    Run("<sessionbegin/>");
    std::string strLog = m_install.Log().Text().substr(sizetBefore);
    EXPECT_EQ(c.blStart, strLog.find("StartGui() called (check the setting of ForceGuiDelay)...") != std::string::npos);
    // The next row needs the opened state. A begin that failed has left it there already, and one
    // that worked has to be ended first.
    if (m_pfsm->GetCurrentState() == DRV_STATE_INITIALIZED) {
      ASSERT_EQ(OS_STS_SUCCESS, Run("<sessionend/>"));
    }
  }
}

#endif
