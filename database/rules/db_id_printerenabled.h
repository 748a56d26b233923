// db_id_printerenabled.h: PRINTERENABLED, the imprinter switch (1 false,
// 2 true).
#pragma once

#include "db_cdbenum.h"

class CPRINTERENABLED : public CDbEnum {
 public:
  ~CPRINTERENABLED() override {}
  // Disabled on the flatbed or while the imprinter test is on, else
  // readwrite.
  EOSSTS FixAccess() override;
  // The access again after the paper source or the test changed; a new
  // indexing format switches printing on or off (not while loading).
  EOSSTS FixCurrent() override;
  // Access 0 without the model's "printer"; no base rules.
  EOSSTS FixDefault() override;
};
