// db_id_imageskewangle.h: IMAGESKEWANGLE, a fixed skew of the frame of a
// window bin in 1/10000 degree, used only with a cropping box.
#pragma once

#include "db_cdbrange.h"
#include "db_follows.h"

class CIMAGESKEWANGLE : public CDbRange {
 public:
  ~CIMAGESKEWANGLE() override {}
  // Readwrite when the bin's cropping mode has a box (long paper aside),
  // else readwritedisabled.
  EOSSTS FixAccess() override;
  // Follows the cropping mode; long paper and a chosen preset set the
  // window-0 angle back to 0.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGESKEWANGLE, DB_ID_CROPPINGMODE, DB_ID_IMAGESKEWANGLE, DB_ID_SUPPORTEDSIZES,
                            DB_ID_WINDOWSIZE>;
};
