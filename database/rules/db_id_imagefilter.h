// db_id_imagefilter.h: IMAGEFILTER, the image filter of each image bin
// (1 none, 2 auto, 3 halftoneremoval, 4 bandpass, 5 highpass).
#pragma once

#include "db_cdbenum.h"

class CIMAGEFILTER : public CDbEnum {
 public:
  ~CIMAGEFILTER() override {}
  // Readwrite under an adaptive halftone method, else disabled.
  EOSSTS FixAccess() override;
  // Follows the bin's halftone method.
  EOSSTS FixCurrent() override;
};
