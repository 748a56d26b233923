// Fuzz target: arbitrary sorting blocks of a scanner's inquiry. The input,
// split at NUL bytes, gives the blocks "sortbarcode", "sortmultifeed",
// "sortpatch" and "sortsize" of the model configuration and the inquiry
// text handed to the sort manager; then its own configuration is built and
// every existing feature must report and give its plain form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db_cdbconfig.h"
#include "db_cdbsorter.h"
#include "db_testdb.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static DbTestDatabase* s_pdb = new DbTestDatabase();
  CDatabase* pdatabase = &s_pdb->Db();
  const char* const aszBlock[] = {"sortbarcode", "sortmultifeed", "sortpatch", "sortsize"};
  const std::string strAll((const char*)a_pu8Data, a_sizetData);
  std::string astrPart[5];
  size_t i = 0;
  for (int k = 0; k < 5 && i <= strAll.size(); k++) {
    size_t j = k == 4 ? std::string::npos : strAll.find('\0', i);
    if (j == std::string::npos) j = strAll.size();
    astrPart[k] = strAll.substr(i, j - i);
    i = j + 1;
  }
  for (int k = 0; k < 4; k++)
    pdatabase->GetDbConfig()->SetString(aszBlock[k], astrPart[k].empty() ? nullptr : astrPart[k].c_str(),
                                        DB_CONFIGTARGET_COMMON);
  CDbSorter dbsorter(pdatabase);
  // The inquiry text names the features to make; the blocks carry their lists.
  const std::string strInquiry = astrPart[4] + "<sortmultifeed>";
  dbsorter.Set(DB_SORTER_SELECT_ALL, DB_SORTER_DATATYPE_INQUIRY, strInquiry.c_str());
  dbsorter.LoadSorterDbConfig();
  dbsorter.LoadSorterDbConfig();
  for (int e = DB_SORTER_FEATURE_BARCODE; e <= DB_SORTER_FEATURE_SIZE; e++) {
    if (!dbsorter.FeatureExists((EDB_SORTER_FEATURE)e)) continue;
    char* szReport = dbsorter.ReconstructXML((EDB_SORTER_FEATURE)e, true);
    char* szPlain = dbsorter.ReconstructXML((EDB_SORTER_FEATURE)e, false);
    if (!szReport || !szPlain) __builtin_trap();
    OSMEMFREE(szReport);
    OSMEMFREE(szPlain);
  }
  return 0;
}
