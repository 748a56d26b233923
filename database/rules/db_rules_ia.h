// db_rules_ia.h: the forwarders of the image-address, indexing, batch and
// patch settings to the database's image-address rules (CDbIa), with the
// fallback each operation takes on a database without them: FixDefault
// access 0, FixAccess, FixCurrent and Validate accept and do nothing,
// MakeXml writes nothing.
#pragma once

#include "db_cdbdatum.h"

EOSSTS DbRuleIaFixDefault(CDbDatum* a_pdbdatum);
EOSSTS DbRuleIaFixAccess(CDbDatum* a_pdbdatum);
EOSSTS DbRuleIaFixCurrent(CDbDatum* a_pdbdatum);
EOSSTS DbRuleIaValidate(CDbDatum* a_pdbdatum, EDBID_WINDOW a_edbidwindow, int a_iValue);
EOSSTS DbRuleIaValidate(CDbDatum* a_pdbdatum, EDBID_WINDOW a_edbidwindow, const char* a_szText);
EOSSTS DbRuleIaMakeXml(CDbDatum* a_pdbdatum, long a_lValue, EDBDEVICEDATA a_edbdevicedata);
// With image-address rules the container's base FixDefault, else access 0.
EOSSTS DbRuleIaBaseFixDefault(CDbDatum* a_pdbdatum);

// A setting whose FixDefault, FixAccess and FixCurrent all go to the
// image-address rules (TBase: its container).
template <class TBase>
class CDbIaRules : public TBase {
 public:
  ~CDbIaRules() override {}
  EOSSTS FixDefault() override { return DbRuleIaFixDefault(this); }
  EOSSTS FixAccess() override { return DbRuleIaFixAccess(this); }
  EOSSTS FixCurrent() override { return DbRuleIaFixCurrent(this); }
};
