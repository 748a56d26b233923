// db_id_indicatorsmode.h: INDICATORSMODE, the message kinds the indicators
// show (none, info, warning, error, warm-up): a current list chosen from
// the built-in kinds.
#pragma once

#include "db_cdbenum.h"

class CINDICATORSMODE : public CDbEnum {
 public:
  ~CINDICATORSMODE() override {}
  // Indicators on offers every kind; the warm-up message on keeps none,
  // warning and warm-up, off keeps none and info.
  EOSSTS FixCurrent() override;
  // The kinds ForceIndicatorsWarmup and the caller ask for (by default
  // without warning and warm-up). No base rules.
  EOSSTS FixDefault() override;
};
