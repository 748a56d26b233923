// db_id_autocoloramount.h: AUTOCOLORAMOUNT and AUTOCOLORTHRESHOLD, the
// custom amount and threshold of automatic colour detection in each image
// bin. They differ only in their id and their preset levels.
#pragma once

#include "db_cdbrange.h"

class CAUTOCOLORAMOUNT : public CDbRange {
 public:
  ~CAUTOCOLORAMOUNT() override {}
  // Readwrite while the bin's level is custom, else disabled.
  EOSSTS FixAccess() override;
  // Takes over the partner bin's value; a level chosen in this bin or its
  // partner sets the preset value of that level (none: the default).
  EOSSTS FixCurrent() override;
};

class CAUTOCOLORTHRESHOLD : public CAUTOCOLORAMOUNT {
 public:
  ~CAUTOCOLORTHRESHOLD() override {}
};
