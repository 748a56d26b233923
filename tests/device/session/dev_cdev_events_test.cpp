// dev_cdev_events_test.cpp: driver events, status words and the small device
// operations through the device facade, against the simulated scanner of
// peers/ installed into a temporary root: connection and button callbacks
// turned into the event list, the event slots when full, filtering, the
// PnP-change forwarding, callbacks that name no live object, the status
// words of device replies, consumables, meters and the firmware download.
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db_def.h"
#include "dev_cdev.h"
#include "dev_cdevimpl.h"
#include "dev_testdevice.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"
#include "testpaths.h"

namespace {

#ifdef QVM_HAVE_PEER_SIMSCANNER

// Events arrive in two ways here: a scenario file makes the simulated scanner call back, or a test
// posts directly through SetDriverEvent. GetDriverEvent then turns what is pending into one XML
// list, which List and WaitList fetch and Items and Words take apart. Collecting removes the
// events, so a check sees only what came since the last list, and SetUp collects the open's own
// event for that reason. What reached the scanner is read back from its trace file, and the
// message procedure's calls gather in s_veciMessage, which outlives a single test and is cleared
// before use.
constexpr const char* kSimModel = "simscanner1";

// An element that is missing and one that is empty both end up as "" here, so a test that must
// tell them apart searches the raw list text.
struct EventItem {
  std::string strEvent, strFolder, strValue;
};

// The content of <a_strName> within a_strText from a_sizetFrom ("" when absent);
// a CDATA section is unwrapped.
std::string Element(const std::string& a_strText, const std::string& a_strName, size_t a_sizetFrom = 0) {
  size_t sizetOpen = a_strText.find("<" + a_strName + ">", a_sizetFrom);
  if (sizetOpen == std::string::npos) return "";
  // The 2 stands for the angle brackets: "<event>" is the five letters of the name plus two.
  sizetOpen += a_strName.size() + 2;
  size_t sizetClose = a_strText.find("</" + a_strName + ">", sizetOpen);
  if (sizetClose == std::string::npos) return "";
  std::string str = a_strText.substr(sizetOpen, sizetClose - sizetOpen);
  // The CDATA opening takes 9 characters and the closing 3. For "<![CDATA[a<b]]>" with its 15
  // characters this keeps 15 - 12 = 3 from position 9, "a<b". The size check keeps the unsigned
  // subtraction from wrapping on a shorter text.
  if (str.rfind("<![CDATA[", 0) == 0 && str.size() >= 12) str = str.substr(9, str.size() - 12);
  return str;
}

std::vector<EventItem> Items(const std::string& a_strList) {
  std::vector<EventItem> vec;
  for (size_t sizet = a_strList.find("<eventitem>"); sizet != std::string::npos;
       sizet = a_strList.find("<eventitem>", sizet + 1)) {
    size_t sizetEnd = a_strList.find("</eventitem>", sizet);
    // Cutting out one item first keeps Element from finding a tag of the next item when this one
    // lacks it.
    std::string strItem = a_strList.substr(sizet, sizetEnd - sizet);
    vec.push_back({Element(strItem, "event"), Element(strItem, "folder"), Element(strItem, "value")});
  }
  return vec;
}

std::vector<std::string> Words(const std::vector<EventItem>& a_vec) {
  std::vector<std::string> vec;
  for (const EventItem& item : a_vec) vec.push_back(item.strEvent);
  return vec;
}

// xmllint judges one text (passes when it is absent).
void ExpectWellFormed(const std::string& a_strText) {
  if (testsupport::RunCommand("command -v xmllint >/dev/null 2>&1") != 0) return;
  testsupport::TempDir tmp;
  std::string strPath = tmp / "reply.xml";
  testsupport::WriteFile(strPath, a_strText);
  std::string strOut;
  EXPECT_EQ(0, testsupport::RunArgv({"xmllint", "--noout", strPath}, &strOut)) << strOut << a_strText;
}

// Messages the device's message procedure was handed.
std::vector<int> s_veciMessage;
// Packing both numbers into one lets a test compare a whole sequence as one vector: 307 is dialog
// 3 with message 7. The packing is unambiguous as long as message numbers stay below 100.
void RecordMessage(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char*, int, EDEVBUTTONS) {
  s_veciMessage.push_back((int)a_edevdlg * 100 + (int)a_edevmsg);
}

// The simulated scanner as the model's device library, scripted by a
// scenario file, with its task trace; the device session begun.
class DevEventsTest : public ::testing::Test {
 protected:
  DevEventsTest()
      : m_envScenario("QVM_SIMSCANNER_SCENARIO", (m_tmp / "simscanner.scenario").c_str()),
        m_envTrace("QVM_SIMSCANNER_TRACE", (m_tmp / "trace.txt").c_str()) {}
  void SetUp() override {
    ASSERT_TRUE(m_install.Ok());
    std::error_code ec;
    // The scanner's library has to be in the model's folder, and the two model keys have to name
    // that folder, before InterfaceOpen is called.
    std::filesystem::create_directories(m_install.LibFolder(kSimModel), ec);
    std::string strLibrary = m_install.LibFolder(kSimModel) + "/device.so";
    ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerSimscanner(), strLibrary, ec)) << ec.message();
    m_install.SetKey(OS_CFGTAG_MODELDIRECTORYREAL, kSimModel);
    m_install.SetKey(OS_CFGTAG_MODELDIRECTORY, kSimModel);
    m_install.Db()->ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
    Scenario("");
    // The open already talks to the scanner, so a derived fixture that needs other files or
    // another scenario must put them in place here, after the empty scenario and before the open.
    BeforeOpen();
    // The vector is shared by all tests of the program, so messages of an earlier one are dropped
    // before this session can add its own.
    s_veciMessage.clear();
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.InterfaceOpen(DEV_DRIVER_NATIVE));
    ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SessionBegin(RecordMessage));
    // The open completed with the device on line.
    EXPECT_EQ(std::vector<std::string>{"deviceonline"}, Words(Items(List())));
  }
  // One test has closed the interface itself by the time this runs, so the close is also called on
  // an interface that is no longer open.
  void TearDown() override { m_dev.InterfaceClose(); }
  virtual void BeforeOpen() {}

  // Replaces the scenario in one step (the simulator reads it on change).
  void Scenario(const std::string& a_strText) {
    // The growing number makes each file text differ from the one before, so setting the same
    // scenario twice still counts as a change. Being static, it keeps growing across tests.
    static int s_iVersion = 0;
    testsupport::ReplaceFile(m_tmp / "simscanner.scenario", a_strText + "\n# " + std::to_string(++s_iVersion) + "\n");
  }
  // The next event list (waits up to 5 s for one); "" when none came.
  std::string WaitList() {
    // An event raised by a scenario may come some time after the file is written, so this polls.
    // Events of several raises can arrive in separate lists, as only the first list found is
    // returned.
    for (int i = 0; i < 500; i++) {
      if (m_dev.GetDriverEvent(&m_task) == DEV_STS_SUCCESS) return m_task.GetTaskBuffer();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }
  // Asks once without waiting, which suits events that the test has posted itself and checks that
  // nothing is pending.
  std::string List() { return m_dev.GetDriverEvent(&m_task) == DEV_STS_SUCCESS ? m_task.GetTaskBuffer() : ""; }
  // A trace line counts once, and only when a tab stands directly before the command's opening
  // tag, so the name appearing elsewhere in a line is not taken for a command.
  int CountTraced(const std::string& a_strCommand) {
    std::ifstream in(m_tmp / "trace.txt");
    std::string strLine;
    int i = 0;
    while (std::getline(in, strLine))
      if (strLine.find("\t<" + a_strCommand + ">") != std::string::npos) i++;
    return i;
  }
  // The number the image and button procedures were registered with.
  std::string RegisteredUser() {
    std::ifstream in(m_tmp / "trace.txt");
    std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t sizet = strText.find("<callbackname>buttonevent</callbackname>");
    // Searching from the button registration onwards skips the number of any registration traced
    // before it. An empty answer means that none was traced, and callers stop on it by asking for
    // 16 characters.
    return sizet == std::string::npos ? "" : Element(strText, "userargumentptr", sizet);
  }
  // The buttons carry consecutive numbers as their text, so three of them from 1 read "1", "2",
  // "3" and a later check can tell their order and not just their count.
  void PostButtons(int a_iCount, int a_iFirst = 1) {
    for (int i = 0; i < a_iCount; i++)
      ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SetDriverEvent(DEV_EVENT_DEVICEBUTTON, std::to_string(a_iFirst + i).c_str()));
  }

  // The order of these members matters. The folder comes first because the environment variables
  // point into it, and those are set before the installation and the device are built. Destruction
  // runs the other way, so the device goes before the database it uses and the folder goes last.
  testsupport::TempDir m_tmp;
  testsupport::ScopedEnv m_envScenario;
  testsupport::ScopedEnv m_envTrace;
  DevTestInstall m_install{0, 0x80, false};
  CDev m_dev{m_install.Db(), nullptr, nullptr, nullptr, nullptr};
  COsXmlTask m_task{nullptr, DEV_TASKSIZE};
};

