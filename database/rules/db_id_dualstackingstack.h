// db_id_dualstackingstack.h: the dual stacking choices that hang on the
// switch alone: the stack, the length mode, and the multifeed, patch
// transfer and patch type selectors (patch types 10 to 15 also need the
// model's "dualstackingpatchtype10thru15"). They differ only in their id.
#pragma once

#include "db_cdbenum.h"

class CDUALSTACKINGSTACK : public CDbEnum {
 public:
  ~CDUALSTACKINGSTACK() override {}
  // Readwrite while DUALSTACKINGENABLED is true (and, for patch types 10 to
  // 15, the model has their key), else disabled.
  EOSSTS FixAccess() override;
  // The access again after DUALSTACKINGENABLED changed.
  EOSSTS FixCurrent() override;
  // Access 0 without the model's "dualstacking" (patch types 10 to 15: also
  // without "dualstackingpatchtype10thru15"); no base rules.
  EOSSTS FixDefault() override;
};

#define DB_DUALSTACKING_CHOICE(NAME)               \
  class C##NAME : public CDUALSTACKINGSTACK {      \
   public:                                         \
    ~C##NAME() override {}                         \
  };
DB_DUALSTACKING_CHOICE(DUALSTACKINGLENGTHMODE)
DB_DUALSTACKING_CHOICE(DUALSTACKINGMULTIFEED)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTRANSFER)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE1)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE2)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE3)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE4)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE6)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE10)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE11)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE12)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE13)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE14)
DB_DUALSTACKING_CHOICE(DUALSTACKINGPATCHTYPE15)
#undef DB_DUALSTACKING_CHOICE
