// Fuzz target: a device image report as the scan thread gets it from
// getoutput, through what the scan reads of it without a device: the image
// queue (push, the end-of-sheet check, pop), the blank-image test, the
// caller's getoutput (unwrapping, the end-of-sheet mark, statistics) and the
// image end it owes. The first byte picks the status the report is queued
// with, what follows it and the caller's buffer; the rest is the report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "dev_cdevscan.h"
#include "dev_cimgqueue.h"
#include "os_barecfg.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  static BareCfg* s_pcfg = new BareCfg();
  static CDatabase* s_pdatabase = [] {
    CDatabase* p = new CDatabase();
    p->ConfigAdd("endofsheetreportimage", DB_CONFIGTARGET_FLATBED);
    return p;
  }();
  static CDevScan* s_pdevscan = new CDevScan(nullptr, s_pdatabase, nullptr, nullptr);
  (void)s_posmem;
  (void)s_pcfg;
  if (a_sizetData == 0) return 0;
  const uint8_t u8Choice = a_pu8Data[0];
  const std::string strReport((const char*)a_pu8Data + 1, a_sizetData - 1);
  (void)s_pdevscan->DiscardBlankImage(strReport.c_str());
  // The output queue and the queue of the image ends the caller owes.
  CImgQueue* pimgqueueOutput = s_pdevscan->GetQueue(0);
  CImgQueue* pimgqueueExpected = s_pdevscan->GetQueue(1);
  const EDEVSTS edevsts = (u8Choice & 0x80) ? DEV_STS_USERINPUT : DEV_STS_SUCCESS;
  pimgqueueOutput->Push(edevsts, strReport.c_str(), nullptr, nullptr, false, false);
  pimgqueueExpected->Push(DEV_STS_ENDOFOUTPUT, strReport.c_str(), strReport.c_str(), nullptr, false, false);
  if (u8Choice & 0x40) pimgqueueOutput->Push(DEV_STS_ENDOFSHEET, nullptr, nullptr, nullptr, false, false);
  (void)pimgqueueOutput->IsFull(u8Choice & 7);
  (void)pimgqueueOutput->CheckEndOfSheetStatus((u8Choice & 0x10) != 0, (u8Choice & 0x20) != 0);
  static char s_szOut[65536];
  const int iOutSize = (u8Choice & 0x08) ? 64 : (int)sizeof(s_szOut);
  int iImage, iPage, iPageImage;
  while (s_pdevscan->GetOutput(s_szOut, iOutSize, &iImage, &iPage, &iPageImage) != DEV_STS_NOIMAGEAVAILABLE) {
  }
  s_pdevscan->ImageEnd(strReport.c_str(), false, false);
  pimgqueueExpected->ResetAll();
  pimgqueueOutput->ResetAll();
  return 0;
}
