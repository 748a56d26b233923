// Fuzz target: any reply of the image-processing component parsed by
// CReportImage into a settings database, as CDevTapir does with what the
// component (or its host process) sends back. No log: the parser's error
// lines would only time the disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db_cdatabase.h"
#include "dev_creportimage.h"
#include "os_barecfg.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  static BareCfg* s_pcfg = new BareCfg();
  static CDatabase* s_pdatabase = new CDatabase();
  static CReportImage* s_preportimage = new CReportImage(s_pdatabase);
  (void)s_posmem;
  (void)s_pcfg;
  std::string strReply((const char*)a_pu8Data, a_sizetData);
  EDBID_FIRMWARE edbidfirmware = a_sizetData % 2 ? DB_ID_FIRMWARE_ENUM_ADF : DB_ID_FIRMWARE_ENUM_FLATBED;
  (void)s_preportimage->Process(strReply.c_str(), edbidfirmware, s_pdatabase);
  (void)s_preportimage->GetStatus();
  (void)CReportImage::ProcessStatus(strReply.c_str());
  return 0;
}
