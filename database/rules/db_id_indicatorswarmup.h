// db_id_indicatorswarmup.h: INDICATORSWARMUP, whether the warm-up message
// is shown (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CINDICATORSWARMUP : public CDbEnum {
 public:
  ~CINDICATORSWARMUP() override {}
  // Indicators switched off: on only for a tap-start application or with
  // ForceIndicatorsWarmupNoFix; a new indicator mode list: on only when it
  // shows warning and warm-up but neither info nor error.
  EOSSTS FixCurrent() override;
  // The current value ForceIndicatorsWarmup and the caller ask for (by
  // default off). No base rules.
  EOSSTS FixDefault() override;
};
