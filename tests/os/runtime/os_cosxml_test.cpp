// The XML document: loading into atoms, refusals with their messages, the
// cursor, reading nodes and declarations, and the two dumps.
#include <gtest/gtest.h>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);


std::string Name(COsXml& a_xml) {
  char sz[256];
  return a_xml.NodeGetName(sz, sizeof sz) == OS_STS_SUCCESS ? sz : "<none>";
}

// (one buffer a thread, never cleared: walks read an element's content
// tens of thousands of times, and a clear of 64 KiB each was most of their
// time; a content left unterminated reads as the one before it)
std::vector<char>& ContentBuffer() {
  thread_local std::vector<char> v(1 << 16);
  return v;
}

std::string Content(COsXml& a_xml, bool a_bKeepCdata = false) {
  std::vector<char>& v = ContentBuffer();
  return a_xml.NodeGetContent(v.data(), (int)v.size(), a_bKeepCdata) == OS_STS_SUCCESS ? v.data() : "<none>";
}

std::string Nested(int a_iLevels) {
  std::string s;
  for (int i = 0; i < a_iLevels; i++) s += "<e>";
  for (int i = 0; i < a_iLevels; i++) s += "</e>";
  return s;
}

TEST(OsXml, FiveAtomsInPreOrderWithDepthsContentAndNavigation) {
  COsXml xml;
  const char* sz = "<a b='1' c='2'><d/>x<e>y</e></a>";
  ASSERT_EQ(xml.DocumentLoad(sz), OS_STS_SUCCESS);
  EXPECT_EQ(xml.DocumentGetState(), OS_XML_STATE_LOADED);
  EXPECT_EQ(xml.GetAtomsInuse(), 5);
  EXPECT_EQ(Name(xml), "a");
  EXPECT_EQ(xml.NodeGetDepth(), 0);
  EXPECT_EQ(Content(xml), "<d/>x<e>y</e>");
  int lOffset = 0, lSize = 0;
  ASSERT_EQ(xml.NodeGetContentLocation(&lOffset, &lSize), OS_STS_SUCCESS);
  EXPECT_EQ(std::string(sz + lOffset, (size_t)lSize), "<d/>x<e>y</e>");

  ASSERT_EQ(xml.NodeChild(), OS_STS_SUCCESS);
  EXPECT_EQ(Name(xml), "d");
  EXPECT_EQ(xml.NodeGetDepth(), 1);
  EXPECT_EQ(Content(xml), "");
  EXPECT_EQ(xml.NodeChild(), OS_STS_NOTFOUND);
  ASSERT_EQ(xml.NodeSibling(), OS_STS_SUCCESS);
  EXPECT_EQ(Name(xml), "e");
  EXPECT_EQ(Content(xml), "y");
  EXPECT_EQ(xml.NodeSibling(), OS_STS_NOTFOUND);
  EXPECT_EQ(Name(xml), "e");

  ASSERT_EQ(xml.NodeRewind(), OS_STS_SUCCESS);
  char szValue[16];
  EXPECT_EQ(xml.NodeGetProperty("c", szValue, sizeof szValue), OS_STS_SUCCESS);
  EXPECT_STREQ(szValue, "2");
  // The wanted name need only begin with the attribute's whole name.
  EXPECT_EQ(xml.NodeGetProperty("bx", szValue, sizeof szValue), OS_STS_SUCCESS);
  EXPECT_STREQ(szValue, "1");
  strcpy(szValue, "keep");
  EXPECT_EQ(xml.NodeGetProperty("z", szValue, sizeof szValue), OS_STS_FAIL);
  EXPECT_STREQ(szValue, "keep");
  EXPECT_EQ(xml.NodeGetProperty("b", szValue, 1), OS_STS_NOMEMORY);
  EXPECT_STREQ(szValue, "");
  // Attributes of a child are not the parent's.
  xml.NodeChild();
  xml.NodeSibling();
  EXPECT_EQ(xml.NodeGetProperty("b", szValue, sizeof szValue), OS_STS_FAIL);
}

TEST(OsXml, SiblingsOfTopLevelElementsAndTextAfterTheLastAreAccepted) {
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad("\r\n\t <a><b/></a><c>z</c> trailing text"), OS_STS_SUCCESS);
  EXPECT_EQ(Name(xml), "a");
  ASSERT_EQ(xml.NodeSibling(), OS_STS_SUCCESS);
  EXPECT_EQ(Name(xml), "c");
  EXPECT_EQ(xml.NodeGetDepth(), 0);
  // Content white space is kept; leading white space of the text is dropped.
  ASSERT_EQ(xml.DocumentLoad("  <a> x\n\ty </a>"), OS_STS_SUCCESS);
  EXPECT_EQ(Content(xml), " x\n\ty ");
  int lOffset = -1, lSize = -1;
  xml.NodeGetContentLocation(&lOffset, &lSize);
  EXPECT_EQ(lOffset, 3);
  EXPECT_EQ(lSize, 6);
  // No references are decoded.
  ASSERT_EQ(xml.DocumentLoad("<a v='&amp;'>&lt;&amp;</a>"), OS_STS_SUCCESS);
  EXPECT_EQ(Content(xml), "&lt;&amp;");
}

struct BadCase {
  const char* szText;
  const char* szMessage;
};

TEST(OsXml, MalformedTextIsRefusedWithItsMessageAndLeavesNoDocument) {
  const std::string strDeep = Nested(65);
  const BadCase acases[] = {
      {"<a b=\"1\"/>", "XML abort...can't find ' after '=' in property (spaces after = not allowed). pos=<5>"},
      {"<a b= '1'/>", "XML abort...can't find ' after '=' in property (spaces after = not allowed). pos=<5>"},
      {"<a b=''/>xx", "XML abort...can't find closing ' in property data.  pos=<6>"},
      {"<a b='1", "XML abort...can't find closing ' in property data.  pos=<6>"},
      {"<a ></a>", "XML abort...can't find '=' in property. pos=<3>"},
      {"<a b='1'x></a>", "XML abort...expected closing bracket '>' or '/>'.  pos=<8>"},
      {"<a></a ></b>", "XML abort...tags out of synch (closing doesn't match opening) 1 5 12 <a></a ></b>"},
      {"<a><b></a></b>", "XML abort...tags out of synch (closing doesn't match opening) 4 8 14 <a><b></a></b>"},
      {"<a></a></b>", "XML abort...more closing tags than opens. pos=<9>"},
      {"<a>text</", "XML abort...didn't find '>' in closing tag.  pos=<9>"},
      {"<a>text</>", "XML abort...didn't find '>' in closing tag.  pos=<9>"},
      {"<abcdef></ab>", "XML abort...ran out of buffer.  pos=<10>"},
      {"<a><b>text", "XML abort...nesting problem in document."},
      {"<a><![CDATA[never ends</a>", "XML abort...nesting problem in document."},
      {"<a><!-- note --></a>", "XML abort...invalid CDATA section. pos=<4>"},
      {"<!DOCTYPE a><a/>", "XML abort...invalid CDATA section. pos=<1>"},
      {"<a><![CDAT", "XML abort...invalid CDATA section. pos=<4>"},
      {"<![CDATA[x]]><a/>", "XML abort...CDATA section outside of any element. pos=<1>"},
      {"  x<a></a>", "XML abort...first char not <"},
      {"<abcdefg", "XML abort...can't find ' ' or '>' or '/>' in tag. pos=<1>"},
      {"<></a>xx", "XML abort...can't find ' ' or '>' or '/>' in tag. pos=<1>"},
      {"<?xml version=\"1.0\"?><a/>", "XML abort...expected single quote. pos=<14>"},
      {"<?xml version=''?><a/>", "XML abort...didn't find ending single quote in property. pos=<15>"},
      {"<?xml version='1.0'><a/>", "XML abort...expected '?' character. pos=<19>"},
      {"<?xml version='1.0'?x<a/>", "XML abort...expected '>'. pos=<20>"},
      {"<?xml?><a/>", "XML abort...didn't find '=' in property name. pos=<2>"},
      {strDeep.c_str(), "XML abort...exceeded max tag depth. pos=<193>"},
  };
  for (const BadCase& c : acases) {
    SCOPED_TRACE(c.szText);
    OsLogCapture log;
    COsXml xml;
    ASSERT_EQ(xml.DocumentLoad("<ok/>", 100), OS_STS_SUCCESS);
    EXPECT_EQ(xml.DocumentLoad(c.szText), OS_STS_FAIL);
    EXPECT_TRUE(log.Has(c.szMessage)) << log.Text();
    // The state stays as it was, but no document is loaded.
    EXPECT_EQ(xml.DocumentGetState(), OS_XML_STATE_LOADED);
    EXPECT_EQ(xml.GetAtomsInuse(), 0);
    EXPECT_EQ(xml.NodeChild(), OS_STS_FAIL);
    EXPECT_TRUE(log.Has("Must call COsXmlImpl::Load first..."));
    EXPECT_EQ(xml.NodeGetDepth(), -1);
    // The object is fully usable again.
    ASSERT_EQ(xml.DocumentLoad("<x y='1'>z</x>"), OS_STS_SUCCESS);
    EXPECT_EQ(Content(xml), "z");
  }
}

