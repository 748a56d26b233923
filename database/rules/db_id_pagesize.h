// db_id_pagesize.h: the page size presets SUPPORTEDSIZES (the job's preset)
// and WINDOWSIZE (the preset of one image bin of one window), and
// PHYSICALWIDTH (the widest page the model takes). Preset numbers and sizes
// are those of the database's size table (1 "none": no preset).
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_follows.h"

class CSUPPORTEDSIZES : public CDbEnum {
 public:
  ~CSUPPORTEDSIZES() override {}
  // Readwrite when the cropping mode of the window bin being edited allows
  // a cropping box, else readwritedisabled.
  EOSSTS FixAccess() override;
  // Follows the cropping mode, the frame (the preset it matches), the sheet
  // height and the window presets (their common value, else "none").
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CSUPPORTEDSIZES, DB_ID_CROPPINGMODE, DB_ID_FRAMEHEIGHT, DB_ID_FRAMEWIDTH,
                            DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_IMAGESKEWANGLE, DB_ID_PHYSICALHEIGHTADJUST,
                            DB_ID_WINDOWBIN, DB_ID_WINDOWSIZE>;
  // The presets that fit the model's sheet and the configured user sizes;
  // the locale's page as default when the list holds it.
  EOSSTS FixDefault() override;
};

class CWINDOWSIZE : public CDbEnum {
 public:
  ~CWINDOWSIZE() override {}
  // Readwrite when SUPPORTEDSIZES offers "none" and the bin's cropping mode
  // allows a cropping box, else readwritedisabled.
  EOSSTS FixAccess() override;
  // Follows the frame, the sheet height, the job preset (in every window in
  // use) and, in long paper, the preset of another bin.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CWINDOWSIZE, DB_ID_FRAMEHEIGHT, DB_ID_FRAMEWIDTH, DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET,
                            DB_ID_IMAGESKEWANGLE, DB_ID_PHYSICALHEIGHTADJUST, DB_ID_SUPPORTEDSIZES, DB_ID_WINDOWSIZE,
                            DB_ID_CROPPINGMODE>;
  // As CSUPPORTEDSIZES; the locale's page as default only when the list
  // holds it; then the application rules and side gating; the copies of
  // windows 1 to window count - 1 take the current preset.
  EOSSTS FixDefault() override;
};

class CPHYSICALWIDTH : public CDbRange {
 public:
  ~CPHYSICALWIDTH() override {}
  // Default, minimum and maximum at the model's sheet width.
  EOSSTS FixDefault() override;
};
