// The JSON reader beside cJSON on the same texts, with the C heap as the
// process has it (aim: at most 0.9x cJSON in every case). Shapes: a 10 MB
// document of items (objects of strings, numbers, literals and nested
// arrays, with some two- and three-byte characters), 10 MB of 4 KB string
// values, 4 MB of numbers in one array, and a task-sized object of about
// 1 KB. Each is timed on the load alone, the load and its release (the
// items), and the load followed by reading every value into a caller's
// buffer of 8 KB or 64 KB (ours through the node walk, cJSON through its
// items: each copies every string into the buffer, as a caller that keeps
// text does, and takes every number in the form its reader gives it); in
// loads after the first (one process) and on the first load of a fresh
// process (the program runs itself once per iteration). Only the load and
// what follows it are timed (wall time, and processor time as the counter
// cpu_ms); every load is checked (ours and cJSON's reads count the values
// and string bytes the generator wrote; a load alone reads two values
// after the timing), or the case fails and the program exits 1. Run with
// --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench_self.h"
#include "os_cosjson.h"
#include "os_cosmem.h"

extern char** environ;

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
bool s_blFailed = false;

enum Shape { kItems, kStrings4k, kNumbers, kTask, kShapes };
const char* const s_aszShape[kShapes] = {"items10mb", "strings4k", "numbers4mb", "task1kb"};

// What follows the load: nothing, the release, or reading every value with
// a buffer of 8 KB or 64 KB.
enum Mode { kLoad, kLoadFree, kRead8k, kRead64k, kModes };
const char* const s_aszMode[kModes] = {"load", "load_free", "read8k", "read64k"};
uint32_t BufferOf(Mode a_mode) { return a_mode == kRead8k ? 8192 : 65536; }

// A text and what reading every value of it must count.
struct Document {
  std::string str;
  int iCount = 0;             // items, values or numbers
  size_t sizetValues = 0;     // values read
  size_t sizetStringBytes = 0;  // bytes of the string values as written
};

Document MakeItems() {
  Document doc;
  std::string& str = doc.str;
  str = "{\"items\":[";
  str.reserve(11u * 1024 * 1024);
  int i = 0;
  for (; str.size() < 10u * 1024 * 1024; i++) {
    const std::string n = std::to_string(i);
    const std::string strName = "item " + n + " caf\xc3\xa9 \xe2\x82\xac";
    str += std::string(i ? "," : "") + "{\"id\":" + n + ",\"name\":\"" + strName + "\",\"ok\":" +
           (i % 2 ? "true" : "false") + ",\"ratio\":" + std::to_string(i % 1000) +
           ".25,\"none\":null,\"tags\":[\"a\",\"b\",\"c" + n + "\"],\"nested\":{\"depth\":{\"value\":\"v" + n +
           "\"}}}";
    doc.sizetValues += 9;  // id, name, ok, ratio, none, three tags, value
    doc.sizetStringBytes += strName.size() + 2 + 1 + n.size() + 1 + n.size();
  }
  doc.iCount = i;
  str += "]}";
  return doc;
}

Document MakeStrings4k() {
  Document doc;
  std::string& str = doc.str;
  str = "{\"values\":[";
  str.reserve(11u * 1024 * 1024);
  int i = 0;
  for (; str.size() < 10u * 1024 * 1024; i++) {
    std::string strText;
    while (strText.size() < 4096) strText += "value " + std::to_string(i) + " of the text, plain words; ";
    strText.resize(4096);
    str += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"text\":\"" + strText + "\"}";
    doc.sizetValues += 2;
    doc.sizetStringBytes += strText.size();
  }
  doc.iCount = i;
  str += "]}";
  return doc;
}

Document MakeNumbers() {
  Document doc;
  std::string& str = doc.str;
  str = "[";
  int i = 0;
  for (; str.size() < 4u * 1024 * 1024; i++)
    str += std::string(i ? "," : "") + std::to_string(i * 37 % 100000) + (i % 3 ? "" : ".5");
  doc.iCount = i;
  doc.sizetValues = (size_t)i;
  str += "]";
  return doc;
}

