// Every task of a session gets a reply of its own, through the exported
// DriverEntry over the simulated scanner (one child process per case):
// tasks that no handler answers, task ids beyond 32 bits (in normal tasks
// and in the event-list short-cut), and the end of the instance decided by
// the command element, not by text in values, comments or a second task.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drv_entryfixture.h"
#include "drv_sessionsteps.h"
#include "os_cosxmltask.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Attribute;
using drvsessionsteps::Element;
using drvsessionsteps::Status;

std::string Head(const std::string& a_strId) { return "<task id='" + a_strId + "' reply='00000000000000000000'>"; }
std::string Padded(const std::string& a_strDigits) {
  return std::string(a_strDigits.size() < 20 ? 20 - a_strDigits.size() : 0, '0') + a_strDigits;
}
std::string Task(const std::string& a_strId, const std::string& a_strBody) {
  return "D:" + Head(Padded(a_strId)) + a_strBody + "</task>";
}
std::string Get(const std::string& a_strId, const std::string& a_strName) {
  return Task(a_strId, "<get><id>" + a_strName + "</id></get>");
}

const std::string kOpenStep = Task("1", "<interfaceopen><callername>entrytest</callername></interfaceopen>");
const std::string kBeginStep = Task("2", "<sessionbegin></sessionbegin>");
// A get that succeeds: the reply a stale answer would repeat.
const std::string kGoodGet = Get("3", "windowenabled");
const std::string kCloseStep = Task("91", "<interfaceclose></interfaceclose>");

// Open, begin, a get that succeeds, then the steps; the replies of the steps.
std::vector<std::string> RunBegun(EntryProcess* a_pprocess, const std::vector<std::string>& a_steps) {
  std::vector<std::string> steps = {kOpenStep, kBeginStep, kGoodGet};
  steps.insert(steps.end(), a_steps.begin(), a_steps.end());
  std::vector<std::string> replies = a_pprocess->Run(steps);
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  return std::vector<std::string>(replies.begin() + 3, replies.end());
}

// How many tasks sent to the scanner were an interfaceclose (the trace
// holds ">>> TASK" and "<<< REPLY" for each).
int ScannerCloses(const EntryProcess& a_process) {
  const std::string strTrace = a_process.ScannerTraceText();
  int iCount = 0;
  for (size_t at = strTrace.find(">>> "); at != std::string::npos; at = strTrace.find(">>> ", at + 1)) {
    const size_t end = strTrace.find("\n<<< ", at);
    if (strTrace.substr(at, end == std::string::npos ? std::string::npos : end - at).find("<interfaceclose") !=
        std::string::npos)
      iCount++;
  }
  return iCount;
}

// ---- Tasks that no handler answers -------------------------------------------------------------

TEST(DriverSessionReplies, ATaskNoHandlerAnswersGetsAFailOfItsOwn) {
  struct {
    const char* szName;
    std::string strStep;
    std::string strReplyId;  // the reply attribute it must carry
  } cases[] = {
      {"unknown command", Task("31", "<frobnicate/>"), Padded("31")},
      {"unknown command with arguments", Task("32", "<getx><id>windowenabled</id></getx>"), Padded("32")},
      {"10,000-character name", Task("33", "<" + std::string(10000, 'n') + "/>"), Padded("33")},
      {"non-UTF-8 name", Task("34", "<g\xff\xfe\x80/>"), Padded("34")},
      {"no task element", "D:<get><id>windowenabled</id></get>", Padded("0")},
      {"plain text", "D:hello", Padded("0")},
  };
  for (const auto& c : cases) {
    EntryProcess process(true, true);
    const std::vector<std::string> replies = RunBegun(&process, {c.strStep, kGoodGet});
    EXPECT_EQ(Status(replies[0]), "fail") << c.szName << ": " << replies[0];
    EXPECT_EQ(Attribute(replies[0], "reply"), c.strReplyId) << c.szName << ": " << replies[0];
    EXPECT_EQ(Element(replies[0], "reportenum"), "") << c.szName << ": a stale reply: " << replies[0];
    EXPECT_EQ(Status(replies[1]), "success") << c.szName << ": the session goes on: " << replies[1];
  }
}

// ---- Task ids of 64 bits -------------------------------------------------------------------------

