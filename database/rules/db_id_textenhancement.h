// db_id_textenhancement.h: TEXTENHANCEMENT, whether text is enhanced in
// each image bin (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CTEXTENHANCEMENT : public CDbEnum {
 public:
  ~CTEXTENHANCEMENT() override {}
  // Gone unless the model has "textenhancement"; no base rules.
  EOSSTS FixDefault() override;
};
