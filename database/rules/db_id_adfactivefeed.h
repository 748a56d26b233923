// db_id_adfactivefeed.h: ADFACTIVEFEED, how actively the feeder pulls the
// paper (none, gentle, normal).
#pragma once

#include "db_cdbenum.h"

class CADFACTIVEFEED : public CDbEnum {
 public:
  ~CADFACTIVEFEED() override {}
  // The values the model's "adfactivefeed" lists; gone (access 0) without it.
  EOSSTS FixDefault() override;
};
