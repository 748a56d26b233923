// db_id_splitdocumentlength1.h: SPLITDOCUMENTLENGTH1 and
// SPLITDOCUMENTLENGTH2, the lengths that choose the documents split (the
// second only with "between"); the two stay ordered and within the sheet's
// height. They differ only in their id.
#pragma once

#include "db_cdbrange.h"

class CSPLITDOCUMENTLENGTH1 : public CDbRange {
 public:
  ~CSPLITDOCUMENTLENGTH1() override {}
  // First: disabled while split document is none, else readwrite. Second:
  // hidden unless the length mode is between, then as the first.
  EOSSTS FixAccess() override;
  // The access again after split document (second: also the length mode)
  // changed; the height limit again after the physical height or the
  // length itself changed; follows the other length to stay ordered.
  EOSSTS FixCurrent() override;
  // Access 0 without the model's "splitdocumentcount" list; with either end
  // of the model's "splitdocumentlength" range, that range (the default at
  // its minimum) limited to the physical height. No base rules.
  EOSSTS FixDefault() override;
};

class CSPLITDOCUMENTLENGTH2 : public CSPLITDOCUMENTLENGTH1 {
 public:
  ~CSPLITDOCUMENTLENGTH2() override {}
};