// ---- Connection and button callbacks ------------------------------------------------------------

TEST_F(DevEventsTest, ConnectionReportsBecomeOfflineAndOnlineItemsOnlyWhenTheStateChanges) {
  Scenario("offline");
  std::string strList = WaitList();
  ExpectWellFormed(strList);
  EXPECT_NE(std::string::npos, strList.find("<reportstatus>")) << strList;
  EXPECT_EQ("success", Element(strList, "status"));
  std::vector<EventItem> vec = Items(strList);
  ASSERT_EQ(1u, vec.size()) << strList;
  EXPECT_EQ("deviceoffline", vec[0].strEvent);
  EXPECT_EQ(kSimModel, vec[0].strFolder);
  EXPECT_NE(std::string::npos, strList.find("<value></value>")) << "an event without text has an empty value";
  EXPECT_EQ(3, m_dev.GetDeviceStatus());
  // The same report again posts nothing: the button raised after it is all.
  Scenario("offline\nraise buttonevent button=9");
  EXPECT_EQ(std::vector<std::string>{"devicebutton"}, Words(Items(WaitList())));
  Scenario("online");
  EXPECT_EQ(std::vector<std::string>{"deviceonline"}, Words(Items(WaitList())));
  // Only exactly "true" is on line.
  Scenario("raise connectionchange deviceonline=TRUE");
  EXPECT_EQ(std::vector<std::string>{"deviceoffline"}, Words(Items(WaitList())));
}

