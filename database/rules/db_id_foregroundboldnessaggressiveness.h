// db_id_foregroundboldnessaggressiveness.h: FOREGROUNDBOLDNESSAGGRESSIVENESS,
// how strongly the foreground of each image bin is made bolder.
#pragma once

#include "db_cdbrange.h"

class CFOREGROUNDBOLDNESSAGGRESSIVENESS : public CDbRange {
 public:
  ~CFOREGROUNDBOLDNESSAGGRESSIVENESS() override {}
  // Colour bins: readwrite under the automatic mode, else disabled; the
  // bitonal bins keep their access.
  EOSSTS FixAccess() override;
  // Follows the bin's boldness mode.
  EOSSTS FixCurrent() override;
};
