// db_id_multifeedsoundenabled.h: MULTIFEEDSOUNDENABLED, whether the driver
// sounds an alarm on a multifeed (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CMULTIFEEDSOUNDENABLED : public CDbEnum {
 public:
  ~CMULTIFEEDSOUNDENABLED() override {}
  // Readwrite while multifeed detection is on and the source is not the
  // flatbed, else disabled.
  EOSSTS FixAccess() override;
  // The access again after the detection or the paper source changed.
  EOSSTS FixCurrent() override;
};
