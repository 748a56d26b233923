// db_id_firmware.h: FIRMWARE, which device library receives the device
// commands (1 the scanner, 2 its flatbed with a library of its own).
#pragma once

#include "db_cdbenum.h"

class CFIRMWARE : public CDbEnum {
 public:
  ~CFIRMWARE() override {}
  // A flatbed with its own library (not an integrated one) makes "flatbed"
  // the default; a model without any flatbed offers only "adf",
  // readwritedisabled; else "adf" is the default. Then the base rules.
  EOSSTS FixDefault() override;
};
