// db_id_printertimeformat.h: PRINTERTIMEFORMAT, the form of the printed
// time.
#pragma once

#include "db_cdbenum.h"

class CPRINTERTIMEFORMAT : public CDbEnum {
 public:
  ~CPRINTERTIMEFORMAT() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The model's "printertimeformat" list, then the base rules; access 0
  // without it.
  EOSSTS FixDefault() override;
  // The list check, then the print string must still compose with it.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};
