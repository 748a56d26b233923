// db_id_xfercount.h: XFERCOUNT, how many images a scan may give
// ("imagecount", 0 for no limit), when the sheet count does not say it.
#pragma once

#include "db_cdbrange.h"

class CXFERCOUNT : public CDbRange {
 public:
  ~CXFERCOUNT() override {}
  // Readwrite, but on the flatbed readwritedisabled for a count above 1
  // unless ForceRepeatPlaten is set.
  EOSSTS FixAccess() override;
  // Zeroed by long-paper cropping, batch counting or a sheet count above 0;
  // the access again after the paper source changed.
  EOSSTS FixCurrent() override;
  // "imagecount": the enabled cameras in preview, 0 for a flatbed or the
  // driver's own scan, nothing while a sheet count is set, else
  // ForceImageCount when set or the value.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
