// db_id_autocolorignorebackground.h: AUTOCOLORIGNOREBACKGROUND, whether
// automatic colour detection of each image bin ignores the background.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CAUTOCOLORIGNOREBACKGROUND : public CDbEnum {
 public:
  ~CAUTOCOLORIGNOREBACKGROUND() override {}
  // Disabled while the bin's level is none, else readwrite.
  EOSSTS FixAccess() override;
  // Follows any level change; takes over the partner bin's value.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CAUTOCOLORIGNOREBACKGROUND, DB_ID_AUTOCOLORCONTENT, DB_ID_AUTOCOLORIGNOREBACKGROUND>;
  // Gone unless the model lists "autocolorignorebackground"; no base rules.
  EOSSTS FixDefault() override;
};
