// Load and walk of task texts (about 1 KB, 64 KB, 1 MB and 16 MB, and three
// more shapes of 16 MB: attribute-heavy with single-quoted attributes, deeply
// nested, and 8 deep with short names) with the document parser, and with expat and pugixml on the same text for
// comparison; the document parser and pugixml each with a fresh document
// object per load and with one object reused. Each walk visits every
// element, reads its name, its "type" attribute and the content of leaves,
// so no parser can skip work the others do. Loads after the first are timed
// in this process, with the C heap as the process has it; the first load
// of a fresh process (ours and pugixml's, each with a fresh object) in a new
// process per iteration (the program runs itself). Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "bench_self.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

extern char** environ;

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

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

// Chains of 8 nested elements of short names, a one-digit leaf at the
// bottom of each, every 16th chain with a "type" attribute: about 1.9
// million elements in 16 MB.
std::string MakeNested8(size_t a_sizetTarget) {
  static const char* const s_aszNames[8] = {"a", "b1", "c2", "d3", "e4", "f5", "g6", "h7"};
  std::string strOpen, strClose;
  for (int d = 1; d < 8; d++) strOpen += std::string("<") + s_aszNames[d] + ">";
  for (int d = 7; d >= 0; d--) strClose += std::string("</") + s_aszNames[d] + ">";
  std::string strBody;
  strBody.reserve(a_sizetTarget);
  for (int i = 0; strBody.size() + 200 < a_sizetTarget; i++) {
    strBody += i % 16 ? "<a>" : "<a type='g'>";
    strBody += strOpen;
    strBody.push_back((char)('0' + i % 10));
    strBody += strClose;
  }
  return Envelope(strBody);
}

constexpr int kAttributeHeavy = -1, kNested = -2, kNested8 = -3;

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
    case kNested8: {
      static const std::string s_str = MakeNested8(16 * 1024 * 1024);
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

// One load (and walk) each, out of line, so that an instruction counter can
// take them apart (valgrind --tool=callgrind --toggle-collect='*LoadAndWalk*').
// Without a_blWalk only the load is timed; the check that it loaded the
// whole text reads the atom count, which the load sets anyway.
__attribute__((noinline)) bool LoadAndWalkOurs(COsXml& a_xml, const std::string& a_str, bool a_blWalk,
                                               Totals& a_totals) {
  if (a_xml.DocumentLoad(a_str.c_str(), (int)a_str.size()) != OS_STS_SUCCESS) return false;
  if (a_blWalk)
    WalkOurs(a_xml, a_totals);
  else
    a_totals.sizetElements += (size_t)a_xml.GetAtomsInuse();
  return true;
}

__attribute__((noinline)) bool LoadAndWalkOursFresh(const std::string& a_str, bool a_blWalk, Totals& a_totals) {
  COsXml xml;
  return LoadAndWalkOurs(xml, a_str, a_blWalk, a_totals);
}

// What a load (or a load and walk) of the text must count: its elements as
// expat reports them, and for a load alone its elements and attributes.
struct Expected {
  size_t sizetElements = 0;
  size_t sizetAtoms = 0;
};
const Expected& ExpectedOf(int a_iKb);

// Each case checks that every load it timed counted what the text holds.
bool CountsRight(benchmark::State& a_state, const Totals& a_totals, size_t a_sizetEach) {
  if (a_totals.sizetElements == a_sizetEach * (size_t)a_state.iterations()) return true;
  fprintf(stderr, "counted %zu in %zu loads, not %zu per load\n", a_totals.sizetElements, (size_t)a_state.iterations(), a_sizetEach);
  a_state.SkipWithError("wrong count");
  return false;
}

void BM_OsXml(benchmark::State& a_state, int a_iKb, bool a_blFresh, bool a_blWalk) {
  const std::string& str = Task(a_iKb);
  const Expected& expected = ExpectedOf(a_iKb);
  COsXml xml;
  Totals totals;
  for (auto _ : a_state) {
    if (!(a_blFresh ? LoadAndWalkOursFresh(str, a_blWalk, totals) : LoadAndWalkOurs(xml, str, a_blWalk, totals))) {
      a_state.SkipWithError("load failed");
      return;
    }
    benchmark::DoNotOptimize(totals);
  }
  if (!CountsRight(a_state, totals, a_blWalk ? expected.sizetElements : expected.sizetAtoms)) return;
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
      XML_ParserFree(parser);
      return;
    }
    benchmark::DoNotOptimize(totals);
  }
  XML_ParserFree(parser);
  if (!CountsRight(a_state, totals, ExpectedOf(a_iKb).sizetElements)) return;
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

