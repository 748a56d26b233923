// db_id_transporttimeout.h: TRANSPORTTIMEOUT, how long the feeder waits for
// paper ("adftimeout"), and the wait for the first page.
#pragma once

#include "db_cdbrange.h"

class CTRANSPORTTIMEOUT : public CDbRange {
 public:
  ~CTRANSPORTTIMEOUT() override {}
  // Readwrite while ADFTIMEOUTENABLED is true, else disabled.
  EOSSTS FixAccess() override;
  // The access again after ADFTIMEOUTENABLED changed.
  EOSSTS FixCurrent() override;
  // "adftimeout" with the value, then "adftimeoutfirstpage": 0 with the
  // feeder-or-flatbed source and an input that is not rear only (outside a
  // custom colour-dropout learning), else the value.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
