// db_rules_makexml.cpp: what the setting classes add to the device
// configuration beyond their container's element.
#include <cstdint>

#include "db_rules.h"
#include "os_cosxmltask.h"

long DbRulePreviewValue(CDbDatum* a_p, long a_lValue, bool a_blAlsoNotReadWrite) {
  CDbDatum* pPreview = DbRulePresent(DB_ID_PREVIEWMODE, DB_BIN_MACHINE);
  if (pPreview && pPreview->GetCurrentLong() == DB_ID_PREVIEWMODE_ENUM_TRUE) return 1;
  if (a_blAlsoNotReadWrite && a_p && a_p->GetAccess() != DB_ACCESS_READWRITE) return 1;
  return a_lValue;
}

EOSSTS DbRuleOwnElement(CDbDatum* a_p, const char* a_szName, const char* a_szText, EDBDEVICEDATA a_edbdevicedata) {
  if (!a_p || !a_szName || !a_szText) return DB_STS_SUCCESS;
  if (!CDbDatum::DeviceDataMeets(a_p->GetDeviceData(), a_edbdevicedata)) return DB_STS_SUCCESS;
  CDbMakeXml* pdbmakexml = CDbDatum::GetDbMakeXml();
  COsXmlTask* posxmltask = pdbmakexml ? pdbmakexml->GetTask() : nullptr;
  // Texts may come from the device or the user: markup goes as CDATA.
  if (posxmltask) posxmltask->AddArgumentCheck(a_szName, a_szText);
  return DB_STS_SUCCESS;
}
