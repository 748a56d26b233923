// Fuzz target: sequences of arbitrary sortmgr commands (the input split at
// NUL bytes) on a sort manager whose inquiry announces multifeed sorting.
// After each command: no command is running, the edit state is one of its
// three values, and the plain form of every feature reloads to itself in a
// fresh sort manager of the same model.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "db_cdbconfig.h"
#include "db_cdbsorter.h"
#include "db_testdb.h"
#include "os_cosmem.h"

namespace {

const char kInquiry[] =
    "<reportinquiry>\n\t\t<sortmultifeed><enum><id>sortmultifeedpaperdestination</id><value>uppertray</value>"
    "<value>lowertray</value><value>rearexit</value></enum></sortmultifeed>\n</reportinquiry>\n";

void Announce(CDatabase* a_pdatabase, CDbSorter* a_pdbsorter) {
  a_pdatabase->GetDbConfig()->SetString(
      "sortmultifeed",
      "\t\t<sortmultifeed><enum><id>sortmultifeedpaperdestination</id><value>uppertray</value>"
      "<value>lowertray</value><value>rearexit</value></enum></sortmultifeed>\n",
      DB_CONFIGTARGET_COMMON);
  if (a_pdbsorter->Set(DB_SORTER_SELECT_ALL, DB_SORTER_DATATYPE_INQUIRY, kInquiry) != DB_STS_SUCCESS ||
      a_pdbsorter->LoadSorterDbConfig() != DB_STS_SUCCESS)
    __builtin_trap();
}

std::string Take(char* a_sz) {
  std::string str = a_sz ? a_sz : "";
  OSMEMFREE(a_sz);
  return str;
}

void CheckInvariants(CDatabase* a_pdatabase, CDbSorter* a_pdbsorter) {
  if (a_pdbsorter->GetCurrentCommand() != 0) __builtin_trap();
  const int iEdit = a_pdbsorter->GetEditInProgress();
  if (iEdit != 0 && iEdit != 3 && iEdit != 5) __builtin_trap();
  const std::string strPlain = Take(a_pdbsorter->GetAll(DB_SORTER_DATATYPE_CURRENT, false));
  CDbSorter dbsorter(a_pdatabase);
  Announce(a_pdatabase, &dbsorter);
  const std::string strSet = "<sortmgrset>" + strPlain + "</sortmgrset>";
  if (!strPlain.empty() && !Take(dbsorter.ProcessSortmgrSet(DB_SORTER_SELECT_ALL, strSet.c_str())).size())
    __builtin_trap();
  if (Take(dbsorter.GetAll(DB_SORTER_DATATYPE_CURRENT, false)) != strPlain) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static DbTestDatabase* s_pdb = new DbTestDatabase();
  CDatabase* pdatabase = &s_pdb->Db();
  CDbSorter dbsorter(pdatabase);
  Announce(pdatabase, &dbsorter);
  const std::string strAll((const char*)a_pu8Data, a_sizetData);
  size_t i = 0;
  while (i <= strAll.size()) {
    size_t j = strAll.find('\0', i);
    if (j == std::string::npos) j = strAll.size();
    const std::string strCommand = strAll.substr(i, j - i);
    OSMEMFREE(dbsorter.ProcessSortmgrSend(strCommand.c_str()));
    CheckInvariants(pdatabase, &dbsorter);
    i = j + 1;
  }
  return 0;
}
