// db_id_pagecount.cpp: the rules of PAGECOUNT.
#include "db_id_pagecount.h"

#include "db_rules.h"
#include "db_rules_cfgkeys.h"
#include "db_rules_transport.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

void Element(CDbDatum* a_p, const char* a_szName, long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  // Room for an int in base 10 with its sign and terminator, 12 characters at most.
  char szNumber[24];
  COsString::SStrFromNum((int)a_lValue, szNumber, sizeof szNumber, 10);
  DbRuleOwnElement(a_p, a_szName, szNumber, a_edbdevicedata);
}

}  // namespace

EOSSTS CPAGECOUNT::FixAccess() {
  return DbRuleCountAccess(this, DbRulePresent(DB_ID_PAPERSOURCE, DB_BIN_MACHINE), DB_ACCESS_DISABLED);
}

EOSSTS CPAGECOUNT::FixCurrent() { return DbRuleCountReact(this, DB_ID_XFERCOUNT); }

EOSSTS CPAGECOUNT::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  const long lForced = DbRuleCfgNumber(DB_RULECFG_SECTION, DB_RULECFG_FORCESHEETCOUNT);
  const bool blOwnScan = TestDbState(DB_STATE_NOFLATBED);
  // A preview, a scan in the no-flatbed state and a scan from the flatbed all count as not from
  // the feeder.
  const bool blFeeder = DbRuleFoundValue(DB_ID_PREVIEWMODE, 0) != DB_ID_PREVIEWMODE_ENUM_TRUE && !blOwnScan &&
                        !pdatabase->NeedScanFromFlatbed(false);
  // The scanner counts sheets itself.
  if (pdatabase->ConfigExists("sheetcount", DB_CONFIGTARGET_COMMON)) {
    const long lSheets = blOwnScan ? 0 : a_lValue;
    Element(this, "sheetcount", lForced >= 1 ? lForced : lSheets, a_edbdevicedata);
    // The sheet count carries the limit, so the image count is sent as 0, and the return keeps a
    // second "imagecount" from following below. A value of 5 with nothing forced sends 5 sheets
    // and 0 images.
    if ((lForced >= 1 || lSheets >= 1) && blFeeder) {
      Element(this, "imagecount", 0, a_edbdevicedata);
      return DB_STS_SUCCESS;
    }
  }
  if (a_lValue == 0 || !blFeeder) return DB_STS_SUCCESS;
  const int iImages = pdatabase->GetOutputImageCountGivenPageCount((int)a_lValue);
  // With no images per page the limit cannot be put in images, so no element is sent and the scan
  // setup still succeeds.
  if (iImages == 0) {
    OSLOG(OS_LOG_ASSERT, "There are no cameras enabled...");
    return DB_STS_SUCCESS;
  }
  Element(this, "imagecount", lForced > 0 ? lForced : iImages, a_edbdevicedata);
  return DB_STS_SUCCESS;
}
