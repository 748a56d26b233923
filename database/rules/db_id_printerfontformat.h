// db_id_printerfontformat.h: PRINTERFONTFORMAT, the imprinter's font format
// (1 normal, 2 block).
#pragma once

#include "db_cdbenum.h"

class CPRINTERFONTFORMAT : public CDbEnum {
 public:
  ~CPRINTERFONTFORMAT() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // Kept on a model with "printer" or "printonimage"; else access 0 unless
  // it has "printerhighres". No base rules.
  EOSSTS FixDefault() override;
};
