// Raw-text helpers of COsXml: content extraction and replacement, list
// blocks, task head attributes and command tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"

namespace {

// Drives the static text helpers of COsXml with literal XML and compares the answer, the output
// text and sometimes the log. The table tests send each row through the same call, so a new case
// is a new row, and the row's name or text is printed when it fails. The rows work on raw
// characters: tags are passed with or without their brackets as the helper wants them, and text
// that is cut off or out of order is tried as well. Apart from the constant sample texts the tests
// share no data, so they can run in any order.
OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// The head line is 91 characters with its line feed and the rest is 67, which makes the 158 given
// in the bytes attribute. There is no line feed after the closing task tag.
const char kReply[] =
    "<task bytes='00000000000000000158' id='00000000000000000000' reply='00000000000000000000'>\n"
    "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n</task>";

// One GetContent call and its outcome. szExpected is compared after a refused call too, so failing
// rows carry an empty string and not a null pointer.
struct ContentCase {
  const char* szName;
  const char* szXml;
  const char* szStart;
  const char* szEnd;
  unsigned long ulSize;
  bool blStrip;
  bool blKeepTags;
  bool blExpected;
  const char* szExpected;
};

// A size counts the terminator: four letters are refused with size 4 and taken with size 5.
// Keeping the tags gives way before the content does: the status element with its tags needs 24
// characters, so with size 10 only the 7 of the content are returned, still with true. Size 0 sets
// no limit, but the tags are dropped there as well.
TEST(COsXmlGetContent, SeparateBuffer) {
  OsLogCapture log;
  const ContentCase cases[] = {
      {"status", kReply, "<status>", "</status>", 64, false, false, true, "success"},
      {"keep tags", kReply, "<status>", "</status>", 64, false, true, true, "<status>success</status>"},
      {"keep tags, no room", kReply, "<status>", "</status>", 10, false, true, true, "success"},
      {"keep tags, no limit", kReply, "<status>", "</status>", 0, false, true, true, "success"},
      {"empty element", "<a><b></b></a>", "<b>", "</b>", 8, false, false, true, ""},
      {"empty keeps tags", "<a><b></b></a>", "<b>", "</b>", 8, false, true, true, "<b></b>"},
      {"size 4 of 4", "<b>abcd</b>", "<b>", "</b>", 4, false, false, false, ""},
      {"size 5 of 4", "<b>abcd</b>", "<b>", "</b>", 5, false, false, true, "abcd"},
      {"no start tag", kReply, "<nope>", "</nope>", 64, false, false, false, ""},
      {"no end tag after start", "</b><b>x", "<b>", "</b>", 64, false, false, false, ""},
      {"cdata stripped", "<b><![CDATA[x<y>]]></b>", "<b>", "</b>", 64, true, false, true, "x<y>"},
      {"cdata kept", "<b><![CDATA[x<y>]]></b>", "<b>", "</b>", 64, false, false, true, "<![CDATA[x<y>]]>"},
      {"cdata opener only", "<b><![CDATA[</b>", "<b>", "</b>", 64, true, false, true, ""},
      {"case sensitive", "<B>x</B>", "<b>", "</b>", 64, false, false, false, ""},
      {"first of two", "<b>1</b><b>2</b>", "<b>", "</b>", 64, false, false, true, "1"},
  };
  for (const auto& c : cases) {
    char sz[128];
    // With the buffer full of Z, an empty expected text can only match if the call wrote a
    // terminator itself. The zero in the last byte keeps the comparison inside the array if it
    // wrote nothing.
    memset(sz, 'Z', sizeof sz);
    sz[sizeof sz - 1] = 0;
    EXPECT_EQ(COsXml::GetContent(c.szXml, c.szStart, c.szEnd, sz, c.ulSize, c.blStrip, c.blKeepTags), c.blExpected)
        << c.szName;
    EXPECT_STREQ(sz, c.szExpected) << c.szName;
  }
  EXPECT_TRUE(log.Has("os_cosxml "));
  // This message comes from the row with size 4, the one row refused for lack of room.
  EXPECT_TRUE(log.Has("data overflow: <b> <b>abcd</b>"));
}

// Source and destination are the same array here, and that changes the rules: an empty element is
// reported as false, and a CDATA wrapper is removed although blStrip is false. Every refused call
// leaves the array empty, so the source text is gone after a failure.
TEST(COsXmlGetContent, InPlace) {
  const ContentCase cases[] = {
      {"status", kReply, "<status>", "</status>", 0, false, false, true, "success"},
      {"empty element fails", "<a><b></b></a>", "<b>", "</b>", 0, false, false, false, ""},
      {"cdata always stripped", "<b><![CDATA[x<y>]]></b>", "<b>", "</b>", 0, false, false, true, "x<y>"},
      {"missing tag empties", "<a>x</a>", "<b>", "</b>", 0, false, false, false, ""},
      {"overflow empties", "<b>abcd</b>", "<b>", "</b>", 4, false, false, false, ""},
      {"keep tags in place", "xx<b>abcd</b>", "<b>", "</b>", 64, false, true, true, "<b>abcd</b>"},
  };
  for (const auto& c : cases) {
    char sz[256];
    // GetContent writes into its source here, so each row works on a copy and never on the
    // literal. The longest row, kReply, needs 159 of the 256 bytes.
    strcpy(sz, c.szXml);
    EXPECT_EQ(COsXml::GetContent(sz, c.szStart, c.szEnd, sz, c.ulSize, c.blStrip, c.blKeepTags), c.blExpected)
        << c.szName;
    EXPECT_STREQ(sz, c.szExpected) << c.szName;
  }
}

TEST(COsXmlGetContent, NullArgumentsAreRefused) {
  // The old text shows that a refused call empties the destination even when the source is null.
  char sz[16] = "old";
  EXPECT_FALSE(COsXml::GetContent(nullptr, "<a>", "</a>", sz, sizeof sz, false, false));
  EXPECT_STREQ(sz, "");
  EXPECT_FALSE(COsXml::GetContent("<a>x</a>", nullptr, "</a>", sz, sizeof sz, false, false));
  EXPECT_FALSE(COsXml::GetContent("<a>x</a>", "<a>", nullptr, sz, sizeof sz, false, false));
  EXPECT_FALSE(COsXml::GetContent("<a>x</a>", "<a>", "</a>", nullptr, 16, false, false));
}

// The wide form takes no keep-tags flag, and its size counts wide characters, not bytes.
TEST(COsXmlGetContent, WideForm) {
  wchar_t wsz[32];
  EXPECT_TRUE(COsXml::GetContent(L"<a><b>wide</b></a>", L"<b>", L"</b>", wsz, 32, false));
  EXPECT_STREQ(wsz, L"wide");
  EXPECT_TRUE(COsXml::GetContent(L"<b><![CDATA[<x>]]></b>", L"<b>", L"</b>", wsz, 32, true));
  EXPECT_STREQ(wsz, L"<x>");
  EXPECT_TRUE(COsXml::GetContent(L"<b><![CDATA[<x>]]></b>", L"<b>", L"</b>", wsz, 32, false));
  EXPECT_STREQ(wsz, L"<![CDATA[<x>]]>");
  // A missing tag gives an empty content and true; only overflow is false.
  wcscpy(wsz, L"old");
  EXPECT_TRUE(COsXml::GetContent(L"<a>x</a>", L"<b>", L"</b>", wsz, 32, false));
  EXPECT_STREQ(wsz, L"");
  // Four letters and the terminator need 5, so size 4 is refused and empties the buffer.
  EXPECT_FALSE(COsXml::GetContent(L"<b>abcd</b>", L"<b>", L"</b>", wsz, 4, false));
  EXPECT_STREQ(wsz, L"");
  EXPECT_TRUE(COsXml::GetContent(L"<b>abcd</b>", L"<b>", L"</b>", wsz, 5, false));
  EXPECT_STREQ(wsz, L"abcd");
}

// The steps build on one another in one buffer: the first element goes from one to three, then to
// nothing, and is then filled again, which shows that an empty element can still be replaced. The
// second element has the same content as the first at the start and must stay as it is throughout.
TEST(COsXmlReplaceContent, ReplacesFirstElementOnly) {
  char sz[128] = "<a><b>one</b><b>one</b></a>";
  EXPECT_TRUE(COsXml::ReplaceContent(sz, sizeof sz, "<b>", "</b>", "three"));
  EXPECT_STREQ(sz, "<a><b>three</b><b>one</b></a>");
  EXPECT_TRUE(COsXml::ReplaceContent(sz, sizeof sz, "<b>", "</b>", ""));
  EXPECT_STREQ(sz, "<a><b></b><b>one</b></a>");
  EXPECT_TRUE(COsXml::ReplaceContent(sz, sizeof sz, "<b>", "</b>", "<![CDATA[x]]>"));
  EXPECT_STREQ(sz, "<a><b><![CDATA[x]]></b><b>one</b></a>");
  EXPECT_FALSE(COsXml::ReplaceContent(sz, sizeof sz, "<c>", "</c>", "x"));
  EXPECT_STREQ(sz, "<a><b><![CDATA[x]]></b><b>one</b></a>");
}

TEST(COsXmlReplaceContent, ResultThatDoesNotFitIsRefusedAndTextKept) {
  char sz[24] = "<a><b>1</b></a>";  // 15 characters
  EXPECT_TRUE(COsXml::ReplaceContent(sz, sizeof sz, "<b>", "</b>", "123456789"));  // 23 and the NUL
  EXPECT_STREQ(sz, "<a><b>123456789</b></a>");
  // Ten digits make 24 characters, and the terminator would be the 25th byte of an array of 24.
  EXPECT_FALSE(COsXml::ReplaceContent(sz, sizeof sz, "<b>", "</b>", "1234567890"));
  EXPECT_STREQ(sz, "<a><b>123456789</b></a>");
}

// The replacement is shorter than the old content, so the text behind the element has to move
// forward: 5,018 characters become 3,018 and the tail must still follow directly.
TEST(COsXmlReplaceContent, LongContentsAreReplacedWhole) {
  std::string old(5000, 'o'), repl(3000, 'n');
  std::string xml = "<a><b>" + old + "</b><c/></a>";
  std::vector<char> buf(10000);
  strcpy(buf.data(), xml.c_str());
  EXPECT_TRUE(COsXml::ReplaceContent(buf.data(), buf.size(), "<b>", "</b>", repl.c_str()));
  EXPECT_EQ(std::string(buf.data()), "<a><b>" + repl + "</b><c/></a>");
}

// The items differ in indentation and in what ends their line: LF, blanks with CR LF, a lone CR,
// and nothing at all before the list's end tag. One more device stands behind the list to show
// that the search stops there.
const char kList[] =
    "<root>\n"
    "<devices>\n"
    "\t<device>\n\t\t<name>alpha</name>\n\t</device>\n"
    "  \t<device>\n\t\t<name><![CDATA[be<ta]]></name>\n\t\t<serial>7</serial>\n\t</device>  \r\n"
    "\t<device><name>gamma</name><serial>9</serial></device>\r"
    "\t<device><name>delta</name></device>"
    "</devices>\n"
    "<device><name>outside</name></device>\n"
    "</root>\n";

// A found block is the whole line of the item: the blanks before its start tag, the item, and the
// blanks and line end behind it. A key must equal the content in full, with a CDATA wrapper
// ignored, and a required tag must be in the same item: alpha has no serial, and the serial of the
// next item does not help it.
TEST(COsXmlFindBlock, FindsItemsByKeyAndRequiredTag) {
  struct {
    const char* szName;
    const char* szKeyTag;
    const char* szKey;
    const char* szRequired;
    EOSSTS eosstsExpected;
    const char* szSpan;
  } cases[] = {
      {"first item", nullptr, nullptr, nullptr, OS_STS_SUCCESS, "\t<device>\n\t\t<name>alpha</name>\n\t</device>\n"},
      {"by key", "name", "alpha", nullptr, OS_STS_SUCCESS, "\t<device>\n\t\t<name>alpha</name>\n\t</device>\n"},
      {"cdata key, CR LF",
       "name", "be<ta", nullptr, OS_STS_SUCCESS,
       "  \t<device>\n\t\t<name><![CDATA[be<ta]]></name>\n\t\t<serial>7</serial>\n\t</device>  \r\n"},
      {"lone CR", "name", "gamma", nullptr, OS_STS_SUCCESS,
       "\t<device><name>gamma</name><serial>9</serial></device>\r"},
      {"no line end", "name", "delta", nullptr, OS_STS_SUCCESS, "\t<device><name>delta</name></device>"},
      {"required tag", nullptr, nullptr, "serial", OS_STS_SUCCESS,
       "  \t<device>\n\t\t<name><![CDATA[be<ta]]></name>\n\t\t<serial>7</serial>\n\t</device>  \r\n"},
      {"key and required", "name", "gamma", "serial", OS_STS_SUCCESS,
       "\t<device><name>gamma</name><serial>9</serial></device>\r"},
      {"key without required", "name", "alpha", "serial", OS_STS_NOTFOUND, nullptr},
      {"prefix is no match", "name", "alph", nullptr, OS_STS_NOTFOUND, nullptr},
      {"outside the list", "name", "outside", nullptr, OS_STS_NOTFOUND, nullptr},
  };
  for (const auto& c : cases) {
    const char* pStart = nullptr;
    unsigned long ulLength = 0;
    EOSSTS eossts = COsXml::FindBlock(&pStart, &ulLength, kList, "devices", "device", c.szKeyTag, c.szKey,
                                      c.szRequired);
    EXPECT_EQ(eossts, c.eosstsExpected) << c.szName;
    // Rows that expect no match have a null szSpan, from which no string could be built.
    if (c.szSpan && eossts == OS_STS_SUCCESS) {
      EXPECT_EQ(std::string(pStart, ulLength), c.szSpan) << c.szName;
    }
  }
}

// A list that is there but holds no item gives NOTFOUND. A list or an end tag that cannot be found
// gives FAIL, and a null output pointer or text gives BADARG.
TEST(COsXmlFindBlock, MissingListOrEndTagAndBadArguments) {
  const char* pStart = nullptr;
  unsigned long ulLength = 0;
  EXPECT_EQ(COsXml::FindBlock(&pStart, &ulLength, kList, "printers", "device", nullptr, nullptr, nullptr),
            OS_STS_FAIL);
  EXPECT_EQ(COsXml::FindBlock(&pStart, &ulLength, "<l></l><l>", "l", "i", nullptr, nullptr, nullptr),
            OS_STS_NOTFOUND);
  EXPECT_EQ(COsXml::FindBlock(&pStart, &ulLength, "</l><l><i>x</l>", "l", "i", nullptr, nullptr, nullptr),
            OS_STS_FAIL);  // the list end comes before its start
  EXPECT_EQ(COsXml::FindBlock(&pStart, &ulLength, "<l><i>x</l>", "l", "i", nullptr, nullptr, nullptr), OS_STS_FAIL);
  EXPECT_EQ(COsXml::FindBlock(nullptr, &ulLength, kList, "devices", "device", nullptr, nullptr, nullptr),
            OS_STS_BADARG);
  EXPECT_EQ(COsXml::FindBlock(&pStart, &ulLength, nullptr, "devices", "device", nullptr, nullptr, nullptr),
            OS_STS_BADARG);
  std::string longTag(80, 't');
  EXPECT_EQ(COsXml::FindBlock(&pStart, &ulLength, kList, longTag.c_str(), "device", nullptr, nullptr, nullptr),
            OS_STS_FAIL);
}

TEST(COsXmlTaskProperty, ReadsHeadValues) {
  // The three numbers differ, so reading the wrong attribute would show.
  const char kHead[] =
      "<task bytes='00000000000000000159' id='00000000000000000005' reply='00000000000000000003'>\n</task>\n";
  unsigned long ul = 99;
  EXPECT_TRUE(COsXml::GetTaskPropertyBytes(kHead, &ul));
  EXPECT_EQ(ul, 159u);
  EXPECT_TRUE(COsXml::GetTaskPropertyId(kHead, &ul));
  EXPECT_EQ(ul, 5u);
  EXPECT_TRUE(COsXml::GetTaskPropertyReply(kHead, &ul));
  EXPECT_EQ(ul, 3u);

  // The id placeholder has no digits: 0 and true.
  const char kPlaceholder[] = "<task bytes='@2222222222222222222' id='@1111111111111111111' reply='0'>";
  EXPECT_TRUE(COsXml::GetTaskPropertyId(kPlaceholder, &ul));
  EXPECT_EQ(ul, 0u);
}

TEST(COsXmlTaskProperty, RefusesOtherTexts) {
  OsLogCapture log;
  unsigned long ul = 7;
  // Each row is put to all three readers, and the flags say which of them finds its attribute.
  struct {
    const char* szXml;
    bool blBytes, blId, blReply;
  } cases[] = {
      {" <task bytes='1' id='2' reply='3'>", false, false, false},  // leading space
      {"<taskx bytes='1'>", false, false, false},
      {"<task>", false, false, false},
      {"<task reply='3'>", false, false, true},
      {"<task bytes='12", false, false, false},  // truncated: no closing quote
      {"<task id='", false, true, false},        // truncated: no digits, 0
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(COsXml::GetTaskPropertyBytes(c.szXml, &ul), c.blBytes) << c.szXml;
    EXPECT_EQ(COsXml::GetTaskPropertyId(c.szXml, &ul), c.blId) << c.szXml;
    EXPECT_EQ(COsXml::GetTaskPropertyReply(c.szXml, &ul), c.blReply) << c.szXml;
  }
  // Attributes further in than 256 characters are not seen.
  std::string far = "<task " + std::string(260, ' ') + "id='5'>";
  // The id starts at character 266, after the 6 of the head's start and 260 blanks.
  EXPECT_FALSE(COsXml::GetTaskPropertyId(far.c_str(), &ul));
  EXPECT_FALSE(COsXml::GetTaskPropertyId(nullptr, &ul));
  EXPECT_FALSE(COsXml::GetTaskPropertyId("<task id='1'>", nullptr));
  EXPECT_TRUE(log.Has("not an XML task"));
  EXPECT_TRUE(log.Has("a_szXml is null"));
  EXPECT_TRUE(log.Has("a_pu64Id is null"));
}

// Ids are read whole over 64 bits; one that does not fit is not read (never
// another number), and only a whole attribute name counts.
TEST(COsXmlTaskProperty, ReadsWholeNamesAndWhole64BitValues) {
  // The numbers sit at the edges of the integer widths: 4294967297 would read as 1 if cut to 32
  // bits, 18446744073709551615 is the largest 64-bit value, and one more is refused. The xid rows
  // hold the letters of id inside a longer name.
  struct {
    const char* szXml;
    bool blId;
    unsigned long ulId;
  } cases[] = {
      {"<task id='2147483648'>", true, 2147483648ul},
      {"<task id='4294967297'>", true, 4294967297ul},
      {"<task id='18446744073709551615'>", true, 18446744073709551615ul},
      {"<task id='18446744073709551616'>", false, 0},
      {"<task id='99999999999999999999'>", false, 0},
      {"<task id='99999999999999999999999'>", false, 0},
      {"<task xid='777'>", false, 0},
      {"<task xid='777' id='5'>", true, 5},
      {"<task\tid='6'>", false, 0},  // not a task head ("<task ")
      {"<task reply='1'\tid='8'>", true, 8},
  };
  for (const auto& c : cases) {
    // No row expects 7, so a value left over from before the call cannot pass for one that was
    // read.
    unsigned long ul = 7;
    EXPECT_EQ(COsXml::GetTaskPropertyId(c.szXml, &ul), c.blId) << c.szXml;
    // Not read: the value is left alone or 0, never another number.
    EXPECT_TRUE(c.blId ? ul == c.ulId : (ul == 7 || ul == 0)) << c.szXml << " read " << ul;
  }
  unsigned long ul = 7;
  EXPECT_FALSE(COsXml::GetTaskPropertyReply("<task id='1' xreply='3'>", &ul));
  EXPECT_TRUE(COsXml::GetTaskPropertyBytes("<task nbytes='1' bytes='12'>", &ul));
  EXPECT_EQ(ul, 12u);
}

// The limit counts characters from the start of the text, and the tag must lie within it whole. It
// takes up positions 300 to 305, so 306 finds it and 305 cuts off its last character; -1 searches
// the whole text.
TEST(COsXmlCheckForCommand, LimitsTheSearch) {
  std::string xml = "<task>" + std::string(294, ' ') + "<scan><arg>x</arg></scan></task>";
  ASSERT_EQ(xml.find("<scan>"), 300u);
  EXPECT_FALSE(COsXml::CheckForCommand(xml.c_str(), "<scan>", 256));
  EXPECT_TRUE(COsXml::CheckForCommand(xml.c_str(), "<scan>", -1));
  EXPECT_TRUE(COsXml::CheckForCommand(xml.c_str(), "<scan>", 306));
  EXPECT_FALSE(COsXml::CheckForCommand(xml.c_str(), "<scan>", 305));
  EXPECT_FALSE(COsXml::CheckForCommand(xml.c_str(), "<SCAN>", -1));
  EXPECT_FALSE(COsXml::CheckForCommand(nullptr, "<scan>", -1));
  EXPECT_TRUE(COsXml::CheckForCommandAndArgument(xml.c_str(), "<scan>", "<arg>", -1));
  EXPECT_TRUE(COsXml::CheckForCommandAndArgument(xml.c_str(), "<arg>", "<task>", -1));  // no order
  // Neither tag lies within the first 256 characters.
  EXPECT_FALSE(COsXml::CheckForCommandAndArgument(xml.c_str(), "<scan>", "<arg>", 256));
  EXPECT_FALSE(COsXml::CheckForCommandAndArgument(xml.c_str(), "<scan>", "<other>", -1));
}

}  // namespace
