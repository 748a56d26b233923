// db_id_imageedgefillallsize.h: IMAGEEDGEFILLALLSIZE, kept by the driver
// beside all sides (never sent to the scanner).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CIMAGEEDGEFILLALLSIZE : public CDbEnum {
 public:
  ~CIMAGEEDGEFILLALLSIZE() override {}
  // Disabled when the bin's fill is missing, inaccessible or paints no
  // fixed band, else readwrite.
  EOSSTS FixAccess() override;
  // Follows the fill (any bin) and takes the value of all sides of its bin.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGEEDGEFILLALLSIZE, DB_ID_IMAGEEDGEFILL, DB_ID_IMAGEEDGEFILLALLSIDES>;
  // The edge gate, then the base rules.
  EOSSTS FixDefault() override;
};
