// db_id_splitdocumentcount.h: SPLITDOCUMENTCOUNT, into how many images one
// scanned document is cut (1 none, 2 to 32).
#pragma once

#include "db_cdbenum.h"

class CSPLITDOCUMENTCOUNT : public CDbEnum {
 public:
  ~CSPLITDOCUMENTCOUNT() override {}
  // Readwritedisabled while image merging or patch toggling is on and
  // writable, or the sleeve is folded and writable; else readwrite.
  EOSSTS FixAccess() override;
  // The access again after colour detection, image merge, the input
  // document, the paper source, sides different, the sleeve, multi-document
  // locate or patch toggling changed.
  EOSSTS FixCurrent() override;
  // The model's "splitdocumentcount" list; access 0 with fewer than two
  // values. No base rules.
  EOSSTS FixDefault() override;
};
