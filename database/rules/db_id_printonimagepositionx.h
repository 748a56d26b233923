// db_id_printonimagepositionx.h: PRINTONIMAGEPOSITIONX and
// PRINTONIMAGEPOSITIONY, where the text is printed onto the image, within
// the model's ranges. They differ only in their id.
#pragma once

#include "db_cdbrange.h"

class CPRINTONIMAGEPOSITIONX : public CDbRange {
 public:
  ~CPRINTONIMAGEPOSITIONX() override {}
  // Access 0 without the model's range; readwrite while digital printing
  // is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again after a printing switch, the indexing format, the
  // input document or the paper source changed.
  EOSSTS FixCurrent() override;
  // With "printonimage" and the range: that range, the default at its
  // minimum; else access 0. No base rules.
  EOSSTS FixDefault() override;
};

class CPRINTONIMAGEPOSITIONY : public CPRINTONIMAGEPOSITIONX {
 public:
  ~CPRINTONIMAGEPOSITIONY() override {}
};