// A task as a front end sends one: a few actions with streams, sources and
// attributes of short values.
Document MakeTask() {
  Document doc;
  doc.str =
      "{\"actions\":[{\"action\":\"configure\",\"streams\":[{\"name\":\"stream0\",\"sources\":[{\"source\":"
      "\"feederFront\",\"name\":\"source0\",\"pixelFormats\":[{\"pixelFormat\":\"rgb24\",\"attributes\":[";
  const char* const aszAttribute[] = {"resolution", "compression", "cropping", "numberOfSheets", "automaticDeskew",
                                      "brightness", "contrast",    "threshold"};
  const char* const aszValue[] = {"300", "\"none\"", "\"fixed\"", "10", "\"on\"", "0", "0", "128"};
  doc.iCount = 8;
  for (int i = 0; i < 8; i++) {
    doc.str += std::string(i ? "," : "") + "{\"attribute\":\"" + aszAttribute[i] + "\",\"values\":[{\"value\":" +
               aszValue[i] + "}]}";
    doc.sizetValues += 2;
    doc.sizetStringBytes += strlen(aszAttribute[i]) + (aszValue[i][0] == '"' ? strlen(aszValue[i]) - 2 : 0);
  }
  doc.str += "]}]}]}]}]}";
  doc.sizetValues += 5;  // action, name, source, name, pixelFormat
  doc.sizetStringBytes += strlen("configure") + strlen("stream0") + strlen("feederFront") + strlen("source0") +
                          strlen("rgb24");
  return doc;
}

const Document& DocumentOf(Shape a_shape) {
  static Document s_adoc[kShapes];
  static bool s_ablMade[kShapes] = {};
  if (!s_ablMade[a_shape]) {
    s_adoc[a_shape] = a_shape == kItems       ? MakeItems()
                      : a_shape == kStrings4k ? MakeStrings4k()
                      : a_shape == kNumbers   ? MakeNumbers()
                                              : MakeTask();
    s_ablMade[a_shape] = true;
  }
  return s_adoc[a_shape];
}

// What a read of every value counted.
struct Counts {
  size_t sizetValues = 0;
  size_t sizetStringBytes = 0;
  bool blFailed = false;
};

// ---- Ours: the node walk, each value copied into the caller's buffer -------------

void ReadOurs(COsJson& a_json, const OsJsonNode* a_pnode, char* a_szBuffer, uint32_t a_u32Buffer, Counts* a_pcounts) {
  EPROPERTYTYPE e = PROPERTYTYPE_NONE;
  uint32_t u32Length = 0;
  if (!a_pnode || !a_json.GetNode(a_pnode, a_szBuffer, a_u32Buffer, &e, &u32Length)) {
    a_pcounts->blFailed = true;
    return;
  }
  a_pcounts->sizetValues++;
  if (e == PROPERTYTYPE_STRING) a_pcounts->sizetStringBytes += u32Length;
}

void ReadOursMember(COsJson& a_json, const OsJsonNode* a_pnode, const char* a_szName, char* a_szBuffer,
                    uint32_t a_u32Buffer, Counts* a_pcounts) {
  ReadOurs(a_json, a_json.Member(a_pnode, a_szName), a_szBuffer, a_u32Buffer, a_pcounts);
}

