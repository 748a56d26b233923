// db_id_streakremovalaggressiveness.h: STREAKREMOVALAGGRESSIVENESS, how
// strongly streaks are removed from each image bin.
#pragma once

#include "db_cdbrange.h"

class CSTREAKREMOVALAGGRESSIVENESS : public CDbRange {
 public:
  ~CSTREAKREMOVALAGGRESSIVENESS() override {}
  // Readwrite while the bin's streak removal is on, else disabled.
  EOSSTS FixAccess() override;
  // Follows the bin's streak removal switch.
  EOSSTS FixCurrent() override;
};
