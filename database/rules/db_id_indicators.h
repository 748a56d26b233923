// db_id_indicators.h: INDICATORS, whether progress indicators are shown
// (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CINDICATORS : public CDbEnum {
 public:
  ~CINDICATORS() override {}
  // By ForceIndicators: 3 keeps the built-in value, 1 true, 2 false for a
  // modern caller and true from application protocol 203 (else built-in),
  // anything else (or no configuration store) false. No base rules.
  EOSSTS FixDefault() override;
};
