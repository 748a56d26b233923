// db_id_stamppositionx.h: STAMPPOSITIONX and STAMPPOSITIONY, where the
// digital stamp is placed on the image. They differ only in their id.
#pragma once

#include "db_cdbrange.h"

class CSTAMPPOSITIONX : public CDbRange {
 public:
  ~CSTAMPPOSITIONX() override {}
  // Access 0 without the "stamp" key or the model's range; else the
  // model's range with the default at its minimum, then the base rules.
  EOSSTS FixDefault() override;
};

class CSTAMPPOSITIONY : public CSTAMPPOSITIONX {
 public:
  ~CSTAMPPOSITIONY() override {}
};
