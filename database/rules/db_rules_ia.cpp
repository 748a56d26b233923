// db_rules_ia.cpp: the image-address forwarders.
#include "db_rules_ia.h"

#include "db_cdatabase.h"
#include "db_cdbenum.h"
#include "db_cdbdatum_state.h"
#include "db_cdbia.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_container.h"

namespace {

// Passes the fix, validate and XML steps of a setting on to the database's CDbIa object. Ia
// fetches that object afresh on each call, so nothing is cached here, and without it each
// forwarder takes its own fallback. CDbIaRules routes a container's three fix steps through these
// functions, while DbRuleIaBaseFixDefault uses the object only as a presence test and then runs
// the container's own default.
CDbIa* Ia() {
  CDatabase* pdatabase = DbTableDatabase();
  return pdatabase ? pdatabase->GetDbIa() : nullptr;
}

}  // namespace

EOSSTS DbRuleIaFixDefault(CDbDatum* a_p) {
  if (CDbIa* pdbia = Ia()) return pdbia->FixDefault(a_p);
  if (a_p) a_p->SetAccess(DB_ACCESS_UNDEFINED);
  return DB_STS_SUCCESS;
}

EOSSTS DbRuleIaFixAccess(CDbDatum* a_p) {
  CDbIa* pdbia = Ia();
  return pdbia ? pdbia->FixAccess(a_p) : DB_STS_SUCCESS;
}

EOSSTS DbRuleIaFixCurrent(CDbDatum* a_p) {
  CDbIa* pdbia = Ia();
  return pdbia ? pdbia->FixCurrent(a_p) : DB_STS_SUCCESS;
}

EOSSTS DbRuleIaValidate(CDbDatum* a_p, EDBID_WINDOW a_edbidwindow, int a_iValue) {
  CDbIa* pdbia = Ia();
  return pdbia ? pdbia->Validate(a_p, a_edbidwindow, a_iValue) : DB_STS_SUCCESS;
}

EOSSTS DbRuleIaValidate(CDbDatum* a_p, EDBID_WINDOW a_edbidwindow, const char* a_szText) {
  CDbIa* pdbia = Ia();
  return pdbia ? pdbia->Validate(a_p, a_edbidwindow, a_szText) : DB_STS_SUCCESS;
}

EOSSTS DbRuleIaMakeXml(CDbDatum* a_p, long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  if (CDbIa* pdbia = Ia()) pdbia->MakeXml(a_p, a_lValue, a_edbdevicedata);
  return DB_STS_SUCCESS;
}

EOSSTS DbRuleIaBaseFixDefault(CDbDatum* a_p) {
  if (!Ia()) {
    if (a_p) a_p->SetAccess(DB_ACCESS_UNDEFINED);
    return DB_STS_SUCCESS;
  }
  // The container kind is found by trying each conversion in turn. The qualified calls skip
  // virtual dispatch, so an override calling this helper is not entered again; a setting of none
  // of the three kinds fails.
  if (CDbEnum* p = DbAsEnum(a_p)) return p->CDbEnum::FixDefault();
  if (CDbRange* p = DbAsRange(a_p)) return p->CDbRange::FixDefault();
  if (CDbString* p = DbAsString(a_p)) return p->CDbString::FixDefault();
  return DB_STS_FAIL;
}
