// db_id_automaticdeskew.h: AUTOMATICDESKEW, automatic straightening of the
// image of a bin; follows the cropping mode and the automatic fills.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CAUTOMATICDESKEW : public CDbEnum {
 public:
  ~CAUTOMATICDESKEW() override {}
  // Readwrite under automatic cropping, disabled under the other known
  // cropping modes.
  EOSSTS FixAccess() override;
  // Follows the cropping mode and an automatic fill; keeps loaded values.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CAUTOMATICDESKEW, DB_ID_CROPPINGMODE, DB_ID_IMAGEEDGEFILL>;
  // Sends false in a preview that crops as fixed, else the value.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
