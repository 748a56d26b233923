// db_id_units.h: UNITS, the measuring unit shown to the user (1 inches,
// 2 centimeters, 3 pixels); never sent to the scanner.
#pragma once

#include "db_cdbenum.h"

class CUNITS : public CDbEnum {
 public:
  ~CUNITS() override {}
  // The default is the configured ForceUnits (inches or centimeters, any
  // case), else the locale's: centimeters where it measures in metric
  // units, else inches. Pixels is never the default. No base rules.
  EOSSTS FixDefault() override;
};
