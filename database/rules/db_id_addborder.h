// db_id_addborder.h: ADDBORDER, a border around the image of a bin; only
// with automatic or fixed cropping.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CADDBORDER : public CDbEnum {
 public:
  ~CADDBORDER() override {}
  // Readwrite with automatic or fixed cropping in its bin, else disabled.
  EOSSTS FixAccess() override;
  // Follows the cropping mode (false and disabled away from automatic or
  // fixed) and an automatic fill; keeps loaded values.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CADDBORDER, DB_ID_CROPPINGMODE, DB_ID_IMAGEEDGEFILL>;
  // Sends false while disabled or in a preview.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