// Without a_blWalk the check reads the last element of the document's
// element: a whole load has its closing part.
__attribute__((noinline)) bool LoadAndWalkPugi(pugi::xml_document& a_doc, const std::string& a_str, bool a_blWalk,
                                                Totals& a_totals) {
  if (!a_doc.load_buffer(a_str.data(), a_str.size())) return false;
  if (a_blWalk)
    WalkPugi(a_doc, a_totals);
  else
    a_totals.sizetElements += a_doc.first_child().last_child() ? 1 : 0;
  return true;
}

__attribute__((noinline)) bool LoadAndWalkPugiFresh(const std::string& a_str, bool a_blWalk, Totals& a_totals) {
  pugi::xml_document doc;
  return LoadAndWalkPugi(doc, a_str, a_blWalk, a_totals);
}

void BM_Pugixml(benchmark::State& a_state, int a_iKb, bool a_blFresh, bool a_blWalk) {
  const std::string& str = Task(a_iKb);
  const Expected& expected = ExpectedOf(a_iKb);
  pugi::xml_document doc;  // a reused one: a load resets it first
  Totals totals;
  for (auto _ : a_state) {
    if (!(a_blFresh ? LoadAndWalkPugiFresh(str, a_blWalk, totals) : LoadAndWalkPugi(doc, str, a_blWalk, totals))) {
      a_state.SkipWithError("parse failed");
      return;
    }
    benchmark::DoNotOptimize(totals);
  }
  if (!CountsRight(a_state, totals, a_blWalk ? expected.sizetElements : 1)) return;
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)str.size());
}

// Counted once per text with expat, outside the timing.
const Expected& ExpectedOf(int a_iKb) {
  static std::map<int, Expected> s_map;
  auto it = s_map.find(a_iKb);
  if (it != s_map.end()) return it->second;
  const std::string& str = Task(a_iKb);
  struct Count {
    Expected expected;
  } count;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &count);
  XML_SetElementHandler(
      parser,
      [](void* a_pv, const XML_Char*, const XML_Char** a_aszAttributes) {
        Expected& e = ((Count*)a_pv)->expected;
        e.sizetElements++;
        e.sizetAtoms++;
        for (int i = 0; a_aszAttributes[i]; i += 2) e.sizetAtoms++;
      },
      nullptr);
  if (XML_Parse(parser, str.data(), (int)str.size(), 1) != XML_STATUS_OK) {
    fprintf(stderr, "expat refused the text of case %d\n", a_iKb);
    exit(1);
  }
  XML_ParserFree(parser);
  return s_map[a_iKb] = count.expected;
}

// ---- The first load of a fresh process ------------------------------------------------

bool s_blFailed = false;

// One load (and walk) by a_szWho ("ours" or "pugixml") into a fresh
// object, as the first of this process: its wall and processor time in
// seconds and the page faults it took; false when it did not count what
// the text holds.
bool TimeFirstLoad(const char* a_szWho, int a_iKb, bool a_blWalk, double* a_pdWall, double* a_pdCpu,
                   long* a_plFaults) {
  const std::string& str = Task(a_iKb);
  const Expected& expected = ExpectedOf(a_iKb);
  Totals totals;
  struct timespec tsWall0, tsCpu0, tsWall1, tsCpu1;
  struct rusage ru0, ru1;
  getrusage(RUSAGE_SELF, &ru0);
  clock_gettime(CLOCK_MONOTONIC, &tsWall0);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &tsCpu0);
  const bool blOurs = !strcmp(a_szWho, "ours");
  const bool blLoaded =
      blOurs ? LoadAndWalkOursFresh(str, a_blWalk, totals) : LoadAndWalkPugiFresh(str, a_blWalk, totals);
  clock_gettime(CLOCK_MONOTONIC, &tsWall1);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &tsCpu1);
  getrusage(RUSAGE_SELF, &ru1);
  *a_pdWall = (double)(tsWall1.tv_sec - tsWall0.tv_sec) + (double)(tsWall1.tv_nsec - tsWall0.tv_nsec) / 1e9;
  *a_pdCpu = (double)(tsCpu1.tv_sec - tsCpu0.tv_sec) + (double)(tsCpu1.tv_nsec - tsCpu0.tv_nsec) / 1e9;
  *a_plFaults = (ru1.ru_minflt - ru0.ru_minflt) + (ru1.ru_majflt - ru0.ru_majflt);
  const size_t sizetWant = a_blWalk ? expected.sizetElements : blOurs ? expected.sizetAtoms : 1;
  return blLoaded && totals.sizetElements == sizetWant;
}

