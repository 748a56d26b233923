// Fuzz target: sequences of arbitrary sortmgr commands (the input split at
// NUL bytes) on a sort manager whose inquiry announces barcode, patch,
// size and multifeed sorting. After each command: no command is running, the edit
// state is one of its three values, rule ids equal their places, rule
// counts stay within the model's maxima (barcode groups and their rules
// alike); after the last, the plain form of every feature reloads to itself
// in another sort manager of the same model.
// Both sort managers are made and announced once per process (the
// announcement, which parses the inquiry into the manager's own lists, was
// a third of an input's work) and put back after each input as a new one
// stands after its announcement: every feature at its built-in default
// with no backup or profile copy, no edit, no warning. An input then
// leaves behind as many blocks as it took, which spares the fuzzer's second
// run of an input looking for a leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "db_cdbconfig.h"
#include "db_cdbsortbarcode.h"
#include "db_cdbsortbarcoderule.h"
#include "db_cdbsortbarcoderulegroup.h"
#include "db_cdbsorter.h"
#include "db_cdbsortfeature.h"
#include "db_cdbsortpatch.h"
#include "db_cdbsortpatchrule.h"
#include "db_cdbsortsize.h"
#include "db_cdbsortsizerule.h"
#include "db_testdb.h"
#include "os_cosmem.h"

