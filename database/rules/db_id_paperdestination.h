// db_id_paperdestination.h: PAPERDESTINATION, where the paper goes (upper
// tray, lower tray, rear exit).
#pragma once

#include "db_cdbenum.h"

class CPAPERDESTINATION : public CDbEnum {
 public:
  ~CPAPERDESTINATION() override {}
  // Gone (access 0) when the model lists no "paperdestination".
  EOSSTS FixAccess() override;
  // The destinations the model's "paperdestination" lists; gone when none.
  EOSSTS FixDefault() override;
};
