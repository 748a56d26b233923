// db_id_imageformat.h: IMAGEFORMAT, the pixel format of each window and
// image bin (1 bw, 2 gray_8, 3 rgb_24, 4 rgb_24_raster, 5 rgb_24_staggered).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

class CIMAGEFORMAT : public CDbEnum {
 public:
  ~CIMAGEFORMAT() override {}
  // A change of this bin's window-0 format reaches the copies of this bin
  // in the other windows; other bins' changes never do (a bitonal window
  // would else be sent a colour format). Nothing while a profile loads:
  // the windows keep the formats it brought.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CIMAGEFORMAT, DB_ID_IMAGEFORMAT>;
  // The built-in list less bw and gray_8 where the model lacks them; the
  // other windows start with window 0's format; then the base rules.
  EOSSTS FixDefault() override;
  // Full colour while a custom dropout without a name is being learned.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
