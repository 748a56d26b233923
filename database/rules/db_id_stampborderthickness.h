// db_id_stampborderthickness.h: the sizes of the digital stamp that follow a
// stamp switch: STAMPBORDERTHICKNESS (STAMPBORDER) and STAMPTEXTSIZE
// (STAMPTEXT). They differ only in their id.
#pragma once

#include "db_cdbrange.h"

class CSTAMPBORDERTHICKNESS : public CDbRange {
 public:
  ~CSTAMPBORDERTHICKNESS() override {}
  // Readwrite while the switch is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again when the switch changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the "stamp" key; no base rules.
  EOSSTS FixDefault() override;
};

class CSTAMPTEXTSIZE : public CSTAMPBORDERTHICKNESS {
 public:
  ~CSTAMPTEXTSIZE() override {}
};
