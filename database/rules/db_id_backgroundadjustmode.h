// db_id_backgroundadjustmode.h: BACKGROUNDADJUSTMODE, the automatic
// background adjustment of each image bin (1 none, 2 automaticbasic,
// 3 automatic, 4 changetowhite); and the access of the two adjustment
// values that follow it.
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"

class CBACKGROUNDADJUSTMODE : public CDbEnum {
 public:
  ~CBACKGROUNDADJUSTMODE() override {}
  // The modes the model's "backgroundadjustmode" lists, in value order;
  // gone with an empty list; the built-in list without the enumeration.
  // No base rules.
  EOSSTS FixDefault() override;
};

class CBACKGROUNDADJUSTAGGRESSIVENESS : public CDbRange {
 public:
  ~CBACKGROUNDADJUSTAGGRESSIVENESS() override {}
  // Colour bins: disabled under none or automaticbasic, else readwrite;
  // bitonal bins keep their access.
  EOSSTS FixAccess() override;
  // Follows the bin's mode.
  EOSSTS FixCurrent() override;
};

class CBACKGROUNDADJUSTAPPLYTO : public CDbEnum {
 public:
  ~CBACKGROUNDADJUSTAPPLYTO() override {}
  // Colour bins: readwrite under changetowhite, else disabled; bitonal
  // bins keep their access.
  EOSSTS FixAccess() override;
  // Follows the bin's mode.
  EOSSTS FixCurrent() override;
};
