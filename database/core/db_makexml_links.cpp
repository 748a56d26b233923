// db_makexml_links.cpp: the decisions the device-configuration builders take
// from the frame and sorter rules, in the few lines that the builders need;
// the sorter is not part of this library yet, so no sorting feature exists.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_makexml.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

int DbXmlCroppingForPreview(CDatabase*, int a_iCroppingMode) {
  switch (a_iCroppingMode) {
    case 1: case 3: case 9: return 1;
    case 2: case 5: case 7: return 2;
    default: return a_iCroppingMode;
  }
}

bool DbXmlSorterFeatureExists(CDatabase*, int) { return false; }

char* DbXmlSorterReconstructXml(CDatabase*, int) { return nullptr; }

const char* DbXmlSorterFeatureName(CDatabase*, int a_iFeature) {
  static const char* const s_aszName[DB_SORTER_FEATURES] = {"barcode", "multifeed", "patch", "size"};
  return a_iFeature >= 1 && a_iFeature <= DB_SORTER_FEATURES ? s_aszName[a_iFeature - 1] : "";
}

EOSSTS DbXmlPassThroughTask(COsXmlTask* a_posxmltask, const char* a_szText, const char* a_szFeature) {
  a_posxmltask->StartTask(0, 0, nullptr);
  // A cut configuration would set the device up wrongly: the text goes whole or not at all.
  const size_t sizetText = strlen(a_szText);
  const size_t sizetClose = sizeof "</task>\n";
  if (a_posxmltask->Size() + sizetText + sizetClose > DB_MAKEXMLTASKSIZE) {
    OSLOG(OS_LOG_ERROR, "<%s> is too large for the device task...%zu", a_szFeature, sizetText);
    a_posxmltask->Clear();
    return DB_STS_REFUSED;
  }
  a_posxmltask->AddPassThrough(a_szText, 0, 0);
  a_posxmltask->FinalizeTask(false);
  return OS_STS_SUCCESS;
}
