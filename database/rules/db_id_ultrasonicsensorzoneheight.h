// db_id_ultrasonicsensorzoneheight.h: ULTRASONICSENSORZONEHEIGHT, the
// height of the zone the sensors in ignore-zone mode pass over.
#pragma once

#include "db_cdbrange.h"

class CULTRASONICSENSORZONEHEIGHT : public CDbRange {
 public:
  ~CULTRASONICSENSORZONEHEIGHT() override {}
  // Readwrite while the sensitivity is not none and a sensor ignores a
  // zone, else disabled.
  EOSSTS FixAccess() override;
  // The access again after the sensitivity or a sensor changed.
  EOSSTS FixCurrent() override;
  // Kept when ultrasonic detection is there and a sensor offers
  // "ignorezone"; else access 0. No base rules.
  EOSSTS FixDefault() override;
};
