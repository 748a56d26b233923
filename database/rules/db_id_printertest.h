// db_id_printertest.h: PRINTERTEST, the imprinter's test print (1 false,
// 2 true).
#pragma once

#include "db_cdbenum.h"

class CPRINTERTEST : public CDbEnum {
 public:
  ~CPRINTERTEST() override {}
  // Disabled on the flatbed, else readwrite.
  EOSSTS FixAccess() override;
  // The access again after the paper source changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the model's "printer"; no base rules.
  EOSSTS FixDefault() override;
};
