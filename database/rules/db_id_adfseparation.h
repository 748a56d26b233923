// db_id_adfseparation.h: ADFSEPARATION, the feeder's sheet separation (off, on).
#pragma once

#include "db_cdbenum.h"

class CADFSEPARATION : public CDbEnum {
 public:
  ~CADFSEPARATION() override {}
  // The values the model's "adfseparation" lists; gone (access 0) without it.
  EOSSTS FixDefault() override;
};
