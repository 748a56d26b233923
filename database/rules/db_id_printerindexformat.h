// db_id_printerindexformat.h: PRINTERINDEXFORMAT, how the printed index
// shows its leading zeros.
#pragma once

#include "db_cdbenum.h"

class CPRINTERINDEXFORMAT : public CDbEnum {
 public:
  ~CPRINTERINDEXFORMAT() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The imprinter gate; no base rules.
  EOSSTS FixDefault() override;
};
