// The XML document, pinned: for a table of texts (edge cases of the markup,
// refusals, and generated documents of the shapes the system loads: tasks
// of several sizes, attribute-heavy, deeply nested, many short elements)
// what a load answers and the tree a walk reads from it: every element's
// depth, name, attributes, content location and content (with and without
// the CDATA wrapper), and the declarations. Each text is loaded into a fresh
// document and into one document reused after every text before it; both
// must read the same when the text loads. Long answers are pinned by their digest. Re-record
// with QVM_PRINT_XMLPIN=1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_osenv.h"
#include "testpin.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

struct Shape {
  std::string strName;
  std::string strText;
  int lLength;  // given to the load; -1: the one-argument form
};

// (The walks append to one text in place and digest through a pointer: the
// tests compile unoptimised, where every temporary text is an allocation and
// an iterator three calls a character, and the walks read hundreds of MB.)
std::string Digest(const char* a_pch, size_t a_sizet) {
  uint64_t u64 = 14695981039346656037ull;
  const unsigned char* puch = (const unsigned char*)a_pch;
  for (const unsigned char* puchEnd = puch + a_sizet; puch < puchEnd; puch++) u64 = (u64 ^ *puch) * 1099511628211ull;
  char sz[64];
  snprintf(sz, sizeof sz, "%zu bytes, digest %016llx", a_sizet, (unsigned long long)u64);
  return sz;
}

std::string Digest(const std::string& a_str) { return Digest(a_str.data(), a_str.size()); }

// Appends the text, or its digest when long.
void AppendShown(std::string& a_str, const char* a_pch, size_t a_sizet) {
  if (a_sizet > 120) {
    a_str += Digest(a_pch, a_sizet);
    return;
  }
  a_str += '<';
  a_str.append(a_pch, a_sizet);
  a_str += '>';
}

std::string Shown(const std::string& a_str) {
  std::string str;
  AppendShown(str, a_str.data(), a_str.size());
  return str;
}

void AppendNumber(std::string& a_str, long long a_ll) {
  char sz[32];
  snprintf(sz, sizeof sz, "%lld", a_ll);
  a_str += sz;
}

void AppendStatus(std::string& a_str, EOSSTS a_eossts) {
  a_str += "status ";
  AppendNumber(a_str, (int)a_eossts);
}

void AppendContent(std::string& a_str, COsXml& a_xml, bool a_bKeepCdata, std::vector<char>& a_v) {
  const EOSSTS eossts = a_xml.NodeGetContent(a_v.data(), (int)a_v.size(), a_bKeepCdata);
  if (eossts == OS_STS_SUCCESS)
    AppendShown(a_str, a_v.data(), strlen(a_v.data()));
  else
    AppendStatus(a_str, eossts);
}

// The element at the cursor, its attributes, content and descendants, then
// its following siblings.
void Walk(COsXml& a_xml, std::string& a_str, std::vector<char>& a_v) {
  do {
    char szName[4096];
    const EOSSTS eosstsName = a_xml.NodeGetName(szName, sizeof szName);
    AppendNumber(a_str, a_xml.NodeGetDepth());
    a_str += ' ';
    if (eosstsName == OS_STS_SUCCESS)
      AppendShown(a_str, szName, strlen(szName));
    else
      AppendStatus(a_str, eosstsName);
    if (OsXmlProperty* pproperties = a_xml.NodeGetProperty()) {
      for (OsXmlProperty* p = pproperties; p->szName[0]; p++) {
        a_str += ' ';
        AppendShown(a_str, p->szName, strlen(p->szName));
        a_str += '=';
        AppendShown(a_str, p->szValue, strlen(p->szValue));
      }
      OSMEMFREE(pproperties);
    }
    char szType[64] = "unset";
    const EOSSTS eosstsType = a_xml.NodeGetProperty("type", szType, sizeof szType);
    a_str += " type ";
    AppendNumber(a_str, (int)eosstsType);
    AppendShown(a_str, szType, strlen(szType));
    int lOffset = -1, lSize = -1;
    a_xml.NodeGetContentLocation(&lOffset, &lSize);
    a_str += " at ";
    AppendNumber(a_str, lOffset);
    a_str += '+';
    AppendNumber(a_str, lSize);
    a_str += ' ';
    AppendContent(a_str, a_xml, false, a_v);
    a_str += ' ';
    AppendContent(a_str, a_xml, true, a_v);
    a_str += '\n';
    a_xml.NodePush();
    if (a_xml.NodeChild() == OS_STS_SUCCESS) Walk(a_xml, a_str, a_v);
    a_xml.NodePop();
  } while (a_xml.NodeSibling() == OS_STS_SUCCESS);
}