TEST_F(DevEventsTest, AnAdfButtonBecomesADeviceButtonItemWithItsNumber) {
  Scenario("raise buttonevent button=3");
  std::string strList = WaitList();
  ExpectWellFormed(strList);
  std::vector<EventItem> vec = Items(strList);
  ASSERT_EQ(1u, vec.size()) << strList;
  EXPECT_EQ("devicebutton", vec[0].strEvent);
  EXPECT_EQ("3", vec[0].strValue);
  EXPECT_EQ(kSimModel, vec[0].strFolder);
  // A report without a button posts nothing.
  Scenario("raise buttonevent\nraise buttonevent button=4");
  vec = Items(WaitList());
  ASSERT_EQ(1u, vec.size());
  EXPECT_EQ("4", vec[0].strValue);
}

TEST_F(DevEventsTest, AFlatbedButtonIsAskedOfTheScannerAndAFailedQueryPostsNothing) {
  // The callback text is built by hand around the number that the device registered for itself,
  // because the flatbed callback finds its device by that number.
  std::string strUser = RegisteredUser();
  ASSERT_EQ(16u, strUser.size());
  std::string strText = "<buttonevent><callbackname>buttonevent</callbackname><userargumentptr>" + strUser +
                        "</userargumentptr></buttonevent>";
  // The status applies to one query only, so the first call below fails and the second, with the
  // same text, reaches the scanner's normal answer.
  Scenario("status getocpbutton fail 1");
  int iQueries = CountTraced("getocpbutton");
  // The callback takes a writable buffer, hence the address of the string's own characters. It has
  // asked the scanner by the time it returns, so the trace can be counted at once.
  CDevImpl::CallBackButtonEventFlatbed(&strText[0]);
  EXPECT_EQ(iQueries + 1, CountTraced("getocpbutton"));
  EXPECT_EQ("", List());
  // The simulated scanner answers button 1.
  CDevImpl::CallBackButtonEventFlatbed(&strText[0]);
  std::vector<EventItem> vec = Items(List());
  ASSERT_EQ(1u, vec.size());
  EXPECT_EQ("devicebutton", vec[0].strEvent);
  EXPECT_EQ("1", vec[0].strValue);
}

TEST_F(DevEventsTest, CallbacksNamingNoLiveObjectAreIgnored) {
  std::string strUser = RegisteredUser();
  ASSERT_EQ(16u, strUser.size());
  // The same text goes to the button and to the image callback, so a row passes only if neither of
  // them posts an event for it.
  auto Button = [](const std::string& a_strName, const std::string& a_strUser) {
    std::string strText = "<buttonevent><callbackname>" + a_strName + "</callbackname><userargumentptr>" + a_strUser +
                          "</userargumentptr><button>5</button></buttonevent>";
    CDevImpl::CallBackButtonEventAdf(&strText[0]);
    CDevImpl::CallBackImageAvailable(&strText[0]);
  };
  // The rows spoil one thing at a time: a number that belongs to an object which is not a device,
  // a zero number, an empty one, and a valid number under the wrong callback name.
  const struct {
    const char* szName;
    std::string strUser;
    const char* szLog;
  } acase[] = {
      {"buttonevent", HexPtr(&m_install), "userargumentptr names no open device...<"},
      {"buttonevent", "0000000000000000", "userargumentptr is null..."},
      {"buttonevent", "", "userargumentptr not found..."},
      {"imageavailable", strUser, "Unknown callbackname <imageavailable>..."},
  };
  for (const auto& c : acase) {
    Button(c.szName, c.strUser);
    EXPECT_EQ("", List()) << c.szLog;
    EXPECT_TRUE(m_install.Log().Has(c.szLog)) << c.szLog;
  }
  CDevImpl::CallBackButtonEventAdf(nullptr);
  EXPECT_TRUE(m_install.Log().Has("a_pvArg is null..."));
  // The registered number works while the interface is open...
  Button("buttonevent", strUser);
  EXPECT_EQ(1u, Items(List()).size());
  // ...and reaches nothing once it is closed.
  m_dev.InterfaceClose();
  // The text is the one that worked a moment ago. A callback that comes late, after the close,
  // must be turned away by its number instead of reaching the device.
  Button("buttonevent", strUser);
  EXPECT_EQ("", List());
  EXPECT_TRUE(m_install.Log().Has("userargumentptr names no open device...<" + strUser + ">"));
}

// ---- The event slots ---------------------------------------------------------------------------

