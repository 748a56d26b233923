// db_id_multifeedlengthenabled.h: MULTIFEEDLENGTHENABLED, multifeed
// detection by document length (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CMULTIFEEDLENGTHENABLED : public CDbEnum {
 public:
  ~CMULTIFEEDLENGTHENABLED() override {}
  // Disabled on the flatbed, else readwrite.
  EOSSTS FixAccess() override;
  // The access again after the paper source changed.
  EOSSTS FixCurrent() override;
};
