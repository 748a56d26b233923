// db_id_printerindexresetvalue.h: PRINTERINDEXRESETVALUE, the value the
// index counter takes on a reset.
#pragma once

#include "db_cdbrange.h"

class CPRINTERINDEXRESETVALUE : public CDbRange {
 public:
  ~CPRINTERINDEXRESETVALUE() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // A new indexing format: the printer access for it; a printing switch,
  // the input document, the paper source or the index digits: the access,
  // then a value its own check refuses (but for 14) becomes 0.
  EOSSTS FixCurrent() override;
  // Access 0 without both ends of the model's "printerindexresetvalue"
  // range; with them that range, the default kept inside it. No base
  // rules (and no imprinter gate).
  EOSSTS FixDefault() override;
  // As the index: too many digits refused while printing is on; then the
  // range check.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};