TEST_F(DevEventsTest, AFullTableMergesImageAvailableAndNeverDropsPendingChanges) {
  // Image-available events are filtered out until allowed, so without this call the merge rows
  // would post nothing.
  m_dev.AllowNotifyImageAvailable(true);
  const std::vector<std::string> vecButtons32 = [] {
    std::vector<std::string> vec(32, "devicebutton");
    return vec;
  }();
  struct Case {
    const char* szName;
    int iImagesFirst;  // image-availables posted first
    int iButtons;      // then buttons
    EDEVEVENT edeveventNew;
    EDEVSTS edevsts;
    std::vector<std::string> vecWords;
  };
  std::vector<std::string> vecImageThenButtons{"imageavailable"};
  for (int i = 0; i < 31; i++) vecImageThenButtons.push_back("devicebutton");
  std::vector<std::string> vecImagePaperjam{"imageavailable", "paperjam"};
  // The table holds 32 events. In the first row 32 images fill it and shrink to one, which leaves
  // room for the jam. In the third, one image and 31 buttons fill it with nothing to merge, so the
  // offline change is refused. A new image needs a pending one to merge into, which the last row
  // lacks.
  const Case acase[] = {
      {"repeated images make room for a paper jam", 32, 0, DEV_EVENT_PAPERJAM, DEV_STS_SUCCESS, vecImagePaperjam},
      {"a new image merges into the pending one", 1, 31, DEV_EVENT_IMAGEAVAILABLE, DEV_STS_SUCCESS,
       vecImageThenButtons},
      {"no room: the new change is refused, the pending ones kept", 1, 31, DEV_EVENT_DEVICEOFFLINE, DEV_STS_FAIL,
       vecImageThenButtons},
      {"no image to merge with", 0, 32, DEV_EVENT_IMAGEAVAILABLE, DEV_STS_FAIL, vecButtons32},
  };
  for (const Case& c : acase) {
    for (int i = 0; i < c.iImagesFirst; i++)
      ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr));
    PostButtons(c.iButtons);
    EXPECT_EQ(c.edevsts, m_dev.SetDriverEvent(c.edeveventNew, nullptr)) << c.szName;
    std::string strList = List();
    ExpectWellFormed(strList);
    std::vector<EventItem> vec = Items(strList);
    EXPECT_EQ(c.vecWords, Words(vec)) << c.szName;
    for (size_t i = 0; i < vec.size(); i++) {
      if (vec[i].strEvent != "devicebutton") continue;
      // Subtracting the images gives the button's number: with one image first, the button at
      // index 1 must read 1 + 1 - 1 = 1.
      EXPECT_EQ(std::to_string(i + 1 - c.iImagesFirst), vec[i].strValue);
    }
    EXPECT_EQ("", List()) << "all were collected";
  }
  // After a refusal the next event lands again.
  PostButtons(32);
  EXPECT_EQ(DEV_STS_FAIL, m_dev.SetDriverEvent(DEV_EVENT_PAPERJAM, nullptr));
  // The refused paper jam must not have pushed out any of the 32 buttons.
  EXPECT_EQ(32u, Items(List()).size());
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SetDriverEvent(DEV_EVENT_PAPERJAM, nullptr));
  EXPECT_EQ(std::vector<std::string>{"paperjam"}, Words(Items(List())));
}

// Connection changes posted faster than the caller collects: a full table
// keeps the newest state, wherever the pending changes stand among others.
TEST_F(DevEventsTest, AFullTableKeepsTheNewestConnectionState) {
  // These counts leave 32, 27 and 1 free places, so in the last round all the connection changes
  // have to share a single place.
  for (int iButtons : {0, 5, 31}) {
    PostButtons(iButtons);
    constexpr int kReports = 2012;
    for (int i = 0; i < kReports; i++) {
      // The parity is counted from the end: the last report has i = 2011, and 2012 - 2011 = 1 is
      // odd, so the sequence ends off line whatever the number of reports.
      EDEVEVENT edevevent = (kReports - i) % 2 ? DEV_EVENT_DEVICEOFFLINE : DEV_EVENT_DEVICEONLINE;
      ASSERT_EQ(DEV_STS_SUCCESS, m_dev.SetDriverEvent(edevevent, nullptr)) << iButtons << " " << i;
    }
    std::vector<std::string> vecWords = Words(Items(List()));
    ASSERT_FALSE(vecWords.empty());
    EXPECT_EQ("deviceoffline", vecWords.back()) << iButtons;
    EXPECT_EQ(std::vector<std::string>(vecWords.begin(), vecWords.begin() + iButtons),
              std::vector<std::string>(iButtons, "devicebutton"))
        << "the other pending events are kept, in order";
  }
}

TEST_F(DevEventsTest, AnEventTheListCannotNameIsRefusedAndTheListGoesOn) {
  for (int iEvent : {0, 12, 13, -1}) EXPECT_EQ(DEV_STS_FAIL, m_dev.SetDriverEvent((EDEVEVENT)iEvent, "x")) << iEvent;
  EXPECT_EQ("", List());
  // A valid event right after the refusals shows that they left nothing behind that would stop or
  // distort the list.
  m_dev.SetDriverEvent(DEV_EVENT_MULTIFEED, nullptr);
  EXPECT_EQ(std::vector<std::string>{"multifeed"}, Words(Items(List())));
}

