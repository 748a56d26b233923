// db_id_splitdocumentlengthmode.h: SPLITDOCUMENTLENGTHMODE, which documents
// are split: shorter than, longer than or between the split lengths.
#pragma once

#include "db_cdbenum.h"

class CSPLITDOCUMENTLENGTHMODE : public CDbEnum {
 public:
  ~CSPLITDOCUMENTLENGTHMODE() override {}
  // Disabled while split document is none (or not there), else readwrite.
  EOSSTS FixAccess() override;
  // The access again after split document changed.
  EOSSTS FixCurrent() override;
  // With the model's "splitdocumentcount" list, its "splitdocumentlengthmode"
  // list; access 0 without the first or with fewer than two values left. No
  // base rules.
  EOSSTS FixDefault() override;
};
