// db_id_stamptextindexdigits.h: STAMPTEXTINDEXDIGITS, the digits of the
// stamp counter in the stamp text (1 to 9).
#pragma once

#include "db_cdbrange.h"

class CSTAMPTEXTINDEXDIGITS : public CDbRange {
 public:
  ~CSTAMPTEXTINDEXDIGITS() override {}
  // Readwrite while STAMPTEXT is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again when STAMPTEXT changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
  // The range check, then the stamp text with these digits must fit.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};