TEST_F(DevEventsTest, AnOpenCompleteCarriesTheInquiryReportAfterTheList) {
  std::string strInquiry = m_dev.GetReportInquiry();
  ASSERT_NE(std::string::npos, strInquiry.find("<reportinquiry>"));
  m_dev.SetDriverEvent(DEV_EVENT_OPENCOMPLETE, nullptr);
  std::string strList = List();
  ExpectWellFormed(strList);
  EXPECT_EQ(std::vector<std::string>{"opencomplete"}, Words(Items(strList)));
  // Searching from the end of the event list proves that the report follows it; a report placed
  // inside the list would not be found.
  size_t sizetEnd = strList.find("</reporteventlist>");
  ASSERT_NE(std::string::npos, sizetEnd);
  EXPECT_NE(std::string::npos, strList.find("<reportinquiry>", sizetEnd)) << strList;
}

TEST_F(DevEventsTest, ImagesOfADeviceOffLineAreLeftOutAndRemoved) {
  m_dev.AllowNotifyImageAvailable(true);
  m_dev.SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
  m_dev.SetDriverEvent(DEV_EVENT_DEVICEOFFLINE, nullptr);
  m_dev.SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
  // One image was posted before the device went off line and one after, and both are left out. The
  // second, empty list shows that they were removed and not kept for later.
  EXPECT_EQ(std::vector<std::string>{"deviceoffline"}, Words(Items(List())));
  EXPECT_EQ("", List());
}

TEST_F(DevEventsTest, AnEmptyQueueIsAnsweredFail) {
  EXPECT_EQ(DEV_STS_FAIL, m_dev.GetDriverEvent(&m_task));
  // A failed call still fills the task with a complete reply, so a caller can parse the answer in
  // either case.
  std::string strReply = m_task.GetTaskBuffer();
  ExpectWellFormed(strReply);
  EXPECT_EQ("fail", Element(strReply, "status"));
  EXPECT_EQ(std::string::npos, strReply.find("reporteventlist"));
  EXPECT_EQ(DEV_STS_FAIL, m_dev.GetDriverEvent(nullptr));
}

TEST_F(DevEventsTest, FiltersDropWhatTheCallerMustNotSee) {
  m_dev.SetDriverEvent(DEV_EVENT_IMAGEAVAILABLE, nullptr);
  EXPECT_EQ("", List()) << "image-available is off until allowed";
  m_dev.SkipSendingEvent(true);
  const EDEVEVENT aedevevent[] = {DEV_EVENT_PAPERJAM,      DEV_EVENT_MULTIFEED,    DEV_EVENT_DEVICEBUTTON,
                                  DEV_EVENT_DEVICEOFFLINE, DEV_EVENT_DEVICEONLINE, DEV_EVENT_UIBUTTON};
  // A filtered event is answered with success like a kept one, so the poster cannot tell the
  // difference: six posts succeed and four show up in the list.
  for (EDEVEVENT edevevent : aedevevent) EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SetDriverEvent(edevevent, "x"));
  std::vector<std::string> vecKept{"devicebutton", "deviceoffline", "deviceonline", "uibutton"};
  EXPECT_EQ(vecKept, Words(Items(List())));
  m_dev.SkipSendingEvent(false);
  m_dev.SetDriverEvent(DEV_EVENT_LAMPSWARMING, nullptr);
  EXPECT_EQ(std::vector<std::string>{"lampswarming"}, Words(Items(List())));
}

TEST_F(DevEventsTest, TextsThatCouldBreakTheListStayOneValue) {
  const char* aszText[] = {"a<b>&c", "]]></value><x>", "plain", "a&b"};
  for (const char* szText : aszText) m_dev.SetDriverEvent(DEV_EVENT_UIBUTTON, szText);
  // This text is too long for an event slot. The event itself must survive, since losing the value
  // is less than losing the change.
  std::string strOversize(5000, 'z');
  m_dev.SetDriverEvent(DEV_EVENT_IDMODIFIED, strOversize.c_str());
  std::string strList = List();
  ExpectWellFormed(strList);
  std::vector<EventItem> vec = Items(strList);
  // Element stops at the first closing tag, which the second text contains itself, so that text is
  // judged only by the list being well formed and still counting five items.
  ASSERT_EQ(5u, vec.size());
  EXPECT_EQ("a<b>&c", vec[0].strValue);
  EXPECT_EQ("plain", vec[2].strValue);
  EXPECT_EQ("a&b", vec[3].strValue);
  EXPECT_EQ("idmodified", vec[4].strEvent);
  EXPECT_EQ("", vec[4].strValue) << "a text that does not fit a slot is left out";
}

// Posts PnP changes as the driver's procedure does.
struct PnpRecord {
  void* pvUser = nullptr;
  std::string strText;
  CDev* pdev = nullptr;
};
PnpRecord s_pnprecord;
// The device only forwards the scanner's report to this procedure, and it is the procedure that
// posts the event. The list therefore carries the text posted here and not the scanner's own.
EOSSTS PnpProc(void* a_pvData) {
  DevCallBackData* pdata = (DevCallBackData*)a_pvData;
  // The record is filled before the event is posted, so a test that has received the list can read
  // the record.
  s_pnprecord.pvUser = pdata->pvUser;
  s_pnprecord.strText = pdata->szText ? pdata->szText : "";
  s_pnprecord.pdev->SetDriverEvent(DEV_EVENT_PNPCHANGE, "<pnpchange><device><pnp>added</pnp></device></pnpchange>");
  return OS_STS_SUCCESS;
}

