// db_id_checkdigit.h: CHECKDIGIT, whether the image address carries a check
// digit ("iacheckdigit").
#pragma once

#include "db_cdbenum.h"

class CCHECKDIGIT : public CDbEnum {
 public:
  ~CCHECKDIGIT() override {}
  // Access 0 without the model's "iacheckdigit"; no base rules.
  EOSSTS FixDefault() override;
};
