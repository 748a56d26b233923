// db_id_imageedgefillallsides.h: IMAGEEDGEFILLALLSIDES, whether the top
// band width governs the other three of its bin.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CIMAGEEDGEFILLALLSIDES : public CDbEnum {
 public:
  ~CIMAGEEDGEFILLALLSIDES() override {}
  // Disabled unless the bin's fill paints fixed bands, else readwrite.
  EOSSTS FixAccess() override;
  // Follows a change of the fill (any bin).
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGEEDGEFILLALLSIDES, DB_ID_IMAGEEDGEFILL>;
  // The edge gate, then the base rules.
  EOSSTS FixDefault() override;
};
