// db_id_imageedgetop.h: IMAGEEDGETOP, the top band width of a bin in
// 1/1200 inch; with all sides on it governs the other three.
#pragma once

#include "db_cdbrange.h"
#include "db_follows.h"

class CIMAGEEDGETOP : public CDbRange {
 public:
  ~CIMAGEEDGETOP() override {}
  // Disabled unless the bin's fill paints fixed bands, else readwrite.
  EOSSTS FixAccess() override;
  // Follows the fill and all sides; kept within the physical height.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGEEDGETOP, DB_ID_IMAGEEDGEFILL, DB_ID_IMAGEEDGEFILLALLSIDES, DB_ID_IMAGEEDGETOP,
                            DB_ID_PHYSICALHEIGHTADJUST>;
  // The edge gate; the range up to the model's sheet height, default 0.
  EOSSTS FixDefault() override;
  // The value bounded by the sheet height of the source in use.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
