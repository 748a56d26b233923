// db_id_printerposition.h: PRINTERPOSITION, where on the sheet the
// imprinter prints, within the model's range and the sheet's height.
#pragma once

#include "db_cdbrange.h"

class CPRINTERPOSITION : public CDbRange {
 public:
  ~CPRINTERPOSITION() override {}
  // Readwrite while the imprinter is usable (enabled, not the flatbed) or
  // testing, else disabled.
  EOSSTS FixAccess() override;
  // The access again after a printing switch, the indexing format or the
  // paper source changed; the range follows the physical height.
  EOSSTS FixCurrent() override;
  // Access 0 without the model's "printer"; else the model's range with the
  // default at its minimum, narrowed to the physical height. No base rules.
  EOSSTS FixDefault() override;
};
