// db_id_printerfontresize.h: PRINTERFONTRESIZE, how much the printed text
// is scaled, within the model's range.
#pragma once

#include "db_cdbrange.h"

class CPRINTERFONTRESIZE : public CDbRange {
 public:
  ~CPRINTERFONTRESIZE() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // With the model's range and a printing kind ("printer", "printonimage"
  // or "printerhighres"): that range, the built-in default brought inside
  // it; else access 0. No base rules.
  EOSSTS FixDefault() override;
};