Counts ReadEveryOurs(COsJson& a_json, Shape a_shape, char* a_sz, uint32_t a_u32) {
  Counts counts;
  const OsJsonNode* pnodeRoot = a_json.Root();
  if (a_shape == kItems) {
    for (const OsJsonNode* p = a_json.FirstElement(a_json.Member(pnodeRoot, "items")); p; p = a_json.NextElement(p)) {
      for (const char* sz : {"id", "name", "ok", "ratio", "none"}) ReadOursMember(a_json, p, sz, a_sz, a_u32, &counts);
      for (const OsJsonNode* pTag = a_json.FirstElement(a_json.Member(p, "tags")); pTag; pTag = a_json.NextElement(pTag))
        ReadOurs(a_json, pTag, a_sz, a_u32, &counts);
      ReadOurs(a_json, a_json.Member(a_json.Member(a_json.Member(p, "nested"), "depth"), "value"), a_sz, a_u32, &counts);
    }
  } else if (a_shape == kStrings4k) {
    for (const OsJsonNode* p = a_json.FirstElement(a_json.Member(pnodeRoot, "values")); p; p = a_json.NextElement(p)) {
      ReadOursMember(a_json, p, "id", a_sz, a_u32, &counts);
      ReadOursMember(a_json, p, "text", a_sz, a_u32, &counts);
    }
  } else if (a_shape == kNumbers) {
    for (const OsJsonNode* p = a_json.FirstElement(pnodeRoot); p; p = a_json.NextElement(p))
      ReadOurs(a_json, p, a_sz, a_u32, &counts);
  } else {
    const OsJsonNode* pAction = a_json.FirstElement(a_json.Member(pnodeRoot, "actions"));
    ReadOursMember(a_json, pAction, "action", a_sz, a_u32, &counts);
    const OsJsonNode* pStream = a_json.FirstElement(a_json.Member(pAction, "streams"));
    ReadOursMember(a_json, pStream, "name", a_sz, a_u32, &counts);
    const OsJsonNode* pSource = a_json.FirstElement(a_json.Member(pStream, "sources"));
    ReadOursMember(a_json, pSource, "source", a_sz, a_u32, &counts);
    ReadOursMember(a_json, pSource, "name", a_sz, a_u32, &counts);
    const OsJsonNode* pFormat = a_json.FirstElement(a_json.Member(pSource, "pixelFormats"));
    ReadOursMember(a_json, pFormat, "pixelFormat", a_sz, a_u32, &counts);
    for (const OsJsonNode* p = a_json.FirstElement(a_json.Member(pFormat, "attributes")); p; p = a_json.NextElement(p)) {
      ReadOursMember(a_json, p, "attribute", a_sz, a_u32, &counts);
      ReadOursMember(a_json, a_json.FirstElement(a_json.Member(p, "values")), "value", a_sz, a_u32, &counts);
    }
  }
  return counts;
}

// What a load alone must give: two values of the document, read after the timing.
bool OursRight(COsJson& a_json, Shape a_shape) {
  const Document& doc = DocumentOf(a_shape);
  char sz[64];
  const std::string strLast = std::to_string(doc.iCount - 1);
  switch (a_shape) {
    case kItems:
      return a_json.Get("items[7].nested.depth.value", sz, sizeof(sz), nullptr, false, nullptr) && !strcmp(sz, "v7") &&
             a_json.Get(("items[" + strLast + "].id").c_str(), sz, sizeof(sz), nullptr, false, nullptr) &&
             strLast == sz;
    case kStrings4k:
      return a_json.Get(("values[" + strLast + "].id").c_str(), sz, sizeof(sz), nullptr, false, nullptr) &&
             strLast == sz;
    case kNumbers:
      return a_json.Get("[1]", sz, sizeof(sz), nullptr, false, nullptr) && !strcmp(sz, "37");
    default:
      return a_json.Get("actions[0].streams[0].sources[0].source", sz, sizeof(sz), nullptr, false, nullptr) &&
             !strcmp(sz, "feederFront");
  }
}

// ---- cJSON: its items, each string copied into the caller's buffer ---------------

void ReadCJson(const cJSON* a_p, char* a_szBuffer, uint32_t a_u32Buffer, Counts* a_pcounts) {
  if (!a_p) {
    a_pcounts->blFailed = true;
    return;
  }
  a_pcounts->sizetValues++;
  if (cJSON_IsString(a_p)) {
    const size_t sizet = strlen(a_p->valuestring);
    if (sizet >= a_u32Buffer) {
      a_pcounts->blFailed = true;
      return;
    }
    memcpy(a_szBuffer, a_p->valuestring, sizet + 1);
    a_pcounts->sizetStringBytes += sizet;
  } else if (cJSON_IsNumber(a_p)) {
    benchmark::DoNotOptimize(a_p->valuedouble);
  }
}

