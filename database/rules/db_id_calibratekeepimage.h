// db_id_calibratekeepimage.h: CALIBRATEKEEPIMAGE, whether the calibration
// keeps its data ("calibrationsavedata", 1 false, 2 true).
#pragma once

#include "db_cdbenum.h"

class CCALIBRATEKEEPIMAGE : public CDbEnum {
 public:
  ~CCALIBRATEKEEPIMAGE() override {}
  // By the calibration kind: readwrite for image, mechanical and
  // magnification; true and disabled for getrawimage; false and disabled
  // for the other kinds; an unknown kind is logged.
  EOSSTS FixAccess() override;
  // The access again after the calibration kind changed.
  EOSSTS FixCurrent() override;
};
