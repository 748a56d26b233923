// db_id_printerwritesequence.h: PRINTERWRITESEQUENCE, the kinds of items
// offered for composing a print string (not sent to the device).
#pragma once

#include "db_cdbenum.h"

class CPRINTERWRITESEQUENCE : public CDbEnum {
 public:
  ~CPRINTERWRITESEQUENCE() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch.
  EOSSTS FixCurrent() override;
  // The imprinter gate; without image-address rules every image-address
  // item leaves the list. No base rules.
  EOSSTS FixDefault() override;
};
