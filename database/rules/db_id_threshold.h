// db_id_threshold.h: THRESHOLD, the bitonal threshold of each image bin.
#pragma once

#include "db_cdbrange.h"

class CTHRESHOLD : public CDbRange {
 public:
  ~CTHRESHOLD() override {}
  // Bitonal bins: readwrite under atp or fixed thresholding; under any
  // other method disabled, or left as it was for a gate-link application.
  // Colour bins: disabled.
  EOSSTS FixAccess() override;
  // Follows the bin's halftone method.
  EOSSTS FixCurrent() override;
};
