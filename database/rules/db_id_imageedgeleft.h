// db_id_imageedgeleft.h: IMAGEEDGELEFT and IMAGEEDGERIGHT, the side band
// widths of a bin in 1/1200 inch; they differ only in their id and follow
// the top width while all sides is on.
#pragma once

#include "db_cdbrange.h"
#include "db_follows.h"

class CIMAGEEDGELEFT : public CDbRange {
 public:
  ~CIMAGEEDGELEFT() override {}
  // Disabled unless the bin's fill paints fixed bands; readwritedisabled
  // while all sides is on, else readwrite.
  EOSSTS FixAccess() override;
  // Follows the fill, all sides and the top width.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGEEDGELEFT, DB_ID_IMAGEEDGEFILL, DB_ID_IMAGEEDGEFILLALLSIDES, DB_ID_IMAGEEDGETOP>;
  // The edge gate; the range up to the model's sheet width, default 0.
  EOSSTS FixDefault() override;
  // The value bounded by the sheet width of the source in use.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};

class CIMAGEEDGERIGHT : public CIMAGEEDGELEFT {
 public:
  ~CIMAGEEDGERIGHT() override {}
};