TEST_F(DevEventsTest, APnpChangeReachesTheRegisteredProcedureAndTravelsAsXml) {
  s_pnprecord = PnpRecord();
  s_pnprecord.pdev = &m_dev;
  // Without a procedure nothing is forwarded: the button raised after it is all.
  Scenario("raise pnpchange model=nothing\nraise buttonevent button=2");
  EXPECT_EQ(std::vector<std::string>{"devicebutton"}, Words(Items(WaitList())));
  int iUser = 7;
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.RegisterPnpchangeProc(PnpProc, &iUser));
  Scenario("raise pnpchange model=m1");
  std::string strList = WaitList();
  ExpectWellFormed(strList);
  // The address serves as a token: getting the same pointer back shows that the registered user
  // value was passed through unchanged.
  EXPECT_EQ(&iUser, s_pnprecord.pvUser);
  EXPECT_NE(std::string::npos, s_pnprecord.strText.find("<model>m1</model>"));
  std::vector<EventItem> vec = Items(strList);
  ASSERT_EQ(1u, vec.size());
  EXPECT_EQ("pnpchange", vec[0].strEvent);
  // The change follows an empty value as markup of its own, so it is looked for in the raw list
  // and not in the item's value.
  EXPECT_NE(std::string::npos,
            strList.find("<value></value>\n<pnpchange><device><pnp>added</pnp></device></pnpchange>"))
      << strList;
}

TEST_F(DevEventsTest, PostingFromManyThreadsLosesAndRepeatsNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::atomic<int> iRunning{kThreads};
  std::vector<std::thread> vecThread;
  for (int t = 0; t < kThreads; t++) {
    vecThread.emplace_back([this, t, &iRunning] {
      for (int i = 0; i < kEach; i++) {
        std::string strText = std::to_string(t) + ":" + std::to_string(i);
        // Buttons are not merged, so a full table refuses them, and the thread tries the same text
        // again until the collecting loop has made room.
        while (m_dev.SetDriverEvent(DEV_EVENT_DEVICEBUTTON, strText.c_str()) != DEV_STS_SUCCESS)
          std::this_thread::yield();
      }
      iRunning--;
    });
  }
  std::vector<int> veciNext(kThreads, 0);
  int iSeen = 0;
  bool blInOrder = true;
  for (;;) {
    // The counter is read before the list is fetched. Once it is 0 all posts are finished, so the
    // list fetched next holds whatever was left; reading it afterwards could miss events posted in
    // between.
    bool blDone = iRunning == 0;
    for (const EventItem& item : Items(List())) {
      // A text such as "3:41" names thread 3 and its event 41, and stoi stops at the colon by
      // itself.
      int t = std::stoi(item.strValue);
      int i = std::stoi(item.strValue.substr(item.strValue.find(':') + 1));
      blInOrder = blInOrder && i == veciNext[t];
      veciNext[t] = i + 1;
      iSeen++;
    }
    if (blDone && iSeen >= kThreads * kEach) break;
    // The second way out ends the loop when events were lost. The count is then short and fails
    // below, instead of the test running for ever.
    if (blDone && List().empty()) break;
  }
  for (std::thread& thread : vecThread) thread.join();
  EXPECT_EQ(kThreads * kEach, iSeen);
  EXPECT_TRUE(blInOrder) << "each thread's events arrive once and in order";
}

// ---- Device messages ------------------------------------------------------------------------------

#ifdef QVM_HAVE_PEER_IMAGEPROC
// The image-processing stand-in beside the scanner's library; the scanner
// scripted with RelayScenario before the open.
class DevEventsTapirTest : public DevEventsTest {
 protected:
  virtual const char* RelayScenario() { return ""; }
  // The image-processing library must lie beside the scanner's library before the open, because
  // the message relay between the two already runs during it.
  void BeforeOpen() override {
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::copy_file(testsupport::PeerImageproc(), m_install.LibFolder(kSimModel) + "/tapir.so", ec))
        << ec.message();
    Scenario(RelayScenario());
  }
  void ExpectSlotsEmpty() {
    // There is one slot for each direction of the relay and both must be empty; a null pointer
    // counts as empty too.
    for (bool blDevice : {true, false}) {
      const char* szSlot = m_install.Db()->GetData(blDevice);
      EXPECT_STREQ("", szSlot ? szSlot : "") << "nothing is left over for the next relay";
    }
  }
};
class DevEventsTapirMessageTest : public DevEventsTapirTest {
  const char* RelayScenario() override { return "message <note>hi</note>"; }
};
// The trailing -1 lets the message come again without end, whereas the fixture above sends its
// message once.
class DevEventsTapirChattyTest : public DevEventsTapirTest {
  const char* RelayScenario() override { return "message <note>hi</note> -1"; }
};

