// Fuzz target: custom page sizes of any shape in the configuration (one
// value per line, keys N00-N50), loaded into the size table and converted
// back and forth; the first 36 bytes also give a rotated frame to judge.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db_cdbframe.h"
#include "os_barecfg.h"
#include "os_coscfg_keys.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static BareCfg* s_pbarecfg = new BareCfg();
  std::vector<std::string> vValues;
  std::string strText((const char*)a_pu8Data, a_sizetData);
  for (size_t sizetAt = 0; sizetAt <= strText.size() && vValues.size() < 60;) {
    size_t sizetEnd = strText.find('\n', sizetAt);
    if (sizetEnd == std::string::npos) sizetEnd = strText.size();
    vValues.push_back(strText.substr(sizetAt, sizetEnd - sizetAt));
    sizetAt = sizetEnd + 1;
  }
  // More values than keys: the store refuses the keys beyond N50.
  for (unsigned u = 0; u < 60; u++)
    s_pbarecfg->Set(OS_CFGSECTION_SUPPORTEDSIZES, OS_CFGTAG_N0 + u, u < vValues.size() ? vValues[u].c_str() : nullptr);

  CDbFrame dbframe;
  dbframe.LoadCustomSupportedSizes();
  // The values live in vValues only for this run.
  for (unsigned u = 0; u < 60; u++) s_pbarecfg->Set(OS_CFGSECTION_SUPPORTEDSIZES, OS_CFGTAG_N0 + u, nullptr);
  for (int i = -1; i <= DB_SUPPORTEDSIZES_RECORDS; i++) {
    const int iWidth = dbframe.Cvt1200FromSupportedSizes(i, true, 14400, 31200, DB_ID_FRAMEWIDTH);
    const int iHeight = dbframe.Cvt1200FromSupportedSizes(i, true, 14400, 31200, DB_ID_FRAMEHEIGHT);
    (void)dbframe.Cvt1200FromSupportedSizes(i, true, 14400, 31200, DB_ID_FRAMEXOFFSET);
    (void)dbframe.SupportedSizesFromCurrentFrame(0, 0, iWidth, iHeight);
  }
  if (a_sizetData >= 9 * sizeof(int32_t)) {
    int32_t ai[9];
    memcpy(ai, a_pu8Data, sizeof ai);
    (void)dbframe.IsValidFrame(ai[0], ai[1], ai[2], ai[3], ai[4], ai[5], ai[6], ai[7], ai[8]);
    (void)dbframe.GetMaxHeight(ai[0], ai[1], ai[2], ai[3], ai[4]);
  }
  return 0;
}
