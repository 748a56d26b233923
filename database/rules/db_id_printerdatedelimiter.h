// db_id_printerdatedelimiter.h: PRINTERDATEDELIMITER, the character between
// the parts of the printed date.
#pragma once

#include "db_cdbenum.h"

class CPRINTERDATEDELIMITER : public CDbEnum {
 public:
  ~CPRINTERDATEDELIMITER() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The imprinter gate; no base rules.
  EOSSTS FixDefault() override;
  // The list check, then the print string must still compose with it.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};
