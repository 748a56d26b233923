// db_id_dualstackinglength1.h: DUALSTACKINGLENGTH1 and DUALSTACKINGLENGTH2,
// the lengths that select a document for the second stack (the second
// only with "between"); the two stay ordered. They differ only in their id.
#pragma once

#include "db_cdbrange.h"

class CDUALSTACKINGLENGTH1 : public CDbRange {
 public:
  ~CDUALSTACKINGLENGTH1() override {}
  // First: disabled while dual stacking is off or the length mode is none,
  // else readwrite. Second: hidden unless the length mode is between, then
  // readwrite while dual stacking is on, else disabled.
  EOSSTS FixAccess() override;
  // The access again after the switch or the length mode changed; follows
  // the other length so that the first stays not above the second.
  EOSSTS FixCurrent() override;
  // Access 0 without the model's "dualstacking"; with both ends of the
  // model's range of this length, that range with the default at its
  // minimum. No base rules.
  EOSSTS FixDefault() override;
};

class CDUALSTACKINGLENGTH2 : public CDUALSTACKINGLENGTH1 {
 public:
  ~CDUALSTACKINGLENGTH2() override {}
};
