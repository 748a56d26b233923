// db_id_pixelflavorcodes.h: PIXELFLAVORCODES, the polarity convention of
// Group 4 images in each image bin (1 chocolate, 2 vanilla).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CPIXELFLAVORCODES : public CDbEnum {
 public:
  ~CPIXELFLAVORCODES() override {}
  // Bitonal bins: readwrite under group4, disabled without compression,
  // left as it was (logged) under any other compression; colour bins:
  // disabled.
  EOSSTS FixAccess() override;
  // Follows the bin's compression.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CPIXELFLAVORCODES, DB_ID_COMPRESSION>;
};
