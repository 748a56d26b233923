// db_id_pagecount.h: PAGECOUNT, how many sheets a scan may feed ("sheetcount",
// 0 for no limit); with XFERCOUNT it decides which element carries the limit.
#pragma once

#include "db_cdbrange.h"

class CPAGECOUNT : public CDbRange {
 public:
  ~CPAGECOUNT() override {}
  // Readwrite, but on the flatbed disabled for a count above 1 unless
  // ForceRepeatPlaten is set.
  EOSSTS FixAccess() override;
  // Zeroed by long-paper cropping, batch counting or an image count above
  // 0; the access again after the paper source changed.
  EOSSTS FixCurrent() override;
  // With the model's "sheetcount": "sheetcount" (ForceSheetCount when set)
  // and "imagecount" 0 for a scan from the feeder; otherwise, for a limit
  // and a feeder scan, "imagecount" from the pages and the enabled cameras.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
