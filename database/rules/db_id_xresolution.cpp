// db_id_xresolution.cpp: the rules of XRESOLUTION.
#include "db_id_xresolution.h"

#include "db_rules.h"
#include "db_rules_image.h"

// Swaps in a fixed resolution for a normal-quality preview, only in what is sent: a_lValue is a
// local copy, so the stored setting keeps its value.
EOSSTS CXRESOLUTION::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  if (DbRuleInPreview()) {
    CDbDatum* pQuality = DbRulePresent(DB_ID_PREVIEWQUALITY, DB_BIN_MACHINE);
    if (!pQuality || pQuality->GetCurrentLong() == DB_ID_PREVIEWQUALITY_ENUM_NORMAL)
      a_lValue = DbRuleLearningDropout() ? DB_ID_XRESOLUTION_ENUM_200_DPI : DB_ID_XRESOLUTION_ENUM_150_DPI;
  }
  return CDbEnum::MakeXml(a_lValue, a_edbdevicedata);
}
