// db_id_feedermode.h: FEEDERMODE, how the feeder handles the paper
// ("adfhandling": normal, special, fragile, thick...).
#pragma once

#include "db_cdbenum.h"

class CFEEDERMODE : public CDbEnum {
 public:
  ~CFEEDERMODE() override {}
  // The handlings the model lists; gone (access 0) with fewer than two. A
  // default the list lacks becomes "normal" when listed, else the first
  // item, and the current value follows it.
  EOSSTS FixDefault() override;
};