Counts ReadEveryCJson(const cJSON* a_p, Shape a_shape, char* a_sz, uint32_t a_u32) {
  Counts counts;
  if (a_shape == kItems) {
    const cJSON* pitems = cJSON_GetObjectItemCaseSensitive(a_p, "items");
    for (const cJSON* p = pitems ? pitems->child : nullptr; p; p = p->next) {
      for (const char* sz : {"id", "name", "ok", "ratio", "none"})
        ReadCJson(cJSON_GetObjectItemCaseSensitive(p, sz), a_sz, a_u32, &counts);
      const cJSON* ptags = cJSON_GetObjectItemCaseSensitive(p, "tags");
      for (const cJSON* pTag = ptags ? ptags->child : nullptr; pTag; pTag = pTag->next)
        ReadCJson(pTag, a_sz, a_u32, &counts);
      ReadCJson(cJSON_GetObjectItemCaseSensitive(
                    cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(p, "nested"), "depth"), "value"),
                a_sz, a_u32, &counts);
    }
  } else if (a_shape == kStrings4k) {
    const cJSON* pvalues = cJSON_GetObjectItemCaseSensitive(a_p, "values");
    for (const cJSON* p = pvalues ? pvalues->child : nullptr; p; p = p->next) {
      ReadCJson(cJSON_GetObjectItemCaseSensitive(p, "id"), a_sz, a_u32, &counts);
      ReadCJson(cJSON_GetObjectItemCaseSensitive(p, "text"), a_sz, a_u32, &counts);
    }
  } else if (a_shape == kNumbers) {
    for (const cJSON* p = a_p ? a_p->child : nullptr; p; p = p->next) ReadCJson(p, a_sz, a_u32, &counts);
  } else {
    auto First = [](const cJSON* a_pObject, const char* a_szName) {
      const cJSON* p = cJSON_GetObjectItemCaseSensitive(a_pObject, a_szName);
      return p ? p->child : nullptr;
    };
    const cJSON* pAction = First(a_p, "actions");
    ReadCJson(cJSON_GetObjectItemCaseSensitive(pAction, "action"), a_sz, a_u32, &counts);
    const cJSON* pStream = First(pAction, "streams");
    ReadCJson(cJSON_GetObjectItemCaseSensitive(pStream, "name"), a_sz, a_u32, &counts);
    const cJSON* pSource = First(pStream, "sources");
    ReadCJson(cJSON_GetObjectItemCaseSensitive(pSource, "source"), a_sz, a_u32, &counts);
    ReadCJson(cJSON_GetObjectItemCaseSensitive(pSource, "name"), a_sz, a_u32, &counts);
    const cJSON* pFormat = First(pSource, "pixelFormats");
    ReadCJson(cJSON_GetObjectItemCaseSensitive(pFormat, "pixelFormat"), a_sz, a_u32, &counts);
    for (const cJSON* p = First(pFormat, "attributes"); p; p = p->next) {
      ReadCJson(cJSON_GetObjectItemCaseSensitive(p, "attribute"), a_sz, a_u32, &counts);
      ReadCJson(cJSON_GetObjectItemCaseSensitive(First(p, "values"), "value"), a_sz, a_u32, &counts);
    }
  }
  return counts;
}

