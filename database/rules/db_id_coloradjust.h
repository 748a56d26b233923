// db_id_coloradjust.h: the colour adjustment settings of each image bin:
// colour balance (mode, red, green, blue, automatic aggressiveness),
// colour brightness mode, brightness and contrast. Their access follows
// the bin's format, mode and (contrast in bitonal bins) halftone method.
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_follows.h"

class CCOLORBALANCEMODE : public CDbEnum {
 public:
  ~CCOLORBALANCEMODE() override {}
  // Side gating; then the model's modes when it lists them.
  EOSSTS FixDefault() override;
  // Colour bins: disabled while gray, else readwrite; bitonal bins keep
  // their access.
  EOSSTS FixAccess() override;
  // Follows the bin's image format.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CCOLORBALANCEMODE, DB_ID_IMAGEFORMAT>;
};

// COLORBALANCERED, COLORBALANCEGREEN and COLORBALANCEBLUE differ only in
// their id.
class CCOLORBALANCERED : public CDbRange {
 public:
  ~CCOLORBALANCERED() override {}
  // Readwrite in a colour bin not set to gray whose balance mode is
  // manual, editable but disabled under any other mode, disabled in gray
  // and in bitonal bins.
  EOSSTS FixAccess() override;
  // Follows the bin's balance mode and image format.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CCOLORBALANCERED, DB_ID_COLORBALANCEMODE, DB_ID_IMAGEFORMAT>;
};

class CCOLORBALANCEGREEN : public CCOLORBALANCERED {
 public:
  ~CCOLORBALANCEGREEN() override {}
};

class CCOLORBALANCEBLUE : public CCOLORBALANCERED {
 public:
  ~CCOLORBALANCEBLUE() override {}
};

class CCOLORBALANCEAUTOMATICAGGRESSIVENESS : public CDbRange {
 public:
  ~CCOLORBALANCEAUTOMATICAGGRESSIVENESS() override {}
  // Colour bins: readwrite under the automatic balance mode outside gray,
  // else disabled; bitonal bins keep their access.
  EOSSTS FixAccess() override;
  // As the balance values.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CCOLORBALANCEAUTOMATICAGGRESSIVENESS, DB_ID_COLORBALANCEMODE, DB_ID_IMAGEFORMAT>;
};

class CCOLORBRIGHTNESSMODE : public CDbEnum {
 public:
  ~CCOLORBRIGHTNESSMODE() override {}
  // Side gating; then the model's modes when it lists them.
  EOSSTS FixDefault() override;
};

class CBRIGHTNESS : public CDbRange {
 public:
  ~CBRIGHTNESS() override {}
  // Colour bins: readwrite under the manual brightness mode, else editable
  // but disabled; bitonal bins keep their access.
  EOSSTS FixAccess() override;
  // Follows the bin's brightness mode.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CBRIGHTNESS, DB_ID_COLORBRIGHTNESSMODE>;
};

class CCONTRAST : public CDbRange {
 public:
  ~CCONTRAST() override {}
  // Bitonal bins: readwrite under atp and the adaptive thresholdings, else
  // disabled; colour bins as BRIGHTNESS.
  EOSSTS FixAccess() override;
  // Follows the bin's brightness mode and halftone method.
  EOSSTS FixCurrent() override;
  using Follows = DbFollows<CCONTRAST, DB_ID_COLORBRIGHTNESSMODE, DB_ID_HALFTONES>;
};
