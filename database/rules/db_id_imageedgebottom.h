// db_id_imageedgebottom.h: IMAGEEDGEBOTTOM, the bottom band width of a bin
// in 1/1200 inch; follows the top width while all sides is on.
#pragma once

#include "db_cdbrange.h"
#include "db_follows.h"

class CIMAGEEDGEBOTTOM : public CDbRange {
 public:
  ~CIMAGEEDGEBOTTOM() override {}
  // Disabled unless the bin's fill paints fixed bands; readwritedisabled
  // while all sides is on, else readwrite.
  EOSSTS FixAccess() override;
  // Follows the fill, all sides and the top width; kept within the
  // physical height.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGEEDGEBOTTOM, DB_ID_IMAGEEDGEBOTTOM, DB_ID_IMAGEEDGEFILL, DB_ID_IMAGEEDGEFILLALLSIDES,
                            DB_ID_IMAGEEDGETOP, DB_ID_PHYSICALHEIGHTADJUST>;
  // The edge gate (which, for this first edge setting, fits the fill's list
  // to the model); the range up to the model's sheet height, default 0.
  EOSSTS FixDefault() override;
  // The value bounded by the sheet height of the source in use.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
