// Load and walk of task texts (about 1 KB, 64 KB, 1 MB and 16 MB, and two
// more shapes of 16 MB: attribute-heavy with single-quoted attributes, and
// deeply nested) with the document parser, and with expat and pugixml on the same text for
// comparison; the document parser and pugixml each with a fresh document
// object per load and with one object reused. Each walk visits every
// element, reads its name, its "type" attribute and the content of leaves,
// so no parser can skip work the others do. Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "os_cosmem.h"
#include "os_cosxml.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

// Parsers that take fresh memory for every load would otherwise be timed
// mostly on the kernel handing out and taking back pages: the C heap keeps
// what it is given, so every parser is timed on its own work.
const bool s_bHeapKept = mallopt(M_MMAP_THRESHOLD, 64 << 20) && mallopt(M_TRIM_THRESHOLD, 256 << 20);

// A task as the system writes them: the envelope head, commands indented by
// tabs, arguments on one line each, some attributes and a CDATA value.
std::string MakeTask(size_t a_sizetTarget) {
  std::string strBody;
  for (int i = 0; strBody.size() + 200 < a_sizetTarget || i == 0; i++) {
    std::string n = std::to_string(i);
    strBody += "\t<reportconfig>\n";
    strBody += "\t\t<name>item " + n + "</name>\n";
    strBody += "\t\t<value type='int' unit='dpi'>" + std::to_string(100 + i % 500) + "</value>\n";
    strBody += "\t\t<mode type='text'>duplex</mode>\n";
    strBody += "\t\t<data><![CDATA[<b>" + n + "</b> & more]]></data>\n";
    strBody += "\t</reportconfig>\n";
  }
  std::string strTail = "</task>\n";
  char szHead[128];
  size_t sizetTotal = 91 + strBody.size() + strTail.size();
  snprintf(szHead, sizeof szHead, "<task bytes='%020d' id='%020d' reply='%020d'>\n", (int)sizetTotal, 1, 0);
  return szHead + strBody + strTail;
}

// The envelope around a body.
std::string Envelope(const std::string& a_strBody) {
  const std::string strTail = "</task>\n";
  char szHead[128];
  const size_t sizetTotal = 91 + a_strBody.size() + strTail.size();
  snprintf(szHead, sizeof szHead, "<task bytes='%020d' id='%020d' reply='%020d'>\n", (int)sizetTotal, 1, 0);
  return szHead + a_strBody + strTail;
}

// Elements of eight single-quoted attributes each and no text.
std::string MakeAttributeHeavy(size_t a_sizetTarget) {
  std::string strBody;
  for (int i = 0; strBody.size() + 200 < a_sizetTarget; i++) {
    const std::string n = std::to_string(i);
    strBody += "\t<item type='int' id='" + n + "' name='item " + n + "' unit='dpi' mode='duplex' side='front' "
               "color='rgb_24' size='" + std::to_string(100 + i % 500) + "'></item>\n";
  }
  return Envelope(strBody);
}

// Chains of 48 nested elements, a leaf of text at the bottom of each.
std::string MakeNested(size_t a_sizetTarget) {
  std::string strBody;
  for (int i = 0; strBody.size() + 2000 < a_sizetTarget; i++) {
    std::string strOpen, strClose;
    for (int d = 0; d < 48; d++) {
      const std::string strName = "level" + std::to_string(d);
      strOpen += d % 8 ? "<" + strName + ">" : "<" + strName + " type='group'>";
      strClose = "</" + strName + ">" + strClose;
    }
    strBody += strOpen + "value " + std::to_string(i) + strClose + "\n";
  }
  return Envelope(strBody);
}

constexpr int kAttributeHeavy = -1, kNested = -2;

// Each text is made at its first use (before the timing of its case).
const std::string& Task(int a_iKb) {
  switch (a_iKb) {
    case 1: {
      static const std::string s_str = MakeTask(1024);
      return s_str;
    }
    case 64: {
      static const std::string s_str = MakeTask(64 * 1024);
      return s_str;
    }
    case 1024: {
      static const std::string s_str = MakeTask(1024 * 1024);
      return s_str;
    }
    case kAttributeHeavy: {
      static const std::string s_str = MakeAttributeHeavy(16 * 1024 * 1024);
      return s_str;
    }
    case kNested: {
      static const std::string s_str = MakeNested(16 * 1024 * 1024);
      return s_str;
    }
    default: {
      static const std::string s_str = MakeTask(16 * 1024 * 1024);
      return s_str;
    }
  }
}

struct Totals {
  size_t sizetElements = 0;
  size_t sizetBytes = 0;
};

// ---- The document parser ------------------------------------------------------

void WalkOurs(COsXml& a_xml, Totals& a_totals) {
  char szName[64];
  char szType[16];
  do {
    a_totals.sizetElements++;
    if (a_xml.NodeGetName(szName, sizeof szName) == OS_STS_SUCCESS) a_totals.sizetBytes += strlen(szName);
    if (a_xml.NodeGetProperty("type", szType, sizeof szType) == OS_STS_SUCCESS) a_totals.sizetBytes += strlen(szType);
    a_xml.NodePush();
    if (a_xml.NodeChild() == OS_STS_SUCCESS) {
      WalkOurs(a_xml, a_totals);
    } else {
      int lOffset = 0, lSize = 0;
      a_xml.NodeGetContentLocation(&lOffset, &lSize);
      a_totals.sizetBytes += (size_t)lSize;
    }
    a_xml.NodePop();
  } while (a_xml.NodeSibling() == OS_STS_SUCCESS);
}

