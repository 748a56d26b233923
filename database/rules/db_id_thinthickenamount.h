// db_id_thinthickenamount.h: THINTHICKENAMOUNT, how much the strokes of
// each image bin are thinned (below 0) or thickened (above 0).
#pragma once

#include "db_cdbrange.h"

class CTHINTHICKENAMOUNT : public CDbRange {
 public:
  ~CTHINTHICKENAMOUNT() override {}
  // Gone unless the model gives both bounds of "thinthickenamount"; else
  // the model's range, the built-in default clamped into it, the built-in
  // step. No base rules.
  EOSSTS FixDefault() override;
};
