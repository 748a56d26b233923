// db_id_printerindex.h: PRINTERINDEX, the next value of the imprinter's
// index counter.
#pragma once

#include "db_cdbrange.h"

class CPRINTERINDEX : public CDbRange {
 public:
  ~CPRINTERINDEX() override {}
  // After the indexing format, the imprinter switch, the index digits or a
  // print-on-image switch changed, a value its own check refuses becomes 0.
  EOSSTS FixCurrent() override;
  // While printing is on, more digits than PRINTERINDEXDIGITS are refused
  // (4, "E_EXCEEDSMAXIMUMDIGITS"); then the range check.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};
