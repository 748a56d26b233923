// db_id_imagemerge.h: IMAGEMERGE, whether the front and rear images of a
// sheet are merged into one and where the front goes (1 none, 2 frontontop,
// 3 frontonbottom, 4 frontonleft, 5 frontonright).
#pragma once

#include "db_cdbenum.h"
#include "db_follows.h"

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
  using Follows = DbFollows<CIMAGEMERGE, DB_ID_AUTOCOLORCONTENT, DB_ID_CAMERAENABLE, DB_ID_FLATBEDMULTIDOCLOCATE,
                            DB_ID_INPUTDOCUMENT, DB_ID_PAPERSOURCE, DB_ID_SIDESDIFFERENT, DB_ID_SLEEVEMULTIDOCLOCATE,
                            DB_ID_SPLITDOCUMENTCOUNT, DB_ID_TOGGLEPATCH, DB_ID_WINDOWBIN, DB_ID_SLEEVEDOCUMENT>;
  // Gone without "duplex"; the model's "imagemerge" list when it has one.
  EOSSTS FixDefault() override;
  // "none" in a preview or while not readwrite.
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
