// The packed form: Unpack of hand-made token streams (every token kind,
// malformed and oversize input) and Pack/Unpack round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// ---- Unpack of hand-made token streams -----------------------------------------

// "a\0bb\0sort\0on\0\0": offsets a=0, bb=2, sort=5, on=10.
const char kStrings[] = "a\0bb\0sort\0on\0";

std::string Unpacked(const std::vector<unsigned char>& a_bytes, int a_iIndent, int* a_piResult = nullptr) {
  char* sz = nullptr;
  std::vector<unsigned char> copy = a_bytes;
  int iResult = COsXml::Unpack(&sz, copy.data(), copy.size(), kStrings, a_iIndent);
  if (a_piResult) *a_piResult = iResult;
  std::string s = sz ? sz : "<null>";
  if (sz) g_posmem->Free(sz, __FILE__, __LINE__, OS_LOG_MEM, true);
  return s;
}

unsigned char Lo(unsigned int a_uOffset, unsigned int a_uKind) { return (unsigned char)((a_uOffset * 16 + a_uKind) & 0xFF); }
unsigned char Hi(unsigned int a_uOffset, unsigned int a_uKind) { return (unsigned char)((a_uOffset * 16 + a_uKind) >> 8); }

TEST(COsXmlUnpack, WritesIndentedElementsAndValues) {
  const std::vector<unsigned char> packed = {
      Lo(5, 1), Hi(5, 1),                  // <sort> (listed)
      2, 'x', 0, 7, 0,                     // <x>0</x>
      2, 'n', 0, 11, 0xFB,                 // <n>-5</n>
      Lo(2, 3), Hi(2, 3), 9, 0x70, 0x11, 0x01,  // <bb>70000</bb> (odd offset)
      Lo(0, 3), Hi(0, 3), Lo(10, 6), Hi(10, 6), // <a>on</a>
      0, 'i', 'n', 0,                      // <in>
      2, 't', 0, 5, 'a', ']', ']', '>', 'b', 0,  // <t> text with "]]>"
      2, 'e', 0, 5, 0,                     // <e></e>
      4,                                   // </in>
      2, 'm', 0, 14, 0x00, 0x00, 0x00, 0x80,  // -2147483648
      2, 'u', 0, 10, 0xFF, 0xFF, 0xFF, 0xFF,  // 4294967295
      4,                                   // </sort>
  };
  int iResult = 0;
  std::string s = Unpacked(packed, 1, &iResult);
  EXPECT_EQ(iResult, 1);
  EXPECT_EQ(s,
            "\t<sort>\n"
            "\t\t<x>0</x>\n"
            "\t\t<n>-5</n>\n"
            "\t\t<bb>70000</bb>\n"
            "\t\t<a>on</a>\n"
            "\t\t<in>\n"
            "\t\t\t<t><![CDATA[a]]]]><![CDATA[>b]]></t>\n"
            "\t\t\t<e></e>\n"
            "\t\t</in>\n"
            "\t\t<m>-2147483648</m>\n"
            "\t\t<u>4294967295</u>\n"
            "\t</sort>");
}

TEST(COsXmlUnpack, TopLevelLeafAndAtNames) {
  EXPECT_EQ(Unpacked({2, 'v', 0, 8, 0x34, 0x12}, 0), "<v>4660</v>");
  EXPECT_EQ(Unpacked({0, '@', 'p', 0, 2, 'q', 0, 7, 1, 4}, 0), "<@p>\n\t<q>1</q>\n</p>");
}

TEST(COsXmlUnpack, MalformedStreamsAreRefused) {
  OsLogCapture log;
  struct {
    const char* szName;
    std::vector<unsigned char> bytes;
    int iResult;
    const char* szText;  // null: no text handed out
  } cases[] = {
      {"kind 15", {0x0F}, 0, nullptr},
      {"inline name without NUL", {0, 'a', 'b'}, 0, nullptr},
      {"listed token cut", {Lo(0, 1)}, 0, nullptr},
      {"offset past the list", {Lo(200, 1), Hi(200, 1)}, 0, nullptr},
      {"offset at the list end", {Lo(13, 6), Hi(13, 6)}, 0, nullptr},
      {"number cut", {2, 'a', 0, 10, 1, 2}, 0, nullptr},
      {"end tag underflow", {2, 'a', 0, 7, 1, 4}, 0, "<a>1</a>\n"},
  };
  for (const auto& c : cases) {
    int iResult = -1;
    std::string s = Unpacked(c.bytes, 0, &iResult);
    EXPECT_EQ(iResult, c.iResult) << c.szName;
    EXPECT_EQ(s, c.szText ? c.szText : "<null>") << c.szName;
  }
  char* sz = (char*)"untouched";
  unsigned char uch = 0;
  EXPECT_EQ(COsXml::Unpack(&sz, nullptr, 1, kStrings, 0), 0);
  EXPECT_EQ(COsXml::Unpack(&sz, &uch, 0, kStrings, 0), 0);
  EXPECT_EQ(COsXml::Unpack(nullptr, &uch, 1, kStrings, 0), 0);
  EXPECT_TRUE(log.Has("offset overflow..."));
  EXPECT_TRUE(log.Has("OS_XML_PACKTOKEN_TAG_END underflow..."));
  EXPECT_TRUE(log.Has("null arg..."));
}