// Neither side has anything to say: one round.
TEST_F(DevEventsTapirTest, TheRelayOfTheOpenEndsAtOnceWithoutMessages) {
  // The open in SetUp has already run the relay, so this test and the two below only look at what
  // it left in the trace, the log and the slots.
  EXPECT_EQ(1, CountTraced("messagerelay"));
  EXPECT_FALSE(m_install.Log().Has("Message relay stopped after"));
  ExpectSlotsEmpty();
}

// The scanner's message goes to image processing, then the scanner is asked
// once more and has nothing left.
TEST_F(DevEventsTapirMessageTest, AScannerMessageTakesTwoRounds) {
  EXPECT_EQ(2, CountTraced("messagerelay"));
  EXPECT_FALSE(m_install.Log().Has("Message relay stopped after"));
  ExpectSlotsEmpty();
}

// A side that never runs out of messages cannot hold the open for ever.
TEST_F(DevEventsTapirChattyTest, TheRelayStopsAtItsCap) {
  EXPECT_EQ(32, CountTraced("messagerelay"));
  EXPECT_TRUE(m_install.Log().Has("Message relay stopped after 32 rounds..."));
  ExpectSlotsEmpty();
}
#endif

// ---- Status words and small operations ------------------------------------------------------------

TEST_F(DevEventsTest, DeviceStatusWordsComeBackAsTheirReplyWords) {
  // Each row goes round in full: the scanner's word becomes a status and the status a word again.
  // The comparison is exact, so "Success" with a capital is not recognized and falls back to fail.
  const struct {
    const char* szWord;
    EDEVSTS edevsts;
    const char* szReply;
  } acase[] = {
      {"success", DEV_STS_SUCCESS, "success"},
      {"paperjam", DEV_STS_PAPERJAM, "paperjam"},
      {"endofoutput", DEV_STS_ENDOFJOB, "endofoutput"},
      {"multifeed", DEV_STS_DOUBLEDOCUMENT, "multifeed"},
      {"busy", DEV_STS_BUSY, "busy"},
      {"Success", DEV_STS_FAIL, "fail"},
  };
  for (const auto& c : acase) {
    Scenario(std::string("status setocpbuttons ") + c.szWord + " 1");
    EDEVSTS edevsts = m_dev.SetOcpButtons("<ocpbuttons/>");
    EXPECT_EQ(c.edevsts, edevsts) << c.szWord;
    EXPECT_STREQ(c.szReply, m_dev.GetLexiconStatus(edevsts)) << c.szWord;
  }
  EXPECT_TRUE(m_install.Log().Has("Unrecognized status Success"));
}

TEST(DevLexiconStatus, EveryStatusHasItsWordAndTheRestFail) {
  DevTestInstall install;
  // The device is never opened, as turning a status into its word needs no scanner. Statuses
  // without a word of their own, and numbers outside the range such as 1000 and -1, are answered
  // "fail".
  CDev dev(install.Db(), nullptr, nullptr, nullptr, nullptr);
  const struct {
    int iSts;
    const char* szWord;
  } acase[] = {{0, "success"},
               {1, "fail"},
               {2, "fail"},
               {3, "busy"},
               {10, "multifeed"},
               {12, "endofoutput"},
               {13, "fail"},
               {14, "lampswarming"},
               {15, "nomemory"},
               {17, "noimageready"},
               {24, "imageprocessingerror"},
               {27, "fail"},
               {28, "fail"},
               {29, "useraction"},
               {30, "fail"},
               {31, "notowner"},
               {32, "fail"},
               {1000, "fail"},
               {-1, "fail"}};
  for (const auto& c : acase) EXPECT_STREQ(c.szWord, dev.GetLexiconStatus((EDEVSTS)c.iSts)) << c.iSts;
}

TEST_F(DevEventsTest, ConsumablesAreAskedOnlyOfADeviceOnLine) {
  char* szMeters = nullptr;
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.GetConsumableMeters(&szMeters));
  ASSERT_NE(nullptr, szMeters);
  EXPECT_NE(std::string::npos, std::string(szMeters).find("<name>rollers</name>"));
  // The meters come back in a block that the caller owns and has to free.
  OSMEMFREE(szMeters);
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.SetConsumableMeter("<consumable/>"));
  EXPECT_EQ(DEV_STS_SUCCESS, m_dev.ResetConsumableMeter("<consumable/>"));
  Scenario("offline");
  // Waiting for the event makes sure that the device has taken in the offline state; calls made
  // earlier could still go out to the scanner.
  WaitList();
  const char* aszCommand[] = {"getconsumablemeters", "setconsumablemeter", "resetconsumablemeter"};
  int aiBefore[3];
  for (int i = 0; i < 3; i++) aiBefore[i] = CountTraced(aszCommand[i]);
  // A pointer that is not null to begin with shows that a failed call resets it, so the caller is
  // not left with a stale one.
  szMeters = (char*)1;
  EXPECT_EQ(DEV_STS_FAIL, m_dev.GetConsumableMeters(&szMeters));
  EXPECT_EQ(nullptr, szMeters);
  EXPECT_EQ(DEV_STS_FAIL, m_dev.SetConsumableMeter("<consumable/>"));
  EXPECT_EQ(DEV_STS_FAIL, m_dev.ResetConsumableMeter("<consumable/>"));
  // Unchanged counts show that the three calls were refused before anything was sent, and not
  // failed by the scanner.
  for (int i = 0; i < 3; i++) EXPECT_EQ(aiBefore[i], CountTraced(aszCommand[i])) << aszCommand[i];
}

