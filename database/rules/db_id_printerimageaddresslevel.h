// db_id_printerimageaddresslevel.h: PRINTERIMAGEADDRESSLEVEL, the
// image-address level the print string's segments print at (not sent).
#pragma once

#include "db_cdbenum.h"

class CPRINTERIMAGEADDRESSLEVEL : public CDbEnum {
 public:
  ~CPRINTERIMAGEADDRESSLEVEL() override {}
  // The printer access rule; readwritehidden while the indexing format is
  // not "imageaddress".
  EOSSTS FixAccess() override;
  // A new indexing format: the printer access for it, then the hidden
  // rule; a printing switch, the input document or the paper source: the
  // access again.
  EOSSTS FixCurrent() override;
  // Access 0 unless the database has image-address rules and the model
  // prints. No base rules.
  EOSSTS FixDefault() override;
};
