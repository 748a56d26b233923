// db_id_printerimageaddressformat.h: PRINTERIMAGEADDRESSFORMAT, how the
// printed image address shows its leading zeros ("iapadding").
#pragma once

#include "db_cdbenum.h"

class CPRINTERIMAGEADDRESSFORMAT : public CDbEnum {
 public:
  ~CPRINTERIMAGEADDRESSFORMAT() override {}
  // Nothing: the access is what the default pass left.
  EOSSTS FixAccess() override;
  // Nothing.
  EOSSTS FixCurrent() override;
  // Access 0 unless the database has image-address rules and the model
  // prints. No base rules.
  EOSSTS FixDefault() override;
};
