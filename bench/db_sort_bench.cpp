// The sort manager on a model that announces barcode, patch and multifeed
// sorting: the reports of a full patch list and of 10 barcode rule groups
// of 10 rules, setting changes of one rule, the plain forms of a scan
// setup, and a sort manager's construction. Aims: a report of a full list
// (10 groups of 10 barcode rules) at most 2 ms; a setting change of one
// rule at most 0.5 ms; a sort manager's construction a small part of the
// database's (the database construction must grow by at most 1 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbsorter.h"
#include "os_cosmem.h"

namespace {

// Times the sort manager's XML reports, its handling of change messages and its construction.
// SortDatabase first describes what the model can do, through configuration strings and an
// inquiry, and then sends the rules as sortmgrset messages, since the rules draw on the values
// announced before. Each benchmark builds its own SortDatabase ahead of its timed loop, so changes
// made by one do not reach another. The texts that ReconstructXML and ProcessSortmgrSend return
// belong to the caller and are freed with OSMEMFREE, inside the loop where they are made there, so
// the free is part of the measured time.
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);

// Ranges and value lists for patch sorting. The maximum of 4 rules is what makes the constructor's
// four rules a full list, and the types those rules use must appear under sortpatchtype.
const char kPatchBlock[] =
    "\t\t<sortpatch><range><id>sortpatchrulecount</id><rangemin>1</rangemin><rangemax>4</rangemax></range>"
    "<range><id>sortpatchfollowingcount</id><rangemin>0</rangemin><rangemax>8</rangemax></range>"
    "<enum><id>sortpatchtype</id><value>patchtransfer</value><value>patchtype1</value><value>patchtype2</value>"
    "<value>patchtype3</value><value>all</value></enum>"
    "<enum><id>sortpatchdeleteimage</id><value>false</value><value>true</value></enum>"
    "<enum><id>sortpatchpaperdestination</id><value>uppertray</value><value>lowertray</value>"
    "<value>rearexit</value></enum><enum><id>sortpatchfollowingmode</id><value>none</value><value>some</value>"
    "<value>between</value><value>all</value></enum></sortpatch>\n";
// Up to 10 groups of up to 10 rules, so the constructor's 100 rules sit at both limits. Values
// used further down, such as code128, string, some, equal and between, come from these lists; a
// value changed here has to be changed there too.
const char kBarcodeBlock[] =
    "\t\t<sortbarcode><range><id>sortbarcoderulegroupcount</id><rangemin>1</rangemin><rangemax>10</rangemax></range>"
    "<range><id>sortbarcoderulecount</id><rangemin>1</rangemin><rangemax>10</rangemax></range>"
    "<range><id>sortbarcodelength</id><rangemin>1</rangemin><rangemax>40</rangemax></range>"
    "<range><id>sortbarcodefollowingcount</id><rangemin>1</rangemin><rangemax>99</rangemax></range>"
    "<enum><id>sortbarcodetype</id><value>any1d</value><value>nonedetected</value><value>code128</value>"
    "<value>qrcode</value></enum>"
    "<enum><id>sortbarcodecomparemode</id><value>none</value><value>number</value><value>string</value></enum>"
    "<enum><id>sortbarcodecomparemodenumber</id><value>equal</value><value>lessthan</value></enum>"
    "<enum><id>sortbarcodecomparemodestring</id><value>equal</value><value>contains</value></enum>"
    "<enum><id>sortbarcodelengthmode</id><value>any</value><value>equal</value><value>between</value></enum>"
    "<enum><id>sortbarcodepaperdestination</id><value>uppertray</value><value>lowertray</value>"
    "<value>rearexit</value></enum><enum><id>sortbarcodefollowingmode</id><value>none</value><value>some</value>"
    "<value>between</value><value>all</value></enum></sortbarcode>\n";
// Multifeed sorting announces a list of destinations and no rule counts, and the constructor sends
// no rules for it.
const char kMultifeedBlock[] =
    "\t\t<sortmultifeed><enum><id>sortmultifeedpaperdestination</id><value>uppertray</value>"
    "<value>lowertray</value><value>rearexit</value></enum></sortmultifeed>\n";

