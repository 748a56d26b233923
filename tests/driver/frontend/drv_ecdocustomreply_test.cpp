// drv_ecdocustomreply_test.cpp: a colour-dropout custom reply of the device
// re-wrapped for the caller: its status word and further elements passed
// on unchanged (CDATA included), replies that cannot be read answered
// "fail", and a status that is no plain word refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drv_ecdocustomreply.h"
#include "os_cosxml.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// The result and the text are kept together because a refused reply needs both: a non-zero return
// and a readable answer for the caller. The text is a copy, so it outlives the task it was built
// in.
struct Reply {
  int iResult;
  std::string strText;
};

Reply Rewrap(const char* a_szDevice) {
  // Allocated once and reused by later calls without clearing, so a rewrap may start with the
  // bytes of an earlier reply in its scratch.
  static std::vector<char> s_vecScratch(DRV_ECDOCUSTOMSIZE);
  COsXml osxml;
  COsXmlTask task(nullptr, 65536);
  Reply reply;
  reply.iResult = DrvEcdoCustomReply(&osxml, a_szDevice, &task, 7, 9, s_vecScratch.data());
  reply.strText = task.GetTaskBuffer();
  return reply;
}

// Relies on the exit code of xmllint, which is 0 only for text that parses; the tool must be
// installed for these tests to pass.
bool WellFormed(const std::string& a_str) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "r.xml", a_str);
  return testsupport::RunArgv({"xmllint", "--noout", tmp / "r.xml"}) == 0;
}

TEST(DrvEcdoCustomReply, TheStatusAndEveryFurtherElementArePassedOn) {
  const Reply reply = Rewrap(
      "<task><reportstatus><status>busy</status></reportstatus>"
      "<reportecdocustom><name><![CDATA[a&b]]></name></reportecdocustom><x>1</x></task>");
  // A status of busy gives 1 although the reply was read and passed on; the success reply at the
  // end gives 0.
  EXPECT_EQ(reply.iResult, 1);
  EXPECT_NE(reply.strText.find("<status>busy</status>"), std::string::npos) << reply.strText;
  EXPECT_NE(reply.strText.find("<reportecdocustom><name><![CDATA[a&b]]></name></reportecdocustom>"),
            std::string::npos)
      << reply.strText;
  EXPECT_NE(reply.strText.find("<x>1</x>"), std::string::npos) << reply.strText;
  EXPECT_TRUE(WellFormed(reply.strText)) << reply.strText;
  EXPECT_EQ(Rewrap("<task><reportstatus><status>success</status></reportstatus></task>").iResult, 0);
}

TEST(DrvEcdoCustomReply, RepliesThatCannotBeReadAreAnsweredFail) {
  // The inputs run from empty and unclosed text to a missing or empty status. The x<y status is
  // legal inside CDATA, but copied out as bare text it would break the answer, which the
  // well-formedness check below would catch.
  for (const char* sz : {"", "<task>", "<task><other/></task>", "<task></task>",
                         "<task><reportstatus><status>a</b>c</status></reportstatus></task>",
                         "<task><reportstatus><status><![CDATA[x<y]]></status></reportstatus></task>",
                         "<task><reportstatus></reportstatus></task>"}) {
    const Reply reply = Rewrap(sz);
    EXPECT_EQ(reply.iResult, 1) << sz;
    EXPECT_NE(reply.strText.find("<status>fail</status>"), std::string::npos) << sz << "\n" << reply.strText;
    EXPECT_TRUE(WellFormed(reply.strText)) << sz << "\n" << reply.strText;
  }
  COsXmlTask task(nullptr, 65536);
  // With no parser, reply or scratch buffer the call must still return 1; only the task is real.
  EXPECT_EQ(DrvEcdoCustomReply(nullptr, nullptr, &task, 1, 1, nullptr), 1);
}

}  // namespace
