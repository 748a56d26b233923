// db_id_xfercount.cpp: the rules of XFERCOUNT.
#include "db_id_xfercount.h"

#include "db_rules.h"
#include "db_rules_cfgkeys.h"
#include "db_rules_transport.h"
#include "os_coslog.h"

// Limits the images of a scan and works out which count the scanner is told. Access and reactions
// come from the count rules, with the sheet count as the partner setting. In MakeXml the first
// case that applies wins: preview, then flatbed, then sheet count, then the forced or own value.
EOSSTS CXFERCOUNT::FixAccess() {
  return DbRuleCountAccess(this, DbRuleFound(DB_ID_PAPERSOURCE), DB_ACCESS_READWRITEDISABLED);
}

EOSSTS CXFERCOUNT::FixCurrent() { return DbRuleCountReact(this, DB_ID_PAGECOUNT); }

EOSSTS CXFERCOUNT::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  if (DbRuleFoundValue(DB_ID_PREVIEWMODE, 0) == DB_ID_PREVIEWMODE_ENUM_TRUE) {
    int iCameras = 0;
    // With only the two colour cameras enabled the count sent is 2.
    for (int iBin = DB_BIN_BITONAL_FRONT; iBin <= DB_BIN_COLOR_REAR; iBin++)
      iCameras += pdatabase->GetCameraEnable(iBin) ? 1 : 0;
    if (!iCameras) {
      OSLOG(OS_LOG_ASSERT, "There are no cameras enabled...");
      return DB_STS_SUCCESS;
    }
    return CDbRange::MakeXml(iCameras, a_edbdevicedata);
  }
  if (TestDbState(DB_STATE_NOFLATBED) || pdatabase->NeedScanFromFlatbed(false))
    return CDbRange::MakeXml(0, a_edbdevicedata);
  // A sheet count has written the image count (a missing one counts as 0).
  if (DbRuleFoundValue(DB_ID_PAGECOUNT, 0) > 0) return DB_STS_SUCCESS;
  // A forced count of 0 or below is ignored and a_lValue is sent.
  const long lForced = DbRuleCfgNumber(DB_RULECFG_SECTION, DB_RULECFG_FORCEIMAGECOUNT);
  return CDbRange::MakeXml(lForced >= 1 ? lForced : a_lValue, a_edbdevicedata);
}
