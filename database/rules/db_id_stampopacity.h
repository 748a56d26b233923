// db_id_stampopacity.h: STAMPOPACITY, how opaque the digital stamp is
// (0 to 100).
#pragma once

#include "db_cdbrange.h"

class CSTAMPOPACITY : public CDbRange {
 public:
  ~CSTAMPOPACITY() override {}
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
};
