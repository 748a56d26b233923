// The simulated scanner (device.so) driven as the driver drives it: loaded
// with dlopen, task texts into ScannerEntry, replies judged by xmllint and
// checked for their report elements; the scenario file scripts status
// words, events and going off line; procedures registered with
// "registercallback" are called from the library's own thread.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os_cosresource.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

typedef const char* (*ScannerEntryProc)(const char*);

// The scenario file of the whole program (the library reads the variable
// once, when it first looks for its scenario).
testsupport::TempDir& ScenarioDir() {
  static testsupport::TempDir s_dir;
  return s_dir;
}
std::string ScenarioPath() { return ScenarioDir() / "scenario"; }

// Writes the scenario with a new stamp, so the library reads it again.
void WriteScenario(const std::string& a_strText) {
  static int s_iGeneration = 0;
  testsupport::ReplaceFile(ScenarioPath(), a_strText + "\n# " + std::to_string(++s_iGeneration) + "\n");
}

bool WellFormed(const std::string& a_text) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "reply.xml", a_text);
  return testsupport::RunCommand("xmllint --noout '" + dir / "reply.xml" + "' 2>/dev/null") == 0;
}

// Evaluates an XPath expression (literals in single quotes) with xmllint.
std::string XPath(const std::string& a_text, std::string a_strExpr) {
  for (char& c : a_strExpr)
    if (c == '\'') c = '"';
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "reply.xml", a_text);
  std::string out;
  testsupport::RunCommand("xmllint --xpath '" + a_strExpr + "' '" + dir / "reply.xml" + "' 2>&1", &out);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A task in the driver's envelope: one command, its children one per line.
std::string Task(int a_iId, const std::string& a_strCommand, const std::string& a_strChildren = "") {
  char szHead[128];
  snprintf(szHead, sizeof(szHead), "<task bytes='00000000000000000000' id='%020d' reply='00000000000000000000'>\n",
           a_iId);
  if (a_strChildren.empty()) return std::string(szHead) + "\t<" + a_strCommand + "></" + a_strCommand + ">\n</task>\n";
  return std::string(szHead) + "\t<" + a_strCommand + ">\n" + a_strChildren + "\t</" + a_strCommand + ">\n</task>\n";
}

std::string Child(const std::string& a_strName, const std::string& a_strValue) {
  return "\t\t<" + a_strName + ">" + a_strValue + "</" + a_strName + ">\n";
}

std::string Hex16(const void* a_pv) {
  char sz[32];
  snprintf(sz, sizeof(sz), "%016llx", (unsigned long long)(uintptr_t)a_pv);
  return sz;
}

// What the procedures below received.
struct Received {
  std::mutex m_mutex;
  std::vector<std::string> m_texts;
  std::vector<std::thread::id> m_threads;
  std::string m_strReplyInside;  // a task sent back from inside a procedure
  ScannerEntryProc m_pfnEntry = nullptr;
};
Received g_received;

EOSSTS Procedure(void* a_pvText) {
  std::lock_guard<std::mutex> lock(g_received.m_mutex);
  g_received.m_texts.push_back((const char*)a_pvText);
  g_received.m_threads.push_back(std::this_thread::get_id());
  return OS_STS_SUCCESS;
}

// A procedure that asks the scanner something, as the driver's flatbed
// button procedure does.
EOSSTS AskingProcedure(void* a_pvText) {
  std::string strReply = g_received.m_pfnEntry(Task(77, "getocpbutton").c_str());
  std::lock_guard<std::mutex> lock(g_received.m_mutex);
  g_received.m_strReplyInside = strReply;
  g_received.m_texts.push_back((const char*)a_pvText);
  return OS_STS_SUCCESS;
}

