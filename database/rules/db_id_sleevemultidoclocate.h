// db_id_sleevemultidoclocate.h: SLEEVEMULTIDOCLOCATE, finding several
// documents in one carrier sleeve (1 off, 2 on).
#pragma once

#include "db_cdbenum.h"

class CSLEEVEMULTIDOCLOCATE : public CDbEnum {
 public:
  ~CSLEEVEMULTIDOCLOCATE() override {}
  // Off and disabled while the sleeve is none or folded, on the flatbed,
  // or while image merging or patch toggling is on and writable; else
  // readwrite.
  EOSSTS FixAccess() override;
  // The access again after colour detection, image merge, the input
  // document, the paper source, sides different, the sleeve or patch
  // toggling changed.
  EOSSTS FixCurrent() override;
  // Readwrite with the model's "sleevemultidoclocate", else access 0. No
  // base rules.
  EOSSTS FixDefault() override;
};
