// db_id_autocolorignorebackground.h: AUTOCOLORIGNOREBACKGROUND, whether
// automatic colour detection of each image bin ignores the background.
#pragma once

#include "db_cdbenum.h"

class CAUTOCOLORIGNOREBACKGROUND : public CDbEnum {
 public:
  ~CAUTOCOLORIGNOREBACKGROUND() override {}
  // Disabled while the bin's level is none, else readwrite.
  EOSSTS FixAccess() override;
  // Follows any level change; takes over the partner bin's value.
  EOSSTS FixCurrent() override;
  // Gone unless the model lists "autocolorignorebackground"; no base rules.
  EOSSTS FixDefault() override;
};