std::string Describe(COsXml& a_xml, const Shape& a_shape) {
  const EOSSTS eossts = a_shape.lLength < 0 ? a_xml.DocumentLoad(a_shape.strText.c_str())
                                            : a_xml.DocumentLoad(a_shape.strText.c_str(), a_shape.lLength);
  // (A failed load leaves the state word as it was: not shown.)
  std::string str = "load " + std::to_string((int)eossts) + " atoms " + std::to_string(a_xml.GetAtomsInuse()) +
                    (eossts == OS_STS_SUCCESS ? " state " + std::to_string(a_xml.DocumentGetState()) : "") + "\n";
  if (eossts != OS_STS_SUCCESS) {
    str += "child " + std::to_string((int)a_xml.NodeChild()) + "\n";
    return str;
  }
  if (OsXmlProperty* pproperties = a_xml.DocumentGetProperty()) {
    str += "declarations";
    for (OsXmlProperty* p = pproperties; p->szName[0]; p++) str += " " + Shown(p->szName) + "=" + Shown(p->szValue);
    str += "\n";
    OSMEMFREE(pproperties);
  }
  std::vector<char> v((size_t)a_shape.strText.size() + 64);
  std::string strTree;
  if (a_xml.NodeRewind() == OS_STS_SUCCESS) Walk(a_xml, strTree, v);
  // A document of many elements is pinned by the digest of its walk.
  str += strTree.size() > 4000 ? "tree " + Digest(strTree) + "\n" : strTree;
  return str;
}

// Tasks as the system writes them (the benchmark's shape).
std::string Task(size_t a_sizetTarget) {
  std::string str = "<task bytes='1' id='2' reply='0'>\n";
  for (int i = 0; str.size() + 200 < a_sizetTarget || i == 0; i++) {
    const std::string n = std::to_string(i);
    str += "\t<reportconfig>\n\t\t<name>item " + n + "</name>\n\t\t<value type='int' unit='dpi'>" +
           std::to_string(100 + i % 500) + "</value>\n\t\t<mode type='text'>duplex</mode>\n\t\t<data><![CDATA[<b>" + n +
           "</b> & more]]></data>\n\t</reportconfig>\n";
  }
  return str + "</task>\n";
}

std::string AttributeHeavy(size_t a_sizetTarget) {
  std::string str = "<task bytes='1' id='2' reply='0'>\n";
  for (int i = 0; str.size() + 200 < a_sizetTarget; i++) {
    const std::string n = std::to_string(i);
    str += "\t<item type='int' id='" + n + "' name='item " + n + "' unit='dpi' mode='duplex' side='front' "
           "color='rgb_24' size='" + std::to_string(100 + i % 500) + "'></item>\n";
  }
  return str + "</task>\n";
}

std::string Nested48(size_t a_sizetTarget) {
  std::string str = "<task bytes='1' id='2' reply='0'>\n";
  for (int i = 0; str.size() + 2000 < a_sizetTarget; i++) {
    std::string strOpen, strClose;
    for (int d = 0; d < 48; d++) {
      const std::string strName = "level" + std::to_string(d);
      strOpen += d % 8 ? "<" + strName + ">" : "<" + strName + " type='group'>";
      strClose = "</" + strName + ">" + strClose;
    }
    str += strOpen + "value " + std::to_string(i) + strClose + "\n";
  }
  return str + "</task>\n";
}

std::string Nested8(size_t a_sizetTarget) {
  std::string str = "<task bytes='1' id='2' reply='0'>\n";
  for (int i = 0; str.size() + 200 < a_sizetTarget; i++)
    str += std::string(i % 16 ? "<a>" : "<a type='g'>") + "<b1><c2><d3><e4><f5><g6><h7>" + (char)('0' + i % 10) +
           "</h7></g6></f5></e4></d3></c2></b1></a>";
  return str + "</task>\n";
}

std::string Deep(int a_iLevels) {
  std::string str;
  for (int i = 0; i < a_iLevels; i++) str += "<e" + std::to_string(i) + ">";
  str += "x";
  for (int i = a_iLevels - 1; i >= 0; i--) str += "</e" + std::to_string(i) + ">";
  return str;
}

