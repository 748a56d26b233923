// db_id_transporttimeoutresponse.h: TRANSPORTTIMEOUTRESPONSE, what the
// feeder does when its wait for paper runs out.
#pragma once

#include "db_cdbenum.h"

class CTRANSPORTTIMEOUTRESPONSE : public CDbEnum {
 public:
  ~CTRANSPORTTIMEOUTRESPONSE() override {}
  // Readwrite while ADFTIMEOUTENABLED is true, else disabled.
  EOSSTS FixAccess() override;
  // The access again after ADFTIMEOUTENABLED changed.
  EOSSTS FixCurrent() override;
  // The model's "adftimeoutresponse" list (the access kept even when it
  // comes out empty) and the shared profile value; without it the built-in
  // list made readwrite, or access 0 when that is empty. Then the base
  // rules.
  EOSSTS FixDefault() override;
};