// One load and walk each, out of line, so that an instruction counter can
// take them apart (valgrind --tool=callgrind --toggle-collect='*LoadAndWalk*').
__attribute__((noinline)) bool LoadAndWalkOurs(COsXml& a_xml, const std::string& a_str, Totals& a_totals) {
  if (a_xml.DocumentLoad(a_str.c_str(), (int)a_str.size()) != OS_STS_SUCCESS) return false;
  WalkOurs(a_xml, a_totals);
  return true;
}

__attribute__((noinline)) bool LoadAndWalkOursFresh(const std::string& a_str, Totals& a_totals) {
  COsXml xml;
  return LoadAndWalkOurs(xml, a_str, a_totals);
}

void BM_OsXmlReused(benchmark::State& a_state, int a_iKb) {
  const std::string& str = Task(a_iKb);
  COsXml xml;
  Totals totals;
  for (auto _ : a_state) {
    if (!LoadAndWalkOurs(xml, str, totals)) {
      a_state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(totals);
  }
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)str.size());
}

void BM_OsXmlFresh(benchmark::State& a_state, int a_iKb) {
  const std::string& str = Task(a_iKb);
  Totals totals;
  for (auto _ : a_state) {
    if (!LoadAndWalkOursFresh(str, totals)) {
      a_state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(totals);
  }
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)str.size());
}

// ---- expat ---------------------------------------------------------------------------

struct ExpatWalk {
  Totals* ptotals;
  size_t sizetText;
};

void XMLCALL ExpatStart(void* a_pv, const XML_Char* a_szName, const XML_Char** a_aszAttributes) {
  ExpatWalk* pwalk = (ExpatWalk*)a_pv;
  pwalk->ptotals->sizetElements++;
  pwalk->ptotals->sizetBytes += strlen(a_szName);
  for (int i = 0; a_aszAttributes[i]; i += 2)
    if (strcmp(a_aszAttributes[i], "type") == 0) pwalk->ptotals->sizetBytes += strlen(a_aszAttributes[i + 1]);
  pwalk->sizetText = 0;
}

void XMLCALL ExpatText(void* a_pv, const XML_Char*, int a_iLength) { ((ExpatWalk*)a_pv)->sizetText += (size_t)a_iLength; }

void XMLCALL ExpatEnd(void* a_pv, const XML_Char*) {
  ExpatWalk* pwalk = (ExpatWalk*)a_pv;
  pwalk->ptotals->sizetBytes += pwalk->sizetText;
  pwalk->sizetText = 0;
}

void BM_Expat(benchmark::State& a_state, int a_iKb) {
  const std::string& str = Task(a_iKb);
  XML_Parser parser = XML_ParserCreate(nullptr);
  Totals totals;
  ExpatWalk walk{&totals, 0};
  for (auto _ : a_state) {
    XML_ParserReset(parser, nullptr);
    XML_SetUserData(parser, &walk);
    XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
    XML_SetCharacterDataHandler(parser, ExpatText);
    if (XML_Parse(parser, str.data(), (int)str.size(), 1) != XML_STATUS_OK) {
      a_state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(totals);
  }
  XML_ParserFree(parser);
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)str.size());
}

// ---- pugixml ------------------------------------------------------------------------------

void WalkPugi(const pugi::xml_node& a_node, Totals& a_totals) {
  for (pugi::xml_node node = a_node.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    a_totals.sizetElements++;
    a_totals.sizetBytes += strlen(node.name());
    pugi::xml_attribute attr = node.attribute("type");
    if (attr) a_totals.sizetBytes += strlen(attr.value());
    if (node.first_child() && node.first_child().type() == pugi::node_element)
      WalkPugi(node, a_totals);
    else
      a_totals.sizetBytes += strlen(node.child_value());
  }
}

__attribute__((noinline)) bool LoadAndWalkPugi(pugi::xml_document& a_doc, const std::string& a_str,
                                                Totals& a_totals) {
  if (!a_doc.load_buffer(a_str.data(), a_str.size())) return false;
  WalkPugi(a_doc, a_totals);
  return true;
}

__attribute__((noinline)) bool LoadAndWalkPugiFresh(const std::string& a_str, Totals& a_totals) {
  pugi::xml_document doc;
  return LoadAndWalkPugi(doc, a_str, a_totals);
}

void BM_PugixmlFresh(benchmark::State& a_state, int a_iKb) {
  const std::string& str = Task(a_iKb);
  Totals totals;
  for (auto _ : a_state) {
    if (!LoadAndWalkPugiFresh(str, totals)) {
      a_state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(totals);
  }
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)str.size());
}

// One document loaded again and again (a load resets it first).
void BM_PugixmlReused(benchmark::State& a_state, int a_iKb) {
  const std::string& str = Task(a_iKb);
  Totals totals;
  pugi::xml_document doc;
  for (auto _ : a_state) {
    if (!LoadAndWalkPugi(doc, str, totals)) {
      a_state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(totals);
  }
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)str.size());
}

}  // namespace

// Each parser beside its peer, size by size.
#define XML_BENCH_SIZE(name, kb)                    \
  BENCHMARK_CAPTURE(BM_OsXmlFresh, name, kb);       \
  BENCHMARK_CAPTURE(BM_PugixmlFresh, name, kb);     \
  BENCHMARK_CAPTURE(BM_OsXmlReused, name, kb);      \
  BENCHMARK_CAPTURE(BM_PugixmlReused, name, kb);    \
  BENCHMARK_CAPTURE(BM_Expat, name, kb)
XML_BENCH_SIZE(1KB, 1);
XML_BENCH_SIZE(64KB, 64);
XML_BENCH_SIZE(1MB, 1024);
XML_BENCH_SIZE(16MB, 16384);
XML_BENCH_SIZE(16MB_attributes, kAttributeHeavy);
XML_BENCH_SIZE(16MB_nested, kNested);

BENCHMARK_MAIN();