TEST(OsXml, ArgumentAndLengthRefusals) {
  OsLogCapture log;
  COsXml xml;
  EXPECT_EQ(xml.DocumentLoad(nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("a_szDocument is null..."));
  // The one-argument form passes the text's own length: <a/> is too short.
  EXPECT_EQ(xml.DocumentLoad("<a/>"), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("a_lDocumentLength is too small..."));
  EXPECT_EQ(xml.DocumentLoad("<a/>", 6), OS_STS_FAIL);
  EXPECT_EQ(xml.DocumentLoad("<a/>", 100), OS_STS_SUCCESS);
  EXPECT_EQ(Name(xml), "a");
  // Leading white space counts towards the length, and the length bounds the text.
  EXPECT_EQ(xml.DocumentLoad("   <a/>"), OS_STS_SUCCESS);
  EXPECT_EQ(xml.DocumentLoad("<a></a>garbage<", 7), OS_STS_SUCCESS);
  EXPECT_EQ(xml.GetAtomsInuse(), 1);
}

TEST(OsXml, SixtyFourLevelsLoadAndTheCursorReachesTheDeepest) {
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad(Nested(64).c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(xml.GetAtomsInuse(), 64);
  int iDepth = 0;
  while (xml.NodeChild() == OS_STS_SUCCESS) iDepth++;
  EXPECT_EQ(iDepth, 63);
  EXPECT_EQ(xml.NodeGetDepth(), 63);
}

TEST(OsXml, CdataSectionIsTheElementsDataAndKeepsItsWrapperOnRequest) {
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad("<a>before<![CDATA[x<y]]]>after</a>"), OS_STS_SUCCESS);
  EXPECT_EQ(Content(xml), "x<y]");
  EXPECT_EQ(Content(xml, true), "<![CDATA[x<y]]]>");
  char sz[17];
  EXPECT_EQ(xml.NodeGetContent(sz, 16, true), OS_STS_NOMEMORY);
  EXPECT_EQ(xml.NodeGetContent(sz, 17, true), OS_STS_SUCCESS);
  // A later section after a child element replaces an earlier one; markup
  // inside is not parsed.
  ASSERT_EQ(xml.DocumentLoad("<a><![CDATA[1]]><c/><![CDATA[<b>]]></a>"), OS_STS_SUCCESS);
  EXPECT_EQ(xml.GetAtomsInuse(), 2);
  EXPECT_EQ(Content(xml), "<b>");
  // An empty section.
  ASSERT_EQ(xml.DocumentLoad("<a><![CDATA[]]></a>"), OS_STS_SUCCESS);
  EXPECT_EQ(Content(xml), "");
  // The end is the first "]]>": lone ']' and "]]" before it are content,
  // also past the first bytes searched inline and at the end of the text.
  const std::string strLong(40, 'x');
  const struct {
    std::string strText;
    std::string strContent;
  } acase[] = {
      {"<a><![CDATA[" + strLong + "]x]]y]]]]></a>", strLong + "]x]]y]]"},
      {"<a><![CDATA[]]]]]></a>", "]]]"},
      {"<a><![CDATA[" + strLong + "]]></a>", strLong},
  };
  for (const auto& c : acase) {
    ASSERT_EQ(xml.DocumentLoad(c.strText.c_str()), OS_STS_SUCCESS) << c.strText;
    EXPECT_EQ(Content(xml), c.strContent) << c.strText;
  }
  for (const char* sz : {"<a><![CDATA[xx]]", "<a><![CDATA[xx]", "<a><![CDATA[xx]>"})
    EXPECT_EQ(xml.DocumentLoad(sz), OS_STS_FAIL) << sz;
}

// A value holding "]]>" is written as two sections ("]]]]><![CDATA[>"):
// sections that follow one another in one element, with the text between
// them, are one value; the document text stays as written for the raw
// content of the parents, and the wrapper kept on request splits it again.
TEST(OsXml, ConsecutiveCdataSectionsOfOneElementAreJoined) {
  const std::string strMany = [] {
    std::string str;
    for (int i = 0; i < 2000; i++) str += "v" + std::to_string(i) + "]]>";
    return str;
  }();
  auto split = [](const std::string& a_str) {
    std::string str;
    for (size_t i = 0; i < a_str.size(); i++) {
      if (a_str.compare(i, 3, "]]>") == 0) {
        str += "]]]]><![CDATA[>";
        i += 2;
      } else {
        str += a_str[i];
      }
    }
    return str;
  };
  const struct {
    std::string strText;
    std::string strContent;
  } acase[] = {
      {"<a><![CDATA[Q1]]]]><![CDATA[>Q2]]></a>", "Q1]]>Q2"},
      {"<a><![CDATA[1]]><![CDATA[<b>]]></a>", "1<b>"},
      {"<a>out<![CDATA[1]]> mid <![CDATA[2]]>out</a>", "1 mid 2"},
      {"<a><![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>z]]></a>", "x]]>y]]>z"},
      {"<a><![CDATA[" + split(strMany) + "]]></a>", strMany},
  };
  COsXml xml;
  for (const auto& c : acase) {
    ASSERT_EQ(xml.DocumentLoad(c.strText.c_str()), OS_STS_SUCCESS) << c.strText.substr(0, 80);
    EXPECT_EQ(Content(xml), c.strContent) << c.strText.substr(0, 80);
    // Wrapped again, the value reads back the same.
    const std::string strKept = Content(xml, true);
    EXPECT_EQ(strKept, "<![CDATA[" + split(c.strContent) + "]]>");
    const std::string strAgain = "<a>" + strKept + "</a>";
    ASSERT_EQ(xml.DocumentLoad(strAgain.c_str()), OS_STS_SUCCESS);
    EXPECT_EQ(Content(xml), c.strContent);
  }
  // Siblings each join their own; the parent's raw content is the text.
  const char* const szTree =
      "<r><a><![CDATA[1]]]]><![CDATA[>2]]></a><b k='v'><![CDATA[3]]]]><![CDATA[>4]]></b><c>5</c></r>";
  ASSERT_EQ(xml.DocumentLoad(szTree), OS_STS_SUCCESS);
  EXPECT_EQ(Content(xml), std::string(szTree).substr(3, strlen(szTree) - 7));
  ASSERT_EQ(xml.NodeChild(), OS_STS_SUCCESS);
  EXPECT_EQ(Content(xml), "1]]>2");
  ASSERT_EQ(xml.NodeSibling(), OS_STS_SUCCESS);
  EXPECT_EQ(Content(xml), "3]]>4");
  char szValue[8];
  EXPECT_EQ(xml.NodeGetProperty("k", szValue, sizeof szValue), OS_STS_SUCCESS);
  EXPECT_STREQ(szValue, "v");
  ASSERT_EQ(xml.NodeSibling(), OS_STS_SUCCESS);
  EXPECT_EQ(Content(xml), "5");
}

TEST(OsXml, DeclarationsFeedTheDocumentProperties) {
  OsLogCapture log;
  COsXml xml;
  char sz[32];
  // No declaration was ever read.
  ASSERT_EQ(xml.DocumentLoad("<a>1</a>"), OS_STS_SUCCESS);
  EXPECT_EQ(xml.DocumentGetProperty("encoding", sz, sizeof sz), OS_STS_NOTFOUND);

  ASSERT_EQ(xml.DocumentLoad("<?xml version='1.0' encoding='utf-8'?>\n<a>1</a><?pi k='v'?>"), OS_STS_SUCCESS);
  EXPECT_EQ(xml.GetAtomsInuse(), 1);
  EXPECT_EQ(xml.DocumentGetProperty("encoding", sz, sizeof sz), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "utf-8");
  EXPECT_EQ(xml.DocumentGetProperty("xml version", sz, sizeof sz), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "1.0");
  EXPECT_EQ(xml.DocumentGetProperty("version", sz, sizeof sz), OS_STS_FAIL);
  EXPECT_STREQ(sz, "");
  EXPECT_EQ(xml.DocumentGetProperty("pi k", sz, sizeof sz), OS_STS_SUCCESS);
  EXPECT_EQ(xml.DocumentGetProperty("encoding", sz, 5), OS_STS_NOMEMORY);
  EXPECT_EQ(xml.DocumentGetProperty("encoding", sz, 0), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("a_lValue is too small...0"));
  EXPECT_EQ(xml.DocumentGetProperty(nullptr, sz, 5), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("a_szProperty is null..."));

  OsXmlProperty* pprops = xml.DocumentGetProperty();
  ASSERT_NE(pprops, nullptr);
  EXPECT_STREQ(pprops[0].szName, "xml version");
  EXPECT_STREQ(pprops[0].szValue, "1.0");
  EXPECT_STREQ(pprops[1].szName, "encoding");
  EXPECT_STREQ(pprops[2].szName, "pi k");
  g_posmem->Free(pprops, __FILE__, __LINE__, OS_LOG_MEM, true);

  // A second load leaves no trace of the first one's atoms or declarations.
  ASSERT_EQ(xml.DocumentLoad("<b><c/></b>"), OS_STS_SUCCESS);
  EXPECT_EQ(xml.GetAtomsInuse(), 2);
  EXPECT_EQ(xml.DocumentGetProperty("encoding", sz, sizeof sz), OS_STS_FAIL);
  pprops = xml.DocumentGetProperty();
  ASSERT_NE(pprops, nullptr);
  EXPECT_STREQ(pprops[0].szName, "");
  g_posmem->Free(pprops, __FILE__, __LINE__, OS_LOG_MEM, true);
}

TEST(OsXml, AttributeListHasOneRecordPerAttributeEndedByAnEmptyOne) {
  COsXml xml;
  std::string strLongName(100, 'n'), strLongValue(300, 'v');
  std::string str = "<a one='1' \t\r\ntwo='2' " + strLongName + "='" + strLongValue + "'><b z='9'/></a>";
  ASSERT_EQ(xml.DocumentLoad(str.c_str()), OS_STS_SUCCESS);
  OsXmlProperty* pprops = xml.NodeGetProperty();
  ASSERT_NE(pprops, nullptr);
  EXPECT_STREQ(pprops[0].szName, "one");
  EXPECT_STREQ(pprops[1].szName, "two");
  EXPECT_EQ(std::string(pprops[2].szName), strLongName.substr(0, 63));
  EXPECT_EQ(std::string(pprops[2].szValue), strLongValue.substr(0, 255));
  EXPECT_STREQ(pprops[3].szName, "");
  g_posmem->Free(pprops, __FILE__, __LINE__, OS_LOG_MEM, true);

  // More attributes than records: the list still ends with an empty record.
  std::string strMany = "<a";
  for (int i = 0; i < 70; i++) strMany += " k" + std::to_string(i) + "='" + std::to_string(i) + "'";
  strMany += "/>";
  ASSERT_EQ(xml.DocumentLoad(strMany.c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(xml.GetAtomsInuse(), 71);
  pprops = xml.NodeGetProperty();
  ASSERT_NE(pprops, nullptr);
  EXPECT_STREQ(pprops[62].szName, "k62");
  EXPECT_STREQ(pprops[63].szName, "");
  g_posmem->Free(pprops, __FILE__, __LINE__, OS_LOG_MEM, true);
  char sz[8];
  // The first attribute whose whole name begins the wanted name wins: k6.
  EXPECT_EQ(xml.NodeGetProperty("k69", sz, sizeof sz), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "6");
  // A wanted name shorter than every attribute's matches none.
  EXPECT_EQ(xml.NodeGetProperty("k", sz, sizeof sz), OS_STS_FAIL);
  EXPECT_EQ(xml.NodeGetProperty("", sz, sizeof sz), OS_STS_FAIL);
}

TEST(OsXml, NameReadNeedsRoomForTheTerminator) {
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad("<name1>x</name1>"), OS_STS_SUCCESS);
  char sz[8] = "untouch";
  EXPECT_EQ(xml.NodeGetName(sz, 5), OS_STS_NOMEMORY);
  EXPECT_STREQ(sz, "untouch");
  EXPECT_EQ(xml.NodeGetName(sz, 6), OS_STS_SUCCESS);
  EXPECT_STREQ(sz, "name1");
  EXPECT_EQ(xml.NodeGetName(nullptr, 6), OS_STS_FAIL);
  EXPECT_EQ(xml.NodeGetName(sz, 0), OS_STS_FAIL);
  char szContent[2] = "u";
  EXPECT_EQ(xml.NodeGetContent(szContent, 1, false), OS_STS_NOMEMORY);
  EXPECT_STREQ(szContent, "u");
}

TEST(OsXml, CursorStackHoldsSixtyThreeSavedPositions) {
  OsLogCapture log;
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad("<a><b/><c/></a>"), OS_STS_SUCCESS);
  // A pop with nothing saved changes nothing.
  EXPECT_EQ(xml.NodePop(), OS_STS_SUCCESS);
  EXPECT_EQ(Name(xml), "a");
  ASSERT_EQ(xml.NodePush(), OS_STS_SUCCESS);
  ASSERT_EQ(xml.NodeChild(), OS_STS_SUCCESS);
  ASSERT_EQ(xml.NodeSibling(), OS_STS_SUCCESS);
  EXPECT_EQ(Name(xml), "c");
  ASSERT_EQ(xml.NodePop(), OS_STS_SUCCESS);
  EXPECT_EQ(Name(xml), "a");
  for (int i = 0; i < 63; i++) ASSERT_EQ(xml.NodePush(), OS_STS_SUCCESS) << i;
  EXPECT_EQ(xml.NodePush(), OS_STS_NOMEMORY);
  EXPECT_TRUE(log.Has("pod.m_lCurrentNode is in trouble...63"));
  EXPECT_EQ(xml.NodeRewind(), OS_STS_SUCCESS);
  EXPECT_EQ(xml.NodePush(), OS_STS_SUCCESS);
}

TEST(OsXml, StateWordAndFreeing) {
  OsLogCapture log;
  COsXml xml;
  EXPECT_EQ(xml.DocumentGetState(), OS_XML_STATE_FREE);
  EXPECT_EQ(xml.NodeRewind(), OS_STS_FAIL);
  xml.DocumentSetStateSkip();
  EXPECT_EQ(xml.DocumentGetState(), OS_XML_STATE_SKIP);
  EXPECT_TRUE(log.HasNot("Setting to skip something that wasn't free..."));
  ASSERT_EQ(xml.DocumentLoad("<a>1</a>"), OS_STS_SUCCESS);
  xml.DocumentSetStateSkip();
  EXPECT_TRUE(log.Has("Setting to skip something that wasn't free..."));
  xml.DocumentFree();
  EXPECT_EQ(xml.DocumentGetState(), OS_XML_STATE_FREE);
  EXPECT_EQ(xml.GetAtomsInuse(), 0);
  EXPECT_EQ(xml.NodeGetDepth(), -1);
  char sz[8] = "x";
  EXPECT_EQ(xml.NodeGetProperty("a", sz, sizeof sz), OS_STS_FAIL);
  EXPECT_STREQ(sz, "");
  EXPECT_EQ(xml.NodeGetProperty(), nullptr);
  ASSERT_EQ(xml.DocumentLoad("<b>2</b>"), OS_STS_SUCCESS);
  EXPECT_EQ(Content(xml), "2");
  EXPECT_EQ(xml.SetAtomIncrement(100), 256);
  EXPECT_EQ(xml.SetAtomIncrement(1024), 256);
  EXPECT_EQ(xml.SetAtomIncrement(256), 1024);
}

TEST(OsXml, LargeDocumentGrowsTheTablesAndReusesThem) {
  COsXml xml;
  std::string str = "<list>";
  for (int i = 0; i < 5000; i++) str += "<item n='" + std::to_string(i) + "'>v" + std::to_string(i) + "</item>";
  str += "</list>";
  for (int iPass = 0; iPass < 2; iPass++) {
    ASSERT_EQ(xml.DocumentLoad(str.c_str()), OS_STS_SUCCESS);
    EXPECT_EQ(xml.GetAtomsInuse(), 10001);
    ASSERT_EQ(xml.NodeChild(), OS_STS_SUCCESS);
    int iCount = 1;
    while (xml.NodeSibling() == OS_STS_SUCCESS) iCount++;
    EXPECT_EQ(iCount, 5000);
    EXPECT_EQ(Content(xml), "v4999");
    char sz[16];
    EXPECT_EQ(xml.NodeGetProperty("n", sz, sizeof sz), OS_STS_SUCCESS);
    EXPECT_STREQ(sz, "4999");
  }
  // Long content first and many small elements after it: the array grows
  // by what the text read so far promises, again when that falls short.
  std::string strSparse = "<list><head>" + std::string(200000, 'h') + "</head>";
  for (int i = 0; i < 20000; i++) strSparse += "<i a='1' b='2'/>";
  strSparse += "</list>";
  COsXml xmlFresh;
  ASSERT_EQ(xmlFresh.DocumentLoad(strSparse.c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(xmlFresh.GetAtomsInuse(), 2 + 3 * 20000);
  ASSERT_EQ(xmlFresh.NodeChild(), OS_STS_SUCCESS);
  int iSparse = 1;
  while (xmlFresh.NodeSibling() == OS_STS_SUCCESS) iSparse++;
  EXPECT_EQ(iSparse, 20001);
  char szB[4];
  EXPECT_EQ(xmlFresh.NodeGetProperty("b", szB, sizeof szB), OS_STS_SUCCESS);
  EXPECT_STREQ(szB, "2");
  // A short text far denser than a task: the first array, sized from the
  // text's length, grows before the first attribute of the tail.
  std::string strDense = "<d>";
  for (int i = 0; i < 60; i++) strDense += "<e f='" + std::to_string(i % 10) + "'/>";
  strDense += "</d>";
  COsXml xmlDense;
  ASSERT_EQ(xmlDense.DocumentLoad(strDense.c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(xmlDense.GetAtomsInuse(), 1 + 2 * 60);
  ASSERT_EQ(xmlDense.NodeChild(), OS_STS_SUCCESS);
  int iDense = 1;
  while (xmlDense.NodeSibling() == OS_STS_SUCCESS) iDense++;
  EXPECT_EQ(iDense, 60);
  EXPECT_EQ(xmlDense.NodeGetProperty("f", szB, sizeof szB), OS_STS_SUCCESS);
  EXPECT_STREQ(szB, "9");
  // A small document after a large one: no stale atoms.
  ASSERT_EQ(xml.DocumentLoad("<a><b/></a>"), OS_STS_SUCCESS);
  EXPECT_EQ(xml.GetAtomsInuse(), 2);
  xml.NodeChild();
  EXPECT_EQ(xml.NodeSibling(), OS_STS_NOTFOUND);
}

// The sanitizers check every memory access, and their trees build the
// parser without optimisation: bounds on processor time are ten times wider
// under them (QVM_SANITIZED: the program links a sanitizer's runtime, also
// where this source itself is compiled without its instrumentation).
#if defined(QVM_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlowdown = 10.0;
#else
constexpr double kSlowdown = 1.0;
#endif

// Processor time of this thread: a busy machine does not count.
double ThreadSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// A 16 MB task of small elements (about 1.2 million atoms) and 2 MB of
// declarations, each into a fresh object: the tables must grow in
// proportion to what they hold, not by a fixed step (with steps of 256
// atoms or 8 declarations these take hours).
TEST(OsXml, ManyElementsOrDeclarationsLoadFast) {
  struct Case {
    const char* what;
    std::string text;
    int atoms;
    const char* property;
  } cases[] = {{"elements", "<list>", 1, nullptr}, {"declarations", "", 1, "p k"}};
  int iItems = 0;
  // (appended in place: in the unoptimised test build a temporary text for
  // each piece was a large part of this test's time)
  for (; cases[0].text.size() < (16u << 20); iItems++) {
    cases[0].text += "<item n='";
    cases[0].text += std::to_string(iItems);
    cases[0].text += "'>value ";
    cases[0].text += (char)('0' + iItems % 10);
    cases[0].text += "</item>\n";
  }
  cases[0].text += "</list>";
  cases[0].atoms += 2 * iItems;
  while (cases[1].text.size() < (2u << 20)) cases[1].text += "<?p k='v'?>";
  cases[1].text += "<a/>";
  for (auto& c : cases) {
    COsXml xml;
    double dStart = ThreadSeconds();
    ASSERT_EQ(xml.DocumentLoad(c.text.c_str()), OS_STS_SUCCESS) << c.what;
    EXPECT_LT(ThreadSeconds() - dStart, 2.0 * kSlowdown) << c.what;  // a fraction of a second in a plain build
    EXPECT_EQ(xml.GetAtomsInuse(), c.atoms) << c.what;
    char sz[8];
    if (c.property) {
      EXPECT_EQ(xml.DocumentGetProperty(c.property, sz, sizeof sz), OS_STS_SUCCESS) << c.what;
      EXPECT_STREQ(sz, "v");
    } else {
      ASSERT_EQ(xml.NodeChild(), OS_STS_SUCCESS);
      EXPECT_EQ(xml.NodeGetProperty("n", sz, sizeof sz), OS_STS_SUCCESS);
      EXPECT_STREQ(sz, "0");
      EXPECT_EQ(Content(xml), "value 0");
    }
  }
}

// Every cut of a well-formed text, and random damage to it, loads or is
// refused; never more (the sanitizers watch the reads).
TEST(OsXml, TruncatedAndDamagedTextsNeverReadOutside) {
  const std::string str =
      "<?xml version='1.0'?><task bytes='00000000000000000123' id='1'>\n\t<cmd a='1'>"
      "<arg><![CDATA[<x>]]]]></arg><e/><f g='h'/></cmd>\n</task>";
  COsXml xml;
  for (size_t n = 7; n <= str.size(); n++) {
    std::vector<char> v(str.begin(), str.begin() + (long)n);  // no terminator after the cut
    EOSSTS eossts = xml.DocumentLoad(v.data(), (int)n);
    EXPECT_TRUE(eossts == OS_STS_SUCCESS || eossts == OS_STS_FAIL) << n;
    // Only the whole text, and the declaration alone (no element), load.
    EXPECT_EQ(eossts == OS_STS_SUCCESS, n == str.size() || n == 21) << n;
  }
  std::mt19937 rng(12345);
  const char achNasty[] = "<>/?!='[] \t\"x\0";
  for (int i = 0; i < 3000; i++) {
    std::string strBad = str;
    int iEdits = 1 + (int)(rng() % 4);
    for (int k = 0; k < iEdits; k++) strBad[rng() % strBad.size()] = achNasty[rng() % (sizeof achNasty - 1)];
    EOSSTS eossts = xml.DocumentLoad(strBad.data(), (int)strBad.size());
    ASSERT_TRUE(eossts == OS_STS_SUCCESS || eossts == OS_STS_FAIL);
    if (eossts == OS_STS_SUCCESS) {
      // Whatever loaded can be walked and read.
      OsXmlProperty* pprops = xml.NodeGetProperty();
      if (pprops) g_posmem->Free(pprops, __FILE__, __LINE__, OS_LOG_MEM, true);
      char sz[64];
      do {
        xml.NodeGetName(sz, sizeof sz);
        xml.NodeGetContent(sz, sizeof sz, true);
      } while (xml.NodeChild() == OS_STS_SUCCESS || xml.NodeSibling() == OS_STS_SUCCESS);
    }
  }
}

TEST(OsXml, DumpToFileWritesIndentedXmlThatXmllintAccepts) {
  testsupport::TempDir dir;
  COsXml xml;
  const char* sz = "<task id='1'><cmd><arg>x</arg><data><![CDATA[a<b]]></data></cmd><empty/></task>";
  ASSERT_EQ(xml.DocumentLoad(sz), OS_STS_SUCCESS);
  std::string strPath = dir / "normal.xml";
  xml.Dump(strPath.c_str(), false, nullptr, 0);
  EXPECT_EQ(testsupport::ReadFile(strPath),
            "<task id='1'>\r\n"
            "\t<cmd>\r\n"
            "\t\t<arg>x</arg>\r\n"
            "\t\t<data><![CDATA[a<b]]></data>\r\n"
            "\t</cmd>\r\n"
            "\t<empty></empty>\r\n"
            "</task>");
  EXPECT_EQ(testsupport::RunCommand("xmllint --noout '" + strPath + "' 2>&1"), 0);

  // Compact, from a text given to the dump: loaded, written, then freed.
  std::string strCompact = dir / "compact.xml";
  COsXml xml2;
  xml2.Dump(strCompact.c_str(), true, sz, strlen(sz));
  EXPECT_EQ(testsupport::ReadFile(strCompact),
            "<task id='1'><cmd><arg>x</arg><data><![CDATA[a<b]]></data></cmd><empty></empty></task>");
  EXPECT_EQ(xml2.DocumentGetState(), OS_XML_STATE_FREE);
  EXPECT_EQ(xml2.NodeRewind(), OS_STS_FAIL);

  // Deeper than ten levels: tabs padded with spaces to the depth.
  std::string strDeep = dir / "deep.xml";
  ASSERT_EQ(xml.DocumentLoad(Nested(12).c_str()), OS_STS_SUCCESS);
  xml.Dump(strDeep.c_str(), false, nullptr, 0);
  std::string strOut = testsupport::ReadFile(strDeep);
  EXPECT_NE(strOut.find("\r\n \t\t\t\t\t\t\t\t\t\t<e></e>\r\n"), std::string::npos) << strOut;
  EXPECT_EQ(testsupport::RunCommand("xmllint --noout '" + strDeep + "' 2>&1"), 0);
}

// A link at the dump's name (another user's, or a leftover) is never
// written through: the file it points to is left as it was.
TEST(OsXml, DumpToFileNeverWritesThroughALinkAtItsName) {
  testsupport::TempDir dir, dirElsewhere;
  const std::string strTarget = dirElsewhere / "target";
  testsupport::WriteFile(strTarget, "keep");
  const std::string strPath = dir / "dump.xml";
  ASSERT_EQ(symlink(strTarget.c_str(), strPath.c_str()), 0);
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad("<a>t</a>"), OS_STS_SUCCESS);
  xml.Dump(strPath.c_str(), true, nullptr, 0);
  EXPECT_EQ(testsupport::ReadFile(strTarget), "keep");
  // Without a link the same dump is written.
  const std::string strPlain = dir / "plain.xml";
  xml.Dump(strPlain.c_str(), true, nullptr, 0);
  EXPECT_EQ(testsupport::ReadFile(strPlain), "<a>t</a>");
}

TEST(OsXml, DumpOfTheAtomsGoesToStandardOutput) {
  COsXml xml;
  ASSERT_EQ(xml.DocumentLoad("<a b='1'>t</a>"), OS_STS_SUCCESS);
  testing::internal::CaptureStdout();
  xml.Dump();
  std::string str = testing::internal::GetCapturedStdout();
  EXPECT_NE(str.find("pod.m_lAtomsInUse=2\n"), std::string::npos);
  EXPECT_NE(str.find("\nAtom 1:\n-------------------------------------------------------\n"), std::string::npos);
  EXPECT_NE(str.find("eosxmltype=OS_XML_TYPE_PROPERTY\n"), std::string::npos);
  EXPECT_NE(str.find("szName,lName=1,1 \"a\"\n"), std::string::npos);
  EXPECT_NE(str.find("szData,lData=9,1 \"t\"\n"), std::string::npos);
  EXPECT_NE(str.find("pCallbacks=null\n"), std::string::npos);
}

}  // namespace

namespace {

// The state word hands a document from a loading thread to a reading one.
TEST(OsXml, StateWordHandsDocumentsBetweenThreads) {
  COsXml xml;
  constexpr int kMessages = 200;
  std::thread reader([&] {
    for (int i = 0; i < kMessages; i++) {
      while (xml.DocumentGetState() != OS_XML_STATE_LOADED) std::this_thread::yield();
      char sz[32];
      ASSERT_EQ(xml.NodeGetContent(sz, sizeof sz, false), OS_STS_SUCCESS);
      EXPECT_EQ(std::string(sz), std::to_string(i));
      xml.DocumentFree();
    }
  });
  for (int i = 0; i < kMessages; i++) {
    while (xml.DocumentGetState() != OS_XML_STATE_FREE) std::this_thread::yield();
    std::string str = "<msg>" + std::to_string(i) + "</msg>";
    ASSERT_EQ(xml.DocumentLoad(str.c_str()), OS_STS_SUCCESS);
  }
  reader.join();
}

}  // namespace

// Names and attribute values of every length class read back whole (short
// ones are copied in fixed-size moves).
TEST(OsXml, NamesAndValuesOfEveryLengthReadBackWhole) {
  for (size_t sizet : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 40u}) {
    std::string strName, strValue;
    for (size_t i = 0; i < sizet; i++) {
      strName += (char)('a' + i % 26);
      strValue += (char)('A' + (i * 7) % 26);
    }
    COsXml xml;
    std::string str = "<" + strName + " v='" + strValue + "'/>";
    ASSERT_EQ(xml.DocumentLoad(str.c_str()), OS_STS_SUCCESS) << sizet;
    EXPECT_EQ(Name(xml), strName);
    char sz[64];
    memset(sz, '#', sizeof sz);
    ASSERT_EQ(xml.NodeGetProperty("v", sz, sizeof sz), OS_STS_SUCCESS) << sizet;
    EXPECT_EQ(std::string(sz), strValue);
  }
}

namespace {

void AppendNumber(std::string* a_pstr, int a_i) {
  char sz[16];
  snprintf(sz, sizeof sz, "%d", a_i);
  *a_pstr += sz;
}

// Everything a walk reads of each element (name, depth, content as located
// and as read with its CDATA wrapper, every attribute, one attribute by
// name), in walk order. (Appended in place: the tests compile unoptimised,
// where every temporary text is an allocation, and walks read tens of MB.)
void WalkInto(COsXml& a_xml, std::string* a_pstr) {
  std::vector<char>& v = ContentBuffer();
  char szName[256];
  char szType[64];
  do {
    a_xml.NodeGetName(szName, sizeof szName);
    int lOffset = -1, lSize = -1;
    a_xml.NodeGetContentLocation(&lOffset, &lSize);
    AppendNumber(a_pstr, a_xml.NodeGetDepth());
    *a_pstr += ':';
    *a_pstr += szName;
    *a_pstr += '@';
    AppendNumber(a_pstr, lOffset);
    *a_pstr += '+';
    AppendNumber(a_pstr, lSize);
    *a_pstr += '[';
    *a_pstr += a_xml.NodeGetContent(v.data(), (int)v.size(), true) == OS_STS_SUCCESS ? v.data() : "<none>";
    *a_pstr += ']';
    OsXmlProperty* pprops = a_xml.NodeGetProperty();
    for (int i = 0; pprops && pprops[i].szName[0]; i++) {
      *a_pstr += ' ';
      *a_pstr += pprops[i].szName;
      *a_pstr += '=';
      *a_pstr += pprops[i].szValue;
    }
    if (pprops) g_posmem->Free(pprops, __FILE__, __LINE__, OS_LOG_MEM, true);
    if (a_xml.NodeGetProperty("type", szType, sizeof szType) == OS_STS_SUCCESS) {
      *a_pstr += " T";
      *a_pstr += szType;
    }
    *a_pstr += "\n";
    a_xml.NodePush();
    if (a_xml.NodeChild() == OS_STS_SUCCESS) WalkInto(a_xml, a_pstr);
    a_xml.NodePop();
  } while (a_xml.NodeSibling() == OS_STS_SUCCESS);
}

uint64_t Fnv1a(const std::string& a_str) {
  // (through a pointer: the tests compile unoptimised, where an iterator
  // is three calls a character)
  uint64_t u64 = 14695981039346656037ull;
  const unsigned char* puch = (const unsigned char*)a_str.data();
  const unsigned char* const puchEnd = puch + a_str.size();
  for (; puch < puchEnd; puch++) u64 = (u64 ^ *puch) * 1099511628211ull;
  return u64;
}

// Elements of 1 to 20 single-quoted attributes, separated by one space or by
// more white space, open or empty, some with text or a CDATA section.
std::string AttributeHeavy() {
  static const char* const s_aszGap[] = {" ", " ", " ", "  ", " \t", " \r\n\t"};
  static const char* const s_aszName[] = {"type", "id", "name", "unit", "mode", "side", "color", "t", "typeface"};
  // One draw a statement: the order of the draws is the same for every compiler.
  std::mt19937 rng(20261214);
  std::string str = "<task bytes='00000000000000000000' id='00000000000000000001'>\n";
  for (int i = 0; i < 3000; i++) {
    const std::string strName = "item" + std::to_string(rng() % 5);
    str += "\t<" + strName;
    const int iAttributes = 1 + (int)(rng() % 20);
    for (int k = 0; k < iAttributes; k++) {
      str += s_aszGap[rng() % 6];
      str += s_aszName[rng() % 9];
      const size_t sizetValue = 1 + rng() % 24;
      str += "='" + std::string(sizetValue, (char)('a' + rng() % 26)) + " " + std::to_string(i) + "'";
    }
    switch (rng() % 4) {
      case 0: str += "/>\n"; break;
      case 1: str += "></" + strName + ">\n"; break;
      case 2: str += ">" + std::to_string(rng()) + "</" + strName + ">\n"; break;
      default: str += "><![CDATA[<b>" + std::to_string(i) + "</b>]]></" + strName + ">\n"; break;
    }
  }
  return str + "</task>\n";
}

// A tree down to the deepest level allowed (64 levels), with siblings at
// every depth: each element has up to three children while the tree's budget
// of elements lasts, line breaks between them, and empty elements among them.
void NestedInto(std::mt19937& a_rng, int a_iDepth, int* a_piBudget, std::string* a_pstr) {
  const std::string strName = "level" + std::to_string(a_iDepth) + (a_rng() % 3 ? "" : "x");
  *a_pstr += "<" + strName;
  if (a_rng() % 4 == 0) *a_pstr += " type='group" + std::to_string(a_iDepth) + "'";
  if (--*a_piBudget <= 0 || a_iDepth == 63 || a_rng() % 40 == 0) {
    *a_pstr += a_rng() % 2 ? "/>" : ">value " + std::to_string(*a_piBudget) + "</" + strName + ">";
    return;
  }
  *a_pstr += ">";
  // Mostly one child (a long chain), sometimes two or three.
  const int iChildren = a_rng() % 5 ? 1 : 2 + (int)(a_rng() % 2);
  for (int i = 0; i < iChildren && *a_piBudget > 0; i++) {
    if (a_rng() % 3 == 0) *a_pstr += "\n";
    NestedInto(a_rng, a_iDepth + 1, a_piBudget, a_pstr);
  }
  *a_pstr += "</" + strName + ">";
}

// Chains of 8 nested elements of short names, a leaf of one digit at the
// bottom of each, some chains with an attribute, a CDATA leaf or an empty
// leaf: the densest shape of elements a task text has.
std::string NestedEight() {
  static const char* const s_aszNames[8] = {"a", "b1", "c2", "d3", "e4", "f5", "g6", "h7"};
  std::string str = "<task bytes='00000000000000000000' id='00000000000000000001'>";
  for (int i = 0; i < 6000; i++) {
    for (int d = 0; d < 8; d++) {
      str += std::string("<") + s_aszNames[d];
      if (d == i % 8 && i % 3 == 0) str += " type='g" + std::to_string(i) + "'";
      str += d < 7 ? ">" : "";
    }
    if (i % 11 == 0)
      str += "/>";
    else if (i % 13 == 0)
      str += "><![CDATA[" + std::to_string(i) + "]]]]><![CDATA[>x]]></h7>";
    else
      str += ">" + std::to_string(i % 10) + "</h7>";
    for (int d = 6; d >= 0; d--) str += std::string("</") + s_aszNames[d] + ">";
    if (i % 5 == 0) str += "\n";
  }
  return str + "</task>";
}

std::string Nested() {
  std::mt19937 rng(4864);
  std::string str;
  for (int i = 0; i < 60; i++) {
    int iBudget = 300;
    NestedInto(rng, 0, &iBudget, &str);
    str += "\n";
  }
  return str;
}

}  // namespace

// Attribute-heavy, deeply nested and 8-deep texts load to the same elements,
// attributes and contents as they always have (a digest of a whole walk),
// in a fresh object and in one reused after a larger load.
TEST(OsXml, AttributeHeavyAndNestedTextsLoadAsPinned) {
  struct Case {
    const char* what;
    std::string text;
    int atoms;
    size_t walk;
    uint64_t digest;
    const char* deepest;  // an element at the deepest level the text reaches
  } acases[] = {
      {"attribute-heavy", AttributeHeavy(), 34840, 866686, 5906106566844502951ull, "\n1:item"},
      {"nested", Nested(), 20227, 20505836, 947193427079288985ull, "\n63:level63"},
      {"nested 8 deep", NestedEight(), 50003, 2561072, 11525926200218498080ull, "\n8:h7"},
  };
  COsXml xmlReused;
  const std::string strLarge = acases[0].text + acases[1].text + acases[0].text + acases[2].text;
  ASSERT_EQ(xmlReused.DocumentLoad(strLarge.c_str()), OS_STS_SUCCESS);
  for (const Case& c : acases) {
    for (int iPass = 0; iPass < 2; iPass++) {
      COsXml xmlFresh;
      COsXml& xml = iPass ? xmlReused : xmlFresh;
      ASSERT_EQ(xml.DocumentLoad(c.text.data(), (int)c.text.size()), OS_STS_SUCCESS) << c.what;
      std::string strWalk;
      strWalk.reserve(c.walk);  // (a text of 20 MB grown step by step: its copies were a seventh of the walk)
      WalkInto(xml, &strWalk);
      EXPECT_EQ(xml.GetAtomsInuse(), c.atoms) << c.what;
      EXPECT_EQ(strWalk.size(), c.walk) << c.what;
      EXPECT_EQ(Fnv1a(strWalk), c.digest) << c.what;
      EXPECT_NE(strWalk.find(c.deepest), std::string::npos) << c.what;
    }
  }
}

// The large blocks of documents that go are kept for the next ones: objects
// on three threads, each loading texts of two sizes (tables of two and four
// megabytes) into fresh objects and one reused, always read back whole,
// whichever thread's blocks they get.
TEST(OsXml, LargeDocumentsOnSeveralThreadsShareTheKeptBlocks) {
  const std::string strSmall = NestedEight();
  const std::string strLarge = strSmall + strSmall;
  struct Text {
    const std::string& text;
    int atoms;
    uint64_t digest;
  } atexts[] = {{strSmall, 0, 0}, {strLarge, 0, 0}};
  // What a load must give: its atom count and a digest of each element's
  // depth, name, content span and "type" attribute, in walk order.
  std::function<void(COsXml&, uint64_t*)> Walk = [&Walk](COsXml& a_xml, uint64_t* a_pu64) {
    do {
      char szName[64] = "", szType[64] = "";
      int lOffset = -1, lSize = -1;
      a_xml.NodeGetName(szName, sizeof szName);
      a_xml.NodeGetContentLocation(&lOffset, &lSize);
      a_xml.NodeGetProperty("type", szType, sizeof szType);
      const std::string str = std::to_string(a_xml.NodeGetDepth()) + szName + "@" + std::to_string(lOffset) + "+" +
                              std::to_string(lSize) + szType;
      *a_pu64 = (*a_pu64 ^ Fnv1a(str)) * 1099511628211ull;
      a_xml.NodePush();
      if (a_xml.NodeChild() == OS_STS_SUCCESS) Walk(a_xml, a_pu64);
      a_xml.NodePop();
    } while (a_xml.NodeSibling() == OS_STS_SUCCESS);
  };
  auto Digest = [&Walk](COsXml& a_xml) {
    uint64_t u64 = 0;
    Walk(a_xml, &u64);
    return u64;
  };
  for (Text& t : atexts) {
    COsXml xml;
    ASSERT_EQ(xml.DocumentLoad(t.text.data(), (int)t.text.size()), OS_STS_SUCCESS);
    t.atoms = xml.GetAtomsInuse();
    t.digest = Digest(xml);
  }
  std::vector<std::thread> vthread;
  for (int iThread = 0; iThread < 3; iThread++) {
    vthread.emplace_back([&, iThread] {
      COsXml xmlReused;
      for (int i = 0; i < 3; i++) {
        const Text& t = atexts[(i + iThread) % 2];
        COsXml xmlFresh;
        COsXml& xml = i == 2 ? xmlReused : xmlFresh;
        ASSERT_EQ(xml.DocumentLoad(t.text.data(), (int)t.text.size()), OS_STS_SUCCESS);
        EXPECT_EQ(xml.GetAtomsInuse(), t.atoms) << iThread << " " << i;
        if (i == 1) {
          EXPECT_EQ(Digest(xml), t.digest) << iThread << " " << i;
        }
      }
    });
  }
  for (std::thread& thread : vthread) thread.join();
}

// A closing tag that differs from its element's name in any one character,
// for names of every length class, is refused; the same name closes it.
TEST(OsXml, AClosingTagDifferingInAnyOneCharacterIsRefused) {
  for (int iLength = 1; iLength <= 20; iLength++) {
    std::string strName;
    for (int i = 0; i < iLength; i++) strName += (char)('a' + i % 26);
    COsXml xml;
    EXPECT_EQ(xml.DocumentLoad(("<r><" + strName + ">x</" + strName + "></r>").c_str()), OS_STS_SUCCESS) << iLength;
    for (int k = 0; k < iLength; k++) {
      std::string strOther = strName;
      strOther[(size_t)k] = 'Z';
      const std::string str = "<r><" + strName + ">x</" + strOther + "></r>";
      EXPECT_EQ(xml.DocumentLoad(str.c_str()), OS_STS_FAIL) << str;
    }
  }
}

namespace {

// Start tags whose attributes stand at the edges of what the loader accepts:
// markup characters, quotes and references inside values (kept as written),
// white space runs between attributes, odd names, empty and unclosed values.
const char* const s_aszAttributeEdges[] = {
    "<a b='1'/>",
    "<a b='x<y>&amp;&#39;\"z' c='p=q/r'>t</a>",
    "<a  b='1' \t\r\nc='2'></a>",
    "<a b='line\none\ttab'/>",
    "<a b='1' ><c d='2'/>",
    "<a x>y='1' z/w='2'>t</a>",
    "<a n-1.x:y='v' _='w' b ='3'/>",
    "<a abcdefghijklmnopqrst='0123456789=&lt;0123456789&gt;0123456789' b='1'/>",
    "<a b='1'/x>",
    "<a b='1'\tc='2'/>",
    "<a b= '1'/>",
    "<a b=\"1\"/>",
    "<a b==''/>",
    "<a b=''/>",
    "<a ='1'/>",
    "<a b='1'c='2'/>",
    "<a b='it''s'/>",
    "<a b='1' c></a>",
    "<a b='1' />",
};

// The loader's refusal messages in a log, each on a line of its own.
std::string AbortMessages(const std::string& a_strLog, int* a_piCount) {
  std::string str;
  for (size_t sizet = a_strLog.find("XML abort..."); sizet != std::string::npos;
       sizet = a_strLog.find("XML abort...", sizet + 1), ++*a_piCount)
    str += a_strLog.substr(sizet, a_strLog.find_first_of("\r\n", sizet) - sizet) + "\n";
  return str;
}

}  // namespace

// Each of those texts, shifted by 0 to 15 characters (alone, and inside an
// element), loads or is refused, cut at every length and whole, and so cut
// with a long tail of text after it (its attributes far from the end), as
// it always has: the walk of what loads and the message of what does not.
TEST(OsXml, AttributesAtEveryOffsetAndCutLoadAsPinned) {
  // Whole and unshifted, as a reader sees them.
  struct Whole {
    const char* szText;
    const char* szOutcome;  // the walk, or the refusal
  } awholes[] = {
      {s_aszAttributeEdges[0], "0:r@3+10[<a b='1'/>]\n1:a@13+0[] b=1\n"},
      {s_aszAttributeEdges[1],
       "0:r@3+39[<a b='x<y>&amp;&#39;\"z' c='p=q/r'>t</a>]\n1:a@37+1[t] b=x<y>&amp;&#39;\"z c=p=q/r\n"},
      // After a blank, the next name runs to the next '=', wherever it is.
      {s_aszAttributeEdges[4], "0:r@3+20[<a b='1' ><c d='2'/>]\n1:a@23+0[] b=1 ><c d=2\n"},
      {s_aszAttributeEdges[5], "0:r@3+24[<a x>y='1' z/w='2'>t</a>]\n1:a@22+1[t] x>y=1 z/w=2\n"},
      {s_aszAttributeEdges[6], "0:r@3+29[<a n-1.x:y='v' _='w' b ='3'/>]\n1:a@32+0[] n-1.x:y=v _=w b =3\n"},
      {s_aszAttributeEdges[9], "XML abort...expected closing bracket '>' or '/>'.  pos=<11>\n"},
      {s_aszAttributeEdges[18], "XML abort...can't find '=' in property. pos=<12>\n"},
  };
  for (const Whole& w : awholes) {
    SCOPED_TRACE(w.szText);
    OsLogCapture log;
    COsXml xml;
    const std::string str = std::string("<r>") + w.szText + "</r>";
    std::string strWalk;
    int iMessages = 0;
    if (xml.DocumentLoad(str.c_str()) == OS_STS_SUCCESS)
      WalkInto(xml, &strWalk);
    else
      strWalk = AbortMessages(log.Text(), &iMessages);
    EXPECT_EQ(strWalk, w.szOutcome);
  }

  OsLogCapture log;
  COsXml xml;
  std::string strAll;
  int iLoaded = 0, iRefused = 0;
  for (const char* szEdge : s_aszAttributeEdges) {
    for (size_t sizetShift = 0; sizetShift < 32; sizetShift++) {
      // Inside an element, or alone (its own name longer), so that it
      // also stands at the end of the text.
      const std::string strPad(sizetShift / 2, 'p');
      const std::string str = sizetShift % 2 ? "<r" + strPad + ">" + szEdge + "</r" + strPad + ">"
                                             : "<a" + strPad + (szEdge + 2);
      for (size_t n = 7; n <= str.size(); n++) {
        for (const std::string& strTail : {std::string(), "\n" + std::string(96, 'z')}) {
          std::vector<char> v(str.begin(), str.begin() + (long)n);  // no terminator after the text
          v.insert(v.end(), strTail.begin(), strTail.end());
          if (xml.DocumentLoad(v.data(), (int)v.size()) == OS_STS_SUCCESS) {
            iLoaded++;
            strAll += std::to_string(v.size()) + "+";
            WalkInto(xml, &strAll);
          } else {
            iRefused++;
            strAll += std::to_string(v.size()) + "-\n";
          }
        }
      }
    }
  }
  // The refusals' messages, one each, in order.
  int iMessages = 0;
  strAll += AbortMessages(log.Text(), &iMessages);
  EXPECT_EQ(iMessages, iRefused);
  EXPECT_EQ(iLoaded, 710);
  EXPECT_EQ(iRefused, 33610);
  EXPECT_EQ(strAll.size(), 2172081u);
  EXPECT_EQ(Fnv1a(strAll), 16010840408540742474ull);
}

namespace {

// A task of a_iRecords commands (about 190 characters each), after
// a_sizetLead blanks, its last command holding a CDATA value of
// a_sizetCdata characters split in two sections (joined when loaded).
std::string SizedTask(int a_iRecords, size_t a_sizetLead, size_t a_sizetCdata) {
  std::string str(a_sizetLead, ' ');
  str += "<task bytes='00000000000000000000' id='00000000000000000001'>\n";
  for (int i = 0; i < a_iRecords; i++) {
    const std::string n = std::to_string(i);
    str += "\t<reportconfig>\n\t\t<name>item " + n + "</name>\n\t\t<value type='int' unit='dpi'>" +
           std::to_string(100 + i) + "</value>\n\t\t<mode type='text'>duplex</mode>\n\t\t<data><![CDATA[<b>" + n +
           "</b> & more]]></data>\n\t</reportconfig>\n";
  }
  if (a_sizetCdata > 0)
    str += "\t<value><![CDATA[" + std::string(a_sizetCdata, 'v') + "]]]]><![CDATA[>" + std::string(a_sizetCdata, 'w') +
           "]]></value>\n";
  return str + "</task>\n";
}

}  // namespace

// Tasks of every size from a few hundred characters to several KB (with
// leading blanks, with a joined CDATA value that outgrows the copy's room)
// read the same in a new object, in one reused across the sizes up and
// down, in one freed before each load, in one whose first load failed and in
// one that held a large text first; and as they always have (a digest of
// every walk).
TEST(OsXml, TasksOfEverySizeReadAlikeInNewAndReusedObjects) {
  std::vector<std::string> vstrTexts;
  for (int iRecords = 0; iRecords <= 40; iRecords++) {
    vstrTexts.push_back(SizedTask(iRecords, 0, 0));
    vstrTexts.push_back(SizedTask(iRecords, 300, 0));
    vstrTexts.push_back(SizedTask(iRecords, 0, 300));
  }
  COsXml xmlLargeFirst;
  const std::string strLarge = SizedTask(400, 0, 0);
  ASSERT_EQ(xmlLargeFirst.DocumentLoad(strLarge.data(), (int)strLarge.size()), OS_STS_SUCCESS);
  COsXml xmlUpDown;
  COsXml xmlFreed;
  std::string strAll;
  std::vector<std::string> vstrWalks;
  for (const std::string& str : vstrTexts) {
    ASSERT_EQ(xmlLargeFirst.DocumentLoad(str.data(), (int)str.size()), OS_STS_SUCCESS) << str.size();
    std::string strWalk;
    WalkInto(xmlLargeFirst, &strWalk);
    strWalk += std::to_string(xmlLargeFirst.GetAtomsInuse());
    vstrWalks.push_back(strWalk);
    strAll += strWalk;
  }
  EXPECT_EQ(strAll.size(), 1277074u);
  EXPECT_EQ(Fnv1a(strAll), 1970080221005526542ull);
  auto readsAlike = [&](COsXml& a_xml, size_t a_sizet, const char* a_szWhat) {
    const std::string& str = vstrTexts[a_sizet];
    ASSERT_EQ(a_xml.DocumentLoad(str.data(), (int)str.size()), OS_STS_SUCCESS) << a_szWhat << " " << a_sizet;
    std::string strWalk;
    WalkInto(a_xml, &strWalk);
    strWalk += std::to_string(a_xml.GetAtomsInuse());
    EXPECT_EQ(strWalk, vstrWalks[a_sizet]) << a_szWhat << " " << a_sizet;
  };
  for (size_t i = 0; i < vstrTexts.size(); i++) {
    COsXml xmlNew;
    readsAlike(xmlNew, i, "new");
    COsXml xmlFailedFirst;
    EXPECT_EQ(xmlFailedFirst.DocumentLoad("<task><a></b></task>"), OS_STS_FAIL);
    readsAlike(xmlFailedFirst, i, "failed first");
    readsAlike(xmlUpDown, i, "up");
    xmlFreed.DocumentFree();
    readsAlike(xmlFreed, i, "freed");
  }
  for (size_t i = vstrTexts.size(); i-- > 0;) readsAlike(xmlUpDown, i, "down");
}

// A text given with a length beyond its end (a NUL ends it) reads the same as
// the text alone, also in a new object while the blocks of a larger document
// are kept for the next one: a text far shorter than the length, one half of
// it, and one that fills it.
TEST(OsXml, TextsEndedByANulBeforeTheirLengthReadAsTheTextAlone) {
  const std::string strLarge = SizedTask(7000, 0, 0);  // about 1.3 MB
  const std::string strHalf = SizedTask(3500, 3, 0);
  const std::string strSmall = SizedTask(2, 0, 300);
  for (const std::string* pstr : {&strSmall, &strHalf, &strLarge}) {
    std::string strWalkAlone;
    {
      COsXml xml;
      ASSERT_EQ(xml.DocumentLoad(pstr->c_str()), OS_STS_SUCCESS);
      WalkInto(xml, &strWalkAlone);
    }
    std::string strGiven = *pstr;
    strGiven.push_back('\0');
    strGiven.append(strLarge.size() - strGiven.size() + 1, '<');
    for (int iPass = 0; iPass < 2; iPass++) {
      {
        COsXml xmlLarge;  // its blocks are kept when it goes
        ASSERT_EQ(xmlLarge.DocumentLoad(strLarge.data(), (int)strLarge.size()), OS_STS_SUCCESS);
      }
      COsXml xml;
      ASSERT_EQ(xml.DocumentLoad(strGiven.data(), (int)strGiven.size()), OS_STS_SUCCESS) << pstr->size();
      std::string strWalk;
      WalkInto(xml, &strWalk);
      EXPECT_EQ(strWalk, strWalkAlone) << pstr->size();
      // And again into the same object (its copy holds the length now, or not).
      ASSERT_EQ(xml.DocumentLoad(strGiven.data(), (int)strGiven.size()), OS_STS_SUCCESS) << pstr->size();
      strWalk.clear();
      WalkInto(xml, &strWalk);
      EXPECT_EQ(strWalk, strWalkAlone) << pstr->size();
    }
  }
}