// A loaded database whose sort manager holds four patch rules and 10
// barcode rule groups of 10 rules.
struct SortDatabase {
  CDatabase db;
  // Owned by db and fetched from it, so it is not deleted here.
  CDbSorter* pdbsorter;
  SortDatabase() {
    (void)s_posmem;
    db.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, QVM_DRIVER_SO, false);
    // The three blocks are stored as configuration strings here and sent again as an inquiry
    // below; sharing the constants keeps the two descriptions the same.
    db.GetDbConfig()->SetString("sortpatch", kPatchBlock, DB_CONFIGTARGET_COMMON);
    db.GetDbConfig()->SetString("sortmultifeed", kMultifeedBlock, DB_CONFIGTARGET_COMMON);
    db.GetDbConfig()->SetString("sortbarcode", kBarcodeBlock, DB_CONFIGTARGET_COMMON);
    CDbConfig* pdbconfig = db.GetDbConfig();
    // Barcode reading itself is described for the ADF target, separately from the sort blocks,
    // which go to the common target.
    pdbconfig->RangeSetMin("barcodecount", 1, DB_CONFIGTARGET_ADF);
    pdbconfig->RangeSetMax("barcodecount", 4, DB_CONFIGTARGET_ADF);
    for (const char* sz : {"horizontal", "vertical", "horizontalandvertical"})
      pdbconfig->EnumAdd("barcodesearchmode", sz, DB_CONFIGTARGET_ADF);
    for (const char* sz : {"entiredocument", "partialdocument"})
      pdbconfig->EnumAdd("barcodesearcharea", sz, DB_CONFIGTARGET_ADF);
    pdbsorter = db.GetDbSorter();
    const std::string strInquiry = std::string("<reportinquiry>") + kBarcodeBlock + kPatchBlock + kMultifeedBlock + "</reportinquiry>";
    pdbsorter->Set(DB_SORTER_SELECT_ALL, DB_SORTER_DATATYPE_INQUIRY, strInquiry.c_str());
    // Runs once both the configuration strings and the inquiry are in place.
    pdbsorter->LoadSorterDbConfig();
    // Four rules, one per listed type, with sorting switched on in the same message. Just the type
    // is given; the other settings of a rule are left out.
    std::string strSet = "<sortmgrset><sortpatchconfig><sortpatchenable>true</sortpatchenable>";
    for (const char* sz : {"patchtransfer", "patchtype1", "patchtype2", "all"})
      strSet += std::string("<sortpatchrule><sortpatchtype>") + sz + "</sortpatchtype></sortpatchrule>";
    strSet += "</sortpatchconfig></sortmgrset>";
    // The answer is not needed, but it still has to be freed.
    OSMEMFREE(pdbsorter->ProcessSortmgrSend(strSet.c_str()));
    std::string strGroups;
    for (int i = 0; i < 10; i++) {
      strGroups += "<sortbarcoderulegroup><sortbarcodefollowingmode>some</sortbarcodefollowingmode>";
      for (int k = 0; k < 10; k++)
        strGroups += "<sortbarcoderule><sortbarcodetype>code128</sortbarcodetype><sortbarcodecomparemode>string"
                     "</sortbarcodecomparemode><sortbarcodecomparestring>A&lt;" + std::to_string(k) +
                     "</sortbarcodecomparestring></sortbarcoderule>";
      strGroups += "</sortbarcoderulegroup>";
    }
    // The joined temporary lives until the end of the full statement, so the pointer from c_str
    // stays valid during the call.
    char* sz = pdbsorter->ProcessSortmgrSend(("<sortmgrset><sortbarcodeconfig><sortbarcodeenable>true"
                                             "</sortbarcodeenable>" + strGroups + "</sortbarcodeconfig></sortmgrset>")
                                                .c_str());
    // A null answer is taken as a refusal. The run goes on after the message, so barcode figures
    // that follow it may not stand for 100 rules.
    if (!sz) fprintf(stderr, "the barcode configuration was refused\n");
    OSMEMFREE(sz);
  }
};

void BM_ReportOfAFullPatchList(benchmark::State& a_state) {
  // The library may call a benchmark function several times while it looks for an iteration count;
  // this setup is then repeated, but outside the timed loop.
  SortDatabase sort;
  for (auto _ : a_state) {
    // The true asks for another form than the false in BM_PlainFormsOfAScanSetup, so the two
    // results are not directly comparable.
    char* sz = sort.pdbsorter->ReconstructXML(DB_SORTER_FEATURE_PATCH, true);
    benchmark::DoNotOptimize(sz);
    OSMEMFREE(sz);
  }
}
BENCHMARK(BM_ReportOfAFullPatchList)->Unit(benchmark::kMicrosecond);