TEST(COsXmlUnpack, DeepAndLongStreamsStayBounded) {
  std::vector<unsigned char> deep;
  for (int i = 0; i < 100; i++) deep.insert(deep.end(), {0, 'd', 0});
  int iResult = -1;
  EXPECT_EQ(Unpacked(deep, 0, &iResult), "<null>");
  EXPECT_EQ(iResult, 0);

  // Output longer than the 64 KB buffer is cut, never overrun.
  std::vector<unsigned char> many = {0, 'r', 0};
  for (int i = 0; i < 20000; i++) many.insert(many.end(), {2, 'l', 'e', 'a', 'f', 0, 7, 1});
  many.push_back(4);
  std::string s = Unpacked(many, 5, &iResult);
  EXPECT_EQ(iResult, 1);
  EXPECT_GE(s.size(), 65534u);
  EXPECT_LE(s.size(), 65535u);
}

}  // namespace

namespace {

// ---- Pack, and round trips through Unpack --------------------------------------

const char kSortStrings[] = "sort\0rule\0name\0value\0on\0off\0";

std::vector<unsigned char> Packed(const char* a_szXml, const char* a_szStrings, int* a_piResult = nullptr) {
  unsigned char* puch = (unsigned char*)1;
  unsigned long ulLength = 99;
  int iResult = COsXml::Pack(&puch, &ulLength, a_szXml, a_szStrings);
  if (a_piResult) *a_piResult = iResult;
  std::vector<unsigned char> bytes;
  if (puch) {
    bytes.assign(puch, puch + ulLength);
    g_posmem->Free(puch, __FILE__, __LINE__, OS_LOG_MEM, true);
  } else {
    EXPECT_EQ(ulLength, 0u);
  }
  return bytes;
}

std::string Unpack(const std::vector<unsigned char>& a_bytes, const char* a_szStrings, int a_iIndent) {
  std::vector<unsigned char> copy = a_bytes;
  char* sz = nullptr;
  if (COsXml::Unpack(&sz, copy.data(), copy.size(), a_szStrings, a_iIndent) != 1 || !sz) return "<failed>";
  std::string s = sz;
  g_posmem->Free(sz, __FILE__, __LINE__, OS_LOG_MEM, true);
  return s;
}

TEST(COsXmlPack, ListedSortingConfigurationTakesTwoBytesPerNameAndValue) {
  const char kXml[] =
      "<sort>\n\t<rule>\n\t\t<name>on</name>\n\t\t<value>off</value>\n\t</rule>\n"
      "\t<rule>\n\t\t<name>off</name>\n\t</rule>\n</sort>";
  std::vector<unsigned char> packed = Packed(kXml, kSortStrings);
  // sort, rule, name, on, value, off, end, rule, name, off, end, end.
  EXPECT_EQ(packed.size(), 2u * 9 + 3);
  EXPECT_EQ(packed[0], 0 * 16 + 1);  // sort at offset 0, kind 1
  EXPECT_EQ(packed[2], (5 * 16 + 1) & 0xFF);  // rule at offset 5
  EXPECT_EQ(Unpack(packed, kSortStrings, 0), kXml);
  EXPECT_EQ(Unpack(packed, kSortStrings, 2),
            "\t\t<sort>\n\t\t\t<rule>\n\t\t\t\t<name>on</name>\n\t\t\t\t<value>off</value>\n\t\t\t</rule>\n"
            "\t\t\t<rule>\n\t\t\t\t<name>off</name>\n\t\t\t</rule>\n\t\t</sort>");
}

TEST(COsXmlPack, NumbersTakeTheirSmallestToken) {
  struct {
    const char* szValue;
    std::vector<unsigned char> token;
    const char* szBack;
  } cases[] = {
      {"0", {7, 0}, "0"},
      {"255", {7, 0xFF}, "255"},
      {"256", {8, 0x00, 0x01}, "256"},
      {"70000", {9, 0x70, 0x11, 0x01}, "70000"},
      {"16777216", {10, 0, 0, 0, 1}, "16777216"},
      {"-5", {11, 0xFB}, "-5"},
      {"-256", {12, 0x00, 0xFF}, "-256"},
      {"-70000", {13, 0x90, 0xEE, 0xFE}, "-70000"},
      {"-16777216", {14, 0, 0, 0, 0xFF}, "-16777216"},
      {" 42", {7, 42}, "42"},
      {"+7", {7, 7}, "7"},
      {"4x", {5, '4', 'x', 0}, "<![CDATA[4x]]>"},
      {"on", {(21 * 16 + 6) & 0xFF, (21 * 16 + 6) >> 8}, "on"},  // listed value at offset 21
  };
  for (const auto& c : cases) {
    std::string xml = std::string("<sort><v>") + c.szValue + "</v></sort>";
    std::vector<unsigned char> packed = Packed(xml.c_str(), kSortStrings);
    std::vector<unsigned char> expected = {1, 0, 2, 'v', 0};
    expected.insert(expected.end(), c.token.begin(), c.token.end());
    expected.push_back(4);
    EXPECT_EQ(packed, expected) << c.szValue;
    EXPECT_EQ(Unpack(packed, kSortStrings, 0), std::string("<sort>\n\t<v>") + c.szBack + "</v>\n</sort>")
        << c.szValue;
  }
}

TEST(COsXmlPack, OddOffsetsTopLevelLeafAndSiblings) {
  // "value" sits at the odd offset 15.
  EXPECT_EQ(Packed("<value>1</value>", kSortStrings), (std::vector<unsigned char>{15 * 16 + 3, 0, 7, 1}));
  EXPECT_EQ(Unpack(Packed("<value>1</value>", kSortStrings), kSortStrings, 0), "<value>1</value>");
  // Only the first top-level element is packed; text beside children is not stored.
  std::vector<unsigned char> packed = Packed("<a>text<b>1</b>more</a><c>2</c>", nullptr);
  EXPECT_EQ(packed, (std::vector<unsigned char>{0, 'a', 0, 2, 'b', 0, 7, 1, 4}));
  EXPECT_EQ(Unpack(packed, nullptr, 0), "<a>\n\t<b>1</b>\n</a>");
}

TEST(COsXmlPack, CdataAndEmptyContents) {
  std::vector<unsigned char> packed = Packed("<a><b><![CDATA[x<y]]></b><e></e><f/></a>", nullptr);
  EXPECT_EQ(Unpack(packed, nullptr, 0), "<a>\n\t<b><![CDATA[x<y]]></b>\n\t<e></e>\n\t<f></f>\n</a>");
}

TEST(COsXmlPack, FailuresHandOutNothing) {
  OsLogCapture log;
  std::string longName(64, 'n');
  std::string longContent(1024, 'c');
  std::string farList(4096, 'x');
  farList.push_back('\0');
  farList += std::string("far") + '\0';
  struct {
    const char* szName;
    std::string xml;
    std::string strings;
  } cases[] = {
      {"malformed", "<a><b>1</a>", ""},
      {"not XML", "plain text", ""},
      {"name of 64", "<a><" + longName + ">1</" + longName + "></a>", ""},
      {"content of 1024", "<a><b>" + longContent + "</b></a>", ""},
      {"offset past 4095", "<a><far>1</far></a>", farList},
  };
  for (const auto& c : cases) {
    int iResult = 0;
    std::vector<unsigned char> packed =
        Packed(c.xml.c_str(), c.strings.empty() ? nullptr : c.strings.c_str(), &iResult);
    EXPECT_EQ(iResult, 1) << c.szName;
    EXPECT_TRUE(packed.empty()) << c.szName;
  }
  // 63 and 1023 characters still pack.
  std::string name63(63, 'n'), content1023(1023, 'c');
  std::string xml = "<a><" + name63 + ">" + content1023 + "</" + name63 + "></a>";
  EXPECT_EQ(Unpack(Packed(xml.c_str(), nullptr), nullptr, 0),
            "<a>\n\t<" + name63 + "><![CDATA[" + content1023 + "]]></" + name63 + ">\n</a>");

  unsigned long ulLength = 0;
  unsigned char* puch = nullptr;
  EXPECT_EQ(COsXml::Pack(nullptr, &ulLength, "<a>1</a>", nullptr), 0);
  EXPECT_EQ(COsXml::Pack(&puch, nullptr, "<a>1</a>", nullptr), 0);
  EXPECT_TRUE(log.Has("DocumentLoad failed..."));
  EXPECT_TRUE(log.Has("offset overflow..."));
}

}  // namespace