bool CJsonRight(const cJSON* a_p, Shape a_shape) {
  const Document& doc = DocumentOf(a_shape);
  if (!a_p) return false;
  switch (a_shape) {
    case kItems: {
      const cJSON* pitems = cJSON_GetObjectItem(a_p, "items");
      const cJSON* pitem = cJSON_GetArrayItem(pitems, 7);
      const cJSON* pvalue =
          cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(pitem, "nested"), "depth"), "value");
      const cJSON* pid = cJSON_GetObjectItem(cJSON_GetArrayItem(pitems, doc.iCount - 1), "id");
      return cJSON_IsString(pvalue) && !strcmp(pvalue->valuestring, "v7") && cJSON_IsNumber(pid) &&
             pid->valueint == doc.iCount - 1;
    }
    case kStrings4k: {
      const cJSON* pid =
          cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(a_p, "values"), doc.iCount - 1), "id");
      return cJSON_IsNumber(pid) && pid->valueint == doc.iCount - 1;
    }
    case kNumbers: {
      const cJSON* p = cJSON_GetArrayItem(a_p, 1);
      return cJSON_IsNumber(p) && p->valueint == 37;
    }
    default:
      return cJSON_GetArraySize(a_p->child) == 1;
  }
}

// ---- Timing ---------------------------------------------------------------------------

// Wall and processor time (of this single-threaded process) in seconds.
struct Times {
  double dWall = 0, dCpu = 0;
  static Times Now() {
    struct timespec tsWall, tsCpu;
    clock_gettime(CLOCK_MONOTONIC, &tsWall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &tsCpu);
    return Times{(double)tsWall.tv_sec + tsWall.tv_nsec / 1e9, (double)tsCpu.tv_sec + tsCpu.tv_nsec / 1e9};
  }
  Times operator-(const Times& a_times) const { return Times{dWall - a_times.dWall, dCpu - a_times.dCpu}; }
  Times operator+(const Times& a_times) const { return Times{dWall + a_times.dWall, dCpu + a_times.dCpu}; }
};

bool CountsRight(const Counts& a_counts, Shape a_shape) {
  const Document& doc = DocumentOf(a_shape);
  return !a_counts.blFailed && a_counts.sizetValues == doc.sizetValues &&
         a_counts.sizetStringBytes == doc.sizetStringBytes;
}

// One load by a_szWho ("ours" or "cjson") and what follows it in a_mode:
// its times; false when what was timed is not what was meant. The caller's
// buffer is taken before the timing.
bool TimeOneLoad(const std::string& a_strWho, Shape a_shape, Mode a_mode, Times* a_ptimes) {
  const std::string& str = DocumentOf(a_shape).str;
  const uint32_t u32Buffer = BufferOf(a_mode);
  char* szBuffer = (char*)malloc(u32Buffer);
  if (!szBuffer) return false;
  bool blOk = false;
  if (a_strWho == "ours") {
    COsJson* pjson = new COsJson;
    uint32_t u32 = 0;
    Counts counts;
    const Times t0 = Times::Now();
    bool blLoaded = pjson->Load(str.c_str(), &u32, false);
    if (blLoaded && (a_mode == kRead8k || a_mode == kRead64k))
      counts = ReadEveryOurs(*pjson, a_shape, szBuffer, u32Buffer);
    Times t1 = Times::Now();
    if (a_mode == kLoadFree) {
      blOk = blLoaded && OursRight(*pjson, a_shape);
      const Times t2 = Times::Now();
      delete pjson;
      t1 = Times::Now() - t2 + t1;
      pjson = nullptr;
    } else if (a_mode == kLoad) {
      blOk = blLoaded && OursRight(*pjson, a_shape);
    } else {
      blOk = blLoaded && CountsRight(counts, a_shape);
    }
    delete pjson;
    *a_ptimes = t1 - t0;
  } else {
    Counts counts;
    const Times t0 = Times::Now();
    cJSON* p = cJSON_Parse(str.c_str());
    if (p && (a_mode == kRead8k || a_mode == kRead64k)) counts = ReadEveryCJson(p, a_shape, szBuffer, u32Buffer);
    Times t1 = Times::Now();
    if (a_mode == kLoadFree) {
      blOk = CJsonRight(p, a_shape);
      const Times t2 = Times::Now();
      cJSON_Delete(p);
      t1 = Times::Now() - t2 + t1;
      p = nullptr;
    } else if (a_mode == kLoad) {
      blOk = CJsonRight(p, a_shape);
    } else {
      blOk = p && CountsRight(counts, a_shape);
    }
    cJSON_Delete(p);
    *a_ptimes = t1 - t0;
  }
  free(szBuffer);
  return blOk;
}

