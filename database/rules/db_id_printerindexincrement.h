// db_id_printerindexincrement.h: PRINTERINDEXINCREMENT and PRINTERINDEXRESET,
// the patch events that advance and that reset the index counter; one event
// cannot do both. They differ only in their id (and the model's list).
#pragma once

#include "db_cdbenum.h"

class CPRINTERINDEXINCREMENT : public CDbEnum {
 public:
  ~CPRINTERINDEXINCREMENT() override {}
  // The printer access rule.
  EOSSTS FixAccess() override;
  // The printer reaction switch; the other one taking this one's patch
  // event sends this one back to every sheet (the reset: to never).
  EOSSTS FixCurrent() override;
  // The model's list ("printerindexincrement" or "printerindexreset"), then
  // the base rules; access 0 without it.
  EOSSTS FixDefault() override;
};

class CPRINTERINDEXRESET : public CPRINTERINDEXINCREMENT {
 public:
  ~CPRINTERINDEXRESET() override {}
};
