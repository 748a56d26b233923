// db_id_powerofftimeoutenabled.h: POWEROFFTIMEOUTENABLED, whether the
// scanner powers off after its time-out (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CPOWEROFFTIMEOUTENABLED : public CDbEnum {
 public:
  ~CPOWEROFFTIMEOUTENABLED() override {}
  // Readwrite while POWEROFFTIMEOUT is supported, else access 0 (nothing at
  // access 0).
  EOSSTS FixAccess() override;
  // Access 0 without the model's "powerofftimeoutenabled"; no base rules.
  EOSSTS FixDefault() override;
};
