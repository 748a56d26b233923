// Dispatch templates: binding handlers by their exported forwarders, the order
// and depth of handler calls, unknown and unordered elements, stopping, and
// the refusal of raw pointers in templates that are not program text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);


}  // namespace

// A handler class as every subsystem writes them: member handlers and, for
// each, an exported static forwarder named Class_Method.
class CXmlProbe {
 public:
  // The tag is put in front of the recorded events, so a test with several probes can tell which
  // object was called.
  explicit CXmlProbe(const char* a_szTag) : m_strTag(a_szTag) {}

  EOSSTS Enter(OsXmlCallback* a_p) { return Record("E", a_p); }
  EOSSTS Exit(OsXmlCallback* a_p) { return Record("X", a_p); }
  EOSSTS Unknown(OsXmlCallback* a_p) { return Record("U", a_p); }
  EOSSTS Unordered(OsXmlCallback* a_p) { return Record("O", a_p); }
  EOSSTS Content(OsXmlCallback* a_p) {
    // Name and content are appended as C strings, so both must be terminated while the handler
    // runs. Neither this handler nor User() looks at m_strStopAt.
    m_events.push_back(std::string(a_p->szName) + "=" + a_p->szContent);
    return OS_STS_SUCCESS;
  }
  EOSSTS User(OsXmlCallback* a_p) {
    m_events.push_back(std::to_string(a_p->u64User));
    return OS_STS_SUCCESS;
  }

  // A template reference is resolved by name: probe.Enter finds the object registered as probe,
  // takes its class name and looks up CXmlProbe_Enter. Renaming a forwarder still compiles and
  // shows up when a template is loaded.
  static EOSSTS CXmlProbe_Enter(OsXmlCallback* a_p);
  static EOSSTS CXmlProbe_Exit(OsXmlCallback* a_p);
  static EOSSTS CXmlProbe_Unknown(OsXmlCallback* a_p);
  static EOSSTS CXmlProbe_Unordered(OsXmlCallback* a_p);
  static EOSSTS CXmlProbe_Content(OsXmlCallback* a_p);
  static EOSSTS CXmlProbe_User(OsXmlCallback* a_p);

  std::vector<std::string> m_events;
  std::string m_strStopAt;  // element whose handler answers 7
  void* m_pvUserSeen = nullptr;
  COsXml* m_posxmlSeen = nullptr;

 private:
  // The event reads tag, kind, name and depth, for example E:b:1. It is stored before the status
  // is chosen, so the call that stops a walk is in the list too. An empty m_strStopAt matches no
  // element.
  EOSSTS Record(const char* a_szKind, OsXmlCallback* a_p) {
    m_events.push_back(m_strTag + a_szKind + ":" + a_p->szName + ":" + std::to_string(a_p->lDepth));
    m_pvUserSeen = a_p->pvUser;
    m_posxmlSeen = a_p->posxml;
    return m_strStopAt == a_p->szName ? (EOSSTS)7 : OS_STS_SUCCESS;
  }
  std::string m_strTag;
};

// The definitions stand outside the class, so they are not inline and get a symbol although no
// code calls them directly. For the same reason the class is not in the unnamed namespace. Each
// one casts the registered object back and calls its member.
EOSSTS CXmlProbe::CXmlProbe_Enter(OsXmlCallback* a_p) { return ((CXmlProbe*)a_p->pvObject)->Enter(a_p); }
EOSSTS CXmlProbe::CXmlProbe_Exit(OsXmlCallback* a_p) { return ((CXmlProbe*)a_p->pvObject)->Exit(a_p); }
EOSSTS CXmlProbe::CXmlProbe_Unknown(OsXmlCallback* a_p) { return ((CXmlProbe*)a_p->pvObject)->Unknown(a_p); }
EOSSTS CXmlProbe::CXmlProbe_Unordered(OsXmlCallback* a_p) { return ((CXmlProbe*)a_p->pvObject)->Unordered(a_p); }
EOSSTS CXmlProbe::CXmlProbe_Content(OsXmlCallback* a_p) { return ((CXmlProbe*)a_p->pvObject)->Content(a_p); }
EOSSTS CXmlProbe::CXmlProbe_User(OsXmlCallback* a_p) { return ((CXmlProbe*)a_p->pvObject)->User(a_p); }

