// The copy of an ended instance's last reply: whole however long, never the
// text of an earlier reply, the canned success for none.
#include <gtest/gtest.h>

#include <string>

#include "drv_replycopy.h"
#include "os_cosxmltask.h"

namespace {

TEST(DriverReplyCopy, SizedToEachReply) {
  CDrvReplyCopy drvreplycopy;
  const std::string strShort = "<task><reportstatus><status>success</status></reportstatus></task>";
  const std::string strLong = "<task>" + std::string(70000, 'x') + "</task>";
  struct Step {
    const char* szReply;
    std::string strExpected;
  } const steps[] = {
      {strShort.c_str(), strShort},
      {strLong.c_str(), strLong},
      {strShort.c_str(), strShort},
      {nullptr, COsXmlTask::ReportStatusSuccess()},
      {"", ""},
  };
  for (const Step& s : steps) {
    const char* szCopy = drvreplycopy.Keep(s.szReply);
    ASSERT_NE(szCopy, nullptr);
    EXPECT_EQ(szCopy, s.strExpected);
    EXPECT_NE(szCopy, s.szReply) << "a copy, not the caller's text";
  }
}

}  // namespace
