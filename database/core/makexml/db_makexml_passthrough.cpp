// db_makexml_passthrough.cpp: the task that carries a sorter's
// configuration text to the device library unchanged.
#include <cstring>

#include "db_cdbdatum.h"
#include "db_makexml.h"
#include "os_coslog.h"
#include "os_cosxmltask.h"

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
