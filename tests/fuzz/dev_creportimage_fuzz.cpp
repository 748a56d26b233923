// Fuzz target: any reply of the image-processing component parsed by
// CReportImage into a settings database, as CDevTapir does with what the
// component (or its host process) sends back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db_testdb.h"
#include "dev_creportimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static DbTestDatabase* s_pdb = new DbTestDatabase();
  static CReportImage* s_preportimage = new CReportImage(&s_pdb->Db());
  std::string strReply((const char*)a_pu8Data, a_sizetData);
  EDBID_FIRMWARE edbidfirmware = a_sizetData % 2 ? DB_ID_FIRMWARE_ENUM_ADF : DB_ID_FIRMWARE_ENUM_FLATBED;
  (void)s_preportimage->Process(strReply.c_str(), edbidfirmware, &s_pdb->Db());
  (void)s_preportimage->GetStatus();
  (void)CReportImage::ProcessStatus(strReply.c_str());
  return 0;
}