namespace {

using Events = std::vector<std::string>;

// Loads a template (program text) over a fresh object with the probe
// registered as "probe" and returns the dispatch status of the document.
struct Fixture {
  COsXml xml;
  CXmlProbe probe{""};
  explicit Fixture(const char* a_szTemplate) {
    // The object has to be registered before the template is loaded, because references are bound
    // during the load. The checks are EXPECT because ASSERT returns from the function, which a
    // constructor does not allow.
    EXPECT_EQ(xml.DispatchAddObject("probe", "CXmlProbe", &probe), OS_STS_SUCCESS);
    EXPECT_EQ(xml.DispatchLoad(a_szTemplate, (void*)nullptr), OS_STS_SUCCESS);
  }
  EOSSTS Run(const char* a_szDocument, void* a_pvUser = nullptr) {
    return xml.DocumentLoadAndDispatch(a_szDocument, a_pvUser);
  }
};

TEST(OsXmlDispatch, EnterAndExitRunInDocumentOrderWithRelativeDepths) {
  Fixture f("<a enter='probe.Enter'><b enter='probe.Enter' exit='probe.Exit'/></a>");
  int iUser = 0;
  ASSERT_EQ(f.Run("<a><b/><b/></a>", &iUser), OS_STS_SUCCESS);
  // The one b of the template serves both b elements of the document. There is no X:a:0 because
  // the template gives a no exit handler.
  EXPECT_EQ(f.probe.m_events, (Events{"E:a:0", "E:b:1", "X:b:1", "E:b:1", "X:b:1"}));
  EXPECT_EQ(f.probe.m_pvUserSeen, &iUser);
  EXPECT_EQ(f.probe.m_posxmlSeen, &f.xml);
  // Both cursors are back where they started: the same document dispatches again.
  f.probe.m_events.clear();
  ASSERT_EQ(f.xml.Dispatch(nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(f.probe.m_events.size(), 5u);
  // Depth is relative to the element where the dispatch starts.
  ASSERT_EQ(f.xml.DocumentLoad("<top><a><b/></a></top>"), OS_STS_SUCCESS);
  // Moves from top to a. Started on top, the walk would meet an element that the template does not
  // know.
  ASSERT_EQ(f.xml.NodeChild(), OS_STS_SUCCESS);
  f.probe.m_events.clear();
  ASSERT_EQ(f.xml.Dispatch(nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(f.probe.m_events, (Events{"E:a:0", "E:b:1", "X:b:1"}));
  char sz[8];
  ASSERT_EQ(f.xml.NodeGetName(sz, sizeof sz), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "a");
}

TEST(OsXmlDispatch, DisplacedElementCallsTheParentsUnorderedHandler) {
  Fixture f("<a unordered='probe.Unordered'><b enter='probe.Enter'/><c enter='probe.Enter'/></a>");
  ASSERT_EQ(f.Run("<a><c/><b/></a>"), OS_STS_SUCCESS);
  // The template lists b before c, so a document that begins with c reports it as displaced. The
  // parent's handler gets the name and depth of c itself, and c's own enter handler still runs
  // afterwards.
  EXPECT_EQ(f.probe.m_events, (Events{"O:c:1", "E:c:1", "E:b:1"}));
  f.probe.m_events.clear();
  ASSERT_EQ(f.Run("<a><b/><c/><b/></a>"), OS_STS_SUCCESS);
  // Going back to b after c is not reported as unordered, neither here nor in the document above.
  EXPECT_EQ(f.probe.m_events, (Events{"E:b:1", "E:c:1", "E:b:1"}));
}

TEST(OsXmlDispatch, UnknownElementsGoToTheTemplateParentWithoutTheirSubtrees) {
  Fixture f(
      "<a unknown='probe.Unknown' exit='probe.Exit'>"
      "<b enter='probe.Enter' exit='probe.Exit'/>"
      "<c enter='probe.Enter'><d enter='probe.Enter'/></c>"
      "</a>");
  // Element b has neither an unknown handler nor children in the template, yet x and y are
  // reported: it takes over the handler of a, as c does. Exit handlers are not passed down, so
  // there is no X:c:1.
  ASSERT_EQ(f.Run("<a><z><b/></z><b><x/><y><q/></y></b><c><w/></c></a>"), OS_STS_SUCCESS);
  EXPECT_EQ(f.probe.m_events, (Events{
                                  "U:z:1",                           // unknown, its b not reached
                                  "E:b:1", "U:x:2", "U:y:2", "X:b:1",  // template leaf with children
                                  "E:c:1", "U:w:2",                  // c inherits a's unknown handler
                                  "X:a:0",
                              }));
  // A start element the template does not know goes to the top element's unknown handler.
  f.probe.m_events.clear();
  ASSERT_EQ(f.Run("<other><b/></other>"), OS_STS_SUCCESS);
  // The exit handler of a does not run either, and the child b is not visited, although the
  // template has an element of that name.
  EXPECT_EQ(f.probe.m_events, (Events{"U:other:0"}));
}

TEST(OsXmlDispatch, TopLevelTemplateElementWithoutUnknownHasNone) {
  Fixture f("<a><b enter='probe.Enter'/></a>");
  // Elements without a handler to report to are passed over without an error, and the b between
  // them is still found.
  ASSERT_EQ(f.Run("<a><x/><b/><y/></a>"), OS_STS_SUCCESS);
  EXPECT_EQ(f.probe.m_events, (Events{"E:b:1"}));
}

TEST(OsXmlDispatch, NonZeroStatusStopsTheWalkAndIsReturned) {
  Fixture f("<a enter='probe.Enter' exit='probe.Exit'><b enter='probe.Enter' exit='probe.Exit'/></a>");
  f.probe.m_strStopAt = "b";
  ASSERT_EQ(f.Run("<a><b/><b/></a>"), (EOSSTS)7);
  // Besides the second b, the exit handlers of both b and a are left out: a stop ends the walk
  // without any closing calls.
  EXPECT_EQ(f.probe.m_events, (Events{"E:a:0", "E:b:1"}));
  // The cursor stands on the parent of the element that stopped the walk.
  char sz[8];
  ASSERT_EQ(f.xml.NodeGetName(sz, sizeof sz), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "a");

  // Stopped by the start element's own handler: back on it, nothing saved.
  f.probe.m_events.clear();
  f.probe.m_strStopAt = "a";
  ASSERT_EQ(f.Run("<a><b/></a>"), (EOSSTS)7);
  EXPECT_EQ(f.probe.m_events, (Events{"E:a:0"}));
  EXPECT_EQ(f.xml.NodeGetDepth(), 0);
  // With nothing saved the pop succeeds and does not move the cursor. The step to the child proves
  // it by landing on b, which is possible only from a.
  EXPECT_EQ(f.xml.NodePop(), OS_STS_SUCCESS);
  ASSERT_EQ(f.xml.NodeChild(), OS_STS_SUCCESS);
  ASSERT_EQ(f.xml.NodeGetName(sz, sizeof sz), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "b");
}

TEST(OsXmlDispatch, HandlersSeeTerminatedNameAndContentAndTheDocumentIsRestored) {
  Fixture f("<a><b enter='probe.Content'/><c enter='probe.Content'/></a>");
  ASSERT_EQ(f.Run("<a><b k='v'>text</b><c><![CDATA[x<y>]]></c></a>"), OS_STS_SUCCESS);
  // The content arrives without its CDATA wrapper and with the inner angle brackets unchanged.
  EXPECT_EQ(f.probe.m_events, (Events{"b=text", "c=x<y>"}));
  char sz[128];
  // A terminator left behind in the document would cut this text short, so the comparison covers
  // everything from the first b to the end of c.
  ASSERT_EQ(f.xml.NodeGetContent(sz, sizeof sz, false), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "<b k='v'>text</b><c><![CDATA[x<y>]]></c>");
  ASSERT_EQ(f.xml.NodeChild(), OS_STS_SUCCESS);
  // The attribute follows directly after the name of b, the place where a terminator for the name
  // would have stood.
  ASSERT_EQ(f.xml.NodeGetProperty("k", sz, sizeof sz), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "v");
}

TEST(OsXmlDispatch, ObjectsMatchByPrefixInRegistrationOrder) {
  COsXml xml;
  CXmlProbe probeStatus("S"), probeReport("R");
  // A reference matches the first registered name that begins with it. Here report.Enter finds
  // reportstatus before it gets to report, so a name that is the beginning of another has to be
  // registered first to be reachable.
  ASSERT_EQ(xml.DispatchAddObject("reportstatus", "CXmlProbe", &probeStatus), OS_STS_SUCCESS);
  ASSERT_EQ(xml.DispatchAddObject("report", "CXmlProbe", &probeReport), OS_STS_SUCCESS);
  // Handlers looked up where the OS layer lives: here, the program itself.
  ASSERT_EQ(xml.DispatchLoad("<a enter='report.Enter'/>"), OS_STS_SUCCESS);
  ASSERT_EQ(xml.DocumentLoadAndDispatch("<a></a>", nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(probeStatus.m_events, (Events{"SE:a:0"}));
  EXPECT_TRUE(probeReport.m_events.empty());
}

TEST(OsXmlDispatch, ObjectMapGrowsBeyondItsFirstBlock) {
  COsXml xml;
  // All 300 probes exist before their addresses are registered, and the vector does not grow
  // afterwards, so the pointers stay valid.
  std::vector<CXmlProbe> probes(300, CXmlProbe("p"));
  std::vector<std::string> names;
  // The closing x keeps a name from being the beginning of another, as obj1 would be of obj10;
  // with matching by prefix that could bind the wrong probe.
  for (int i = 0; i < 300; i++) names.push_back("obj" + std::to_string(i) + "x");
  for (int i = 0; i < 300; i++)
    ASSERT_EQ(xml.DispatchAddObject(names[i].c_str(), "CXmlProbe", &probes[i]), OS_STS_SUCCESS) << i;
  ASSERT_EQ(xml.DispatchLoad("<a enter='obj299x.Enter'/>", (void*)nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(xml.DocumentLoadAndDispatch("<a></a>", nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(probes[299].m_events.size(), 1u);
}

TEST(OsXmlDispatch, BindingFailuresRefuseTheTemplateWithTheirMessage) {
  // All of these fail while the template is loaded, before any document is seen. One bad reference
  // is enough, even on an inner element. The user attribute takes the forwarder's full name and
  // needs no object in front of it.
  struct Case {
    const char* szTemplate;
    const char* szMessage;
  } acases[] = {
      {"<a enter='nobody.Enter'/>",
       "could not find <nobody> in object list. Declare objects in DispatchAddObject() before calling "
       "DispatchLoad()"},
      {"<a><b exit='probe.Missing'/></a>", "callback function <CXmlProbe_Missing> evaluates to NULL"},
      {"<a enter='probeEnter'/>", "callback property must be 'object.function'..."},
      {"<a user='CXmlProbe_Nothing'/>", "callback function <CXmlProbe_Nothing> evaluates to NULL"},
      {"<a enter='probe.Enter' exit='x", "DocumentLoad failed..."},
  };
  for (const Case& c : acases) {
    SCOPED_TRACE(c.szTemplate);
    // A new capture and a new object for each case, so that a message or a registration from the
    // case before cannot satisfy the check.
    OsLogCapture log;
    COsXml xml;
    CXmlProbe probe("");
    ASSERT_EQ(xml.DispatchAddObject("probe", "CXmlProbe", &probe), OS_STS_SUCCESS);
    EXPECT_EQ(xml.DispatchLoad(c.szTemplate, (void*)nullptr), OS_STS_FAIL);
    EXPECT_TRUE(log.Has(c.szMessage)) << log.Text();
  }
  OsLogCapture log;
  COsXml xml;
  // Nothing has been registered on this object yet, so even a well-formed reference has no list to
  // be looked up in.
  EXPECT_EQ(xml.DispatchLoad("<a enter='probe.Enter'/>", (void*)nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("Must call DispatchAddObject first (null list)..."));
  EXPECT_EQ(xml.DispatchLoad(nullptr, (void*)nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("a_szTemplate is null..."));
  CXmlProbe probe("");
  EXPECT_EQ(xml.DispatchAddObject("", "CXmlProbe", &probe), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("a_szObjectName is null or empty..."));
  EXPECT_EQ(xml.DispatchAddObject("p", nullptr, &probe), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("a_szClassName is null or empty..."));
  EXPECT_EQ(xml.DispatchAddObject("p", "CXmlProbe", nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("a_pvDispatchObj is null..."));
}

TEST(OsXmlDispatch, UserValueIsHexOrTheAddressOfANamedForwarder) {
  Fixture f("<a enter='probe.User' user='0x63'><b enter='probe.User' user='CXmlProbe_Exit'/></a>");
  ASSERT_EQ(f.Run("<a><b/></a>"), OS_STS_SUCCESS);
  ASSERT_EQ(f.probe.m_events.size(), 2u);
  // 0x63 is 6 * 16 + 3 = 99. The value reaches the handler as a number, and the probe records it
  // in decimal.
  EXPECT_EQ(f.probe.m_events[0], "99");
  // The named forwarder is not called here; its address is merely handed over as the user value.
  EXPECT_EQ(f.probe.m_events[1], std::to_string((uint64_t)(uintptr_t)&CXmlProbe::CXmlProbe_Exit));
}

// Raw addresses are trusted only in templates that are constant program text.
TEST(OsXmlDispatch, RawPointerReferencesOnlyFromProgramText) {
  CXmlProbe probe("");
  char szObject[32];
  snprintf(szObject, sizeof szObject, "0x%llx", (unsigned long long)(uintptr_t)&probe);
  // With a raw object address there is no registered class name to complete the function, so the
  // reference spells out the full CXmlProbe_Enter.
  const std::string strTemplate = "<a enter='" + std::string(szObject) + ".CXmlProbe_Enter'/>";

  // The same text read from outside (here: from a file) is refused.
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "template.xml", strTemplate);
  const std::string strRead = testsupport::ReadFile(dir / "template.xml");
  {
    OsLogCapture log;
    COsXml xml;
    // No object is registered at this point, yet the message is the one about the text's origin
    // and not the one about the missing list.
    EXPECT_EQ(xml.DispatchLoad(strRead.c_str(), (void*)nullptr), OS_STS_FAIL);
    EXPECT_TRUE(log.Has("refused: the template is not program text")) << log.Text();
    // A document text with a raw function pointer is refused the same way.
    EXPECT_EQ(xml.DispatchAddObject("probe", "CXmlProbe", &probe), OS_STS_SUCCESS);
    char szFunction[128];
    // Here the object is named and only the function is a raw address, so the rule holds for both
    // halves of a reference.
    snprintf(szFunction, sizeof szFunction, "<a enter='probe.0x%llx'/>",
             (unsigned long long)(uintptr_t)&CXmlProbe::CXmlProbe_Enter);
    EXPECT_EQ(xml.DispatchLoad(szFunction, (void*)nullptr), OS_STS_FAIL);
    // Named references in the same outside text are fine.
    std::string strNamed = "<a enter='probe.Enter'/>";
    EXPECT_EQ(xml.DispatchLoad(strNamed.c_str(), (void*)nullptr), OS_STS_SUCCESS);
  }

  // A compiled-in template with a raw object pointer binds it.
  static const char s_szCompiled[] = "<a enter='0x0.CXmlProbe_Enter'/>";
  {
    // The address of a probe is known only at run time and cannot stand in a constant. Address 0
    // can, and its different error message shows that the raw pointer was read and not turned
    // away.
    OsLogCapture log;
    COsXml xml;
    // The pointer 0 is bound, then refused as null: the text itself was trusted.
    EXPECT_EQ(xml.DispatchLoad(s_szCompiled, (void*)nullptr), OS_STS_FAIL);
    EXPECT_TRUE(log.Has("object <0x0> evaluates to NULL")) << log.Text();
    EXPECT_TRUE(log.HasNot("not program text"));
  }
}

TEST(OsXmlDispatch, OverlongReferenceRefusesTheTemplate) {
  OsLogCapture log;
  COsXml xml;
  CXmlProbe probe("");
  ASSERT_EQ(xml.DispatchAddObject("probe", "CXmlProbe", &probe), OS_STS_SUCCESS);
  // The value is 6 + 140 = 146 characters long, over the limit of 127 named in the message. The
  // template is refused as a whole; the reference is not shortened to fit.
  const std::string strTemplate = "<a enter='probe." + std::string(140, 'E') + "'/>";
  EXPECT_EQ(xml.DispatchLoad(strTemplate.c_str(), (void*)nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("template attribute 'enter' is longer than 127 characters..."));
}

TEST(OsXmlDispatch, TemplateWithoutElementsCallsNothing) {
  COsXml xml;
  // There is no reference to bind, so the load succeeds without a registered object. The dispatch
  // then succeeds without a call and leaves the cursor at the top.
  ASSERT_EQ(xml.DispatchLoad("<?xml version='1.0'?>", (void*)nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(xml.DocumentLoadAndDispatch("<a><b/></a>", nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(xml.NodeGetDepth(), 0);
}

TEST(OsXmlDispatch, DocumentThatDoesNotLoadReturnsEighteen) {
  Fixture f("<a enter='probe.Enter'/>");
  // The element b is not closed, so the load fails and its status comes back before any handler
  // runs. A null document gives the same status.
  EXPECT_EQ(f.Run("<a><b></a>"), OS_STS_XMLNOTLOADED);
  EXPECT_EQ(f.xml.DocumentLoadAndDispatch(nullptr, nullptr), OS_STS_XMLNOTLOADED);
  EXPECT_TRUE(f.probe.m_events.empty());
}

TEST(OsXmlDispatch, DispatchNeedsATemplateAndALoadedDocument) {
  OsLogCapture log;
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad("<a></a>"), OS_STS_SUCCESS);
  // The document is loaded and only the template is missing, so the message tells which half the
  // caller forgot.
  EXPECT_EQ(xml.Dispatch(nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("Must call DispatchLoad first..."));
  CXmlProbe probe("");
  ASSERT_EQ(xml.DispatchAddObject("probe", "CXmlProbe", &probe), OS_STS_SUCCESS);
  ASSERT_EQ(xml.DispatchLoad("<a enter='probe.Enter'/>", (void*)nullptr), OS_STS_SUCCESS);
  // Template and objects are in place now; the state set here is enough to make the dispatch fail.
  xml.DocumentSetStateSkip();
  EXPECT_EQ(xml.Dispatch(nullptr), OS_STS_FAIL);
  // After DispatchFree objects must be registered again.
  EXPECT_EQ(xml.DispatchFree(), OS_STS_SUCCESS);
  // DispatchFree() drops the registered objects together with the template, hence the same message
  // as for an object that never had any.
  EXPECT_EQ(xml.DispatchLoad("<a enter='probe.Enter'/>", (void*)nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("Must call DispatchAddObject first (null list)..."));
  EXPECT_TRUE(probe.m_events.empty());
}

TEST(OsXmlDispatch, TaskLengthCheckOnlyLogsAtDebugLevel) {
  // The capture is created with level 1 ahead of the fixture, so the length check logs its
  // message. The mismatch between the stated 999 and the real length does not change the status,
  // and the handler still runs.
  OsLogCapture log(1);
  Fixture f("<task enter='probe.Enter'/>");
  const char* sz = "<task bytes='00000000000000000999' id='00000000000000000001' reply='00000000000000000000'></task>";
  ASSERT_EQ(f.Run(sz), OS_STS_SUCCESS);
  EXPECT_EQ(f.probe.m_events, (Events{"E:task:0"}));
  EXPECT_TRUE(log.Has("***INVALID XML TASK - 'bytes' does not match length " + std::to_string(strlen(sz))));
  // The second argument is the position of the attribute, counted from 1: bytes is first and id
  // second. The right name at the wrong position answers -1, as the request for id at 1 shows.
  EXPECT_EQ(f.xml.GetTaskPropertyLong("bytes", 1), 999);
  EXPECT_EQ(f.xml.GetTaskPropertyLong("id", 2), 1);
  EXPECT_EQ(f.xml.GetTaskPropertyLong("id", 1), -1);
  EXPECT_TRUE(log.Has("***INVALID XML TASK - 'id' attrib missing, invalid or not element 1"));
  ASSERT_EQ(f.xml.DocumentLoad("<task bytes='0000000000000000012x'></task>"), OS_STS_SUCCESS);
  EXPECT_EQ(f.xml.GetTaskPropertyLong("bytes", 1), -1);
  // The number in brackets is the position of the wrong character counted from 0: the x comes
  // after 19 digits.
  EXPECT_TRUE(log.Has("***INVALID XML TASK - 'bytes' must contain only digits (19)"));
}

TEST(OsXmlDispatch, DeepestDocumentIsWalkedWithoutOverrunningTheCursor) {
  OsLogCapture log;
  std::string strTemplate, str;
  // Template and document have the same 64 levels, so every level down to the limit has a handler
  // that leaves an event.
  for (int i = 0; i < 64; i++) strTemplate += "<e enter='probe.Enter'>";
  for (int i = 0; i < 64; i++) strTemplate += "</e>";
  for (int i = 0; i < 64; i++) str += "<e>";
  for (int i = 0; i < 64; i++) str += "</e>";
  Fixture f(strTemplate.c_str());
  // The dispatch's own saved position leaves room to descend 62 levels; the
  // deepest element is then not reached, and the walk still ends cleanly.
  ASSERT_EQ(f.Run(str.c_str()), OS_STS_SUCCESS);
  // The start element and the 62 levels below it make 63 calls. The failed last step is logged,
  // but the dispatch still returns success.
  EXPECT_EQ(f.probe.m_events.size(), 63u);
  EXPECT_TRUE(log.Has("XML error...2"));
  EXPECT_EQ(f.xml.NodeGetDepth(), 0);
  // A push is possible again, so the walk has given back the positions it had saved.
  EXPECT_EQ(f.xml.NodePush(), OS_STS_SUCCESS);
}

}  // namespace