TEST(DriverSessionReplies, IdsBeyond32BitsAreAnsweredWholeOrRefusedWithReply0) {
  struct {
    const char* szId;
    bool blWhole;  // answered with this id; otherwise refused with reply 0
  } cases[] = {
      {"2147483648", true},
      {"4294967297", true},
      {"18446744073709551615", true},
      {"99999999999999999999", false},
  };
  for (const auto& c : cases) {
    EntryProcess process(true, true);
    const std::string strHead = Head(c.szId);
    const std::vector<std::string> replies =
        RunBegun(&process, {"D:" + strHead + "<get><id>windowenabled</id></get></task>",
                            "D:" + strHead + "<get><id>eventlist</id></get></task>", kGoodGet});
    const std::string& strGet = replies[0];
    const std::string& strEvents = replies[1];
    if (c.blWhole) {
      EXPECT_EQ(Status(strGet), "success") << c.szId << ": " << strGet;
      EXPECT_EQ(Attribute(strGet, "reply"), Padded(c.szId)) << strGet;
      EXPECT_EQ(Status(strEvents), "success") << c.szId << ": " << strEvents;
      EXPECT_EQ(Attribute(strEvents, "id"), Padded(c.szId)) << strEvents;
    } else {
      EXPECT_EQ(Status(strGet), "fail") << c.szId << ": " << strGet;
      EXPECT_EQ(Attribute(strGet, "reply"), Padded("0")) << strGet;
      EXPECT_EQ(Status(strEvents), "fail") << c.szId << ": " << strEvents;
      EXPECT_EQ(Attribute(strEvents, "reply"), Padded("0")) << strEvents;
      EXPECT_EQ(Attribute(strEvents, "id").find("99999"), std::string::npos) << strEvents;
    }
    EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  }
}

// Only the whole attribute name "id" is the task's id.
TEST(DriverSessionReplies, AnIdInsideAnotherAttributeNameIsNotTheTasks) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies =
      RunBegun(&process, {"D:<task xid='00000000000000000777' reply='00000000000000000000'><get><id>eventlist</id></get></task>"});
  EXPECT_NE(Attribute(replies[0], "id"), Padded("777")) << replies[0];
  EXPECT_NE(Attribute(replies[0], "reply"), Padded("777")) << replies[0];
}

// ---- The end of the instance ---------------------------------------------------------------------

// A close however written closes the scanner and ends the instance: what
// follows is what follows a plain close (a close answered by the entry
// point, every other task refused whole).
TEST(DriverSessionReplies, ACloseEndsTheInstanceHoweverItsTagIsWritten) {
  for (const char* szClose :
       {"<interfaceclose></interfaceclose>", "<interfaceclose/>", "<interfaceclose x='1'></interfaceclose>"}) {
    EntryProcess process(true, true);
    const std::vector<std::string> replies = RunBegun(&process, {Task("40", szClose), kGoodGet, kCloseStep});
    EXPECT_EQ(Status(replies[0]), "success") << szClose << ": " << replies[0];
    EXPECT_EQ(Attribute(replies[0], "reply"), Padded("40")) << replies[0];
    EXPECT_EQ(replies[1], COsXmlTask::ReportStatusFail()) << szClose << ": the instance lives on";
    EXPECT_EQ(replies[2], COsXmlTask::ReportStatusSuccess()) << szClose;
    EXPECT_EQ(ScannerCloses(process), 1) << szClose << "\n" << process.ScannerTraceText();
  }
}

// Text that only looks like a close or an event-list get leaves the session
// working, and the task is answered as what its command element is.
TEST(DriverSessionReplies, ACloseOrEventListOutsideTheCommandElementIsNotOne) {
  struct {
    const char* szName;
    std::string strStep;
  } cases[] = {
      {"close in a CDATA value", Task("50", "<get><id><![CDATA[<interfaceclose>]]></id></get>")},
      {"close in a comment", Task("51", "<!--<interfaceclose>--><get><id>windowenabled</id></get>")},
      {"close in a second task",
       Task("52", "<get><id>windowenabled</id></get></task><task id='00000000000000000053'><interfaceclose></interfaceclose>")},
      {"close the task parser cannot read", Task("53", "<interfaceclose >\n</interfaceclose>")},
      {"event list in a comment", Task("54", "<!--<get><id>eventlist</id></get>--><get><id>windowenabled</id></get>")},
  };
  for (const auto& c : cases) {
    EntryProcess process(true, true);
    const std::vector<std::string> replies = RunBegun(&process, {c.strStep, kGoodGet, kCloseStep});
    EXPECT_NE(replies[0].find("<task "), std::string::npos) << c.szName << ": " << replies[0];
    EXPECT_EQ(Element(replies[0], "reporteventlist"), "") << c.szName << ": " << replies[0];
    EXPECT_EQ(Status(replies[1]), "success") << c.szName << ": the session ended: " << replies[1];
    EXPECT_NE(Attribute(replies[1], "reply"), "") << replies[1];
    EXPECT_EQ(Status(replies[2]), "success") << c.szName << ": " << replies[2];
    EXPECT_EQ(ScannerCloses(process), 1) << c.szName << "\n" << process.ScannerTraceText();
  }
  // The task behind the comment is answered by the dispatcher, for its own id.
  EntryProcess process(true, true);
  const std::vector<std::string> replies = RunBegun(&process, {cases[4].strStep});
  EXPECT_EQ(Attribute(replies[0], "reply"), Padded("54")) << replies[0];
}

}  // namespace

#endif  // QVM_HAVE_PEER_SIMSCANNER
