// db_id_imagesdifferent.h: IMAGESDIFFERENT, whether the bitonal and colour
// images of one side have settings of their own (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CIMAGESDIFFERENT : public CDbEnum {
 public:
  ~CIMAGESDIFFERENT() override {}
  // Worked out again (CDatabase::FixImagesDifferent) when the cameras, the
  // sources of images or a window bin under a folded sleeve change; nothing
  // while loading.
  EOSSTS FixCurrent() override;
};
