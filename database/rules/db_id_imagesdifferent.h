// db_id_imagesdifferent.h: IMAGESDIFFERENT, whether the bitonal and colour
// images of one side have settings of their own (1 false, 2 true).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CIMAGESDIFFERENT : public CDbEnum {
 public:
  ~CIMAGESDIFFERENT() override {}
  // Worked out again (CDatabase::FixImagesDifferent) when the cameras, the
  // sources of images or a window bin under a folded sleeve change; nothing
  // while loading.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGESDIFFERENT, DB_ID_AUTOCOLORCONTENT, DB_ID_CAMERAENABLE, DB_ID_INPUTDOCUMENT,
                            DB_ID_PAPERSOURCE, DB_ID_SLEEVEDOCUMENT, DB_ID_TOGGLEPATCH, DB_ID_WINDOWBIN>;
};
