// db_id_printerimageaddresslevel.cpp: the rules of PRINTERIMAGEADDRESSLEVEL.
#include "db_id_printerimageaddresslevel.h"

#include "db_rules.h"
#include "db_rules_printer.h"

namespace {

// Lays a hiding rule over the shared printer access. The shared rule sets the access first and
// this helper may then overwrite it, so the two must keep that order, both in the access pass and
// when the indexing format changes.
void HiddenOutsideImageAddressing(CDbDatum* a_p) {
  const int iFormat = DbRulePrinterValue(DB_ID_INDEXINGFORMAT, 0);
  // A format of 0 hides nothing.
  if (iFormat && iFormat != DB_ID_INDEXINGFORMAT_ENUM_IMAGEADDRESS) a_p->SetAccess(DB_ACCESS_READWRITEHIDDEN);
}

}  // namespace

EOSSTS CPRINTERIMAGEADDRESSLEVEL::FixAccess() {
  DbRulePrinterAccess(this);
  HiddenOutsideImageAddressing(this);
  return DB_STS_SUCCESS;
}

EOSSTS CPRINTERIMAGEADDRESSLEVEL::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  // Handled before the list below, since this change needs the new format's value handed to the
  // database and then the hiding rule again.
  if (m.iId == DB_ID_INDEXINGFORMAT) {
    if (GetDatabase()) GetDatabase()->FixAccessPrinterDatum(this, DB_ID_INDEXINGFORMAT, m.iValue);
    HiddenOutsideImageAddressing(this);
    return DB_STS_SUCCESS;
  }
  return DbRulePrinterModifiedIn({DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE, DB_ID_PRINTERENABLED, DB_ID_PRINTERTEST,
                                  DB_ID_PRINTONIMAGEFRONT, DB_ID_PRINTONIMAGEREAR},
                                 &m)
             ? FixAccess()
             : DB_STS_SUCCESS;
}

EOSSTS CPRINTERIMAGEADDRESSLEVEL::FixDefault() {
  if (DbRuleFeatureGateOnIa(this)) DbRulePrinterGate(this);
  return DB_STS_SUCCESS;
}
