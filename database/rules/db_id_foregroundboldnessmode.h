// db_id_foregroundboldnessmode.h: FOREGROUNDBOLDNESSMODE, how the
// foreground of each image bin is made bolder (1 none, 2 automaticbasic,
// 3 automatic).
#pragma once

#include "db_cdbenum.h"

class CFOREGROUNDBOLDNESSMODE : public CDbEnum {
 public:
  ~CFOREGROUNDBOLDNESSMODE() override {}
  // The modes the model's "foregroundboldnessmode" lists, in value order;
  // gone with an empty list; the built-in list without the enumeration.
  // No base rules.
  EOSSTS FixDefault() override;
};
