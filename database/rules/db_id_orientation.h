// db_id_orientation.h: ORIENTATION, a quarter turn of the frame of a bin
// (1 false, 4 rot270 offered), allowed only when the turned frame fits the
// page.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CORIENTATION : public CDbEnum {
 public:
  ~CORIENTATION() override {}
  // The base refusal; rot270 refused with DB_STS_NOTMODIFIABLE when the
  // turned frame of window a_edbidwindow does not fit the page.
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
  // Readwrite when the bin's cropping mode has a box and the turned frame
  // fits, else readwritedisabled.
  EOSSTS FixAccess() override;
  // Follows the frame, the skew and the cropping mode.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CORIENTATION, DB_ID_FRAMEHEIGHT, DB_ID_FRAMEWIDTH, DB_ID_FRAMEYOFFSET,
                            DB_ID_IMAGESKEWANGLE, DB_ID_CROPPINGMODE>;
};