void Fail(benchmark::State& a_state, const char* a_sz) {
  fprintf(stderr, "%s\n", a_sz);
  a_state.SkipWithError(a_sz);
  s_blFailed = true;
}

// The processor time of what was timed, in milliseconds a load.
void CountCpu(benchmark::State& a_state, double a_dCpu) {
  a_state.counters["cpu_ms"] = benchmark::Counter(a_dCpu * 1e3, benchmark::Counter::kAvgIterations);
}

// Loads after the first, in this process.
void BM_Later(benchmark::State& a_state, const char* a_szWho, Shape a_shape, Mode a_mode) {
  Times times;
  if (!TimeOneLoad(a_szWho, a_shape, a_mode, &times)) return Fail(a_state, "the first load was not the one meant");
  double dCpu = 0;
  for (auto _ : a_state) {
    if (!TimeOneLoad(a_szWho, a_shape, a_mode, &times)) return Fail(a_state, "a load was not the one meant");
    a_state.SetIterationTime(times.dWall);
    dCpu += times.dCpu;
  }
  CountCpu(a_state, dCpu);
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)DocumentOf(a_shape).str.size());
}

// The first load of a fresh process: this program run with
// --first-load=WHO,SHAPE,MODE, which makes the document, loads it once and
// writes its times.
void BM_First(benchmark::State& a_state, const char* a_szWho, Shape a_shape, Mode a_mode) {
  const std::string strArg = std::string("--first-load=") + a_szWho + "," + std::to_string((int)a_shape) + "," +
                             std::to_string((int)a_mode);
  double dCpu = 0;
  for (auto _ : a_state) {
    std::string strOut;
    if (!RunSelf(strArg, &strOut)) return Fail(a_state, "the first load in a fresh process was not the one meant");
    Times times;
    if (sscanf(strOut.c_str(), "%lf %lf", &times.dWall, &times.dCpu) != 2) return Fail(a_state, "no times from the fresh process");
    a_state.SetIterationTime(times.dWall);
    dCpu += times.dCpu;
  }
  CountCpu(a_state, dCpu);
  a_state.SetBytesProcessed((int64_t)a_state.iterations() * (int64_t)DocumentOf(a_shape).str.size());
}

// Every case of a shape, ours beside cJSON's.
void RegisterShape(Shape a_shape) {
  for (int iMode = 0; iMode < kModes; iMode++) {
    const Mode mode = (Mode)iMode;
    if (mode == kLoadFree && a_shape != kItems) continue;
    for (const char* szWho : {"ours", "cjson"}) {
      const std::string strName = std::string(s_aszShape[a_shape]) + "/" + s_aszMode[mode] + "/" + szWho;
      benchmark::RegisterBenchmark(("BM_Later/" + strName).c_str(), BM_Later, szWho, a_shape, mode)
          ->UseManualTime()
          ->Unit(a_shape == kTask ? benchmark::kMicrosecond : benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_First/" + strName).c_str(), BM_First, szWho, a_shape, mode)
          ->UseManualTime()
          ->Unit(a_shape == kTask ? benchmark::kMicrosecond : benchmark::kMillisecond)
          ->Iterations(5);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  char szWho[16];
  int iShape = 0, iMode = 0;
  if (argc == 2 && sscanf(argv[1], "--first-load=%15[a-z],%d,%d", szWho, &iShape, &iMode) == 3) {
    if (iShape < 0 || iShape >= kShapes || iMode < 0 || iMode >= kModes) return 1;
    DocumentOf((Shape)iShape);
    Times times;
    if (!TimeOneLoad(szWho, (Shape)iShape, (Mode)iMode, &times)) return 1;
    printf("%.9f %.9f\n", times.dWall, times.dCpu);
    return 0;
  }
  for (int i = 0; i < kShapes; i++) RegisterShape((Shape)i);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return s_blFailed ? 1 : 0;
}