TEST_F(DevEventsTest, OperationsAnswerTheDevicesOwnStatus) {
  const struct {
    const char* szCommand;
    std::function<EDEVSTS(CDev&)> fn;
  } acase[] = {
      {"getmeter",
       [](CDev& d) {
         return d.SendMeterCommand(DB_ID_FIRMWARE_ENUM_ADF, DEV_CMDTYPE_GET, DB_ID_METERPAGECOUNT, nullptr);
       }},
      {"getcartridgedetected", [](CDev& d) { return d.GetCartridgeDetected(); }},
      {"appinput", [](CDev& d) { return d.Appinput("<input/>"); }},
      {"sortappconfig", [](CDev& d) { return d.Sortappconfig("<config/>"); }},
      {"downloadbegin", [](CDev& d) { return d.DownloadBegin("firmware.bin", 16); }},
      {"downloadend", [](CDev& d) { return d.DownloadEnd(); }},
  };
  m_install.Db()->ConfigSetString("usedevicetypecommandset", "1", DB_CONFIGTARGET_COMMON);
  for (const auto& c : acase) {
    // Two different statuses are queued for one use each and must come back in that order, which a
    // fixed or remembered answer could not do.
    Scenario(std::string("status ") + c.szCommand + " busy 1\nstatus " + c.szCommand + " coveropen 1");
    EXPECT_EQ(DEV_STS_BUSY, c.fn(m_dev)) << c.szCommand;
    EXPECT_EQ(DEV_STS_COVEROPEN, c.fn(m_dev)) << c.szCommand;
  }
}

TEST_F(DevEventsTest, DownloadRunReportsItsStartAndOneEnd) {
  // Both runs begin with dialog 3, message 7. Success ends with message 17 and failure with
  // message 8, and comparing the whole sequence rules out a second end message.
  const struct {
    const char* szScenario;
    EDEVSTS edevsts;
    std::vector<int> veciMessage;  // dialog * 100 + message
  } acase[] = {
      {"", DEV_STS_SUCCESS, {307, 317}},
      {"status downloadrun fail 1", DEV_STS_FAIL, {307, 308}},
  };
  for (const auto& c : acase) {
    Scenario(c.szScenario);
    s_veciMessage.clear();
    EXPECT_EQ(c.edevsts, m_dev.DownloadRun());
    EXPECT_EQ(c.veciMessage, s_veciMessage);
  }
}

TEST_F(DevEventsTest, ClearingMetersAnswersWhetherEveryMeterWasCleared) {
  CDevImpl devimpl(m_install.Db(), &m_dev, nullptr, nullptr, nullptr, nullptr);
  CDatabase* pdatabase = m_install.Db();
  // Clearing stores new values, so the meters used here are opened for writing first.
  pdatabase->SetAccess(pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_METERFIRSTSCAN), DB_ACCESS_READWRITE);
  pdatabase->SetAccess(pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_METERLAMPFRONT), DB_ACCESS_READWRITE);
  pdatabase->SetAccess(pdatabase->FindDirect(DB_BIN_MACHINE, DB_ID_METERPAGECOUNT), DB_ACCESS_READWRITE);
  // A page count that cannot go below 1 cannot be cleared.
  CDbDatum* pdbdatum = pdatabase->Find(DB_ID_METERPAGECOUNT);
  // The page count gets the value 42 in a range from 1 to 1000. Zero lies outside it, so clearing
  // must fail as a whole and leave 42 standing.
  ASSERT_EQ(OS_STS_SUCCESS, pdatabase->RangeSetDefault(pdbdatum, 42, 1, 1000, 1));
  ASSERT_EQ(OS_STS_SUCCESS, pdatabase->RangeSetCurrent(pdbdatum, 42, 1, 1000, 1));
  EXPECT_EQ(DEV_STS_FAIL, devimpl.ClearMeters());
  EXPECT_EQ(42, pdatabase->GetCurrentLongNoCallback(pdbdatum));
  // Only the lower bound changes, from 1 to 0, which makes zero a valid value and lets the same
  // call succeed.
  ASSERT_EQ(OS_STS_SUCCESS, pdatabase->RangeSetDefault(pdbdatum, 42, 0, 1000, 1));
  ASSERT_EQ(OS_STS_SUCCESS, pdatabase->RangeSetCurrent(pdbdatum, 42, 0, 1000, 1));
  EXPECT_EQ(DEV_STS_SUCCESS, devimpl.ClearMeters());
  // Reading without the callback checks the database's own value; an ordinary read could ask the
  // scanner and get its number instead.
  EXPECT_EQ(0, pdatabase->GetCurrentLongNoCallback(pdatabase->Find(DB_ID_METERPAGECOUNT)));
}

#endif

}  // namespace
