// db_id_noisefilter.h: NOISEFILTER, the noise filter of each image bin
// (1 none, 2 auto, 3 lonepixel, 4 majorityrule, 5 background).
#pragma once

#include "db_cdbenum.h"

class CNOISEFILTER : public CDbEnum {
 public:
  ~CNOISEFILTER() override {}
  // Readwrite under an adaptive halftone method, else disabled.
  EOSSTS FixAccess() override;
  // Follows the bin's halftone method.
  EOSSTS FixCurrent() override;
  // The filters the model's "filternoise" lists, in value order, the
  // default the first of them when the built-in one is not listed; gone
  // with an empty list; the built-in list without the enumeration.
  EOSSTS FixDefault() override;
};
