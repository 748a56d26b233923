// db_id_ultrasonicsensitivity.h: ULTRASONICSENSITIVITY, the sensitivity of
// ultrasonic multifeed detection (1 none, 2 low, 3 medium, 4 high).
#pragma once

#include "db_cdbenum.h"

class CULTRASONICSENSITIVITY : public CDbEnum {
 public:
  ~CULTRASONICSENSITIVITY() override {}
  // Disabled on the flatbed, else readwrite.
  EOSSTS FixAccess() override;
  // The access again after the paper source changed.
  EOSSTS FixCurrent() override;
};
