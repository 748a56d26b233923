// db_id_autocolorcontent.h: AUTOCOLORCONTENT, the level of automatic colour
// detection of each image bin (1 none, 2 low, 3 medium, 4 high, 5 custom).
// The scanner is sent whether and how it detects, never the level.
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CAUTOCOLORCONTENT : public CDbEnum {
 public:
  ~CAUTOCOLORCONTENT() override {}
  // Keeps the two colour modes of a side in step, and turns detection off
  // where the scan already takes both a bitonal and a colour image of a
  // side (cameras, input document, sleeve, flatbed) or toggles by patch.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CAUTOCOLORCONTENT, DB_ID_AUTOCOLORCONTENT, DB_ID_CAMERAENABLE, DB_ID_INPUTDOCUMENT,
                            DB_ID_SLEEVEDOCUMENT, DB_ID_PAPERSOURCE, DB_ID_TOGGLEPATCH>;
  // "autocolordetect": "off" for none or a preview, "learn" while the
  // window learns, "detectonly" with both cameras of the side on, else "on".
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