namespace {

const char* const kBlocks[][2] = {
    {"sortbarcode",
     "<range><id>sortbarcoderulegroupcount</id><rangemin>1</rangemin><rangemax>3</rangemax></range>"
     "<range><id>sortbarcoderulecount</id><rangemin>1</rangemin><rangemax>3</rangemax></range>"
     "<range><id>sortbarcodelength</id><rangemin>1</rangemin><rangemax>40</rangemax></range>"
     "<range><id>sortbarcodefollowingcount</id><rangemin>1</rangemin><rangemax>99</rangemax></range>"
     "<enum><id>sortbarcodetype</id><value>any1d</value><value>nonedetected</value><value>qrcode</value></enum>"
     "<enum><id>sortbarcodecomparemode</id><value>none</value><value>number</value><value>string</value></enum>"
     "<enum><id>sortbarcodecomparemodenumber</id><value>equal</value><value>lessthan</value></enum>"
     "<enum><id>sortbarcodecomparemodestring</id><value>equal</value><value>contains</value></enum>"
     "<enum><id>sortbarcodelengthmode</id><value>any</value><value>equal</value><value>between</value></enum>"
     "<enum><id>sortbarcodepaperdestination</id><value>uppertray</value><value>rearexit</value></enum>"
     "<enum><id>sortbarcodefollowingmode</id><value>none</value><value>some</value><value>all</value></enum>"},
    {"sortmultifeed",
     "<enum><id>sortmultifeedpaperdestination</id><value>uppertray</value><value>lowertray</value>"
     "<value>rearexit</value></enum>"},
    {"sortpatch",
     "<range><id>sortpatchrulecount</id><rangemin>1</rangemin><rangemax>4</rangemax></range>"
     "<range><id>sortpatchfollowingcount</id><rangemin>0</rangemin><rangemax>8</rangemax></range>"
     "<enum><id>sortpatchtype</id><value>patchtransfer</value><value>patchtype1</value><value>all</value></enum>"
     "<enum><id>sortpatchdeleteimage</id><value>false</value><value>true</value></enum>"
     "<enum><id>sortpatchpaperdestination</id><value>uppertray</value><value>rearexit</value></enum>"
     "<enum><id>sortpatchfollowingmode</id><value>none</value><value>some</value><value>all</value></enum>"},
    {"sortsize",
     "<range><id>sortsizerulecount</id><rangemin>1</rangemin><rangemax>2</rangemax></range>"
     "<range><id>sortsizeuppertraylength</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>"
     "<range><id>sortsizelowertraylength</id><rangemin>1200</rangemin><rangemax>20400</rangemax></range>"
     "<enum><id>sortsizepaperdestination</id><value>uppertray</value><value>lowertray</value></enum>"
     "<enum><id>sortsizelengthmode</id><value>lessthan</value><value>greaterthan</value><value>between</value></enum>"},
};

// The feeder's barcode limits the barcode rules' defaults come from, and
// the sorting blocks of the inquiry: the inquiry text.
std::string ConfigureModel(CDatabase* a_pdatabase) {
  CDbConfig* pdbconfig = a_pdatabase->GetDbConfig();
  pdbconfig->RangeSetMin("barcodecount", 1, DB_CONFIGTARGET_ADF);
  pdbconfig->RangeSetMax("barcodecount", 4, DB_CONFIGTARGET_ADF);
  for (const char* sz : {"horizontal", "vertical", "horizontalandvertical"})
    if (!pdbconfig->EnumExists("barcodesearchmode", sz, DB_CONFIGTARGET_ADF))
      pdbconfig->EnumAdd("barcodesearchmode", sz, DB_CONFIGTARGET_ADF);
  for (const char* sz : {"entiredocument", "partialdocument"})
    if (!pdbconfig->EnumExists("barcodesearcharea", sz, DB_CONFIGTARGET_ADF))
      pdbconfig->EnumAdd("barcodesearcharea", sz, DB_CONFIGTARGET_ADF);
  pdbconfig->RangeSetMax("sheetwidth", 14400, DB_CONFIGTARGET_COMMON);
  pdbconfig->RangeSetMax("sheetheight", 40800, DB_CONFIGTARGET_COMMON);
  std::string strInquiry = "<reportinquiry>\n";
  for (const auto& block : kBlocks) {
    const std::string strBlock =
        std::string("\t\t<") + block[0] + ">" + block[1] + "</" + block[0] + ">\n";
    pdbconfig->SetString(block[0], strBlock.c_str(), DB_CONFIGTARGET_COMMON);
    strInquiry += strBlock;
  }
  return strInquiry + "</reportinquiry>\n";
}

// A sort manager of the model, announced.
CDbSorter* Announced(CDatabase* a_pdatabase, const std::string& a_strInquiry) {
  CDbSorter* p = new CDbSorter(a_pdatabase);
  if (p->Set(DB_SORTER_SELECT_ALL, DB_SORTER_DATATYPE_INQUIRY, a_strInquiry.c_str()) != DB_STS_SUCCESS ||
      p->LoadSorterDbConfig() != DB_STS_SUCCESS)
    __builtin_trap();
  return p;
}

// The sort manager as it stood after its announcement: every feature at its
// built-in default (its Cleanup) without a backup or profile copy, no edit
// and no command warning (Initialize), no report context. Its own lists,
// made from the announcement, only ever are read.
void PutBack(CDbSorter* a_pdbsorter) {
  for (int k = DB_SORTER_FEATURE_BARCODE; k <= DB_SORTER_FEATURE_SIZE; k++) {
    const EDB_SORTER_FEATURE e = (EDB_SORTER_FEATURE)k;
    CDbSortFeature* pfeature = a_pdbsorter->GetFeature(e);
    if (!pfeature || a_pdbsorter->Cleanup(e) != DB_STS_SUCCESS ||
        a_pdbsorter->Set(e, DB_SORTER_DATATYPE_PROFILE, nullptr) != DB_STS_SUCCESS)
      __builtin_trap();
    pfeature->DropBackupCopy();
  }
  a_pdbsorter->Initialize();
  a_pdbsorter->SetReportContext(SORTER_REPORTCONTEXT_NONE);
}

// Rule ids are the hexadecimal places, counts within the maxima.
template <class TFeature>
void CheckRules(CDbSorter* a_pdbsorter, EDB_SORTER_FEATURE a_e) {
  TFeature* p = static_cast<TFeature*>(a_pdbsorter->GetFeature(a_e));
  if (!p || p->GetRuleCount() < 0 || p->GetRuleCount() > p->GetMaxRules()) __builtin_trap();
  for (int i = 0; i < p->GetRuleCount(); i++) {
    char sz[16];
    snprintf(sz, sizeof sz, "%x", (unsigned)i);
    if (strcmp(p->GetRule(i)->GetSortMgrId(), sz) != 0) __builtin_trap();
  }
}

// Group and rule ids are the hexadecimal places, counts within the maxima.
void CheckBarcode(CDbSorter* a_pdbsorter) {
  CDbSortBarcode* p = static_cast<CDbSortBarcode*>(a_pdbsorter->GetFeature(DB_SORTER_FEATURE_BARCODE));
  if (!p || p->GetRuleGroupCount() < 0 || p->GetRuleGroupCount() > p->GetMaxRuleGroups()) __builtin_trap();
  char sz[16];
  for (int i = 0; i < p->GetRuleGroupCount(); i++) {
    CDbSortBarcodeRuleGroup* pgroup = p->GetRuleGroup(i);
    snprintf(sz, sizeof sz, "%x", (unsigned)i);
    if (strcmp(pgroup->GetSortMgrId(), sz) != 0) __builtin_trap();
    if (pgroup->GetRuleCount() < 0 || pgroup->GetRuleCount() > p->GetMaxRulesPerGroup()) __builtin_trap();
    for (int k = 0; k < pgroup->GetRuleCount(); k++) {
      snprintf(sz, sizeof sz, "%x", (unsigned)k);
      if (strcmp(pgroup->GetRuleAt(k)->GetSortMgrId(), sz) != 0) __builtin_trap();
    }
  }
}

// A text the sort manager returned, freed with its holder.
struct FreeText {
  void operator()(char* a_sz) const { OSMEMFREE(a_sz); }
};
using Text = std::unique_ptr<char, FreeText>;

const char* Of(const Text& a_text) { return a_text ? a_text.get() : ""; }

// After each command: no command is running, the edit state is one of its
// three values, ids and counts as above.
void CheckState(CDbSorter* a_pdbsorter) {
  if (a_pdbsorter->GetCurrentCommand() != 0) __builtin_trap();
  const int iEdit = a_pdbsorter->GetEditInProgress();
  if (iEdit != 0 && iEdit != 3 && iEdit != 5) __builtin_trap();
  CheckRules<CDbSortPatch>(a_pdbsorter, DB_SORTER_FEATURE_PATCH);
  CheckRules<CDbSortSize>(a_pdbsorter, DB_SORTER_FEATURE_SIZE);
  CheckBarcode(a_pdbsorter);
}

// After the input's commands: every plain form is accepted whole by a sort
// manager of the same model; patch and multifeed reload to themselves. Size
// rules fit their lengths to the rule before them while they are read, so a
// stored pair may move once and is then stable.
void CheckReload(CDbSorter* a_pdbsorter, CDbSorter* a_pdbsorterReload) {
  CDbSorter& dbsorter = *a_pdbsorterReload;
  Text atextPlain[4], atextFirst[4];
  for (int k = 0; k < 4; k++) {
    const EDB_SORTER_FEATURE e = (EDB_SORTER_FEATURE)(DB_SORTER_FEATURE_BARCODE + k);
    atextPlain[k].reset(a_pdbsorter->ReconstructXML(e, false));
    if (!*Of(atextPlain[k])) __builtin_trap();
  }
  // The commands are written into one buffer for the run.
  static std::string s_strSet;
  for (int pass = 0; pass < 2; pass++) {
    for (int k = 0; k < 4; k++) {
      const EDB_SORTER_FEATURE e = (EDB_SORTER_FEATURE)(DB_SORTER_FEATURE_BARCODE + k);
      const char* szIn = Of(pass == 0 ? atextPlain[k] : atextFirst[k]);
      s_strSet.assign("<sortmgrset>").append(szIn).append("</sortmgrset>");
      if (!*Of(Text(dbsorter.ProcessSortmgrSet(DB_SORTER_SELECT_ALL, s_strSet.c_str())))) __builtin_trap();
      Text textOut(dbsorter.ReconstructXML(e, false));
      const bool blExact = pass == 1 || e != DB_SORTER_FEATURE_SIZE;
      if (blExact && strcmp(Of(textOut), szIn) != 0) __builtin_trap();
      if (pass == 0) atextFirst[k] = std::move(textOut);
    }
  }
}

// The database, the sort manager the commands run on and the reloading one.
struct Fixture {
  Fixture() {
    const std::string strInquiry = ConfigureModel(&db.Db());
    pdbsorter = Announced(&db.Db(), strInquiry);
    pdbsorterReload = Announced(&db.Db(), strInquiry);
  }
  DbTestDatabase db;
  CDbSorter* pdbsorter = nullptr;
  CDbSorter* pdbsorterReload = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static Fixture* s_pfixture = new Fixture();
  CDbSorter& dbsorter = *s_pfixture->pdbsorter;
  const std::string strAll((const char*)a_pu8Data, a_sizetData);
  size_t i = 0;
  while (i <= strAll.size()) {
    size_t j = strAll.find('\0', i);
    if (j == std::string::npos) j = strAll.size();
    const std::string strCommand = strAll.substr(i, j - i);
    OSMEMFREE(dbsorter.ProcessSortmgrSend(strCommand.c_str()));
    CheckState(&dbsorter);
    i = j + 1;
  }
  CheckReload(&dbsorter, s_pfixture->pdbsorterReload);
  PutBack(&dbsorter);
  PutBack(s_pfixture->pdbsorterReload);
  return 0;
}
