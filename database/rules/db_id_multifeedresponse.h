// db_id_multifeedresponse.h: MULTIFEEDRESPONSE, what the scanner does when
// it detects a multifeed (continue, end the job, stop the feeder, ...). Its
// access follows the detection as the sound switch's does.
#pragma once

#include "db_id_multifeedsoundenabled.h"

class CMULTIFEEDRESPONSE : public CMULTIFEEDSOUNDENABLED {
 public:
  ~CMULTIFEEDRESPONSE() override {}
  // The responses the model lists; access 0 with fewer than two. No base
  // rules.
  EOSSTS FixDefault() override;
};
