// The model default pass (FixDefaultAll) for the simulated duplex model
// SIMDUPLEX1 and the printing model SIMPRINT1 of the shipped DBCONFIG, over a database in which every
// setting of the lookup table is present with its full value list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "os_cosmem.h"
#include "os_cosresource.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);

// The text between a_strStart and a_strEnd from a_sizetAt on ("" when absent);
// a_sizetAt moves behind a_strEnd.
std::string Between(const std::string& a_str, const std::string& a_strStart, const std::string& a_strEnd,
                    size_t* a_psizetAt, size_t a_sizetLimit) {
  const size_t sizetFrom = a_str.find(a_strStart, *a_psizetAt);
  if (sizetFrom == std::string::npos || sizetFrom >= a_sizetLimit) return "";
  const size_t sizetTo = a_str.find(a_strEnd, sizetFrom + a_strStart.size());
  if (sizetTo == std::string::npos || sizetTo >= a_sizetLimit) return "";
  *a_psizetAt = sizetTo + a_strEnd.size();
  return a_str.substr(sizetFrom + a_strStart.size(), sizetTo - sizetFrom - a_strStart.size());
}

// Puts the ranges, enumerations and supported ids of the model's inquiry
// into the configuration, the derived items beside them.
void LoadModel(CDatabase& a_db, const char* a_szModel) {
  COsResource r;
  if (r.Open(QVM_DRIVER_SO, "DBCONFIG", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) abort();
  const std::string strAll(static_cast<const char*>(r.GetPointer()), (size_t)r.GetSize());
  r.Close();
  size_t sizetAt = 0;
  const std::string strBlock = Between(strAll, std::string("<") + a_szModel + ">",
                                       std::string("</") + a_szModel + ">", &sizetAt, strAll.size());
  for (const char* szKind : {"enum", "range", "supported"}) {
    size_t sizet = 0;
    for (std::string strItem; !(strItem = Between(strBlock, std::string("<") + szKind + ">",
                                                  std::string("</") + szKind + ">", &sizet, strBlock.size()))
                                    .empty();) {
      size_t sizetItem = 0;
      std::string strId = Between(strItem, "<id>", "</id>", &sizetItem, strItem.size());
      if (std::string(szKind) == "supported") {
        for (size_t sizetId = 0; !(strId = Between(strItem, "<id>", "</id>", &sizetId, strItem.size())).empty();)
          a_db.ConfigAdd(strId.c_str(), DB_CONFIGTARGET_COMMON);
      } else if (std::string(szKind) == "enum") {
        for (std::string strValue; !(strValue = Between(strItem, "<value>", "</value>", &sizetItem, strItem.size())).empty();)
          a_db.ConfigEnumAdd(strId.c_str(), strValue.c_str(), DB_CONFIGTARGET_COMMON);
      } else {
        const std::string strMin = Between(strItem, "<rangemin>", "</rangemin>", &sizetItem, strItem.size());
        const std::string strMax = Between(strItem, "<rangemax>", "</rangemax>", &sizetItem, strItem.size());
        for (EDBCONFIGTARGET e : {DB_CONFIGTARGET_COMMON, DB_CONFIGTARGET_ADF}) {
          a_db.ConfigRangeSetMin(strId.c_str(), strtoull(strMin.c_str(), nullptr, 10), e);
          a_db.ConfigRangeSetMax(strId.c_str(), strtoull(strMax.c_str(), nullptr, 10), e);
        }
      }
    }
  }
  a_db.ConfigAdd("model", DB_CONFIGTARGET_ADF);
  a_db.ConfigAdd("duplex", DB_CONFIGTARGET_COMMON);
}

// Every window-0 object with a lookup record gets its container's state:
// the whole value list, a 0-40800 range or a 63-character text.
void MakeEverySettingPresent() {
  for (int i = 1; i <= 318; i++) {
    for (int b = 1; b <= 5; b++) {
      CDbDatum* p = CDbDatum::Slot(0, i, b);
      const DbLookup2* pdblookup2 = p ? p->GetLookup() : nullptr;
      if (!pdblookup2) continue;
      if (CDbEnum* pdbenum = dynamic_cast<CDbEnum*>(p)) {
        const int iFirst = pdblookup2->i32EnumCount > 0 ? (int)pdblookup2->pdblookup2enum[0].u32Value : 1;
        pdbenum->InitEnumLong((EDBID)i, (EDBBIN)b, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, iFirst, iFirst);
        for (int k = 0; k < pdblookup2->i32EnumCount; k++) {
          pdbenum->AddDefaultItem((int)pdblookup2->pdblookup2enum[k].u32Value);
          pdbenum->AddCurrentItem((int)pdblookup2->pdblookup2enum[k].u32Value);
        }
      } else if (CDbRange* pdbrange = dynamic_cast<CDbRange*>(p)) {
        pdbrange->InitRangeLong((EDBID)i, (EDBBIN)b, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 0, 0, 40800, 12,
                                0, 0, 40800, 12);
      } else if (CDbString* pdbstring = dynamic_cast<CDbString*>(p)) {
        pdbstring->InitString((EDBID)i, (EDBBIN)b, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 63, "", "", "", "");
      }
    }
  }
}

int CountPresent() {
  int iCount = 0;
  for (CDbDatum* p = CDbDatum::DbDatumFindFirst(); p; p = CDbDatum::DbDatumFindNext(p)) iCount++;
  return iCount;
}

// Aim for the printing model: at most 5 ms.
void BM_FixDefaultAll(benchmark::State& a_state, const char* a_szModel) {
  (void)s_posmem;
  CDatabase db;
  db.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, QVM_DRIVER_SO, false);
  LoadModel(db, a_szModel);
  MakeEverySettingPresent();
  db.FixDefaultAll();
  a_state.counters["settings"] = CountPresent();
  for (auto _ : a_state) db.FixDefaultAll();
}
BENCHMARK_CAPTURE(BM_FixDefaultAll, SimDuplex1, "SIMDUPLEX1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FixDefaultAll, SimPrint1, "SIMPRINT1")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
