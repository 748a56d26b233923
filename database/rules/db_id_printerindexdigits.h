// db_id_printerindexdigits.h: PRINTERINDEXDIGITS, how many digits the
// printed index counter has.
#pragma once

#include "db_cdbrange.h"

class CPRINTERINDEXDIGITS : public CDbRange {
 public:
  ~CPRINTERINDEXDIGITS() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The imprinter gate; no base rules.
  EOSSTS FixDefault() override;
  // The range check, then the print string must still compose with it.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};