// Runs this program with --first-load=WHO,CASE,WALK, which makes the text,
// loads it once into a fresh object and writes the times and faults; each iteration
// is the first load of a fresh process.
void BM_First(benchmark::State& a_state, const char* a_szWho, int a_iKb, bool a_blWalk) {
  const std::string strArg = std::string("--first-load=") + a_szWho + "," + std::to_string(a_iKb) + "," +
                             (a_blWalk ? "1" : "0");
  double dCpu = 0, dFaults = 0;
  for (auto _ : a_state) {
    std::string strOut;
    double dWall = 0, dCpuOne = 0;
    long lFaults = 0;
    if (!RunSelf(strArg, &strOut) || sscanf(strOut.c_str(), "%lf %lf %ld", &dWall, &dCpuOne, &lFaults) != 3) {
      fprintf(stderr, "the first load in a fresh process was not the one meant\n");
      a_state.SkipWithError("the first load in a fresh process was not the one meant");
      s_blFailed = true;
      return;
    }
    a_state.SetIterationTime(dWall);
    dCpu += dCpuOne;
    dFaults += (double)lFaults;
  }
  a_state.counters["cpu_ms"] = benchmark::Counter(dCpu * 1e3, benchmark::Counter::kAvgIterations);
  a_state.counters["faults"] = benchmark::Counter(dFaults, benchmark::Counter::kAvgIterations);
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)Task(a_iKb).size());
}

}  // namespace

// Each parser beside its peer, size by size: load and walk, and load alone,
// each with a fresh object per load and with one object reused. Each case
// first runs untimed for a while (loads after the first); the first load of
// a fresh process is timed apart, in a new process per iteration.
#define XML_BENCH_CASE(bm, name, ...) BENCHMARK_CAPTURE(bm, name, __VA_ARGS__)->MinWarmUpTime(0.2)
#define XML_BENCH_SIZE(name, kb)                                           \
  XML_BENCH_CASE(BM_OsXml, name##_fresh, kb, true, true);                  \
  XML_BENCH_CASE(BM_Pugixml, name##_fresh, kb, true, true);                \
  XML_BENCH_CASE(BM_OsXml, name##_reused, kb, false, true);                \
  XML_BENCH_CASE(BM_Pugixml, name##_reused, kb, false, true);              \
  XML_BENCH_CASE(BM_OsXml, name##_fresh_loadonly, kb, true, false);        \
  XML_BENCH_CASE(BM_Pugixml, name##_fresh_loadonly, kb, true, false);      \
  XML_BENCH_CASE(BM_OsXml, name##_reused_loadonly, kb, false, false);      \
  XML_BENCH_CASE(BM_Pugixml, name##_reused_loadonly, kb, false, false);    \
  XML_BENCH_CASE(BM_Expat, name, kb);                                      \
  XML_BENCH_FIRST(ours, name, kb);                                         \
  XML_BENCH_FIRST(pugixml, name, kb)
#define XML_BENCH_FIRST(who, name, kb)                                                                 \
  BENCHMARK_CAPTURE(BM_First, name##_first_##who, #who, kb, true)->UseManualTime()->Iterations(5);     \
  BENCHMARK_CAPTURE(BM_First, name##_first_loadonly_##who, #who, kb, false)->UseManualTime()->Iterations(5)
XML_BENCH_SIZE(1KB, 1);
XML_BENCH_SIZE(64KB, 64);
XML_BENCH_SIZE(1MB, 1024);
XML_BENCH_SIZE(16MB, 16384);
XML_BENCH_SIZE(16MB_attributes, kAttributeHeavy);
XML_BENCH_SIZE(16MB_nested, kNested);
XML_BENCH_SIZE(16MB_nested8, kNested8);

int main(int argc, char** argv) {
  char szWho[16];
  int iKb = 0, iWalk = 0;
  if (argc == 2 && sscanf(argv[1], "--first-load=%15[a-z],%d,%d", szWho, &iKb, &iWalk) == 3) {
    Task(iKb);
    ExpectedOf(iKb);
    double dWall = 0, dCpu = 0;
    long lFaults = 0;
    if (!TimeFirstLoad(szWho, iKb, iWalk != 0, &dWall, &dCpu, &lFaults)) return 1;
    printf("%.9f %.9f %ld\n", dWall, dCpu, lFaults);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return s_blFailed ? 1 : 0;
}
