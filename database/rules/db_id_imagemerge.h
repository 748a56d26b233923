// db_id_imagemerge.h: IMAGEMERGE, whether the front and rear images of a
// sheet are merged into one and where the front goes (1 none, 2 frontontop,
// 3 frontonbottom, 4 frontonleft, 5 frontonright).
#pragma once

#include "db_cdbenum.h"

class CIMAGEMERGE : public CDbEnum {
 public:
  ~CIMAGEMERGE() override {}
  // Readwrite only while a sheet yields one image per side, of the same
  // kind, with nothing in use that makes extra or differing images; else
  // readwritedisabled. Nothing for a setting the model lacks.
  EOSSTS FixAccess() override;
  // Decides the access again when a setting it depends on changes (for the
  // sleeve document after the settings that follow the sleeve).
  EOSSTS FixCurrent() override;
  // Gone without "duplex"; the model's "imagemerge" list when it has one.
  EOSSTS FixDefault() override;
  // "none" in a preview or while not readwrite.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
