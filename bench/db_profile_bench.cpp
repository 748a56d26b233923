// Profiles over the built-in database: choosing a profile by name (applying
// it; FixCurrentAccessAll alone beside it shows its share), writing a
// profile's text as a save does before the disk (aim 2 ms), and loading a
// list of 200 user profiles (aim 20 ms). Aim for a choice: 10 ms median.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "db_cdatabase.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofilelist.h"
#include "db_cdbprofilelist_impl.h"
#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

namespace {

// Measures profile work against a throwaway directory tree and one loaded database. Setup writes
// the profile files, points the configuration and the environment at them and then loads the
// database; Env hands that single instance to the benchmarks. They share its database, so settings
// left by one are what the next starts from. main builds the instance before the first benchmark
// and deletes it after the last, which also removes the tree.
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);

// Builds a profile with two settings, each given the same value under four tags. The values go in
// unescaped, so they must not hold markup.
std::string Profile(const std::string& a_strName, const std::string& a_strId, int a_iContrast,
                    const std::string& a_strResolution) {
  std::string str = "<profile>\n\t<header>\n\t\t<id><![CDATA[" + a_strName + "]]></id>\n\t\t<profileid>" + a_strId +
                    "</profileid>\n\t</header>\n\t<database>\n";
  str += "\t\t<d i='contrast'>\n";
  for (const char* sz : {"fb00", "rb00", "fc00", "rc00"})
    str += std::string("\t\t\t<") + sz + ">" + std::to_string(a_iContrast) + "</" + sz + ">\n";
  str += "\t\t</d>\n\t\t<d i='imageresolutionx'>\n";
  for (const char* sz : {"fb00", "rb00", "fc00", "rc00"})
    str += std::string("\t\t\t<") + sz + ">" + a_strResolution + "</" + sz + ">\n";
  return str + "\t\t</d>\n\t</database>\n</profile>\n";
}

// A temporary root: the installed profiles below sys/, the user's below user/.
struct Setup {
  std::string strRoot;
  // A member because cfg keeps a pointer into it; declared before cfg, it is destroyed after it.
  std::string strSystem;
  BareCfg cfg;
  CDatabase* pdatabase = nullptr;
  Setup() {
    // An empty TMPDIR counts as unset.
    const char* szBase = getenv("TMPDIR");
    strRoot = std::string(szBase && *szBase ? szBase : "/tmp") + "/qvmbench.XXXXXX";
    // mkdtemp replaces the X's in place, so strRoot holds the real name from here on.
    if (!mkdtemp(&strRoot[0])) abort();
    const std::string strInstalled = strRoot + "/sys/simduplex1/lib/profiles";
    // mkdir makes one level at a time, so parents come before children.
    for (const std::string& str : {strRoot + "/sys", strRoot + "/sys/simduplex1", strRoot + "/sys/simduplex1/lib",
                                   strInstalled, strRoot + "/user"})
      mkdir(str.c_str(), 0755);
    std::ofstream(strInstalled + "/a.profile") << Profile("Colour 200", "20240301090000000", 10, "200_dpi");
    std::ofstream(strInstalled + "/b.profile") << Profile("Gray 300", "20240301090000001", -20, "300_dpi");
    // Number i gives each file its own name and matching id, while contrasts repeat after 50: user
    // 57 gets contrast 7. The temporary streams close at the end of each statement, so the files
    // are complete before anything reads them.
    for (int i = 0; i < 200; i++)
      std::ofstream(strRoot + "/user/" + std::to_string(20250101000000000LL + i) + ".profile")
          << Profile("User " + std::to_string(i), std::to_string(20250101000000000LL + i), i % 50, "300_dpi");
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH, QVM_DRIVER_SO);
    // The store keeps the text given, not a copy.
    strSystem = strRoot + "/sys";
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, strSystem.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, "simduplex1");
    // The 1 overrides a value inherited from the shell. setenv copies its text, so a temporary
    // will do here.
    setenv("QVM_PROFILESDIR", (strRoot + "/user").c_str(), 1);
    pdatabase = new CDatabase();
    pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, QVM_DRIVER_SO, false);
  }
  ~Setup() {
    // The database goes while cfg and the files still exist.
    delete pdatabase;
    // FTW_DEPTH visits contents before their directory, since remove needs a directory to be
    // empty; FTW_PHYS keeps the walk from following links out of the tree.
    nftw(strRoot.c_str(), [](const char* a_sz, const struct stat*, int, struct FTW*) { return ::remove(a_sz); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
};

Setup& Env() {
  // Allocated on the heap so that main decides when it ends; Env must not be used after that.
  static Setup* s_psetup = new Setup();
  return *s_psetup;
}

void BM_SelectByName(benchmark::State& a_state) {
  CDbProfileList list(Env().pdatabase, 64);
  list.Load();
  list.SetCurrent(nullptr);
  const char* const aszName[] = {"Colour 200", "Gray 300"};
  // Starting from the second name makes the loop's first choice, index 0, a real change; after
  // that the index alternates 1, 0, 1.
  if (list.SetCurrent(aszName[1]) != DB_STS_SUCCESS) {
    a_state.SkipWithError("the installed profiles were not found");
    return;
  }
  int i = 0;
  for (auto _ : a_state) benchmark::DoNotOptimize(list.SetCurrent(aszName[i++ & 1]));
}
// Five repetitions reported as aggregates give the median that the aim is stated in.
BENCHMARK(BM_SelectByName)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FixCurrentAccessAll(benchmark::State& a_state) {
  CDbProfileItem item(Env().pdatabase);
  for (auto _ : a_state) item.FixCurrentAccessAll();
}
BENCHMARK(BM_FixCurrentAccessAll)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GenerateForSave(benchmark::State& a_state) {
  CDbProfileItem item(Env().pdatabase);
  item.LoadDatabaseResource(true);
  // One task serves all passes, so its construction stays out of the time.
  COsXmlTask task(nullptr, DB_PROFILE_SAVETASKSIZE);
  for (auto _ : a_state) benchmark::DoNotOptimize(item.Generate("profilenormalsave", &task));
}
BENCHMARK(BM_GenerateForSave)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Load200(benchmark::State& a_state) {
  CDbProfileList list(Env().pdatabase, 64);
  // Calls the implementation's Load directly, on the same list in each pass, so later passes load
  // into a list that was loaded before.
  for (auto _ : a_state) benchmark::DoNotOptimize(list.GetImpl()->Load(true));
}
BENCHMARK(BM_Load200)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int a_iArgc, char** a_aszArgv) {
  benchmark::Initialize(&a_iArgc, a_aszArgv);
  // Built here so that no benchmark pays for the files and the database load.
  Env();
  benchmark::RunSpecifiedBenchmarks();
  delete &Env();
  benchmark::Shutdown();
  return 0;
}