std::vector<Shape> Shapes() {
  std::vector<Shape> v = {
      {"five atoms", "<a b='1' c='2'><d/>x<e>y</e></a>", -1},
      {"leading white space", " \t\r\n<a b='1'>text</a>", -1},
      {"four characters, one argument", "<a/>", -1},
      {"four characters, length 100", "<a/>", 100},
      {"length shorter than the text", "<a><b>x</b></a>", 10},
      {"NUL inside", std::string("<a><b>x</b></a>\0<c/>", 20), 20},
      {"declaration", "<?xml version='1.0' encoding='utf-8'?><a x='1'/>", -1},
      {"two declarations", "<?xml version='1.0'?><a><?p k='v'?></a>", -1},
      {"declaration without attribute", "<?xml?><a/>", -1},
      {"declaration with double quotes", "<?xml version=\"1.0\"?><a/>", -1},
      {"several top-level elements", "<a>1</a><b>2</b>tail text", -1},
      {"text after the end", "<a>1</a> trailing", -1},
      {"cdata", "<a>before<![CDATA[x<y]]]>after</a>", -1},
      {"two cdata sections", "<a><![CDATA[one]]>mid<![CDATA[two]]></a>", -1},
      {"cdata beside a child", "<a><b>1</b><![CDATA[c]]><d/></a>", -1},
      {"cdata without end", "<a><![CDATA[open</a>", -1},
      {"cdata outside every element", "<![CDATA[x]]><a/>", -1},
      {"comment", "<a><!-- c --></a>", -1},
      {"document type", "<!DOCTYPE a><a/>", -1},
      {"double quotes", "<a b=\"1\"/>", -1},
      {"empty attribute value", "<a b=''/>", -1},
      {"space before the end of a start tag", "<a ></a>", -1},
      {"space before the end of an end tag", "<a></a >", -1},
      {"closing tag of another name", "<a></b>", -1},
      {"more closing tags than opens", "<a></a></a>", -1},
      {"unclosed", "<a><b></b>", -1},
      {"not markup first", "x<a/>", -1},
      {"tab and line feed in names", "<a\tb><c\nd/></a\tb>", -1},
      {"spaces in an attribute name", "<a  b c='1'\t\r\nd='2'/>", -1},
      {"markup in attribute values", "<a b='x>y' c='p=q' d='\"'/>", -1},
      {"attribute at the end", "<a b='1'", -1},
      {"entities stay", "<a b='&amp;'>&lt;&amp;</a>", -1},
      {"empty element forms", "<a><b/><c x='1'/><d></d></a>", -1},
      {"attribute names sharing a start", "<a type='t' typeface='f' ty='s'/>", -1},
      {"long names and values",
       "<" + std::string(300, 'n') + " " + std::string(100, 'k') + "='" + std::string(400, 'v') + "'>" +
           std::string(5000, 'c') + "</" + std::string(300, 'n') + ">",
       -1},
      {"64 levels", Deep(64), -1},
      {"65 levels", Deep(65), -1},
      {"task 1 KB", Task(1024), -2},
      {"task 7 KB", Task(7 * 1024), -2},
      {"task 64 KB", Task(64 * 1024), -2},
      {"task 2 MB", Task(2 << 20), -2},
      {"attribute-heavy 2 MB", AttributeHeavy(2 << 20), -2},
      {"nested 1 MB", Nested48(1 << 20), -2},
      {"eight deep 1 MB", Nested8(1 << 20), -2},
      {"task 2 KB", Task(2 * 1024), -2},
      {"task 3 KB", Task(3 * 1024), -2},
      {"task 5 KB", Task(5 * 1024), -2},
      {"task 12 KB", Task(12 * 1024), -2},
      {"task 20 KB", Task(20 * 1024), -2},
      {"task 40 KB", Task(40 * 1024), -2},
      {"task 100 KB", Task(100 * 1024), -2},
      {"task 300 KB", Task(300 * 1024), -2},
      {"attribute-heavy 3 KB", AttributeHeavy(3 * 1024), -2},
      {"attribute-heavy 70 KB", AttributeHeavy(70 * 1024), -2},
      {"eight deep 2 KB", Nested8(2 * 1024), -2},
      {"eight deep 70 KB", Nested8(70 * 1024), -2},
      {"nested 9 KB", Nested48(9 * 1024), -2},
      {"task 64 KB again", Task(64 * 1024), -2},
      {"task 1 KB again", Task(1024), -2},
  };
  for (Shape& shape : v)
    if (shape.lLength == -2) shape.lLength = (int)shape.strText.size();
  return v;
}

TEST(OsXmlPin, TreesOfEveryShapeFreshAndReused) {
  std::string strActual;
  COsXml xmlReused;
  for (const Shape& shape : Shapes()) {
    COsXml xml;
    const std::string strFresh = Describe(xml, shape);
    const std::string strReused = Describe(xmlReused, shape);
    // A text refused before it is read (too short) leaves the document
    // before it loaded: only the status is the same then.
    if (xml.DocumentGetState() == OS_XML_STATE_LOADED)
      EXPECT_EQ(strReused, strFresh) << shape.strName;
    else
      EXPECT_EQ(strReused.substr(0, 7), strFresh.substr(0, 7)) << shape.strName;
    strActual += "== " + shape.strName + " (" + Digest(shape.strText) + ")\n" + strFresh;
  }
  EXPECT_TRUE(testpin::Matches("tests/os/runtime/data/cosxml_pin.txt", strActual, "QVM_PRINT_XMLPIN"));
}

}  // namespace
