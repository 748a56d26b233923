// db_id_cartridgedetected.h: CARTRIDGEDETECTED, where the scanner found the
// imprinter cartridge.
#pragma once

#include "db_cdbenum.h"

class CCARTRIDGEDETECTED : public CDbEnum {
 public:
  ~CCARTRIDGEDETECTED() override {}
  // Access 0 without the model's "cartridgedetect"; no base rules.
  EOSSTS FixDefault() override;
};
