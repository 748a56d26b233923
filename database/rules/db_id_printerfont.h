// db_id_printerfont.h: PRINTERFONT, the imprinter's font, from the fonts
// the model lists.
#pragma once

#include "db_cdbenum.h"

class CPRINTERFONT : public CDbEnum {
 public:
  ~CPRINTERFONT() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The fonts of the model's "printerfont"; access 0 when none is left. No
  // base rules.
  EOSSTS FixDefault() override;
};
