// The stand-ins' reply writer and task readers: each reply, value and
// element is the one the C library's formatted print and number reader give,
// at every edge of the buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "../../../peers/common/peer_task.h"

namespace {

// What the writer wrote through the formatted print, for comparison.
struct Printed {
  std::string strText;
  bool blEnded;
};

Printed PrintReply(size_t a_sizet, unsigned long long a_u64Id, unsigned long long a_u64Reply, const char* a_szWord) {
  std::string strBuffer(a_sizet, 'x');
  char* sz = &strBuffer[0];
  size_t n = 0;
  bool blOverflow = false;
  auto append = [&](const std::string& a_str) {
    if (blOverflow || n >= a_sizet) {
      blOverflow = true;
      return;
    }
    const int i = snprintf(sz + n, a_sizet - n, "%s", a_str.c_str());
    if (i < 0 || (size_t)i >= a_sizet - n) {
      blOverflow = true;
      sz[n] = 0;
      return;
    }
    n += (size_t)i;
  };
  char szHead[128];
  snprintf(szHead, sizeof szHead, "<task bytes='00000000000000000000' id='%020llu' reply='%020llu'>\n", a_u64Id,
           a_u64Reply);
  append(szHead);
  char szStatus[256];
  snprintf(szStatus, sizeof szStatus, "\t<reportstatus>\n\t\t<status>%s</status>\n\t</reportstatus>\n", a_szWord);
  append(szStatus);
  append("</task>\n");
  if (!blOverflow) {
    char szBytes[21];
    snprintf(szBytes, sizeof szBytes, "%020llu", (unsigned long long)n);
    memcpy(sz + 13, szBytes, 20);
  }
  return {std::string(sz, strnlen(sz, a_sizet)), !blOverflow};
}

TEST(PeerReply, RepliesAreWhatAFormattedPrintWrites) {
  const unsigned long long au64[] = {0, 1, 9, 10, 12345678901234567ull, 9999999999999999999ull, ULLONG_MAX};
  const char* aszWord[] = {"success", "", "invalidstate", nullptr};
  for (unsigned long long u64 : au64) {
    for (const char* szWord : aszWord) {
      const Printed printed = PrintReply(4096, u64, ULLONG_MAX - u64, szWord ? szWord : "(null)");
      std::string strBuffer(4096, 'x');
      peer::Reply reply(&strBuffer[0], strBuffer.size());
      reply.Begin(u64, ULLONG_MAX - u64);
      reply.Status(szWord);
      EXPECT_TRUE(reply.End());
      EXPECT_EQ(printed.strText, strBuffer.c_str()) << u64;
      EXPECT_EQ(printed.strText.size(), reply.Length());
    }
  }
}

TEST(PeerReply, ARoomTooSmallOverflowsAtTheSamePieceAsAFormattedPrint) {
  // The head is 91 bytes, with the status 151, the whole reply 159: rooms around each piece's end.
  const size_t asizet[] = {1, 2, 90, 91, 92, 93, 150, 151, 152, 153, 158, 159, 160, 161};
  for (size_t sizet : asizet) {
    const Printed printed = PrintReply(sizet, 7, 8, "success");
    std::string strBuffer(sizet, 'x');
    peer::Reply reply(&strBuffer[0], sizet);
    reply.Begin(7, 8);
    reply.Status("success");
    EXPECT_EQ(printed.blEnded, reply.End()) << sizet;
    EXPECT_EQ(printed.strText, std::string(strBuffer.c_str(), strnlen(strBuffer.c_str(), sizet))) << sizet;
  }
}

TEST(PeerTask, HeadValuesAreWhatTheLibraryReaderAnswers) {
  const char* aszValue[] = {"00000000000000000005",  "18446744073709551615", "18446744073709551616",
                            "99999999999999999999",  "123abc",               "",
                            " 42",                   "+7",                   "-1",
                            "0000000000000000000000000000000000000000012"};
  for (const char* szValue : aszValue) {
    const std::string strTask = std::string("<task bytes='1' id='") + szValue + "' reply='2'><x/></task>";
    EXPECT_EQ(strtoull(szValue, nullptr, 10), peer::HeadValue(strTask.c_str(), "id")) << szValue;
  }
  EXPECT_EQ(2u, peer::HeadValue("<task id='1' reply='2'>", "reply"));
  EXPECT_EQ(0u, peer::HeadValue("<task id='1'><reply='2'>", "reply"));
  EXPECT_EQ(0u, peer::HeadValue(nullptr, "id"));
  // A name longer than the key's room is cut as a bounded print cuts it.
  const std::string strLong(40, 'n');
  char szKey[32];
  snprintf(szKey, sizeof szKey, " %s='", strLong.c_str());
  const std::string strTask = std::string("<task") + szKey + "77' id='1'>";
  EXPECT_EQ(77u, peer::HeadValue(strTask.c_str(), strLong.c_str()));
}

TEST(PeerTask, ElementsAreFoundByTheTagsAFormattedPrintWrites) {
  struct Case {
    const char* szText;
    std::string strName;
    bool blFound;
    const char* szContent;
  };
  // A name longer than a tag's room is looked for cut as "<%s>" and "</%s>"
  // printed into 80 bytes cut it: the content starts inside the text's own
  // name, after the 78 letters the cut tag holds.
  const std::string strLong(100, 'n');
  const std::string strLongText = "<" + strLong + ">v</" + strLong + ">";
  const std::string strLongContent = std::string(22, 'n') + ">v";
  const Case acase[] = {
      {"<task><getconfig><id>paperdetected</id></getconfig></task>", "id", true, "paperdetected"},
      {"<x><id><![CDATA[a<b]]></id></x>", "id", true, "a<b"},
      {"<x><id></id></x>", "id", true, ""},
      {"<x><flag/></x>", "flag", true, ""},
      {"<x><idx>1</idx></x>", "id", false, ""},
      {"<x><id>open</x>", "id", false, ""},
      {strLongText.c_str(), strLong, true, strLongContent.c_str()},
  };
  for (const Case& c : acase) {
    char szOut[32] = "?";
    EXPECT_EQ(c.blFound, peer::Element(c.szText, c.strName.c_str(), szOut, sizeof szOut)) << c.szText;
    EXPECT_STREQ(c.szContent, szOut) << c.szText;
  }
  // Content that does not fit the room gives false and an empty text.
  char szSmall[4] = "?";
  EXPECT_FALSE(peer::Element("<a><id>12345</id></a>", "id", szSmall, sizeof szSmall));
  EXPECT_STREQ("", szSmall);
}

}  // namespace