class SimScanner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("QVM_SIMSCANNER_SCENARIO", ScenarioPath().c_str(), 1); }

  void SetUp() override {
    WriteScenario("");
    {
      std::lock_guard<std::mutex> lock(g_received.m_mutex);
      g_received.m_texts.clear();
      g_received.m_threads.clear();
      g_received.m_strReplyInside.clear();
    }
    // A copy of its own per test: the library's per-thread reply buffer
    // keeps it loaded past dlclose while the thread lives, so loading the
    // one file again would hand this test the state the last one left.
    const std::string strCopy = m_dirLibrary / "device.so";
    std::filesystem::copy_file(testsupport::PeerSimscanner(), strCopy);
    m_pvLibrary = dlopen(strCopy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_pvLibrary, nullptr) << dlerror();
    m_pfnEntry = (ScannerEntryProc)dlsym(m_pvLibrary, "ScannerEntry");
    ASSERT_NE(m_pfnEntry, nullptr);
    g_received.m_pfnEntry = m_pfnEntry;
  }

  void TearDown() override {
    if (m_pfnEntry) Send("interfaceclose");
    if (m_pvLibrary) dlclose(m_pvLibrary);
  }

  std::string Send(const std::string& a_strCommand, const std::string& a_strChildren = "") {
    const char* szReply = m_pfnEntry(Task(++m_iId, a_strCommand, a_strChildren).c_str());
    return szReply ? szReply : "";
  }
  // The status word (read directly: some tests ask often).
  static std::string Status(const std::string& a_strReply) {
    size_t sizetStart = a_strReply.find("<status>");
    size_t sizetEnd = a_strReply.find("</status>");
    if (sizetStart == std::string::npos || sizetEnd == std::string::npos) return "";
    return a_strReply.substr(sizetStart + 8, sizetEnd - sizetStart - 8);
  }
  void Open() {
    ASSERT_EQ(Status(Send("interfaceopen", Child("callername", "twain"))), "success");
    ASSERT_EQ(Status(Send("sessionbegin", Child("language", "en_usa"))), "success");
  }
  void Register(const char* a_szName, EOSSTS (*a_pfn)(void*), const void* a_pvUser) {
    std::string strReply = Send("registercallback", Child("callbackname", a_szName) +
                                                        Child("functionptr", Hex16((const void*)a_pfn)) +
                                                        Child("userargumentptr", Hex16(a_pvUser)));
    ASSERT_EQ(Status(strReply), "success") << strReply;
  }
  // Waits up to 3 s for a_n texts to have arrived.
  static bool WaitForTexts(size_t a_n) {
    for (int i = 0; i < 300; i++) {
      {
        std::lock_guard<std::mutex> lock(g_received.m_mutex);
        if (g_received.m_texts.size() >= a_n) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  testsupport::TempDir m_dirLibrary;
  void* m_pvLibrary = nullptr;
  ScannerEntryProc m_pfnEntry = nullptr;
  int m_iId = 0;
};

// Every task the driver sends answers a well-formed reply in the envelope,
// with the request's id as reply id and the report elements the driver
// parses.
TEST_F(SimScanner, EveryTaskAnswersTheReportsTheDriverParses) {
  Open();
  struct Case {
    const char* m_szCommand;
    std::string m_strChildren;
    const char* m_szXPath;  // must be non-empty in the reply
  };
  const Case acases[] = {
      {"getversionuser", "", "/task/reportversionuser/versionfirmware"},
      {"getversion", "", "/task/reportversion/versionnumber"},
      {"querysupport", "", "/task/reportconfig[model='SIMDUPLEX1' and serialnumber='SIM1-000042']"},
      {"querysupport", "", "/task/reportinquiry/supported[id='endofsheet' and id='dzloguseszip']"},
      {"querysupport", "", "/task/reportinquiry/enum[id='cameratype' and value='front' and value='rear']"},
      {"querysupport", "", "/task/reportinquiry/range[id='sheetheight']/rangemax"},
      {"querysupport", "", "/task/reportinquiry/sortmultifeed/enum[id='sortmultifeedpaperdestination' and value='rearexit']"},
      {"querysupport", "", "/task/reportinquiry/sortpatch/enum[id='sortpatchtype' and value[last()]='all']"},
      {"querysupport", "", "/task/reportinquiry/sortsize/range[id='sortsizelowertraylength' and rangemax='20400']"},
      {"querysupport", "", "/task/reportinquiry/sortbarcode/range[id='sortbarcodefollowingcount' and rangemax='99']"},
      {"getconfig", Child("id", "paperdetected"), "/task/reportconfig/paperdetected"},
      {"getmeter", Child("devicetype", "adf"), "/task/reportmeter/metertransport"},
      {"getserialnumber", Child("devicetype", "adf"), "/task/reportserialnumber/serialnumber"},
      {"getecdo", Child("language", "en_usa") + Child("ecdotype", "all"), "/task/reportecdo/ecdo"},
      {"getocpbutton", "", "/task/reportocpbutton/ocpbutton"},
      {"getconsumablemeters", "", "/task/reportconsumablemeters"},
      {"getcartridgedetected", "", "/task/reportcartridgedetected"},
      {"getlog", Child("logtype", "error"), "/task/reportlog[logtype='error']"},
      {"messagerelay", "\t\t<hello>1</hello>\n", "/task[not(reportmessage)]/reportstatus"},
      {"resourcebegin", "", "/task/reportstatus"},
      {"resourcelock", "", "/task/reportstatus"},
      {"resourceunlock", "", "/task/reportstatus"},
      {"resourceend", "", "/task/reportstatus"},
      {"setupbegin", Child("setupscan", "true"), "/task/reportstatus"},
      {"setupend", Child("cancel", "false"), "/task/reportstatus"},
      {"notifydevicestatus", Child("deviceonline", "true"), "/task/reportstatus"},
      {"calibratebegin", "", "/task/reportstatus"},
      {"diagnosticbegin", "", "/task/reportstatus"},
      {"downloadbegin", "", "/task/reportstatus"},
      {"sessionbounce", "", "/task/reportstatus"},
      {"sortbarcode", Child("enabled", "true"), "/task/reportstatus"},
  };
  for (const Case& c : acases) {
    SCOPED_TRACE(c.m_szCommand);
    int iId = m_iId + 1;
    std::string strReply = Send(c.m_szCommand, c.m_strChildren);
    EXPECT_TRUE(WellFormed(strReply)) << strReply;
    EXPECT_EQ(Status(strReply), "success") << strReply;
    // Reply id, length and the report, in one look.
    EXPECT_EQ(XPath(strReply, "concat(number(/task/@reply), '|', number(/task/@bytes), '|', boolean(" +
                                  std::string(c.m_szXPath) + "))"),
              std::to_string(iId) + "|" + std::to_string(strReply.size()) + "|true")
        << strReply;
  }
  // The interface-open reply, wrapped commands, and an unknown command.
  EXPECT_EQ(XPath(Send("interfaceopen"), "string(/task/reportinterfaceopen/simulate/simmodel)"), "SIMDUPLEX1");
  std::string strWrapped = m_pfnEntry(
      "<task bytes='00000000000000000000' id='00000000000000000099' reply='00000000000000000000'>\n"
      "\t<passthroughdevicemanager>\n\t\t<getserialnumber>\n\t\t\t<devicetype>adf</devicetype>\n"
      "\t\t</getserialnumber>\n\t</passthroughdevicemanager>\n</task>\n");
  EXPECT_EQ(XPath(strWrapped, "string(/task/reportserialnumber/serialnumber)"), "SIM1-000042");
  EXPECT_EQ(Status(Send("makecoffee")), "fail");
}

// The scanner keeps what it was sent: settings, meters, serial number,
// session and scan state; a serial number of odd characters is refused.
TEST_F(SimScanner, KeepsItsOwnState) {
  EXPECT_EQ(Status(Send("querysupport")), "invalidstate") << "nothing before the interface is open";
  Open();
  EXPECT_EQ(Status(Send("setconfig", Child("adfautostart", "true") + Child("metertransport", "777"))), "success");
  EXPECT_EQ(XPath(Send("getconfig", Child("id", "adfautostart")), "string(/task/reportconfig/adfautostart)"), "true");
  EXPECT_EQ(XPath(Send("getmeter"), "string(/task/reportmeter/metertransport)"), "777");
  EXPECT_EQ(Status(Send("getconfig", Child("id", "neverset"))), "fail");

  EXPECT_EQ(Status(Send("setserialnumber", Child("devicetype", "adf") + Child("serialnumber", "AB-12_c"))), "success");
  EXPECT_EQ(XPath(Send("getserialnumber"), "string(/task/reportserialnumber/serialnumber)"), "AB-12_c");
  EXPECT_EQ(Status(Send("setserialnumber", Child("serialnumber", "AB 12"))), "fail");
  EXPECT_EQ(XPath(Send("querysupport"), "string(/task/reportconfig/serialnumber)"), "AB-12_c");

  // A scan without pages ends at once; getoutput outside a scan is refused.
  EXPECT_EQ(Status(Send("getoutput")), "invalidstate");
  EXPECT_EQ(Status(Send("scanbegin", Child("imagebuffercount", "4"))), "success");
  EXPECT_EQ(Status(Send("getoutput")), "endofoutput");
  EXPECT_TRUE(WellFormed(Send("scanend")));
  EXPECT_EQ(Status(Send("getoutput")), "invalidstate");

  // After the session ends, scanning needs a new one; the lock does not (the
  // driver locks before it begins a session).
  Send("sessionend");
  EXPECT_EQ(Status(Send("scanbegin", Child("imagebuffercount", "4"))), "invalidstate");
  EXPECT_EQ(Status(Send("resourcelock")), "success");
}

// A scan hands out the scenario's pages, then "endofoutput"; the meters
// follow the pages.
// The relay hands over the scenario's message as often as it says and is
// otherwise the status alone; what it was given is never echoed.
TEST_F(SimScanner, TheRelayHandsOverTheScenariosMessageOnly) {
  Open();
  WriteScenario("message <note>hi</note> 2\n");
  for (const char* szExpected : {"hi", "hi", ""}) {
    std::string strReply = Send("messagerelay", "\t\t<fromtapir>x</fromtapir>\n");
    EXPECT_EQ(Status(strReply), "success") << strReply;
    EXPECT_EQ(XPath(strReply, "string(/task/reportmessage/note)"), szExpected) << strReply;
    EXPECT_EQ(strReply.find("fromtapir"), std::string::npos) << strReply;
  }
}

// A scenario's cartridge detection: the inquiry names the feature and the
// query answers the positions.
TEST_F(SimScanner, CartridgeDetectionComesFromTheScenario) {
  Open();
  EXPECT_EQ(XPath(Send("querysupport"), "count(/task/reportinquiry/supported[id='cartridgedetect'])"), "0");
  EXPECT_EQ(XPath(Send("getcartridgedetected"), "count(/task/reportcartridgedetected/printer/value)"), "0");
  WriteScenario("cartridgedetect preimagefront postimagerear\n");
  EXPECT_EQ(XPath(Send("querysupport"), "count(/task/reportinquiry/supported[id='cartridgedetect'])"), "1");
  std::string strReply = Send("getcartridgedetected");
  EXPECT_TRUE(WellFormed(strReply)) << strReply;
  EXPECT_EQ(XPath(strReply, "concat(/task/reportcartridgedetected/printer/value[1], ',',"
                            " /task/reportcartridgedetected/printer/value[2])"),
            "preimagefront,postimagerear");
}

// The application's texts (the content of sortappconfig and appinput) are
// kept whole, the last one of each kind, and getconfig reports them as
// character data, "]]>" and markup included, without the envelope's
// indentation; a text the scanner cannot hold
// is refused and the last one stays.
TEST_F(SimScanner, KeepsTheLastApplicationTexts) {
  Open();
  auto SendText = [&](const char* a_szCommand, const std::string& a_strText) {
    const std::string strTask = "<task bytes='00000000000000000000' id='00000000000000000042' "
                                "reply='00000000000000000000'><passthroughdevicemanager><" +
                                std::string(a_szCommand) + ">" + a_strText + "</" + a_szCommand +
                                "></passthroughdevicemanager></task>";
    return Status(m_pfnEntry(strTask.c_str()));
  };
  auto Kept = [&](const char* a_szCommand) {
    const std::string strReply = Send("getconfig", Child("id", a_szCommand));
    EXPECT_TRUE(WellFormed(strReply)) << strReply;
    return XPath(strReply, std::string("string(/task/reportconfig/") + a_szCommand + ")");
  };
  // The indentation of the driver's envelope is not part of the text.
  EXPECT_EQ(SendText("sortappconfig", "\n\t\t\t<pocket>2</pocket>\t\t"), "success");
  EXPECT_EQ(SendText("appinput", "x < y & z]]>w"), "success");
  EXPECT_EQ(SendText("appinput", std::string(20000, 'a')), "fail");
  EXPECT_EQ(Kept("sortappconfig"), "<pocket>2</pocket>");
  EXPECT_EQ(Kept("appinput"), "x < y & z]]>w");
}

// A scenario's inquiry file presents another model: querysupport answers
// its items (of a whole element or bare) instead of the model's own, the
// model stays the scenario's, and an unreadable file leaves the own one.
TEST_F(SimScanner, AnInquiryFileReplacesTheModelsOwnInquiry) {
  Open();
  const std::string strWhole = ScenarioDir() / "whole.xml";
  const std::string strBare = ScenarioDir() / "bare.xml";
  testsupport::WriteFile(strWhole,
                         "<reportinquiry>\n<enum><id>imageformat</id><value>bw</value></enum>\n"
                         "<enum><id>papersource</id><value>adf</value><value>flatbed</value></enum>\n"
                         "</reportinquiry>\n");
  testsupport::WriteFile(strBare, "<enum><id>edgefill</id><value>none</value></enum>\n");
  struct Case {
    std::string strScenario;
    const char* szFormats;  // imageformat values, joined
    const char* szSources;
    const char* szFills;
    const char* szModel;
  };
  const Case acase[] = {
      {"", "bwrgb_24gray_8", "adf", "", "SIMDUPLEX1"},
      {"inquiry " + strWhole + "\nmodel SIMINQUIRY1", "bw", "adfflatbed", "", "SIMINQUIRY1"},
      {"inquiry " + strBare + "\nmodel SIMDUPLEX1", "", "", "none", "SIMDUPLEX1"},
      {"inquiry " + (ScenarioDir() / "missing.xml"), "bwrgb_24gray_8", "adf", "", "SIMDUPLEX1"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.strScenario);
    WriteScenario(c.strScenario);
    const std::string strReply = Send("querysupport");
    EXPECT_TRUE(WellFormed(strReply)) << strReply;
    // The values of an enumeration joined ("" without it).
    auto Values = [&strReply](const char* a_szId) {
      return XPath(strReply, std::string("concat(/task/reportinquiry/enum[id='") + a_szId + "']/value[1], /task/" +
                                 "reportinquiry/enum[id='" + a_szId + "']/value[2], /task/reportinquiry/enum[id='" +
                                 a_szId + "']/value[3])");
    };
    EXPECT_EQ(Values("imageformat"), c.szFormats) << strReply;
    EXPECT_EQ(Values("papersource"), c.szSources) << strReply;
    EXPECT_EQ(Values("edgefill"), c.szFills) << strReply;
    EXPECT_EQ(XPath(strReply, "string(/task/reportconfig/model)"), c.szModel);
  }
}

TEST_F(SimScanner, AScanDeliversTheScenariosPages) {
  WriteScenario("pages 2");
  Open();
  std::string strBefore = XPath(Send("getmeter"), "string(/task/reportmeter/meterpagecount)");
  ASSERT_EQ(Status(Send("scanbegin", Child("imagebuffercount", "2"))), "success");
  std::string strPage = Send("getoutput");
  EXPECT_TRUE(WellFormed(strPage));
  EXPECT_EQ(Status(strPage), "success");
  EXPECT_EQ(XPath(strPage, "string(/task/reportimage/pagenumber)"), "1");
  EXPECT_EQ(Status(Send("getoutput")), "success");
  EXPECT_EQ(Status(Send("getoutput")), "endofoutput");
  EXPECT_EQ(XPath(Send("scanend"), "boolean(/task/reportscanend)"), "true");
  EXPECT_EQ(std::stoull(XPath(Send("getmeter"), "string(/task/reportmeter/meterpagecount)")),
            std::stoull(strBefore) + 2);
}

// Status lines answer their words in file order, each as often as given,
// instead of doing the command; words the driver does not know pass through.
TEST_F(SimScanner, ScenarioStatusWordsAreAnsweredInOrder) {
  WriteScenario(
      "status scanbegin lampswarming 1\n"
      "status getoutput noimageready 1\n"
      "status getoutput success 1\n"
      "status getoutput endofoutput 1\n"
      "status querysupport Success\n"
      "status sessionbegin notcomplete 1\n");
  ASSERT_EQ(Status(Send("interfaceopen")), "success");
  EXPECT_EQ(Status(Send("sessionbegin")), "notcomplete");
  EXPECT_EQ(Status(Send("sessionbegin")), "success");
  EXPECT_EQ(Status(Send("scanbegin")), "lampswarming");
  std::vector<std::string> words;
  for (int i = 0; i < 4; i++) words.push_back(Status(Send("getoutput")));
  EXPECT_EQ(words, (std::vector<std::string>{"noimageready", "success", "endofoutput", "invalidstate"}));
  std::string strReply = Send("querysupport");
  EXPECT_EQ(Status(strReply), "Success");
  EXPECT_EQ(XPath(strReply, "boolean(/task/reportinquiry)"), "false") << "a scripted word does nothing else";
  WriteScenario("");
  EXPECT_EQ(Status(Send("querysupport")), "success") << "a new scenario replaces the rules";
}

// The scenario is read again by the very next task, however it was changed:
// renamed over, rewritten in place, removed and written anew, or beside a
// trace file that every task writes in its folder. (Each text is of another
// length: a file's time moves in steps of a clock tick, and the library
// knows a change by time, size and identity.)
TEST_F(SimScanner, AChangedScenarioIsSeenByTheNextTask) {
  const std::string strPath = ScenarioPath();
  const auto inPlace = [&](const std::string& a_str) { testsupport::WriteFile(strPath, a_str); };
  const auto replaced = [&](const std::string& a_str) { testsupport::ReplaceFile(strPath, a_str); };
  const auto removedThenWritten = [&](const std::string& a_str) {
    std::remove(strPath.c_str());
    testsupport::WriteFile(strPath, a_str);
  };
  const struct {
    const char* szWay;
    std::function<void(const std::string&)> write;
    bool blTrace;
  } aways[] = {
      {"renamed over", replaced, false},
      {"rewritten in place", inPlace, false},
      {"removed and written anew", removedThenWritten, false},
      {"renamed over beside a trace", replaced, true},
      {"rewritten in place beside a trace", inPlace, true},
  };
  ASSERT_EQ(Status(Send("interfaceopen")), "success");
  for (const auto& way : aways) {
    SCOPED_TRACE(way.szWay);
    testsupport::ScopedEnv env("QVM_SIMSCANNER_TRACE", way.blTrace ? (ScenarioDir() / "trace").c_str() : nullptr);
    for (int i = 0; i < 20; i++) {
      const std::string strWord = i % 2 ? "busy" : "invalidstate";
      way.write("status getmeter " + strWord + "\n");
      ASSERT_EQ(Status(Send("getmeter")), strWord) << "after write " << i;
    }
    std::remove(strPath.c_str());
    EXPECT_EQ(Status(Send("getmeter")), "success") << "a removed scenario has no rules";
  }
}

// Registered procedures are called from the library's own thread with the
// callback name, the user pointer as 16 hexadecimal digits and the event's
// elements; "after" waits for its command; none is called after close.
TEST_F(SimScanner, EventsReachTheRegisteredProceduresFromTheLibrarysThread) {
  Open();
  int iUser = 0;
  Register("buttonevent", Procedure, &iUser);
  Register("imageavailable", Procedure, &iUser);
  WriteScenario("raise buttonevent button=3\nafter scanbegin imageavailable\n");
  ASSERT_TRUE(WaitForTexts(1));
  ASSERT_EQ(Status(Send("scanbegin")), "success");
  ASSERT_TRUE(WaitForTexts(2));
  {
    std::lock_guard<std::mutex> lock(g_received.m_mutex);
    const std::string& strButton = g_received.m_texts[0];
    EXPECT_TRUE(WellFormed(strButton)) << strButton;
    EXPECT_EQ(XPath(strButton, "string(/buttonevent/callbackname)"), "buttonevent");
    EXPECT_EQ(XPath(strButton, "string(/buttonevent/userargumentptr)"), Hex16(&iUser));
    EXPECT_EQ(XPath(strButton, "string(/buttonevent/button)"), "3");
    EXPECT_EQ(XPath(g_received.m_texts[1], "string(/imageavailable/callbackname)"), "imageavailable") << g_received.m_texts[1];
    for (const std::thread::id& id : g_received.m_threads) EXPECT_NE(id, std::this_thread::get_id());
  }
  // Closed: the registrations are gone with the interface.
  Send("interfaceclose");
  WriteScenario("raise buttonevent button=4\n");
  Send("interfaceopen");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::lock_guard<std::mutex> lock(g_received.m_mutex);
  EXPECT_EQ(g_received.m_texts.size(), 2u);
}

// Going off line: the procedure hears "connectionchange" with
// "deviceonline" false, and the scanner answers "disconnected" until it comes
// back; a procedure may send tasks from inside the call.
TEST_F(SimScanner, GoingOffLineIsReportedAndFeltByTheTasks) {
  Open();
  int iUser = 0;
  Register("connectionchange", Procedure, &iUser);
  Register("buttonevent", AskingProcedure, &iUser);
  WriteScenario("offline\n");
  ASSERT_TRUE(WaitForTexts(1));
  {
    std::lock_guard<std::mutex> lock(g_received.m_mutex);
    EXPECT_EQ(XPath(g_received.m_texts[0], "string(/connectionchange/deviceonline)"), "false");
  }
  EXPECT_EQ(Status(Send("getmeter")), "disconnected");
  EXPECT_EQ(Status(Send("registercallback", Child("callbackname", "x"))), "fail") << "registering works off line";
  WriteScenario("online\nraise buttonevent button=1\n");
  ASSERT_TRUE(WaitForTexts(3));
  EXPECT_EQ(Status(Send("getmeter")), "success");
  std::lock_guard<std::mutex> lock(g_received.m_mutex);
  EXPECT_EQ(XPath(g_received.m_strReplyInside, "string(/task/reportocpbutton/ocpbutton)"), "1");
}

// Pointers that are not exactly 16 lower-case hexadecimal digits are
// refused; the tables stop at their capacity instead of overflowing.
TEST_F(SimScanner, RegistrationsAndCountsStopAtTheirCapacity) {
  Open();
  int iUser = 0;
  const char* aszBad[] = {"0x0000000012345678", "00000000ABCDEF12", "1234", "", "0000000000000000"};
  for (const char* sz : aszBad)
    EXPECT_EQ(Status(Send("registercallback", Child("callbackname", "buttonevent") + Child("functionptr", sz) +
                                                  Child("userargumentptr", Hex16(&iUser)))),
              "fail")
        << sz;
  for (int i = 0; i < 8; i++) Register(("name" + std::to_string(i)).c_str(), Procedure, &iUser);
  EXPECT_EQ(Status(Send("registercallback", Child("callbackname", "oneMore") +
                                                Child("functionptr", Hex16((const void*)Procedure)) +
                                                Child("userargumentptr", Hex16(&iUser)))),
            "fail");
  std::string strSettings;
  for (int i = 0; i < 200; i++) strSettings += Child("setting" + std::to_string(i), std::to_string(i));
  EXPECT_EQ(Status(Send("setconfig", strSettings)), "success");
  EXPECT_EQ(XPath(Send("getconfig", Child("id", "setting127")), "string(/task/reportconfig/setting127)"), "127");
  EXPECT_EQ(Status(Send("getconfig", Child("id", "setting128"))), "fail");
  std::string strScenario;
  for (int i = 0; i < 100; i++) strScenario += "status getmeter busy 1\nraise nobody\n";
  WriteScenario(strScenario);
  int iBusy = 0;
  for (int i = 0; i < 100; i++) iBusy += Status(Send("getmeter")) == "busy";
  EXPECT_EQ(iBusy, 64);
}

// Replies belong to the calling thread until its next call, so threads
// calling at once each read their own reply.
TEST_F(SimScanner, ThreadsCallingAtOnceKeepTheirOwnReplies) {
  Open();
  std::atomic<int> iWrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) {
        int iId = 1000 * (t + 1) + i;
        const char* szReply = m_pfnEntry(Task(iId, "getmeter").c_str());
        char szExpected[64];
        snprintf(szExpected, sizeof(szExpected), "reply='%020d'", iId);
        std::this_thread::yield();
        if (!strstr(szReply, szExpected)) iWrong++;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(iWrong.load(), 0);
}

// The library carries DEVICECONFIG, BRAND and VERSION.
TEST(SimScannerResources, TheLibraryCarriesItsResources) {
  struct Case {
    const char* m_szName;
    const char* m_szHolds;
  };
  const Case acases[] = {{"DEVICECONFIG", "<devicetype>adf</devicetype>"},
                         {"BRAND", "<companyname>"},
                         {"VERSION", "01000100"}};
  for (const Case& c : acases) {
    COsResource resource;
    ASSERT_EQ(resource.Open(testsupport::PeerSimscanner(), c.m_szName, OS_RESOURCETYPE_DATA), OS_STS_SUCCESS) << c.m_szName;
    std::string strData((const char*)resource.GetPointer(), resource.GetSize());
    EXPECT_NE(strData.find(c.m_szHolds), std::string::npos) << strData;
    if (strData[0] == '<') {
      EXPECT_TRUE(WellFormed(strData)) << strData;
    }
  }
}

}  // namespace
