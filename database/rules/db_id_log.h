// db_id_log.h: LOG, the kind of log asked of the device ("logtype").
#pragma once

#include "db_cdbenum.h"

class CLOG : public CDbEnum {
 public:
  ~CLOG() override {}
  // Read-only with fewer than two kinds, else readwrite.
  EOSSTS FixAccess() override;
};
