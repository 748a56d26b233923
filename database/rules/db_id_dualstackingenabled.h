// db_id_dualstackingenabled.h: DUALSTACKINGENABLED, the switch that sends
// chosen documents to the second stack (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CDUALSTACKINGENABLED : public CDbEnum {
 public:
  ~CDUALSTACKINGENABLED() override {}
  // Access 0 without the model's "dualstacking"; no base rules.
  EOSSTS FixDefault() override;
};