void BM_ReportOfTenBarcodeGroupsOfTenRules(benchmark::State& a_state) {
  SortDatabase sort;
  for (auto _ : a_state) {
    // This is the report of 10 * 10 rules that the 2 ms aim refers to.
    char* sz = sort.pdbsorter->ReconstructXML(DB_SORTER_FEATURE_BARCODE, true);
    benchmark::DoNotOptimize(sz);
    OSMEMFREE(sz);
  }
}
BENCHMARK(BM_ReportOfTenBarcodeGroupsOfTenRules)->Unit(benchmark::kMicrosecond);

void BM_SettingChangedOfOneRule(benchmark::State& a_state) {
  SortDatabase sort;
  // Names the rule to be changed, by its id. The messages in the loop carry no id, so this one has
  // to come first.
  OSMEMFREE(sort.pdbsorter->ProcessSortmgrSend(
      "<sortmgrchangebegin><sortpatchconfig><sortpatchrule><sortmgrid>1</sortmgrid></sortpatchrule>"
      "</sortpatchconfig></sortmgrchangebegin>"));
  int i = 0;
  for (auto _ : a_state) {
    // Alternates none, some, none, so each message asks for a value other than the one before it.
    // Building the message is part of the measured time.
    const char* szMode = (i++ & 1) ? "some" : "none";
    const std::string str = std::string("<sortmgrsettingchanged><sortpatchconfig><sortpatchrule>"
                                        "<sortpatchfollowingmode>") +
                            szMode + "</sortpatchfollowingmode></sortpatchrule></sortpatchconfig></sortmgrsettingchanged>";
    char* sz = sort.pdbsorter->ProcessSortmgrSend(str.c_str());
    benchmark::DoNotOptimize(sz);
    OSMEMFREE(sz);
  }
}
BENCHMARK(BM_SettingChangedOfOneRule)->Unit(benchmark::kMicrosecond);

void BM_SettingChangedOfOneBarcodeRule(benchmark::State& a_state) {
  SortDatabase sort;
  // Deliberately left open after the rule's id: the begin message closes the elements at once,
  // while the change messages put a setting in first. Both therefore name the same group and rule.
  const std::string strRule = "<sortbarcodeconfig><sortbarcoderulegroup><sortmgrid>9</sortmgrid><sortbarcoderule>"
                              "<sortmgrid>9</sortmgrid>";
  OSMEMFREE(sort.pdbsorter->ProcessSortmgrSend(
      ("<sortmgrchangebegin>" + strRule + "</sortbarcoderule></sortbarcoderulegroup></sortbarcodeconfig>"
       "</sortmgrchangebegin>").c_str()));
  int i = 0;
  for (auto _ : a_state) {
    // The first pass sends between, the next equal, so no message repeats the value before it.
    // Unlike the patch messages, these carry the ids each time.
    const char* szMode = (i++ & 1) ? "equal" : "between";
    const std::string str = "<sortmgrsettingchanged>" + strRule + "<sortbarcodelengthmode>" + szMode +
                            "</sortbarcodelengthmode></sortbarcoderule></sortbarcoderulegroup></sortbarcodeconfig>"
                            "</sortmgrsettingchanged>";
    char* sz = sort.pdbsorter->ProcessSortmgrSend(str.c_str());
    benchmark::DoNotOptimize(sz);
    OSMEMFREE(sz);
  }
}
BENCHMARK(BM_SettingChangedOfOneBarcodeRule)->Unit(benchmark::kMicrosecond);

void BM_PlainFormsOfAScanSetup(benchmark::State& a_state) {
  SortDatabase sort;
  for (auto _ : a_state) {
    // Steps through the features by number, both ends included, so features added between these
    // two enumerators are picked up. One iteration is the sum over the features that exist.
    for (int e = DB_SORTER_FEATURE_BARCODE; e <= DB_SORTER_FEATURE_SIZE; e++) {
      // Features this model did not announce are passed over, and no report is asked for them.
      if (!sort.pdbsorter->FeatureExists((EDB_SORTER_FEATURE)e)) continue;
      char* sz = sort.pdbsorter->ReconstructXML((EDB_SORTER_FEATURE)e, false);
      benchmark::DoNotOptimize(sz);
      OSMEMFREE(sz);
    }
  }
}
BENCHMARK(BM_PlainFormsOfAScanSetup)->Unit(benchmark::kMicrosecond);

void BM_SorterConstruction(benchmark::State& a_state) {
  SortDatabase sort;
  for (auto _ : a_state) {
    // A second sort manager on a database that already has its own. It is a local of the loop
    // body, so each iteration also includes its destruction.
    CDbSorter dbsorter(&sort.db);
    // Passing the address out keeps the compiler from treating the object as unused.
    benchmark::DoNotOptimize(&dbsorter);
  }
}
BENCHMARK(BM_SorterConstruction)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
