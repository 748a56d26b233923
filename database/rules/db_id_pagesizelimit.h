// db_id_pagesizelimit.h: PAGESIZELIMIT ("multifeedlength"), the length
// above which a document counts as a multifeed, never shorter than the
// tallest image area nor above its maximum.
#pragma once

#include "db_cdbrange.h"

class CPAGESIZELIMIT : public CDbRange {
 public:
  ~CPAGESIZELIMIT() override {}
  // Readwrite while length detection is on and the source is not the
  // flatbed, else disabled.
  EOSSTS FixAccess() override;
  // Follows the tallest image area and the physical height (only the
  // physical height while loading); the access after the switch or the
  // paper source changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the model's range; else that range, the built-in
  // default brought inside it, narrowed to the physical height. No base
  // rules.
  EOSSTS FixDefault() override;
};
